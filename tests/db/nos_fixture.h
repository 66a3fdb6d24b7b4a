// A database in a fresh temporary directory, opened as the agent opens it.
#ifndef QUOR_TESTS_DB_NOS_FIXTURE_H
#define QUOR_TESTS_DB_NOS_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

class NosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/nosdb-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        m_OldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir);
        Nos::instance().setPoolSize(2560);
        if (OpenOnSetUp()) {
            ASSERT_TRUE(Nos::instance().Init());
        }
    }
    void TearDown() override {
        Nos::instance().Close();
        std::filesystem::current_path(m_OldDir);
        std::filesystem::remove_all(m_Dir);
    }
    virtual bool OpenOnSetUp() { return true; }

    std::string DbFile() const { return m_Dir + "/quordb.dbs"; }
    // Output of the sqlite3 shell on a database file.
    static std::string Sqlite(const std::string& file, const std::string& sql) {
        std::string command = "sqlite3 -batch '" + file + "' \"" + sql + "\" 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
                out.append(buf, n);
            }
            pclose(p);
        }
        return out;
    }

    std::string m_Dir;
    std::filesystem::path m_OldDir;
};

#endif

// The configuration database copied and replaced for N+1 redundancy, on real SQLite files
// in the database's own journal mode (the journal kept between transactions): a writer
// killed inside a commit leaves its journal, which must never be played back into the
// database that replaces the file; and a copy taken while commits run is one committed
// state of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "np1_db_file.h"
#include "np1_node.h"

namespace {

using np1test::Root;

// Runs sql on the database file path; the first column of the last row it gives.
std::string Sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "(cannot open)";
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        char* error = nullptr;
        out.clear();
        auto keep = [](void* o, int n, char** v, char**) {
            *static_cast<std::string*>(o) = n > 0 && v[0] ? v[0] : "";
            return 0;
        };
        if (sqlite3_exec(db, sql.c_str(), keep, &out, &error) != SQLITE_OK) {
            out = std::string("(error) ") + (error ? error : "");
            sqlite3_free(error);
        }
    }
    sqlite3_close(db);
    return out;
}

// A database of rows 1..rows of text value, in the agent's journal mode.
void MakeDatabase(const std::string& path, int rows, const char* value) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(Sql(path,
                  "PRAGMA journal_mode=PERSIST; CREATE TABLE t(id INTEGER PRIMARY KEY, "
                  "v TEXT, pad BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                  "i + 1 FROM n WHERE i < " +
                      std::to_string(rows) + ") INSERT INTO t SELECT i, '" + value +
                      "', randomblob(100) FROM n; SELECT count(*) FROM t;"),
              std::to_string(rows));
}

// Runs sql in a child process and kills it with SIGKILL once the transaction's pages have
// reached the database file (the journal beside it is then a hot one).
void KillInsideCommit(const std::string& path) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            _exit(1);
        // A small page cache spills the transaction's pages into the file before it ends.
        if (sqlite3_exec(db,
                         "PRAGMA journal_mode=PERSIST; PRAGMA cache_size=8; BEGIN; "
                         "UPDATE t SET v = 'torn', pad = randomblob(300); WITH RECURSIVE n(i) "
                         "AS (SELECT 100000 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
                         "INSERT INTO t SELECT i, 'torn', randomblob(300) FROM n;",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(2);
        char c = 1;
        if (write(ready[1], &c, 1) != 1)
            _exit(3);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

off_t SizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The agent killed inside a large commit, then the configuration copied back by the
// standby applied: the database opens as exactly the copied rows, and the old file's
// journal is gone.
TEST(Np1DbFile, TheKilledCommitsJournalIsNotPlayedIntoTheAppliedCopy) {
    Root r;
    const std::string local = r / "/opt/wlan/etc/quordb.dbs";
    MakeDatabase(local, 3000, "old");
    if (HasFatalFailure())
        return;
    KillInsideCommit(local);
    if (HasFatalFailure())
        return;
    ASSERT_GT(SizeOf(local + "-journal"), 0);
    const std::string save = r / "/opt/wlan/np1/config/save";
    MakeDatabase(save + "/quordb.dbs", 2000, "copied");
    if (HasFatalFailure())
        return;
    np1test::WriteFile(save + "/.copyback", "");
    const std::string cmd = "QUOR_ROOT='" + r.path() + "' '" + r.path() +
                            "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(SizeOf(local + "-journal"), -1);
    EXPECT_EQ(Sql(local, "SELECT count(*) FROM t"), "2000");
    EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'copied'"), "2000");
    EXPECT_EQ(Sql(local, "PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(std::filesystem::exists(save + "/quordb.dbs"));
    EXPECT_FALSE(std::filesystem::exists(save + "/.copyback"));
}

// A file that is no database is not applied: the local database stays as it was, and so
// does the saved file, with the reason on standard error and a failing status.
TEST(Np1DbFile, AFileThatIsNoDatabaseIsNotApplied) {
    Root r;
    const std::string local = r / "/opt/wlan/etc/quordb.dbs";
    MakeDatabase(local, 10, "old");
    if (HasFatalFailure())
        return;
    const std::string save = r / "/opt/wlan/np1/config/save";
    np1test::WriteFile(save + "/quordb.dbs", "not a database, but long enough to look at it\n");
    const std::string cmd = "QUOR_ROOT='" + r.path() + "' '" + r.path() +
                            "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh' 2>'" +
                            r.path() + "/err'";
    int status = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(np1test::ReadFile(r / "/err").find("np1dbswap: cannot copy "), std::string::npos)
        << np1test::ReadFile(r / "/err");
    EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'old'"), "10");
    EXPECT_TRUE(std::filesystem::exists(save + "/quordb.dbs"));
    for (const auto& e : std::filesystem::directory_iterator(r / "/opt/wlan/etc"))
        EXPECT_EQ(e.path().filename().string().find("quordb.dbs."), std::string::npos)
            << e.path();  // no temporary file left
}

// Copies taken while another process runs 1,000 commits, each adding a row and counting
// it: every copy opens as a sound database holding a prefix of the rows, and the count
// that goes with them.
TEST(Np1DbFile, CopiesTakenWhileCommitsRunAreCommittedStates) {
    Root r;
    const std::string live = r / "/opt/wlan/etc/quordb.dbs";
    const std::string copy = r / "/opt/wlan/np1/config/10.9.0.1/quordb.dbs";
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    ASSERT_EQ(Sql(live,
                  "PRAGMA journal_mode=PERSIST; CREATE TABLE t(id INTEGER PRIMARY KEY, "
                  "pad BLOB); CREATE TABLE c(n INTEGER); INSERT INTO c VALUES (0); "
                  "SELECT n FROM c"),
              "0");
    constexpr int kCommits = 1000;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(live.c_str(), &db) != SQLITE_OK)
            _exit(1);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_exec(db, "PRAGMA journal_mode=PERSIST", nullptr, nullptr, nullptr);
        for (int i = 1; i <= kCommits; ++i) {
            std::string sql = "BEGIN IMMEDIATE; INSERT INTO t VALUES (" + std::to_string(i) +
                              ", randomblob(700)); UPDATE c SET n = " + std::to_string(i) +
                              "; COMMIT;";
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(2);
        }
        sqlite3_close(db);
        _exit(0);
    }
    int copies = 0, last = 0, status = 0;
    bool running = true;
    while (running) {
        running = waitpid(child, &status, WNOHANG) == 0;
        std::string error;
        ASSERT_TRUE(Quor::SnapshotDatabase(live, copy, &error)) << error;
        ++copies;
        ASSERT_EQ(Sql(copy, "PRAGMA integrity_check"), "ok") << copies;
        int rows = std::stoi(Sql(copy, "SELECT count(*) FROM t"));
        EXPECT_EQ(Sql(copy, "SELECT n FROM c"), std::to_string(rows)) << copies;
        if (rows > 0) {
            EXPECT_EQ(Sql(copy, "SELECT max(id) FROM t"), std::to_string(rows)) << copies;
        }
        EXPECT_GE(rows, last) << copies;
        last = rows;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(last, kCommits) << copies << " copies";
}

}  // namespace

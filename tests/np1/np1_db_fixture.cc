#include "np1_db_fixture.h"

#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace np1test {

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

bool MakeDatabase(const std::string& path, int rows, const std::string& value) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path + "-journal", ec);
    return Sql(path,
               "PRAGMA journal_mode=PERSIST; CREATE TABLE NosCfgMark(id INTEGER); CREATE TABLE "
               "t(id INTEGER PRIMARY KEY, v TEXT, pad BLOB); WITH RECURSIVE n(i) AS (SELECT 1 "
               "UNION ALL SELECT i + 1 FROM n "
               "WHERE i < " +
                   std::to_string(rows) + ") INSERT INTO t SELECT i, '" + value +
                   "', randomblob(100) FROM n; SELECT count(*) FROM t;") == std::to_string(rows);
}

std::string MakeInstallCandidate(const std::string& path, const std::string& kind,
                                 const std::string& value) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path + "-journal", ec);
    if (kind == "empty") {
        FILE* f = fopen(path.c_str(), "w");
        return f != nullptr && fclose(f) == 0 ? "is an empty file" : "(cannot make)";
    }
    if (kind == "table-less")
        return Sql(path, "PRAGMA user_version=7; PRAGMA user_version") == "7"
                   ? "holds no configuration tables"
                   : "(cannot make)";
    if (!MakeDatabase(path, 2000, value))
        return "(cannot make)";
    if (kind == "sound")
        return "";
    // Every page after the first (the schema) overwritten, the file's size kept.
    off_t size = SizeOf(path);
    FILE* f = fopen(path.c_str(), "r+");
    bool ok = f != nullptr && size > 8192 && fseek(f, 4096, SEEK_SET) == 0;
    for (off_t i = 4096; ok && i < size; ++i)
        ok = fputc(0xA5, f) != EOF;
    if (f != nullptr && fclose(f) != 0)
        ok = false;
    return ok ? "is damaged: " : "(cannot make)";
}

std::string KillInsideCommit(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child < 0)
        return "fork failed";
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
    ssize_t n = read(ready[0], &c, 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (n != 1)
        return "the writer ended before its commit, status " + std::to_string(status);
    if (!WIFSIGNALED(status))
        return "the writer was not killed, status " + std::to_string(status);
    if (SizeOf(path + "-journal") <= 0)
        return "no journal was left beside " + path;
    return "";
}

off_t SizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace np1test

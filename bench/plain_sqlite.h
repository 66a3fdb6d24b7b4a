// A bare SQLite connection with the settings the configuration database uses (a rollback
// journal kept between transactions, synchronous FULL), the yardstick the database
// benchmarks compare against.
#pragma once

#include <sqlite3.h>

#include <string>

namespace QuorBench {

struct PlainDb {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // schema: the statements that create table t (m_Port INTEGER) and whatever goes with it.
    PlainDb(const std::string& file, const char* schema) {
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=PERSIST; PRAGMA journal_size_limit=1048576; "
                     "PRAGMA synchronous=FULL;",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO t (m_Port) VALUES (?)", -1, &insert, nullptr);
    }
    ~PlainDb() {
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    PlainDb(const PlainDb&) = delete;
    PlainDb& operator=(const PlainDb&) = delete;
    void CommitOneRow(int port) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_int(insert, 1, port);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

}  // namespace QuorBench

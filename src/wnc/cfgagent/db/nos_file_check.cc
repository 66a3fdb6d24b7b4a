#include "wnc/db/nos_file_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

bool NosDamagedCode(int code) {
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

NosFileVerdict NosCheckOpenDatabase(sqlite3* db, const std::string& file, const std::string& shown,
                                    std::string& error) {
    const std::string name = "the database at " + shown;
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return NosFileVerdict::Unreadable;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        error = name + " is an empty file";
        return NosFileVerdict::Empty;
    }
    // Every page is read once: a file cut short or written over is found here, not by the
    // first request that reaches the damaged part.
    sqlite3_stmt* s = nullptr;
    std::string problem;
    bool damaged = true;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) != SQLITE_OK ||
        sqlite3_step(s) != SQLITE_ROW) {
        problem = sqlite3_errmsg(db);
        damaged = NosDamagedCode(sqlite3_errcode(db));
    } else {
        const unsigned char* text = sqlite3_column_text(s, 0);
        std::string first = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        if (first != "ok") {
            problem = first;
        }
    }
    sqlite3_finalize(s);
    if (!problem.empty()) {
        error = (damaged ? name + " is damaged: " : "cannot read " + name + ": ") + problem;
        return damaged ? NosFileVerdict::Damaged : NosFileVerdict::Unreadable;
    }
    s = nullptr;
    int tables = -1;
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                           "name LIKE 'Nos%'",
                           -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        tables = sqlite3_column_int(s, 0);
    } else {
        problem = sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    if (tables < 0) {
        error = "cannot read " + name + ": " + problem;
        return NosFileVerdict::Unreadable;
    }
    if (tables == 0) {
        error = name + " holds no configuration tables";
        return NosFileVerdict::NoTables;
    }
    return NosFileVerdict::Sound;
}

NosFileVerdict NosCheckDatabaseFile(const std::string& path, const std::string& shown,
                                    std::string& error) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    NosFileVerdict verdict;
    if (rc != SQLITE_OK) {
        error = "cannot open the database at " + shown + ": " +
                (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        verdict = NosDamagedCode(rc) ? NosFileVerdict::Damaged : NosFileVerdict::Unreadable;
    } else {
        verdict = NosCheckOpenDatabase(db, path, shown, error);
    }
    sqlite3_close(db);
    return verdict;
}

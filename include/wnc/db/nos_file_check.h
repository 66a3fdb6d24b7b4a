/*
 * Whether a file is a configuration database the agent can work on: not empty, every page
 * and b-tree sound, and holding the configuration tables. The agent checks its database
 * with it at start, and every install of a database file checks the copy it is about to
 * put in place, so that a file the agent would refuse never replaces one it would take.
 */
#ifndef QUOR_WNC_DB_NOS_FILE_CHECK_H
#define QUOR_WNC_DB_NOS_FILE_CHECK_H

#include <sqlite3.h>

#include <string>

enum class NosFileVerdict {
    Sound,
    Empty,       // a file of no bytes
    NoTables,    // a database, but none of the configuration tables in it
    Damaged,     // no database, or pages or b-trees broken
    Unreadable,  // could not be opened or read (busy, locked, out of descriptors, ...)
};

// SQLite's codes of a file that is no database or whose pages are broken (a busy or locked
// file, or one that cannot be read, is not said to be damaged).
bool NosDamagedCode(int code);

// Checks the database file, open as db, reading every page once. On any verdict but Sound,
// error is one sentence naming the file as shown ("the database at SHOWN is damaged: ...").
NosFileVerdict NosCheckOpenDatabase(sqlite3* db, const std::string& file, const std::string& shown,
                                    std::string& error);

// The same check of the file at path, opened for it (a hot journal beside it is played
// back, as the agent's opening would).
NosFileVerdict NosCheckDatabaseFile(const std::string& path, const std::string& shown,
                                    std::string& error);

#endif

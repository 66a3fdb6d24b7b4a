// The database file of the configuration, copied and replaced whole: a copy is taken
// through SQLite's online backup (a consistent state of the file even while the agent
// writes it), and a file replacing the local one is renamed into place after the
// rollback journal beside the old file is removed, so that no journal of the old file is
// ever applied to the new one.
#ifndef QUOR_WNC_NP1_NP1_DB_FILE_H
#define QUOR_WNC_NP1_NP1_DB_FILE_H

#include <string>

namespace Quor {

// Copies the database src into dst: a backup into a temporary file beside dst, made
// durable, then renamed over dst.  False with *error set (dst untouched) when it failed.
bool SnapshotDatabase(const std::string& src, const std::string& dst, std::string* error);

// Replaces the database target by a copy of from (taken as SnapshotDatabase does); the
// rollback journal beside target ("-journal") is removed before the rename.  For use only
// while no process has target open.  False with *error set when it failed.
bool InstallDatabase(const std::string& from, const std::string& target, std::string* error);

}  // namespace Quor

#endif

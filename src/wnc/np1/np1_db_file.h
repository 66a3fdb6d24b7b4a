// The database file of the configuration, copied and replaced whole: a copy is taken
// through SQLite's online backup (a consistent state of the file even while the agent
// writes it); a copy fetched from another host is checked and renamed into place; and a
// file replacing the local one is renamed into place, only while no process has the old
// one open, after the rollback journal beside the old file is removed, so that no journal
// of the old file is ever applied to the new one.
#ifndef QUOR_WNC_NP1_NP1_DB_FILE_H
#define QUOR_WNC_NP1_NP1_DB_FILE_H

#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

namespace Quor {

// Copies the database src into dst: a backup into a temporary file beside dst, made
// durable, then renamed over dst.  False with *error set (dst untouched) when it failed.
bool SnapshotDatabase(const std::string& src, const std::string& dst, std::string* error);

// Puts the complete copy of a database fetched into the file copied (beside dst) in place
// of dst: it must be a configuration database the agent would start on (not empty, sound,
// holding the configuration tables); it is made durable and renamed over dst.  On
// failure copied is removed, dst is untouched, and *error says why.
bool AdoptDatabase(const std::string& copied, const std::string& dst, std::string* error);

struct DatabaseHolder {
    pid_t pid;
    std::string name;  // the process's command name
};

// The processes (other than this one) that have the file path open; the first one found
// only, with first_only.  Processes whose descriptors cannot be read are not seen.
std::vector<DatabaseHolder> DatabaseHolders(const std::string& path, bool first_only = false);

// True when a process has the file path open (the agent, while it runs, keeps its database
// open); *who then names the first one found, as "process PID (NAME)".  Processes whose
// descriptors cannot be read are not seen.
bool DatabaseInUse(const std::string& path, std::string* who);

// The database file a replacement set aside.
struct ReplacedDatabase {
    std::string kept;  // where it is kept now; empty when there was no file to keep
    time_t mtime = 0;  // its last modification
    off_t size = 0;    // its size in bytes
};

// Replaces the database target by a copy of from (taken as SnapshotDatabase does); the
// rollback journal beside target ("-journal") is removed before the rename.  Refused, target
// untouched, when the copy is not a configuration database the agent would start on (an
// empty file, one without the configuration tables, a damaged one).  Refused,
// target untouched, while a process has target open (the agent must be stopped first).
// With replaced, the old file is not dropped but kept beside target as
// "<target>.replaced-<UTC time>", with its journal (so that SQLite rolls back at its
// opening a commit that was cut short), and *replaced says where and what it was.
// False with *error set when it failed.
bool InstallDatabase(const std::string& from, const std::string& target, std::string* error,
                     ReplacedDatabase* replaced = nullptr);

}  // namespace Quor

#endif

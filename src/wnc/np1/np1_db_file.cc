#include "np1_db_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "util/quor_root.h"
#include "wnc/db/nos_file_check.h"

namespace Quor {

namespace {

// How long a copy waits for the writers of the source to let it read, in all.
constexpr auto kBusyFor = std::chrono::seconds(30);

std::string DirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncPath(const std::string& path, int flags, std::string* error) {
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        *error = "cannot sync " + path + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

// The backup of src into the new file tmp (which exists, empty).
bool Backup(const std::string& src, const std::string& tmp, std::string* error) {
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(src.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = "cannot open " + src + ": " + (from ? sqlite3_errmsg(from) : "out of memory");
    } else if (sqlite3_open_v2(tmp.c_str(), &to, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = "cannot open " + tmp + ": " + (to ? sqlite3_errmsg(to) : "out of memory");
    } else {
        sqlite3_busy_timeout(from, 100);
        sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
        if (b == nullptr) {
            *error = std::string("cannot start the copy: ") + sqlite3_errmsg(to);
        } else {
            // The whole file in one step: it is read under one read transaction, so the
            // copy is one committed state of it.  A writer holding the file is waited for.
            auto until = std::chrono::steady_clock::now() + kBusyFor;
            int rc;
            while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (std::chrono::steady_clock::now() >= until)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            sqlite3_backup_finish(b);
            ok = rc == SQLITE_DONE;
            if (!ok)
                *error = "cannot copy " + src + ": " + sqlite3_errstr(rc);
        }
    }
    sqlite3_close(from);
    if (sqlite3_close(to) != SQLITE_OK && ok) {
        *error = "cannot close " + tmp;
        ok = false;
    }
    return ok;
}

// A consistent copy of src in a new temporary file beside dst, durable; its name in *tmp.
bool CopyBeside(const std::string& src, const std::string& dst, std::string* tmp,
                std::string* error) {
    std::string name = dst + ".XXXXXX";
    int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot create a file beside " + dst + ": " + strerror(errno);
        return false;
    }
    close(fd);
    if (!Backup(src, name, error) || !SyncPath(name, O_RDONLY, error)) {
        unlink(name.c_str());
        unlink((name + "-journal").c_str());
        return false;
    }
    *tmp = name;
    return true;
}

bool RenameInto(const std::string& tmp, const std::string& dst, std::string* error) {
    if (rename(tmp.c_str(), dst.c_str()) != 0) {
        *error = "cannot rename " + tmp + " to " + dst + ": " + strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return SyncPath(DirOf(dst), O_RDONLY | O_DIRECTORY, error);
}

// True when the file is a configuration database the agent would start on (the agent's own
// check at start); else *error says why, naming the file as shown.
bool Sound(const std::string& path, const std::string& shown, std::string* error) {
    return NosCheckDatabaseFile(path, shown, *error) == NosFileVerdict::Sound;
}

std::string ProcessName(const std::string& proc_dir) {
    FILE* f = fopen((proc_dir + "/comm").c_str(), "r");
    char name[64] = "";
    if (f) {
        if (!fgets(name, sizeof name, f))
            name[0] = 0;
        fclose(f);
    }
    name[strcspn(name, "\n")] = 0;
    return name;
}

}  // namespace

std::vector<DatabaseHolder> DatabaseHolders(const std::string& path, bool first_only) {
    std::vector<DatabaseHolder> out;
    struct stat want;
    if (stat(path.c_str(), &want) != 0)
        return out;
    const std::string proc = HostProcPath("/proc");
    DIR* d = opendir(proc.c_str());
    if (d == nullptr)
        return out;
    const pid_t self = getpid();
    while (!(first_only && !out.empty())) {
        dirent* e = readdir(d);
        if (e == nullptr)
            break;
        char* end = nullptr;
        long pid = strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != 0 || pid == self)
            continue;
        const std::string dir = proc + "/" + e->d_name;
        DIR* fds = opendir((dir + "/fd").c_str());
        if (fds == nullptr)
            continue;  // gone, or not ours to look at
        while (dirent* f = readdir(fds)) {
            struct stat st;
            if (f->d_name[0] == '.' || stat((dir + "/fd/" + f->d_name).c_str(), &st) != 0)
                continue;
            if (st.st_dev == want.st_dev && st.st_ino == want.st_ino) {
                out.push_back({static_cast<pid_t>(pid), ProcessName(dir)});
                break;
            }
        }
        closedir(fds);
    }
    closedir(d);
    return out;
}

bool DatabaseInUse(const std::string& path, std::string* who) {
    std::vector<DatabaseHolder> holders = DatabaseHolders(path, true);
    if (holders.empty())
        return false;
    *who = "process " + std::to_string(holders[0].pid) + " (" + holders[0].name + ")";
    return true;
}

bool AdoptDatabase(const std::string& copied, const std::string& dst, std::string* error) {
    if (!Sound(copied, copied, error) || !SyncPath(copied, O_RDONLY, error)) {
        unlink(copied.c_str());
        return false;
    }
    return RenameInto(copied, dst, error);
}

bool SnapshotDatabase(const std::string& src, const std::string& dst, std::string* error) {
    std::string tmp;
    return CopyBeside(src, dst, &tmp, error) && RenameInto(tmp, dst, error);
}

namespace {

// Links the file target under a new name beside it, "<target>.replaced-<UTC time>" (a
// number added when that name is taken), and moves its journal to that name's journal.
bool KeepReplaced(const std::string& target, ReplacedDatabase* replaced, std::string* error) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;  // nothing replaced
        *error = "cannot look at " + target + ": " + strerror(errno);
        return false;
    }
    char stamp[32];
    time_t now = time(nullptr);
    struct tm tm;
    strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", gmtime_r(&now, &tm));
    std::string kept = target + ".replaced-" + stamp;
    for (int n = 2; link(target.c_str(), kept.c_str()) != 0; ++n) {
        if (errno != EEXIST || n > 100) {
            *error = "cannot keep " + target + " as " + kept + ": " + strerror(errno);
            return false;
        }
        kept = target + ".replaced-" + stamp + "-" + std::to_string(n);
    }
    const std::string journal = target + "-journal";
    if (rename(journal.c_str(), (kept + "-journal").c_str()) != 0 && errno != ENOENT) {
        *error = "cannot keep " + journal + " as " + kept + "-journal: " + strerror(errno);
        unlink(kept.c_str());
        return false;
    }
    // A journal that holds a commit cut short is played back now, so that the file kept is
    // one committed state on its own (and can be installed again as it is).  A file that
    // does not open is kept as it was.
    struct stat js;
    if (stat((kept + "-journal").c_str(), &js) == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(kept.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    if (!SyncPath(DirOf(target), O_RDONLY | O_DIRECTORY, error))
        return false;
    replaced->kept = kept;
    replaced->mtime = st.st_mtime;
    replaced->size = st.st_size;
    return true;
}

}  // namespace

bool InstallDatabase(const std::string& from, const std::string& target, std::string* error,
                     ReplacedDatabase* replaced) {
    // Only a file the agent would start on replaces the database.  The copy put in place is
    // page for page one committed state of from.
    if (!Sound(from, from, error)) {
        *error += "; " + target + " is left as it was";
        return false;
    }
    std::string tmp;
    if (!CopyBeside(from, target, &tmp, error))
        return false;
    // A process that has the old file open would go on writing it, unseen, and its next
    // commit would leave a journal of the old file's pages beside the new one.  Looked at
    // once the copy is ready, so that as little as possible comes between look and swap.
    std::string who;
    if (DatabaseInUse(target, &who)) {
        *error = "cannot replace " + target + ": it is open in " + who + "; stop it first";
        unlink(tmp.c_str());
        return false;
    }
    if (replaced != nullptr && !KeepReplaced(target, replaced, error)) {
        unlink(tmp.c_str());
        return false;
    }
    // A journal left by a commit the old file's writer did not finish belongs to the old
    // file: opened beside the new one it would be played back into it.
    const std::string journal = target + "-journal";
    if (unlink(journal.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove " + journal + ": " + strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return RenameInto(tmp, target, error);
}

}  // namespace Quor

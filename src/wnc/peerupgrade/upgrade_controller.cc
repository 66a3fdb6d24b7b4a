// The controller's own upgrade from a stored image, and the system upgrade (APs first).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "np1_db_file.h"
#include "upgrade_log.h"
#include "upgrade_ops.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {

using Quor::DatabaseInUse;
using Quor::InstallDatabase;

int g_upgDng = 1;

namespace {

constexpr const char* kDatabase = "/opt/quor/etc/quordb.dbs";
constexpr const char* kCommitFlag = "/tmp/COMMITDB_NOT_REQUIRED";
constexpr const char* kRestoreDb = "/opt/quor/etc/cli/restoredb.sh";

bool HasSetup(const std::string& dir) {
    struct stat st;
    return stat(QuorPath(dir + "/setup.sh").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Renames from to to when from exists; false (reported) when it exists and stays.
bool MoveIfThere(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT)
        return true;
    fprintf(stderr, "Warning: cannot rename %s to %s: %s\n", from.c_str(), to.c_str(),
            strerror(errno));
    return false;
}

// Puts the database kept aside back in place, with the journal kept beside it: the pair
// opens as the database was (a hot journal is played back into the file it belongs to).
void PutBack(const std::string& db, const std::string& bak) {
    unlink((db + "-journal").c_str());
    if (MoveIfThere(bak + "-journal", db + "-journal") && MoveIfThere(bak, db))
        fprintf(stderr, "Warning: %s was put back from %s.bak\n", kDatabase, kDatabase);
}

// Marks that the database needs no commit, keeps the database aside and restores the
// image's automatic backup; no failure stops the upgrade.  The database goes aside with
// its rollback journal (a journal left beside the restored file would be played back into
// it), only while no process has it open (one that had would go on writing it, and its
// next commit would leave a journal beside the restored file).  What the restore wrote is
// put in place through the database install, which takes only a sound database; a failed
// restore or install puts the database and its journal back.
void PrepareDatabase(const std::string& version) {
    int fd = open(QuorPath(kCommitFlag).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fprintf(stderr, "Failed to create the file %s\n", kCommitFlag);
    else
        close(fd);
    const std::string db = QuorPath(kDatabase), bak = db + ".bak";
    std::string who;
    if (DatabaseInUse(db, &who)) {
        fprintf(stderr, "backing db.dbs Failed\n");
        fprintf(stderr, "Warning: %s is open in %s; the backup is not restored\n", kDatabase,
                who.c_str());
        return;
    }
    unlink((bak + "-journal").c_str());
    bool moved = rename(db.c_str(), bak.c_str()) == 0;
    if (!moved || !MoveIfThere(db + "-journal", bak + "-journal")) {
        fprintf(stderr, "backing db.dbs Failed\n");
        if (moved)
            PutBack(db, bak);
        if (Exists(db))
            return;  // the restore would land beside the database's own journal
        moved = false;
    }
    bool restored = RunProgram(kRestoreDb, {kRestoreDb, "autobackup-v" + version, "upgrade"}) == 0;
    if (!restored) {
        fprintf(stderr, "restoredb.sh Failed\n");
    } else if (Exists(db)) {
        const std::string made = db + ".restored";
        std::string error;
        if (!MoveIfThere(db, made) || !InstallDatabase(made, db, &error)) {
            fprintf(stderr, "restoredb.sh Failed: %s\n", error.c_str());
            restored = false;
        }
        unlink(made.c_str());
    }
    if (!restored && moved) {
        unlink(db.c_str());
        PutBack(db, bak);
    }
}

}  // namespace

int UpgradeController(const Words& w) {
    if (w.size() < 3) {
        printf("Must supply at least a version number.\n");
        return 1;
    }
    const std::string& version = w[2];
    if (version.size() > kMaxVersion) {
        printf("Error: Image version '%s' not found.\n", version.c_str());
        return 1;
    }
    if (!ValidVersion(version)) {
        printf("Error: Invalid image version.\n");
        return 1;
    }
    std::string dir = std::string(kImagesDir) + kImagePrefix + version;
    if (!HasSetup(dir)) {
        dir = std::string(kImagesDir) + kOemImagePrefix + version;
        if (!HasSetup(dir)) {
            printf("Error: Image '%s' not found.\n", version.c_str());
            return 1;
        }
    }
    if (chdir(QuorPath(dir).c_str()) != 0)
        fprintf(stderr, "Error: cannot change to %s: %s\n", dir.c_str(), strerror(errno));
    std::string running;
    if (!ReadRunningVersion(&running)) {
        printf("Current Version is not present. Exiting...\n");
        return 1;
    }
    printf("Current Version is %s\n", running.c_str());
    if (w.size() == 3) {
        if (version == running) {
            printf("The current version of controller is same as %s\n", version.c_str());
            printf("Not upgrading....\n");
            return 1;
        }
    } else {
        if (w[3] != "force") {
            printf("Something wrong. 4th param is not force\n");
            return 1;
        }
        if (version == running)
            printf("The same version %s of controller is being force upgraded \n", version.c_str());
    }
    fflush(stdout);
    PrepareDatabase(version);
    bool controller = EqualsNoCase(w[1], "controller");
    printf(controller ? "Upgrading Controller\n" : "Upgrading Feature\n");
    fflush(stdout);
    g_upgDng = RunProgram("./is_downgrade.pl", {"./is_downgrade.pl", version}, dir);
    const char* word = g_upgDng != 0 ? "Upgrade" : "Downgrade";
    TheUpgradeLog().Log(g_upgDng != 0,
                        controller
                            ? std::string(word) + " Controller from:" + running + " to:" + version
                            : std::string(word) + " feature to:" + version);
    std::string setup = dir + "/setup.sh";
    return RunProgram(setup, {setup, std::to_string(g_upgDng)});
}

int UpgradeSystem(const Words& w) {
    int rc = UpgradeAp(w, true);
    return rc == 0 ? UpgradeController(w) : rc;
}

}  // namespace Quor::PeerUpgrade

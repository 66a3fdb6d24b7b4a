// The controller's own upgrade from a stored image, and the system upgrade (APs first).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "upgrade_log.h"
#include "upgrade_ops.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {

int g_upgDng = 1;

namespace {

constexpr const char* kDatabase = "/opt/quor/etc/quordb.dbs";
constexpr const char* kCommitFlag = "/tmp/COMMITDB_NOT_REQUIRED";
constexpr const char* kRestoreDb = "/opt/quor/etc/cli/restoredb.sh";

bool HasSetup(const std::string& dir) {
    struct stat st;
    return stat(QuorPath(dir + "/setup.sh").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Marks that the database needs no commit, keeps the database aside and restores the
// image's automatic backup; a failed restore puts the kept database back.  No failure
// stops the upgrade.
void PrepareDatabase(const std::string& version) {
    int fd = open(QuorPath(kCommitFlag).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fprintf(stderr, "Failed to create the file %s\n", kCommitFlag);
    else
        close(fd);
    std::string db = QuorPath(kDatabase), bak = db + ".bak";
    bool moved = rename(db.c_str(), bak.c_str()) == 0;
    if (!moved)
        fprintf(stderr, "backing db.dbs Failed\n");
    if (RunProgram(kRestoreDb, {kRestoreDb, "autobackup-v" + version, "upgrade"}) != 0) {
        fprintf(stderr, "restoredb.sh Failed\n");
        if (moved) {
            if (rename(bak.c_str(), db.c_str()) == 0)
                fprintf(stderr, "Warning: %s was put back from %s.bak\n", kDatabase, kDatabase);
            else
                fprintf(stderr, "Warning: cannot put back %s from %s.bak: %s\n", kDatabase,
                        kDatabase, strerror(errno));
        }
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

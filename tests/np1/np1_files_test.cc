/* The files the N+1 daemons make: modes that let no other user write them, whatever mask
 * the daemons were started with, and state files that a failed write leaves whole. */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "np1_node.h"
#include "np1_role.h"
#include "np1config.h"
#include "np1ka.h"
#include "util/quor_root.h"

using namespace np1test;

namespace {

const std::string kBin = BuildDir() + "/bin/";

// The file's permission bits, or -1 when it is not there.
int ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace

// The standby server and the master's advertiser started with a mask of 0: their pid files,
// the role, the member file, the software version and the log levels are written by their
// owner only.
TEST(Np1Files, TheDaemonsFilesAreNotWritableByOthers) {
    NetPair net;
    Root master, standby;
    MakeMasterFiles(master, "mc1", "10.77.0.1");
    MakeStandbyFiles(standby, "spare1", "10.77.0.2");
    mode_t given = umask(0);
    Spawn(net.standby(), standby, {kBin + "sparesrv"});
    Spawn(net.master(), master, {kBin + "spareadvert"});
    umask(given);
    ASSERT_TRUE(WaitFor([&] { return standby.Role() == "NP1ROLE=init\n"; }, 5)) << standby.Role();
    std::string out;
    ASSERT_EQ(np1test::Run(net.standby(), standby,
                           {kBin + "sparecli", "-i", "eth0", "-a", "10.77.0.2", "-c", "add", "-m",
                            "10.77.0.1", "-n", "mc1"},
                           &out),
              0)
        << out;
    const std::string files[] = {
        standby / "/opt/wlan/var/run/sparesrv.pid",
        standby / "/opt/wlan/np1/config/np1.role",
        standby / "/opt/wlan/np1/config/.np1_persist",
        master / "/opt/wlan/var/run/spareadvert.pid",
        master / "/opt/wlan/np1/config/np1_sw_version",
        master / "/opt/wlan/np1/config/np1_log.def",
    };
    ASSERT_TRUE(WaitFor([&] { return ModeOf(files[3]) >= 0 && ModeOf(files[5]) >= 0; }, 5));
    for (const std::string& f : files) {
        int mode = ModeOf(f);
        EXPECT_NE(mode, -1) << f;
        EXPECT_EQ(mode & 022, 0) << f << " mode " << std::oct << mode;
    }
}

// The role and the member file written on a full file system: each write fails, is
// reported with the file and the reason, and leaves the file as it was, with no temporary
// beside it.  Run in a child with a mount namespace of its own, whose configuration folder
// is a small tmpfs filled up.
TEST(Np1Files, AStateFileWriteThatFailsLeavesTheOldFileWhole) {
    Root r;
    const std::string dir = r / "/opt/wlan/np1/config";
    const std::string err = r / "/err", seen = r / "/seen";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            _exit(10);
        setenv("QUOR_ROOT", r.path().c_str(), 1);
        quor_root_reload();
        np1_config_reset_defaults();
        np1_daemon_proc = 0;  // reports on standard error
        np1ka_initialize();
        in_addr a{};
        a.s_addr = htonl(0x0a4d0001);
        np1_record_role(NP1_INIT);
        np1ka_addMember(a, "mc1", true);  // written to the member file
        fprintf(stderr, "-- full from here\n");
        int filler = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        static char block[4096];
        while (write(filler, block, sizeof block) > 0) {
        }
        close(filler);
        np1_record_role(NP1_MASTER);
        a.s_addr = htonl(0x0a4d0002);
        np1ka_addMember(a, "mc2", true);
        WriteFile(seen + ".role", ReadFile(dir + "/np1.role"));
        WriteFile(seen + ".persist", ReadFile(dir + "/.np1_persist"));
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.insert(e.path().filename().string());
        std::string list;
        for (const std::string& n : names)
            list += n + " ";
        WriteFile(seen + ".dir", list);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ReadFile(err);
    const std::string said = ReadFile(err);
    const std::string full = said.substr(said.find("-- full from here"));
    EXPECT_NE(full.find("Could not write " + dir + "/np1.role: No space left on device"),
              std::string::npos)
        << said;
    EXPECT_NE(full.find("Could not write " + dir + "/.np1_persist: No space left on device"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadFile(seen + ".role"), "NP1ROLE=init\n");
    const std::string persist = ReadFile(seen + ".persist");
    EXPECT_EQ(persist.substr(0, 12), "Version=1.0\n") << persist;
    EXPECT_NE(persist.find("mc1\t10.77.0.1\tenable\n"), std::string::npos) << persist;
    EXPECT_EQ(persist.find("mc2"), std::string::npos) << persist;
    // No temporary left beside them (the members' stores aside).
    EXPECT_EQ(ReadFile(seen + ".dir"), ".np1_persist 10.77.0.1 10.77.0.2 filler np1.role ");
}

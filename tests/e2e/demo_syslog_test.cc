// The demo's syslog files (scripts/demo-syslog, as scripts/run-demo writes them): rsyslogd
// with that configuration rotates a file by size, keeping the older files it is told to,
// so a flood of lines fills no disk.  The size here is small, the demo's 10 MB.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../harness/devtools_client.h"
#include "../harness/khost_fixture.h"
#include "../harness/program_run.h"
#include "../harness/tied_spawn.h"

namespace fs = std::filesystem;

namespace {

off_t SizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

TEST(DemoSyslog, FilesAreRotatedBySizeKeepingTheOlderOnesAsked) {
    char tmpl[] = "/tmp/quor-syslog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl, logs = root + "/opt/quor/var/log";
    fs::create_directories(root + "/dev");
    const off_t max = 20000;
    ASSERT_EQ(QuorTest::RunProgram({QuorTest::SourceDir() + "/scripts/demo-syslog", root, logs,
                                    std::to_string(max), "2"}),
              0);
    std::string conf = root + "/etc/rsyslog.conf", pidFile = root + "/rsyslogd.pid";
    char* argv[] = {const_cast<char*>("/usr/sbin/rsyslogd"),
                    const_cast<char*>("-n"),
                    const_cast<char*>("-f"),
                    conf.data(),
                    const_cast<char*>("-i"),
                    pidFile.data(),
                    nullptr};
    pid_t rsyslogd = QuorTest::SpawnTied(argv, environ);
    ASSERT_GT(rsyslogd, 0);
    const std::string sock = root + "/dev/log";
    for (int i = 0; i < 500 && SizeOf(sock) < 0; ++i)
        usleep(10000);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", sock.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << sock;
    // 400 lines of some 250 bytes to the system log (local1): five times its size.
    const int lines = 400;
    for (int i = 1; i <= lines; ++i) {
        std::string line = "<142>test: line " + std::to_string(i) + " " + std::string(230, 'x');
        ASSERT_EQ(send(fd, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
    }
    close(fd);
    const std::string file = logs + "/system.log";
    const std::string last = "line " + std::to_string(lines) + " ";
    // The newest lines are in the file, or in the newest older one when the file was
    // rotated right after them.
    auto newest = [&] { return QuorTest::ReadFile(file) + QuorTest::ReadFile(file + ".1"); };
    for (int i = 0; i < 500 && newest().find(last) == std::string::npos; ++i)
        usleep(10000);
    kill(rsyslogd, SIGTERM);
    waitpid(rsyslogd, nullptr, 0);
    EXPECT_NE(newest().find(last), std::string::npos);
    // rsyslogd looks at a file's size once per batch of lines it writes: a file passes its
    // size by a batch at most.  Two older files are kept, no third.
    EXPECT_LE(SizeOf(file), max + max / 4);
    for (const std::string& f : {file + ".1", file + ".2"}) {
        EXPECT_GT(SizeOf(f), 0) << f;
        EXPECT_LE(SizeOf(f), max + max / 4) << f;
    }
    EXPECT_EQ(SizeOf(file + ".3"), -1);
    EXPECT_NE(QuorTest::ReadFile(file + ".1").find("line "), std::string::npos);

    // rsyslogd's writers may run the rotation again for a file another one has just rotated:
    // a run that finds the file gone, or new and below its size, shifts no older file.
    const std::string rotate = root + "/etc/rotate-log", other = logs + "/other.log";
    const std::string big(max, 'b');
    ASSERT_TRUE(Write(other, big));
    ASSERT_TRUE(Write(other + ".1", "older\n"));
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(QuorTest::RunProgram({rotate, other}), 0) << run;
    ASSERT_TRUE(Write(other, "new\n"));
    EXPECT_EQ(QuorTest::RunProgram({rotate, other}), 0);
    EXPECT_EQ(QuorTest::ReadFile(other), "new\n");
    EXPECT_EQ(QuorTest::ReadFile(other + ".1"), big);
    EXPECT_EQ(QuorTest::ReadFile(other + ".2"), "older\n");
    fs::remove_all(root);
}

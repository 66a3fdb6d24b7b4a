// Syslog lines read back from a listener on /dev/log under the root prefix.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "quor_debug.h"
#include "util/quor_root.h"
#include "util/quor_syslog.h"

namespace {

class SyslogListener : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/syslog_root_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        mkdir((root_ + "/dev").c_str(), 0755);
        path_ = root_ + "/dev/log";
        Bind();
    }
    void Bind() {
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd_, 0);
        struct sockaddr_un sa = {};
        sa.sun_family = AF_UNIX;
        snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path_.c_str());
        ASSERT_EQ(bind(fd_, (struct sockaddr*)&sa, sizeof sa), 0);
    }
    void TearDown() override {
        quor_closelog();
        close(fd_);
        unlink(path_.c_str());
        rmdir((root_ + "/dev").c_str());
        rmdir(root_.c_str());
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    // The next datagram, or "" when none arrives within the time.
    std::string Next(int ms = 1000) {
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return "";
        char buf[4096];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, n) : "";
    }
    std::string root_, path_;
    int fd_ = -1;
};

const char kHead[] = R"([A-Z][a-z][a-z] [ 1-3]\d \d\d:\d\d:\d\d )";

TEST_F(SyslogListener, SendSysLogUsesTheFacilityTableAndTheLineLayout) {
    SendSysLog("nms", "info", "CONFIG", "ESS %s created by %s", "corp", "admin");
    std::string line = Next();
    std::regex re(std::string("<150>") + kHead +
                  R"(trace_tests: (\d+)l \| nms \| info \| CONFIG \| ESS corp created by admin)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, re)) << line;
    EXPECT_LE(std::labs(std::stol(m[1]) - (long)time(nullptr)), 5);

    struct Case {
        const char* facility;
        const char* level;
        int pri;
    } cases[] = {
        {"system", "notice", 0x88 | 5},  {"security", "err", 0x20 | 3},
        {"upgrade", "debug", 0xB0 | 7},  {"local5", "crit", 0xA8 | 2},
        {"firewall", "info", 0x08 | 6},  // code 0: the writer's default facility, user
        {"nosuch", "warning", 0x08 | 4},
    };
    for (const Case& c : cases) {
        SendSysLog(c.facility, c.level, "ALR", "x");
        EXPECT_EQ(Next().rfind("<" + std::to_string(c.pri) + ">", 0), 0u) << c.facility;
    }
}

// A line's own tag is that line's only: the next line carries the program's ident again.
TEST_F(SyslogListener, PerLineTagLeavesTheProgramsIdent) {
    SendSysLogAs("ALARM", "system", "info", "ALR", "AP DOWN");
    EXPECT_TRUE(std::regex_match(Next(), std::regex("<142>" + std::string(kHead) +
                                                    R"(ALARM: \d+l \| system \| .*AP DOWN)")));
    SendSysLog("nms", "info", "CONFIG", "change");
    EXPECT_TRUE(std::regex_match(Next(), std::regex("<150>" + std::string(kHead) +
                                                    R"(trace_tests: \d+l \| nms \| .*change)")));
}

TEST_F(SyslogListener, MissingOrEmptyPartsSendNothing) {
    SendSysLog("nms", "", "CONFIG", "text");
    SendSysLog("nms", "info", nullptr, "text");
    SendSysLog("", "info", "CONFIG", "text");
    EXPECT_EQ(Next(200), "");
}

TEST_F(SyslogListener, OpenlogIdentPidAndLongMessages) {
    quor_openlog("ALARM", LOG_PID, LOG_LOCAL1);
    quor_syslog(LOG_INFO, "alarm %d", 7);
    std::string line = Next();
    std::regex re("<142>" + std::string(kHead) + "ALARM\\[" + std::to_string(getpid()) +
                  "\\]: alarm 7");
    EXPECT_TRUE(std::regex_match(line, re)) << line;

    std::string big(3000, 'm');
    SendSysLog("nms", "info", "CONFIG", "%s", big.c_str());
    line = Next();
    size_t at = line.find("| CONFIG | ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(line.size() - at - 11, 2022u);  // the message buffer holds 2,023 bytes

    quor_syslog(LOG_INFO, "%s", big.c_str());  // a plain syslog line is not cut
    line = Next();
    EXPECT_EQ(line.substr(line.size() - big.size() - 2), ": " + big);
}

// The threads of this process now in the system call number nr.
int ThreadsInCall(long nr) {
    int count = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr)
        return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/syscall");
        long call = -1;
        if (f >> call && call == nr)
            ++count;
    }
    closedir(d);
    return count;
}

// With the listener's queue full, one thread at a time waits in the kernel for room; the
// others wait their turn in the process, so that their retries do not hold up the reader.
// Once the listener reads, every line arrives.
TEST_F(SyslogListener, ThreadsFindingTheQueueFullWaitOneAtATimeAndEveryLineArrives) {
    constexpr int kThreads = 8, kLines = 100;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                SendSysLog("nms", "info", "CONFIG", "writer %d line %d", t, i);
        });
    // Until every writer waits: in the send, or for its turn.
    int inSend = 0, waiting = 0;
    for (int round = 0; round < 500 && inSend + waiting < kThreads; ++round) {
        usleep(10000);
        inSend = ThreadsInCall(SYS_sendto);
        waiting = ThreadsInCall(SYS_futex);
    }
    EXPECT_EQ(inSend, 1);
    EXPECT_EQ(inSend + waiting, kThreads);
    int got = 0;
    while (!Next(2000).empty())
        ++got;
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(got, kThreads * kLines);
}

TEST_F(SyslogListener, ListenerRestartIsFollowed) {
    SendSysLog("nms", "info", "CONFIG", "first");
    EXPECT_NE(Next().find("first"), std::string::npos);
    close(fd_);
    unlink(path_.c_str());
    SendSysLog("nms", "info", "CONFIG", "lost");  // nobody listens
    Bind();
    SendSysLog("nms", "info", "CONFIG", "second");
    EXPECT_NE(Next().find("second"), std::string::npos);
}

}  // namespace

#include "util/unix_listener.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

using namespace Quor;

namespace {

class UnixListener : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-listener.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
    // connect() to path: 0, or the errno it failed with.
    static int Connect(const std::string& path) {
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
        close(fd);
        return rc;
    }
    std::string dir;
};

TEST_F(UnixListener, TheSocketTakesItsPathListeningAndUnderItsModeReplacingAStaleOne) {
    const std::string path = dir + "/sock";
    std::ofstream(path) << "stale";
    UnixListenerOptions options;
    options.mode = 0660;
    options.group = getgid();
    const char* step = "";
    int fd = ListenUnix(path, options, &step);
    ASSERT_GE(fd, 0) << step << ": " << strerror(errno);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(st.st_gid, getgid());
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);
    EXPECT_EQ(Connect(path), 0);
    close(fd);
}

// A client that finds the path while the server starts is never refused: each connect
// either finds no socket yet or connects.
TEST_F(UnixListener, AClientThatFindsThePathAsTheServerStartsIsNeverRefused) {
    const std::string path = dir + "/sock";
    for (int round = 0; round < 200; ++round) {
        unlink(path.c_str());
        std::atomic<bool> done{false};
        std::atomic<int> refused{0}, connected{0};
        std::thread client([&] {
            while (!done && connected == 0) {
                int rc = Connect(path);
                refused += rc == ECONNREFUSED;
                connected += rc == 0;
            }
        });
        const char* step = "";
        int fd = ListenUnix(path, UnixListenerOptions(), &step);
        ASSERT_GE(fd, 0) << step << ": " << strerror(errno);
        while (connected == 0 && refused == 0)
            std::this_thread::yield();
        done = true;
        client.join();
        close(fd);
        ASSERT_EQ(refused, 0) << "round " << round;
    }
}

TEST_F(UnixListener, AFailedStepIsNamedAndLeavesNothingBehind) {
    struct Case {
        std::string path;
        const char* step;
        int error;
    } cases[] = {
        {dir + "/missing/sock", "bind", ENOENT},
        {dir + "/" + std::string(sizeof(sockaddr_un::sun_path), 'x'),
         "bind a socket path this long", ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        const char* step = "";
        errno = 0;
        EXPECT_EQ(ListenUnix(c.path, UnixListenerOptions(), &step), -1) << c.step;
        EXPECT_EQ(errno, c.error) << c.step;
        EXPECT_STREQ(step, c.step);
        EXPECT_NE(access(c.path.c_str(), F_OK), 0);
        EXPECT_NE(access((c.path + ".new").c_str(), F_OK), 0);
    }
}

}  // namespace

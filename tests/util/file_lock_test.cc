#include "util/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "util/atomic_file.h"

using namespace Quor;

namespace {

class FileLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-file-lock.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/resolv.conf";
    }
    void TearDown() override {
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
    // Whether another process could take the lock right now (without waiting).
    bool FreeForOthers() {
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
            _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::string dir, path;
};

TEST_F(FileLockTest, HeldUntilUnlockedOrDestroyed) {
    {
        FileLock lock(path);
        ASSERT_TRUE(lock.Held());
        EXPECT_FALSE(FreeForOthers());
        lock.Unlock();
        EXPECT_FALSE(lock.Held());
        EXPECT_TRUE(FreeForOthers());
        ASSERT_TRUE(lock.Lock(path));
        EXPECT_FALSE(FreeForOthers());
    }
    EXPECT_TRUE(FreeForOthers());
}

TEST_F(FileLockTest, MissingFolderIsAnError) {
    FileLock lock;
    EXPECT_FALSE(lock.Lock(dir + "/no/such/resolv.conf"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(lock.Held());
}

// Writers that each read the file, change it and replace it whole lose no change when
// they hold the lock from the read to the rename, although the rename replaces the file.
TEST_F(FileLockTest, ReadChangeReplaceLosesNoChange) {
    ASSERT_TRUE(WriteFileAtomic(path, "", 0644));
    constexpr int kWriters = 6, kChanges = 40;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kChanges; ++i) {
                FileLock lock(path);
                if (!lock.Held())
                    _exit(2);
                std::ifstream in(path);
                std::stringstream text;
                text << in.rdbuf();
                if (!WriteFileAtomic(path,
                                     text.str() + "nameserver 10.0." + std::to_string(w) + "." +
                                         std::to_string(i) + "\n",
                                     0644))
                    _exit(3);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    EXPECT_EQ(lines, kWriters * kChanges);
}

}  // namespace

#include "util/atomic_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Quor;

namespace {

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-atomic.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    std::string dir;
};

}  // namespace

TEST_F(AtomicFile, ReplacesTheFileWithItsModeAndLeavesNoTemporary) {
    std::string path = dir + "/resolv.conf";
    std::ofstream(path) << "old\n";
    ASSERT_TRUE(WriteFileAtomic(path, "new text\n", 0600));
    EXPECT_EQ(Read(path), "new text\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(), std::vector<std::string>{"resolv.conf"});
    // A new file, and an empty text.
    ASSERT_TRUE(WriteFileAtomic(dir + "/empty", "", 0644));
    EXPECT_EQ(Read(dir + "/empty"), "");
}

TEST_F(AtomicFile, AFailureKeepsTheOldFile) {
    std::string path = dir + "/keep";
    std::ofstream(path) << "old\n";
    // The target is a directory: the rename fails, the temporary goes.
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    EXPECT_FALSE(WriteFileAtomic(dir + "/sub", "x", 0644));
    EXPECT_FALSE(WriteFileAtomic(dir + "/missing/file", "x", 0644));
    // A write cut short (the file-size limit) leaves the old file and no temporary.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    tiny.rlim_cur = 4;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool written = WriteFileAtomic(path, "a longer new text\n", 0644);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(Read(path), "old\n");
    EXPECT_EQ(Names().size(), 2u);
}

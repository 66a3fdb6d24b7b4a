// A system test program run by a user other than root skips every test with the reason,
// instead of failing inside its fixture: this program runs a copy of itself as nobody.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(NeedsRoot, AnotherUserIsToldTheTestsNeedRootAndNothingFails) {
    char dir[] = "/tmp/quor-needs-root.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    chmod(dir, 0755);
    std::string copy = std::string(dir) + "/tests";
    ASSERT_EQ(system(("cp /proc/" + std::to_string(getpid()) + "/exe " + copy).c_str()), 0);
    // Were it not skipped, the copy would run this test as nobody, who may not change user.
    std::string command = "cd / && setpriv --reuid=65534 --regid=65534 --clear-groups " + copy +
                          " --gtest_filter='NeedsRoot.*' 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("[  SKIPPED ] needs root"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
    ASSERT_EQ(system(("rm -rf " + std::string(dir)).c_str()), 0);
}

}  // namespace

// xshell's start-up without its library or with one that lacks an entry point: "Try again",
// status -1 and no pid file; a second xshell beside a running one is refused.
#include <sys/stat.h>
#include <sys/wait.h>

#include "xshell_fixture.h"

namespace QuorTest {
namespace {

TEST(XShellStartup, MissingLibraryOrEntryPointSaysTryAgain) {
    for (const char* lib : {"", QPAPI_PARTIAL}) {
        char tmpl[] = "/tmp/xshell-start-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        std::string root = tmpl;
        ASSERT_EQ(
            system(("mkdir -p " + root + "/opt/quor/lib " + root + "/opt/wlan/var/run").c_str()),
            0);
        if (*lib) {
            ASSERT_EQ(symlink(lib, (root + "/opt/quor/lib/libQpapi.so").c_str()), 0);
        }
        std::string out;
        FILE* p = popen(
            ("QUOR_ROOT=" + root + " timeout 10 " + BuildDir() + "/bin/xshell 2>/dev/null").c_str(),
            "r");
        ASSERT_NE(p, nullptr);
        char buf[256];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        int status = pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << lib << ": " << status;
        EXPECT_EQ(out, "Try again\n") << lib;
        EXPECT_NE(access((root + "/opt/wlan/var/run/xshell.pid").c_str(), F_OK), 0) << lib;
        ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
    }
}

TEST_F(XShellTest, ASecondXShellIsRefusedAndLeavesThePidFileToTheFirst) {
    std::string pidFile = node.Path("/opt/wlan/var/run/xshell.pid");
    std::string first = std::to_string(node.Pid("xshell"));
    ASSERT_EQ(ReadFile(pidFile), first);
    std::string out;
    int rc = node.Run({BuildDir() + "/bin/xshell"}, &out, 10000);
    EXPECT_NE(rc, 0) << out;
    EXPECT_NE(out.find("another instance (pid " + first + ") is running"), std::string::npos)
        << out;
    EXPECT_EQ(ReadFile(pidFile), first);
}

}  // namespace
}  // namespace QuorTest

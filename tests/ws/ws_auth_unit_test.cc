// The password change: the command under the root prefix, run without a shell, gets the
// user as its one argument and the password twice on its standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "util/quor_root.h"
#include "ws_server.h"

using namespace Quor::Ws;

namespace {

class ChangePass : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ws-pass-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ASSERT_EQ(mkdir((root + "/bin").c_str(), 0755), 0);
        std::ofstream(root + "/bin/setpw")
            << "#!/bin/sh\nprintf 'user=%s\\n' \"$1\" > \"$0.out\"\n"
               "while read -r l; do printf 'line=%s\\n' \"$l\" >> \"$0.out\"; done\n";
        ASSERT_EQ(chmod((root + "/bin/setpw").c_str(), 0755), 0);
        setenv("QUOR_ROOT", root.c_str(), 1);
        quor_root_reload();
    }
    void TearDown() override {
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string root;
};

TEST_F(ChangePass, TheCommandGetsTheUserAndThePasswordTwiceWithoutAShell) {
    // Shell words in the user or password reach the command as plain text.
    ASSERT_EQ(change_pass("/bin/setpw", "op; touch x", "s3cr$t `id`"), 1);
    std::ifstream in(root + "/bin/setpw.out");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "user=op; touch x\nline=s3cr$t `id`\nline=s3cr$t `id`\n");
    struct stat st;
    EXPECT_NE(stat((root + "/bin/x").c_str(), &st), 0);
    EXPECT_NE(stat("x", &st), 0);
    // A command that is not there: 0, nothing run.
    EXPECT_EQ(change_pass("/bin/missing", "op", "pw"), 0);
    EXPECT_EQ(change_pass("/bin/setpw", nullptr, "pw"), 0);
}

}  // namespace

// nmsmsg request's refusals of bad command lines, and its failure without a kernel host.
#include <gtest/gtest.h>

#include "../harness/khost_fixture.h"

namespace {

int RunRequest(const std::string& args, std::string* err) {
    char tmpl[] = "/tmp/quor-nmsreq.XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::string out = root + "/err";
    int st = system(("QUOR_ROOT=" + root + " " + QuorTest::BuildDir() + "/bin/nmsmsg request " +
                     args + " 2>" + out + " >/dev/null")
                        .c_str());
    *err = QuorTest::ReadFile(out);
    if (system(("rm -rf " + root).c_str()) != 0) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(NmsmsgRequest, RefusesBadCommandLines) {
    struct Case {
        const char* args;
        int rc;
        const char* text;
    } cases[] = {
        {"--from 43 --to 0:0:26 vlan", 2, "needs --from MBX --to NODE:INST:MBX CLASS --op OP"},
        {"--from 43 --to 0:0 vlan --op get_request", 2, "bad address 0:0 (NODE:INST:MBX)"},
        {"--from 0 --to 0:0:26 vlan --op get_request", 2, "bad mailbox 0"},
        {"--from 43 --to 0:0:26 nosuch --op get_request", 1, "unknown class nosuch"},
        {"--from 43 --to 0:0:26 vlan --op bogus", 2, "unknown operation bogus"},
        {"--from 43 --to 0:0:26 vlan --op set_request --field Nope=1", 2,
         "class vlan has no field Nope"},
        {"--from 43 --to 0:0:26 vlan --op get_all_request --window 1", 2,
         "--window needs START END"},
        {"--from 43 --to 0:0:26 vlan --op get_request --timeout", 2,
         "option --timeout needs a value"},
        // No kernel host under the root: the socket cannot be made.
        {"--from 43 --to 0:0:26 vlan --op get_request", 1, "nmsmsg request: socket: "},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(RunRequest(c.args, &err), c.rc) << c.args;
        EXPECT_NE(err.find(c.text), std::string::npos) << c.args << ": " << err;
    }
}

}  // namespace

// The client-state tool on a kernel host: a stand-in registrar on mailbox 6 receives the
// tool's two datagrams, sent from mailbox 124.
#include <gtest/gtest.h>

#include <string>

#include "../harness/khost_fixture.h"
#include "../harness/mailbox_listener.h"
#include "../harness/program_run.h"
#include "util/quor_root.h"

using QuorTest::KernelHost;
using QuorTest::MailboxDatagram;
using QuorTest::MailboxListener;
using QuorTest::RunProgram;

namespace {

class SetClientStateSystem : public ::testing::Test {
  protected:
    KernelHost host;

    void SetUp() override {
        ASSERT_TRUE(host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"}));
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
    }
    int Tool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {QuorTest::BuildDir() + "/bin/SetClientState"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }
};

TEST_F(SetClientStateSystem, RegistrarReceivesBothMessagesByteForByte) {
    MailboxListener registrar;
    ASSERT_TRUE(registrar.Bind(6));
    ASSERT_EQ(Tool({"10.1.2.3", "on", "alice"}), 0) << host.KernLog();

    MailboxDatagram m1, m2;
    ASSERT_TRUE(registrar.Receive(&m1));
    ASSERT_TRUE(registrar.Receive(&m2));
    EXPECT_EQ(m1.data, std::string("\x00\x00\x00\x0c\x03\x02\x01\x0a\x04\x00\x01\x00\x0a", 13));
    EXPECT_EQ(m2.data, std::string("\x00\x00\x00\x11\x0a\x01\x02\x03"
                                   "alice",
                                   13) +
                           std::string(11, '\0'));
    for (auto* m : {&m1, &m2}) {
        EXPECT_EQ(m->from.smk_mailbox, 124);
        EXPECT_EQ(m->from.smk_node, 1);  // this node, as the transport names it
    }
    MailboxDatagram extra;
    EXPECT_FALSE(registrar.Receive(&extra, 200));
}

TEST_F(SetClientStateSystem, RefusedArgumentsSendNothing) {
    MailboxListener registrar;
    ASSERT_TRUE(registrar.Bind(6));
    EXPECT_EQ(Tool({"10.1.2.3", "on", "alice", "true"}), 0);
    EXPECT_EQ(Tool({"10.1.2.300", "on", "alice"}), 255);
    EXPECT_EQ(Tool({"10.1.2.3", "on"}), 255);
    MailboxDatagram m;
    EXPECT_FALSE(registrar.Receive(&m, 200));
}

}  // namespace

/* The alarm bridge on a kernel host: a stand-in alarm handler on mailbox 31 receives the
 * whole message buffer and reads the alarm indication back with the codec.  The bridge
 * runs in a PID namespace of its own beside a process named cfgagent, so the agent it
 * waits for is the one this test starts. */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "../harness/khost_fixture.h"
#include "../harness/mailbox_listener.h"
#include "../harness/program_run.h"
#include "nms/nms_alarm_entry_mib.h"
#include "nms/nms_msg_io.h"
#include "util/quor_root.h"

namespace fs = std::filesystem;
using QuorTest::KernelHost;
using QuorTest::MailboxDatagram;
using QuorTest::MailboxListener;

namespace {

struct Case {
    const char* name;
    const char* kind;
    bool hostRunning;
    int status;
    int alarmType;
    const char* description;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Np1AlarmMailbox : public ::testing::TestWithParam<Case> {
  protected:
    KernelHost host;

    void SetUp() override {
        ASSERT_TRUE(host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"}));
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
        fs::create_symlink("/usr/bin/pgrep", host.Path("/usr/bin/pgrep"));
        fs::copy_file("/bin/sleep", host.Path("/opt/wlan/bin/cfgagent"));
    }

    // sparealarm -a KIND mc1 10.0.0.1 as the first process of a new PID namespace, with
    // the stand-in agent beside it.
    int Bridge(const char* kind) {
        return QuorTest::RunProgram(
            {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "/bin/sh", "-c",
             "\"$1\" 30 & exec \"$2\" -a \"$3\" mc1 10.0.0.1", "sh",
             host.Path("/opt/wlan/bin/cfgagent"), QuorTest::BuildDir() + "/bin/sparealarm", kind},
            15000);
    }
};

TEST_P(Np1AlarmMailbox, AlarmHandlerReadsTheIndication) {
    const Case& c = GetParam();
    if (!c.hostRunning) {
        host.Stop();
        EXPECT_EQ(Bridge(c.kind), c.status);
        return;
    }
    MailboxListener handler;
    ASSERT_TRUE(handler.Bind(31));
    EXPECT_EQ(Bridge(c.kind), c.status) << host.KernLog();

    MailboxDatagram got;
    ASSERT_TRUE(handler.Receive(&got));
    EXPECT_EQ(got.from.smk_mailbox, 92);
    ASSERT_EQ(got.data.size(), sizeof(_nms_buffer_t));

    // The buffer travels whole: data, byte order, position and size.
    _nms_buffer_t wire;
    memcpy(&wire, got.data.data(), sizeof wire);
    EXPECT_EQ(wire.m_Endn, LITTLE);
    EXPECT_EQ(wire.m_OutPos, wire.m_Size);
    _nms_buffer_t in;
    NmsBufInitCopyForReading(&in, wire.m_Data, wire.m_Size);

    _nms_message_header_t hdr;
    nms_msg_hdr_read(&in, &hdr);
    EXPECT_EQ(hdr.m_OperationType, NMS_OPERATION_TYPE_ALARM_INDICATION);
    EXPECT_EQ(hdr.m_Version, 0x1005);
    EXPECT_EQ(hdr.m_SessionId, 0);
    EXPECT_EQ(hdr.m_TransactionId, 0);
    EXPECT_EQ(hdr.m_Id.m_PlatformType, 1);
    EXPECT_EQ(hdr.m_Id.m_PlatformNumber, 1);
    EXPECT_EQ(hdr.m_Id.m_ClassType, NMS_CLASS_TYPE_NO_ENTRY);
    EXPECT_EQ(hdr.m_Id.m_InstanceId, 1);  // the first alarm of the run
    EXPECT_EQ(hdr.m_NumOfRecords, 1u);

    _mib_alarm_entry_t rec;
    nms_msg_alarm_entry_read(&in, &rec);
    EXPECT_EQ(rec.m_FieldMask, 0u);
    EXPECT_EQ(rec.m_AlarmType, c.alarmType);
    EXPECT_EQ(rec.m_Severity, 3);
    EXPECT_STREQ(rec.m_Description, c.description);
    EXPECT_STREQ(rec.m_Content, "HostName=mc1, IP Address=10.0.0.1");
    EXPECT_EQ(rec.m_TimeStamp, 0u);
    EXPECT_EQ(NmsBufRemains(&in), 0u);  // nothing after the one record
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Np1AlarmMailbox,
    ::testing::Values(Case{"MasterDown", "1", true, 0, 36, "Master Controller Down"},
                      Case{"MasterUp", "2", true, 0, 37, "Master Controller Up"},
                      // No kernel host: no mailbox, so nothing is sent.
                      Case{"NoMailbox", "1", false, 1, 0, ""}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace

// The radio-wide settings the AP manager names in its AP notifications (the b/g radio
// mode) follow the stored controller settings, after a change and after a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ap_fixture.h"

using namespace QuorTest;

namespace {

class ApRadioSettings : public ApNode {
  protected:
    std::string MoreDaemons() override { return "mailbox 27 snmp\n"; }

    // Any message from mailbox 27 registers the SNMP agent; count answers so far.
    void RegisterSnmp(size_t count) {
        Peer("send 27 0:0:29 ats_entry get_request record mask=1 m_NodeId=99");
        ASSERT_EQ(Received("snmp", "GET RESPONSE", count).size(), count);
    }
    // The discovery of AP id as the controller tells the SNMP agent of it: its b/g radio
    // mode ("" when no notification came).
    std::string DiscoveredMode(int id) {
        const std::string serial = "SER-" + std::to_string(id);
        Peer("discovery add 3 " + std::to_string(id) + " SERIAL_NUMBER=" + serial +
             " APHW=ATS4 NUMIF=2");
        auto got = Received("snmp", "AVC NOTIF", 1, 5000, nullptr, "peerd",
                            "\"SerialNumber\": \"" + serial + "\"");
        return got.empty() ? "" : Field(got[0], "BgRadioMode");
    }
};

}  // namespace

TEST_F(ApRadioSettings, StoredBgModeIsNamedInApNotificationsAfterAChangeAndARestart) {
    RegisterSnmp(1);
    // The first start stores the non-virtual mode.
    EXPECT_EQ(DiscoveredMode(5), "2");
    struct Case {
        const char* mode;
        int ap;
    };
    size_t answers = 1;
    for (Case c : {Case{"1", 6}, Case{"2", 7}}) {
        SetVars(std::string("m_BgRadioMode=") + c.mode);
        RestartAgent();
        ASSERT_FALSE(HasFatalFailure());
        RegisterSnmp(++answers);
        EXPECT_EQ(DiscoveredMode(c.ap), c.mode) << "stored mode " << c.mode;
    }
    // A change is named at once, without a restart.
    SetVars("m_BgRadioMode=1");
    EXPECT_EQ(DiscoveredMode(8), "1");
}

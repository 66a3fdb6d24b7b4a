// The AP software audit and the automatic upgrade, with the controller's version 4.1-61:
// what the simulated APs receive, the system log lines and the mismatch alarm.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ap_fixture.h"

using namespace QuorTest;

namespace {

class ApUpgrade : public ApFleet {
  protected:
    bool AutoApUpgrade() const override { return true; }
    std::vector<std::string> Upgrades(int ap, size_t count = 1, int ms = 5000) {
        return AtAp(ap, "\"Class\": \"SOFTWARE UPGRADE\"", count, ms);
    }
    // Two audit periods (60 ticks of 10 ms each) and some.
    static void AuditsPass() { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }
};

// Automatic upgrade switched off through the controller settings.
class ApUpgradeOff : public ApUpgrade {
  protected:
    bool AutoApUpgrade() const override { return false; }
};

}  // namespace

TEST_F(ApUpgrade, AuditUpgradesAnOnlineApWhoseVersionDiffersOnce) {
    // Announced with the controller's version: ENABLED, and no upgrade over two audits.
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS4 NUMIF=2 SWVERSION=4.1-61");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);
    AuditsPass();
    EXPECT_EQ(Upgrades(5, 1, 0).size(), 0u);
    // An off-line AP is left alone whatever its software.
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS4 NUMIF=2 SWVERSION=4.1-61");
    ASSERT_GE(AtAp(7, "GET REQUEST").size(), 1u);
    // It goes off-line before it tells of its software, so that no audit finds it on-line
    // with another version in between.
    Peer("discovery delete 3 7 SERIAL_NUMBER=SER-7");
    ASSERT_EQ(SqlUntil("select availStatus from NosAts where id=2", "2\n"), "2\n");
    ApSends(7,
            "ats_entry avc_notif instance 2 record mask=2097153 m_NodeId=2 m_RuntimeVersion=3.9");

    // AP 1 reports other software: the audit asks the upgrade module to bring it to the
    // controller's version with the image of its hardware label, at its transport id.
    ApSends(5,
            "ats_entry avc_notif instance 1 record mask=2097153 m_NodeId=1 m_RuntimeVersion=4.0-9");
    auto up = Upgrades(5, 1, 5000);
    ASSERT_EQ(up.size(), 1u);
    for (const char* field :
         {"\"Operation\": \"ACTION\"", "\"NodeId\": 1,", "\"NodeType\": 3,",
          "file source /opt/quor/images/quor-4.1-61/mips/ats/atssetup.cli \\u000a"})
        EXPECT_NE(up[0].find(field), std::string::npos) << field << " in " << up[0];
    EXPECT_NE(node.WaitSyslog("Software version of AP 1 is being changed from 4.0-9 to 4.1-61"),
              "");
    EXPECT_NE(
        node.WaitSyslog("| ALR | AP SOFTWARE VERSION MISMATCH CRITICAL AP AP-1 (1) - Software "
                        "Version Mismatch : AP version is 4.0-9 and "
                        "Controller version is 4.1-61"),
        "");
    // While that upgrade is under way the audits do not ask again.
    AuditsPass();
    EXPECT_EQ(Upgrades(5, 2, 0).size(), 1u);
    EXPECT_EQ(Upgrades(7, 1, 0).size(), 0u);
}

TEST_F(ApUpgrade, AnnouncedApIsUpgradedAtOnceAndMatchingOneClearsTheAlarm) {
    // Without SWVERSION the AP's version counts as UNKNOWN.
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS5 NUMIF=2");
    // Its protocol version is not known yet: the request has the old header form.
    auto up = Upgrades(5);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_NE(up[0].find("\"Version\": 19,"), std::string::npos) << up[0];
    EXPECT_NE(up[0].find("\"Operation\": \"ACTION\""), std::string::npos) << up[0];
    EXPECT_NE(node.WaitSyslog("| ALR | AP SOFTWARE VERSION MISMATCH CRITICAL AP AP-1 (1) - "
                              "Software Version Mismatch : AP version is UNKNOWN and Controller "
                              "version is 4.1-61"),
              "");
    // Going down takes the mismatch alarm with it (the AP-down alarm covers it); back with
    // the controller's version, the AP raises none again and its alarm list is empty.
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-5");
    EXPECT_NE(node.WaitSyslog("| ALR | AP DOWN CRITICAL "), "");
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS5 NUMIF=2 SWVERSION=4.1-61");
    EXPECT_NE(node.WaitSyslog("| ALR | AP UP  Access Point AP-1 (1) is up at time "), "");
    Peer("send 43 0:0:31 alarm_entry get_all_request");
    auto list = Received("clid", "\"ClassType\": 15,");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].find("\"OpStatus\": 1,"), std::string::npos) << list[0];
    AuditsPass();
    EXPECT_EQ(Upgrades(5, 2, 0).size(), 1u);
}

TEST_F(ApUpgradeOff, NoUpgradeIsAskedWhileAutomaticUpgradeIsOff) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS4 NUMIF=2 SWVERSION=4.0-9");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);
    // The announcement still tells of the mismatch.
    EXPECT_NE(
        node.WaitSyslog("| ALR | AP SOFTWARE VERSION MISMATCH CRITICAL AP AP-1 (1) - Software "
                        "Version Mismatch : AP version is 4.0-9 and "
                        "Controller version is 4.1-61"),
        "");
    AuditsPass();
    EXPECT_EQ(Upgrades(5, 1, 0).size(), 0u);
    EXPECT_EQ(node.WaitSyslog("is being changed from", 0), "");
    // Switched on again, the software audit runs at once.
    std::string answer = Ask("wnc_vars", "set_request", "m_AutoApUpgrade=1", "SET RESPONSE");
    EXPECT_EQ(Field(answer, "OpStatus"), "0") << answer;
    EXPECT_EQ(Upgrades(5, 1, 1000).size(), 1u);
}

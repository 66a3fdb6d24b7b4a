// AP records whole wherever the AP manager sends them (the daemons' notifications, the
// registrar's resync, the answers with their controller-wide values), the tree's
// re-parenting once a parent's radio is known, and the deletions a capture profile or a
// two-radio unit forbids.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ap_diagd_fixture.h"
#include "ap_fixture.h"

using namespace QuorTest;

namespace {

// Serial numbers in the form APs announce them: six bytes.
constexpr const char* kSerial5 = "00:0b:86:00:00:05";

class ApRecords : public ApFleet {};

}  // namespace

// diagd, started before any AP is known, takes the AP that comes on line, and later goes,
// from the agent's notifications: each names the AP by a serial number diagd reads, and
// the AP's radios are watched meanwhile.
TEST_F(ApDiagd, FollowsAnApThatComesOnLineAndGoes) {
    // diagd asks for the AP list each second until it is answered; the answer to an empty
    // table carries no record, which is an empty list, not a bad serial number.
    EXPECT_FALSE(DiagLogHas("ConvertSerialNumberToBinary", 3000)) << DiagLog();
    Peer(std::string("discovery add 3 5 SERIAL_NUMBER=") + kSerial5 +
         " APHW=ATS4 NUMIF=2 IF1TYPE=RF3 IF2TYPE=RF3");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);
    // A finding of radio 1, with the AP's serial number as its six bytes.
    auto findings = Received("qelf", "000b86000005", 1, 20000);
    EXPECT_GE(findings.size(), 1u) << DiagLog();
    Peer("discovery delete 3 5 SERIAL_NUMBER=" + std::string(kSerial5));
    ASSERT_EQ(ApNotices("wncreg", 2).size(), 2u);
    // The notifications go to the registrar first and to diagd last; diagd reads each
    // within the bound.
    EXPECT_FALSE(DiagLogHas("ConvertSerialNumberToBinary", 2000)) << DiagLog();
    EXPECT_EQ(DiagLog().find("Did not find node for APid 1"), std::string::npos) << DiagLog();
}

// Every daemon that follows APs gets the record with its texts and the controller-wide
// b/g mode, under the header of the controller's AP table; so does the registrar's resync.
TEST_F(ApRecords, NotificationsAndTheRegistrarsResyncCarryTheApsTexts) {
    Peer(std::string("discovery add 3 5 SERIAL_NUMBER=") + kSerial5 + " APHW=ATS2 NUMIF=1");
    const std::string serial = std::string("\"SerialNumber\": \"") + kSerial5 + "\"";
    for (const char* daemon : {"wncreg", "coord", "location", "auth", "smm", "diag"}) {
        auto n = ApNotices(daemon);
        ASSERT_EQ(n.size(), 1u) << daemon;
        for (const std::string& want :
             {serial, std::string("\"Descr\": \"AP-1\""), std::string("\"OperationalState\": 1,"),
              std::string("\"BgRadioMode\": 2,"),
              std::string("\"PlatformType\": 1, \"PlatformNumber\": 1,")})
            EXPECT_NE(n[0].find(want), std::string::npos)
                << daemon << ": " << want << " in " << n[0];
    }
    Peer("send 6 0:0:29 ats_entry action record mask=4 m_CommNodeId=5");
    auto resync = ApNotices("wncreg", 2);
    ASSERT_EQ(resync.size(), 2u);
    EXPECT_NE(resync[1].find(serial), std::string::npos) << resync[1];
    EXPECT_NE(resync[1].find("\"Descr\": \"AP-1\""), std::string::npos) << resync[1];
}

// An AP's own agent gets the path of its start-up script; every GET and GET-ALL answer
// carries the controller-wide radio values (first-start values: non-virtual b/g mode 2,
// SIFS 16, DFS off) and a GET the controller's country code.
TEST_F(ApRecords, AnswersCarryTheControllerWideValuesAndTheApsScriptPath) {
    SetVars("m_AtsInitScript=ap-default.sh");
    SetVars("m_DFS=1");
    Peer(std::string("discovery add 3 5 SERIAL_NUMBER=") + kSerial5 + " APHW=ATS2 NUMIF=1");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);
    ApSends(5, "ats_entry get_request record mask=1 m_NodeId=1");
    auto own = AtAp(5, "GET RESPONSE");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_NE(own[0].find("\"InitScript\": \"/opt/quor/ATS/scripts/ap-default.sh\""),
              std::string::npos)
        << own[0];
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    Peer("send 43 0:0:29 ats_entry get_all_request");
    auto got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    for (const std::string& answer : {own[0], got[0], got[1]})
        for (const char* want : {"\"BgRadioMode\": 2,", "\"AthSifs\": 16,", "\"DFS\": 1,"})
            EXPECT_NE(answer.find(want), std::string::npos) << want << " in " << answer;
    // Any other requester reads the stored script name unchanged.
    EXPECT_NE(got[0].find("\"InitScript\": \"\""), std::string::npos) << got[0];
    EXPECT_EQ(got[0].find("\"CountryCode\": \"\""), std::string::npos) << got[0];
}

// A wireless AP that named its parent's backhaul BSSID before that parent was known moves
// below it once the parent's radio is stored: in the tree, its file and its row.
TEST_F(ApRecords, WirelessApFindsItsParentOnceTheParentsRadioIsKnown) {
    // AP 6 (node 1) comes first and reports itself wireless below the BSSID that AP 5's
    // radio 2 will have (its serial number's address with the last byte increased by 3).
    Peer(
        "discovery add 3 6 SERIAL_NUMBER=00:11:22:33:44:20 APHW=ATS4 NUMIF=2 IF1TYPE=RF3 "
        "IF2TYPE=RF3");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);
    ApSends(6,
            "ats_entry avc_notif instance 1 record mask=805306369 m_NodeId=1 m_ApRole=2 "
            "m_ParentMac=00:11:22:33:44:13");
    ASSERT_EQ(SqlUntil("select apRole, parentId from NosAts where id=1", "2|0\n"), "2|0\n");
    Peer(
        "discovery add 3 5 SERIAL_NUMBER=00:11:22:33:44:10 APHW=ATS4 NUMIF=2 IF1TYPE=RF3 "
        "IF2TYPE=RF3");
    EXPECT_EQ(SqlUntil("select parentId from NosAts where id=1", "2\n"), "2\n");
    EXPECT_TRUE(TreeFileHas("\n|_AP-2 (wds 00:00:00:00:00:00 ch ")) << TreeFile();
    EXPECT_TRUE(TreeFileHas("\n|_|_AP-1 (wds 00:11:22:33:44:23 ch ")) << TreeFile();
}

// An AP that a packet-capture profile names stays until the profile lets it go.
TEST_F(ApRecords, CaptureProfileKeepsItsApFromBeingDeleted) {
    Peer(std::string("discovery add 3 5 SERIAL_NUMBER=") + kSerial5 + " APHW=ATS2 NUMIF=1");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);
    Peer("discovery delete 3 5 SERIAL_NUMBER=" + std::string(kSerial5));
    ASSERT_EQ(SqlUntil("select availStatus from NosAts where id=1", "2\n"), "2\n");
    auto made = Ask("packet_capture_profile", "create", "m_Name=cap m_ApList=1", "CREATE RESPONSE");
    ASSERT_NE(made.find("\"OpStatus\": 0,"), std::string::npos) << made;
    auto refused = Ask("ats_entry", "delete", "mask=1 m_NodeId=1", "DELETE RESPONSE");
    EXPECT_NE(refused.find("\"OpStatus\": 13,"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Ap is being configured for packet capture."), std::string::npos)
        << refused;
    EXPECT_EQ(Sql("select count(*) from NosAts"), "1\n");
    auto gone = Ask("packet_capture_profile", "delete", "m_Name=cap", "DELETE RESPONSE");
    ASSERT_NE(gone.find("\"OpStatus\": 0,"), std::string::npos) << gone;
    auto deleted = Ask("ats_entry", "delete", "mask=1 m_NodeId=1", "DELETE RESPONSE");
    EXPECT_NE(deleted.find("\"OpStatus\": 0,"), std::string::npos) << deleted;
    EXPECT_EQ(Sql("select count(*) from NosAts"), "0\n");
}

// The halves of a two-radio unit know each other from their rows, also after a restart:
// one half is not deleted while the other is in service, and goes with it otherwise.
TEST_F(ApNode, TwoRadioUnitStaysWholeAcrossARestart) {
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-A APHW=SK02-AP1 SIBLING=SER-B NUMIF=2");
    ASSERT_EQ(SqlUntil("select id, apHwType from NosAts order by id", "1|9\n2|10\n"),
              "1|9\n2|10\n");
    RestartAgent();
    ASSERT_FALSE(HasFatalFailure());
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-A APHW=SK02-AP1 SIBLING=SER-B NUMIF=2");
    ASSERT_EQ(SqlUntil("select availStatus from NosAts where id=1", "3\n"), "3\n");
    struct Step {
        const char* discovery;  // an update before the request, or null
        int nodeId;
        const char* status;
        const char* text;
        const char* rows;  // the AP rows left
    } steps[] = {
        {nullptr, 2, "13", "SK02 AP sibling is online.", "2\n"},
        {"discovery delete 3 7 SERIAL_NUMBER=SER-A", 2, "0", nullptr, "0\n"},
    };
    for (const Step& step : steps) {
        if (step.discovery) {
            Peer(step.discovery);
            ASSERT_EQ(SqlUntil("select availStatus from NosAts where id=1", "2\n"), "2\n");
        }
        auto answer = Ask("ats_entry", "delete", "mask=1 m_NodeId=" + std::to_string(step.nodeId),
                          "DELETE RESPONSE");
        EXPECT_NE(answer.find("\"OpStatus\": " + std::string(step.status) + ","), std::string::npos)
            << answer;
        if (step.text) {
            EXPECT_NE(answer.find(step.text), std::string::npos) << answer;
        }
        EXPECT_EQ(Sql("select count(*) from NosAts"), step.rows);
    }
}

// APs an operator creates before they are ever seen (their row defaults, the refusals,
// discovery taking the row over) and the deletion of AP rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ap_fixture.h"

using namespace QuorTest;

namespace {

class ApRows : public ApNode {
  protected:
    std::string MoreDaemons() override { return "mailbox 27 snmp\nmailbox 37 dctl\n"; }
};

class ApIdentity : public ApNode {
  protected:
    // The identity MAC of AP row id, as a GET answers it.
    std::string MacOf(int id) {
        const std::string tx = std::to_string(3000 + ++asked_);
        Peer("send 43 0:0:29 ats_entry get_request transaction " + tx +
             " record mask=1 m_NodeId=" + std::to_string(id));
        auto got = Received("clid", "\"TransactionId\": " + tx + ",");
        return got.empty() ? "(no answer)" : Field(got[0], "OneQuorMac");
    }
    int asked_ = 0;
};

}  // namespace

TEST_F(ApNode, CreatedApGetsItsDefaultsAndDiscoveryTakesItOver) {
    // Serial number and hardware type ATS_RN03.
    Peer(
        "send 43 0:0:29 ats_entry create record mask=17179869192 "
        "m_SerialNumber=00:11:22:33:44:55 m_ApHwType=8");
    auto got = Received("clid", "CREATE RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    Peer("send 43 0:0:29 ats_entry get_request record mask=8 m_SerialNumber=00:11:22:33:44:55");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    for (const char* field :
         {"\"NodeId\": 1,", "\"Descr\": \"AP-1\"", "\"UpTime\": 0,", "\"OperationalState\": 2,",
          "\"AvailabilityStatus\": 6,", "\"AlarmState\": 1,", "\"LinkProbingDuration\": 120,",
          "\"AdministrativeState\": 1,", "\"ApHwType\": 8,"})
        EXPECT_NE(got[0].find(field), std::string::npos) << field << " in " << got[0];

    // Without serial number, and with one already known: refused, nothing made.
    Peer("send 43 0:0:29 ats_entry create record mask=17179869184 m_ApHwType=8");
    Peer(
        "send 43 0:0:29 ats_entry create record mask=17179869192 "
        "m_SerialNumber=00:11:22:33:44:55 m_ApHwType=8");
    got = Received("clid", "CREATE RESPONSE", 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[1].find("\"OpStatus\": 6,"), std::string::npos) << got[1];
    EXPECT_NE(got[2].find("\"OpStatus\": 20,"), std::string::npos) << got[2];

    // A SET of an unknown serial number with a node id creates that AP; an unknown node id
    // without serial number creates nothing.
    Peer(
        "send 43 0:0:29 ats_entry set_request record mask=2147483657 m_NodeId=7 "
        "m_SerialNumber=SER-7 m_LinkProbingDuration=32001");
    Peer("send 43 0:0:29 ats_entry set_request record mask=33 m_NodeId=9 m_Location=Nowhere");
    got = Received("clid", "SET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find("\"OpStatus\": 6,"), std::string::npos) << got[1];
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=7");
    got = Received("clid", "GET RESPONSE", 2, 5000, nullptr, "peerd", "\"ClassType\": 20,");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"SerialNumber\": \"SER-7\""), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("\"LinkProbingDuration\": 120,"), std::string::npos) << got[1];

    // Discovery finds the first AP: its row, by serial number, goes ONLINE.
    Peer("discovery add 3 5 SERIAL_NUMBER=00:11:22:33:44:55 APHW=ATS4 NUMIF=2");
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE", 3, 5000, nullptr, "peerd", "\"ClassType\": 20,");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[2].find("\"AvailabilityStatus\": 3,"), std::string::npos) << got[2];
    EXPECT_NE(got[2].find("\"CommNodeId\": 5,"), std::string::npos) << got[2];
}

// An AP's identity MAC is the one its discovery reports, six zero bytes when it reports
// none (never the controller's own), whether the AP is new or known again after the
// agent's restart.
TEST_F(ApIdentity, AnApHoldsTheIdentityMacItsDiscoveryReports) {
    struct Round {
        const char* what;
        int comm5, comm6;  // the APs' transport ids
        const char* mac5;  // what SER-5 reports, or null
        const char* mac6;  // what SER-6 reports, or null
    };
    static const Round kRounds[] = {
        {"new APs", 5, 6, nullptr, "02:00:00:00:00:06"},
        {"known again after a restart", 7, 8, "02:00:00:00:00:05", nullptr},
    };
    for (const Round& r : kRounds) {
        SCOPED_TRACE(r.what);
        auto add = [&](int comm, const char* serial, const char* mac) {
            Peer("discovery add 3 " + std::to_string(comm) + " SERIAL_NUMBER=" + serial +
                 " APHW=ATS4 NUMIF=2" + (mac ? std::string(" QUOR_MAC=") + mac : ""));
        };
        add(r.comm5, "SER-5", r.mac5);
        add(r.comm6, "SER-6", r.mac6);
        const std::string rows =
            "1|" + std::to_string(r.comm5) + "\n2|" + std::to_string(r.comm6) + "\n";
        ASSERT_EQ(SqlUntil("select id, commNodeId from NosAts order by id", rows), rows);
        auto quoted = [](const char* mac) {
            return "\"" + std::string(mac ? mac : "00:00:00:00:00:00") + "\"";
        };
        EXPECT_EQ(MacOf(1), quoted(r.mac5));
        EXPECT_EQ(MacOf(2), quoted(r.mac6));
        if (&r != &kRounds[0])
            break;
        // Both go off line; the agent restarts; they come back on other transport ids.
        Peer("discovery delete 3 " + std::to_string(r.comm5) + " SERIAL_NUMBER=SER-5");
        Peer("discovery delete 3 " + std::to_string(r.comm6) + " SERIAL_NUMBER=SER-6");
        ASSERT_EQ(SqlUntil("select commNodeId from NosAts order by id", "0\n0\n"), "0\n0\n");
        RestartAgent();
        if (HasFatalFailure())
            return;
    }
}

// A serial number that is no MAC text still makes the AP (its wired interface's MAC stays
// zero until discovery): the answer is SUCCESS and the log says so as a warning, not as an
// error.
TEST_F(ApNode, CreatedApWhoseSerialIsNoMacIsMadeWithAWarning) {
    Peer(
        "send 43 0:0:29 ats_entry create record mask=17179869192 m_SerialNumber=SER-1 "
        "m_ApHwType=8");
    auto got = Received("clid", "CREATE RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    const std::string out = node.Path("/var/log/harness/cfgagent.out");
    const std::string line =
        "**Warning** NMS: WncAtsMgr::CreateEntry -> Serial number SER-1 is not a MAC address: "
        "the wired interface's MAC is 00:00:00:00:00:00 until discovery";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(out).find(line) != std::string::npos; }, 5000))
        << ReadFile(out);
    EXPECT_EQ(ReadFile(out).find("*****ERROR***** NMS: WncAtsMgr::CreateEntry -> Serial"),
              std::string::npos);
    Peer("send 43 0:0:29 ats_entry get_request record mask=8 m_SerialNumber=SER-1");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"NodeId\": 1,"), std::string::npos) << got[0];
}

TEST_F(ApRows, DeletionTakesTheTwoRadioSiblingAndTellsSnmpAndDiscovery) {
    Peer("send 27 0:0:29 ats_entry get_request record mask=1 m_NodeId=99");
    ASSERT_EQ(Received("snmp", "GET RESPONSE").size(), 1u);  // the SNMP agent registers
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-A APHW=SK02-AP1 SIBLING=SER-B NUMIF=2");
    // The off-line half cannot go while the other is on line.
    Peer("send 43 0:0:29 ats_entry delete record mask=1 m_NodeId=2");
    auto got = Received("clid", "DELETE RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 13,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("SK02 AP sibling is online."), std::string::npos) << got[0];
    // Off line, the unit goes as a whole.
    Peer("discovery delete 3 7 SERIAL_NUMBER=SER-A");
    Peer("send 43 0:0:29 ats_entry delete record mask=8 m_SerialNumber=SER-A");
    got = Received("clid", "DELETE RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"OpStatus\": 0,"), std::string::npos) << got[1];
    auto snmp = Received("snmp", "DELETE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 20,");
    ASSERT_EQ(snmp.size(), 1u);
    EXPECT_NE(snmp[0].find("\"SerialNumber\": \"SER-A\""), std::string::npos) << snmp[0];
    EXPECT_NE(snmp[0].find("\"Descr\": \"AP-1\""), std::string::npos) << snmp[0];
    auto d = Received("dctl", "DELETE NOTIF");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(d[0].find("\"SerialNumber\": \"SER-A\""), std::string::npos) << d[0];
    Peer("send 43 0:0:29 ats_entry get_all_request");
    got = Received("clid", "GET RESPONSE", 1, 5000, nullptr, "peerd", "\"ClassType\": 20,");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 1,"), std::string::npos) << got[0];
    EXPECT_EQ(TreeFileUntil("\nController\n"), "\nController\n");
}

TEST_F(ApNode, ChangesThatBreakARuleAreRefusedWithTheirText) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS4 NUMIF=2");
    Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=RN30 APMODEL=RN31 NUMIF=1");
    const std::string longName(128, 'n');
    struct Case {
        std::string request;
        const char* status;
        const char* text;  // or null
    } cases[] = {
        {"set_request record mask=9 m_NodeId=1 m_SerialNumber=SER-X", "\"OpStatus\": 6,",
         "Error: Mac Address of an AP cannot be modified."},
        {"create_update_req record mask=17179869185 m_NodeId=1 m_ApHwType=4", "\"OpStatus\": 13,",
         "Error: HW model of an AP is not allowed to be modified for on-lie AP."},
        {"set_request record mask=17592186044417 m_NodeId=2 m_PowerSupplyType=1",
         "\"OpStatus\": 6,", "Error: PowerSupply of an RN30 is not allowed to be modified."},
        {"set_request record mask=3 m_NodeId=1 m_Descr=" + longName, "\"OpStatus\": 6,", nullptr},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        Peer("send 43 0:0:29 ats_entry " + c.request);
        // The hardware-type and power-supply refusals answer as SET whatever was asked.
        auto got = Received("clid", "SET RESPONSE", ++n);
        ASSERT_EQ(got.size(), n) << c.request;
        EXPECT_NE(got.back().find(c.status), std::string::npos) << got.back();
        if (c.text != nullptr) {
            EXPECT_NE(got.back().find(c.text), std::string::npos) << got.back();
        }
    }
    // Nothing of them was stored.
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    auto got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"SerialNumber\": \"SER-5\""), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"ApHwType\": 8,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"Descr\": \"AP-1\""), std::string::npos) << got[0];
}

// An AP's own attribute-change notifications and the notifications of AP rows to the SNMP
// agent and to discovery control; the audit line of a change the AP confirms.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../ess/ess_rows.h"
#include "ap_fixture.h"

using namespace QuorTest;

namespace {

class ApAvc : public ApFleet {
  protected:
    std::string MoreDaemons() override {
        return "mailbox 27 snmp\nmailbox 37 dctl\nmailbox 71 xshell\n";
    }
    // Any message from mailbox 27 registers the SNMP agent.
    void RegisterSnmp() {
        Peer("send 27 0:0:29 ats_entry get_request record mask=1 m_NodeId=99");
        ASSERT_EQ(Received("snmp", "GET RESPONSE").size(), 1u);
    }
    // One ESS bound to radio 1 of the first AP discovered.
    void Seed(const std::string& dbDir) override {
        EssTest::Db db(dbDir);
        db.Profile("sp1", "wepsecret123");
        db.Ess(1, "corp", "CorpNet", "sp1");
        db.AddRadio({1, 1, 6, ATS_CONFIG_BG_MODE});
        db.Bind({"corp", 1, 1, "02:4b:9d:00:01:01"});
    }
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }
};

}  // namespace

TEST_F(ApAvc, EnabledNotificationIsStoredFetchesTheInterfacesAndIsToldOnce) {
    RegisterSnmp();
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS4 NUMIF=2");
    ASSERT_GE(AtAp(7, "GET REQUEST").size(), 1u);  // it answers DISABLED
    // The SNMP agent hears of the discovered AP from the controller itself.
    auto found = Received("snmp", "AVC NOTIF", 1, 5000, nullptr, "peerd",
                          "\"PlatformType\": 1, \"PlatformNumber\": 1,");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("\"SerialNumber\": \"SER-7\""), std::string::npos) << found[0];
    // Its interfaces are fetched by the upload of its discovery (and by each audit's poll
    // while it stays disabled), once more when it turns ENABLED, then no more; its radios
    // and addresses are asked for too (the audits ask for those again by themselves).
    const std::string ifClass = "\"ClassType\": 28,";
    const size_t uploads = Received("ap", "GET ALL REQUEST", 1, 5000, &aps, "aps", ifClass).size();
    ASSERT_GE(uploads, 1u);
    // From now on it answers as it reports itself, also to an audit's request under way
    // (answered DISABLED, that request would turn the row back).
    ASSERT_EQ(aps.Peer("aps", "on ap:7 ats_entry get_request").substr(0, 2), "ok");
    ASSERT_EQ(aps.Peer("aps", "reply record mask=4096 m_OperationalState=1").substr(0, 2), "ok");
    ApSends(7, "ats_entry avc_notif instance 1 record mask=4097 m_NodeId=1 m_OperationalState=1");
    auto n = ApNotices("wncreg");
    ASSERT_EQ(n.size(), 1u);
    EXPECT_NE(n[0].find("\"OperationalState\": 1,"), std::string::npos) << n[0];
    ASSERT_GE(Received("ap", "GET ALL REQUEST", uploads + 1, 5000, &aps, "aps", ifClass).size(),
              uploads + 1);
    EXPECT_GE(Received("ap", "\"ClassType\": 30,", 1, 5000, &aps, "aps").size(), 1u);
    EXPECT_GE(Received("ap", "\"ClassType\": 62,", 1, 5000, &aps, "aps").size(), 1u);
    Settle();
    const size_t fetched = Received("ap", "GET ALL REQUEST", 1, 0, &aps, "aps", ifClass).size();
    Settle();
    EXPECT_EQ(Received("ap", "GET ALL REQUEST", 1, 0, &aps, "aps", ifClass).size(), fetched);
    EXPECT_EQ(ApNotices("wncreg", 2, 0).size(), 1u);
    EXPECT_EQ(ApNotices("coord", 2, 0).size(), 1u);
    // Its service goes to the service observers.
    auto svc = Received("coord", "CREATE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 37,");
    ASSERT_EQ(svc.size(), 1u);
    EXPECT_NE(svc[0].find("CorpNet"), std::string::npos) << svc[0];
    // The SNMP agent hears the AP's notification once, as coming from the AP.
    auto s = Received("snmp", "AVC NOTIF", 2, 0, nullptr, "peerd",
                      "\"PlatformType\": 3, \"PlatformNumber\": 7,");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0].find("\"OperationalState\": 1,"), std::string::npos) << s[0];
    EXPECT_NE(s[0].find("\"SerialNumber\": \"SER-7\""), std::string::npos) << s[0];
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    auto got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OperationalState\": 1,"), std::string::npos) << got[0];
}

TEST_F(ApAvc, SnmpHearsOfChangesOnlyWhenRegisteredAndNotOfItsOwn) {
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS4 NUMIF=2");
    ASSERT_GE(AtAp(7, "GET REQUEST").size(), 1u);
    const std::string fromAp = "\"PlatformType\": 3, \"PlatformNumber\": 7,";
    // A name alone stores nothing; before the SNMP agent registers it hears nothing.
    ApSends(7, "ats_entry avc_notif instance 1 record mask=3 m_NodeId=1 m_Descr=Renamed");
    Settle();
    EXPECT_EQ(Received("snmp", "AVC NOTIF", 1, 0).size(), 0u);
    RegisterSnmp();
    ApSends(7, "ats_entry avc_notif instance 1 record mask=3 m_NodeId=1 m_Descr=Renamed");
    auto s = Received("snmp", "AVC NOTIF", 1, 5000, nullptr, "peerd", fromAp);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0].find("\"Descr\": \"AP-1\""), std::string::npos) << s[0];
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    auto got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"Descr\": \"AP-1\""), std::string::npos) << got[0];

    // Changes of a disabled AP are applied at once; the SNMP agent hears of the CLI's but
    // not of its own.
    Peer("send 27 0:0:29 ats_entry set_request record mask=33 m_NodeId=1 m_Location=FromSnmp");
    ASSERT_EQ(Received("snmp", "SET RESPONSE").size(), 1u);
    Peer("send 43 0:0:29 ats_entry set_request record mask=33 m_NodeId=1 m_Location=FromCli");
    ASSERT_EQ(Received("clid", "SET RESPONSE").size(), 1u);
    // A change's notification carries its request's ids (an audit's poll of the disabled AP
    // may tell the SNMP agent of the row too, under the poll's own).
    const std::string changeIds = "\"SessionId\": 1, \"TransactionId\": 1, \"OperationType\": 17,";
    EXPECT_EQ(
        Received("snmp", "\"Location\": \"FromCli\"", 1, 3000, nullptr, "peerd", changeIds).size(),
        1u);
    EXPECT_EQ(
        Received("snmp", "\"Location\": \"FromSnmp\"", 1, 0, nullptr, "peerd", changeIds).size(),
        0u);
}

TEST_F(ApAvc, AlarmStateAloneIsStoredAndGoesToSnmpWithoutAnswer) {
    RegisterSnmp();
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS4 NUMIF=2");
    ASSERT_GE(AtAp(7, "GET REQUEST").size(), 1u);
    Peer("send 43 0:0:29 ats_entry set_request record mask=16385 m_NodeId=1 m_AlarmState=3");
    // The notification of the alarm state carries no ids of a request (the audit's polls
    // of the disabled AP may tell the SNMP agent of the row too, under their own).
    auto s = Received("snmp", "\"AlarmState\": 3,", 1, 5000, nullptr, "peerd",
                      "\"SessionId\": 0, \"TransactionId\": 0, \"OperationType\": 17,");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0].find("\"OperationalState\": 0,"), std::string::npos) << s[0];
    EXPECT_NE(s[0].find("\"SerialNumber\": \"SER-7\""), std::string::npos) << s[0];
    Settle();
    EXPECT_EQ(Received("clid", "SET RESPONSE", 1, 0).size(), 0u);
}

TEST_F(ApAvc, RoleNotificationClearsTheParentAndPlacesTheApBelowTheController) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS4 NUMIF=2");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);  // AP 1 ENABLED
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS4 NUMIF=2");
    ASSERT_GE(AtAp(7, "GET REQUEST").size(), 1u);  // AP 2 stays DISABLED
    // AP 1 becomes a gateway: passed on to it, stored when it confirms.
    Peer("send 43 0:0:29 ats_entry set_request record mask=268435457 m_NodeId=1 m_ApRole=1");
    ASSERT_EQ(AtAp(5, "SET REQUEST").size(), 1u);
    ASSERT_EQ(Received("clid", "SET RESPONSE").size(), 1u);
    // AP 2 becomes a wireless AP below AP 1.
    Peer(
        "send 43 0:0:29 ats_entry set_request record mask=1342177281 m_NodeId=2 m_ApRole=2 "
        "m_ParentId=1");
    auto got = Received("clid", "SET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"OpStatus\": 0,"), std::string::npos) << got[1];
    EXPECT_TRUE(TreeFileHas("\n|_|_AP-2 ")) << TreeFile();
    // AP 2 reports itself a gateway: no parent any more, directly below the controller.
    ApSends(7, "ats_entry avc_notif instance 2 record mask=268435457 m_NodeId=2 m_ApRole=1");
    auto d = Received("dctl", "CREATE NOTIF", 3);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NE(d[2].find("\"SerialNumber\": \"SER-7\""), std::string::npos) << d[2];
    EXPECT_NE(d[2].find("\"ApRole\": 1,"), std::string::npos) << d[2];
    EXPECT_TRUE(TreeFileHas("\n|_AP-2 ")) << TreeFile();
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=2");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"ParentId\": 0,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"ApRole\": 1,"), std::string::npos) << got[0];
}

TEST_F(ApAvc, AuditLineOfAForwardedChangeIsWrittenWhenTheApConfirms) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS4 NUMIF=2");
    Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS4 NUMIF=2");
    ASSERT_EQ(ApNotices("wncreg", 2).size(), 2u);  // both ENABLED
    // AP 6 never answers: no audit line, and TIMEOUT in the end.
    Peer(
        "send 71 0:0:29 ats_entry set_request transaction 5 record mask=33 m_NodeId=2 "
        "m_Location=Roof");
    ASSERT_EQ(AtAp(6, "SET REQUEST").size(), 1u);
    auto got = Received("xshell", "SET RESPONSE", 1, 15000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 2,"), std::string::npos) << got[0];
    EXPECT_EQ(node.WaitSyslog("Roof", 0), "");
    // AP 5 confirms: the line is written with the change.
    Peer(
        "send 71 0:0:29 ats_entry set_request transaction 6 record mask=33 m_NodeId=1 "
        "m_Location=Lab");
    got = Received("xshell", "SET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"OpStatus\": 0,"), std::string::npos) << got[1];
    std::string line = node.WaitSyslog("Lab");
    EXPECT_NE(line.find("CONFIG"), std::string::npos) << line;
}

TEST_F(ApAvc, ParentBssidOfTheApsOwnChildIsRefused) {
    // AP 1 (a gateway) and its wireless child AP 2; their radios carry the serial numbers'
    // addresses, so their backhaul BSSIDs end in 0x13 and 0x23.
    Peer(
        "discovery add 3 5 SERIAL_NUMBER=00:11:22:33:44:10 APHW=ATS4 NUMIF=2 IF1TYPE=RF3 "
        "IF2TYPE=RF3");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);  // AP 1 ENABLED
    Peer(
        "discovery add 3 7 SERIAL_NUMBER=00:11:22:33:44:20 APHW=ATS4 NUMIF=2 IF1TYPE=RF3 "
        "IF2TYPE=RF3");
    ASSERT_GE(AtAp(7, "GET REQUEST").size(), 1u);
    Peer("send 43 0:0:29 ats_entry set_request record mask=268435457 m_NodeId=1 m_ApRole=1");
    ASSERT_EQ(Received("clid", "SET RESPONSE").size(), 1u);
    // The AP itself or an access AP as the parent is refused.
    struct Refusal {
        const char* record;
        const char* text;
    } refusals[] = {
        {"m_NodeId=2 m_ApRole=2 m_ParentId=2", "Error: Parent AP ID cannot be same as AP ID."},
        {"m_NodeId=1 m_ApRole=1 m_ParentId=2", "Error: Parent AP chosen is an Access AP."},
    };
    size_t answers = 1;
    for (const Refusal& r : refusals) {
        Peer(std::string("send 43 0:0:29 ats_entry set_request record mask=1342177281 ") +
             r.record);
        auto got = Received("clid", "SET RESPONSE", ++answers);
        ASSERT_EQ(got.size(), answers);
        EXPECT_NE(got.back().find("\"OpStatus\": 6,"), std::string::npos) << got.back();
        EXPECT_NE(got.back().find(r.text), std::string::npos) << got.back();
    }
    Peer(
        "send 43 0:0:29 ats_entry set_request record mask=1342177281 m_NodeId=2 m_ApRole=2 "
        "m_ParentId=1");
    auto got = Received("clid", "SET RESPONSE", ++answers);
    ASSERT_EQ(got.size(), answers);
    EXPECT_NE(got.back().find("\"OpStatus\": 0,"), std::string::npos) << got.back();
    EXPECT_NE(got.back().find("\"ParentMac\": \"00:11:22:33:44:13\""), std::string::npos)
        << got.back();
    // So is the AP's own child.
    Peer(
        "send 43 0:0:29 ats_entry set_request record mask=1342177281 m_NodeId=1 m_ApRole=1 "
        "m_ParentId=2");
    got = Received("clid", "SET RESPONSE", ++answers);
    ASSERT_EQ(got.size(), answers);
    EXPECT_NE(
        got.back().find("Error: Configure the correct parent AP for the Parent AP ID entered."),
        std::string::npos)
        << got.back();
    // AP 1 now names AP 2's backhaul BSSID as its parent's: refused, nothing moves.
    ApSends(5,
            "ats_entry avc_notif instance 1 record mask=536870913 m_NodeId=1 "
            "m_ParentMac=00:11:22:33:44:23");
    Settle();
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"ParentId\": 0,"), std::string::npos) << got[0];
    EXPECT_TRUE(TreeFileHas("\n|_AP-1 ")) << TreeFile();
    EXPECT_TRUE(TreeFileHas("\n|_|_AP-2 ")) << TreeFile();
    // AP 2 naming AP 1's is accepted.
    ApSends(7,
            "ats_entry avc_notif instance 2 record mask=536870913 m_NodeId=2 "
            "m_ParentMac=00:11:22:33:44:13");
    Settle();
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=2");
    got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"ParentId\": 1,"), std::string::npos) << got[1];
}

// The WLAN optimisation setting picks the script an AP's report runs, with the AP's id;
// handoff and coverage optimisation run none.
TEST_F(ApAvc, WlanOptimizationRunsItsScriptWhenAnApReports) {
    const std::string script = "/opt/quor/etc/utils/QuorOptimizePerformanceOfAp.pl";
    ASSERT_TRUE(node.InstallScriptStubs({script}));
    RegisterSnmp();
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS4 NUMIF=2");
    ASSERT_EQ(SqlUntil("select id from NosAts", "1\n"), "1\n");
    size_t sets = 0, reports = 0;
    auto optimise = [&](int value) {
        Peer("send 43 0:0:29 wnc_vars set_request record m_WlanOptimization=" +
             std::to_string(value));
        auto got = Received("clid", "SET RESPONSE", ++sets);
        ASSERT_EQ(got.size(), sets);
        EXPECT_NE(got.back().find("\"OpStatus\": 0,"), std::string::npos) << got.back();
    };
    // The AP reports; its report has been handled once the SNMP agent hears of it.
    auto report = [&] {
        ApSends(7,
                "ats_entry avc_notif instance 1 record mask=4097 m_NodeId=1 "
                "m_OperationalState=1");
        ASSERT_EQ(Received("snmp", "AVC NOTIF", ++reports, 5000, nullptr, "peerd",
                           "\"PlatformType\": 3, \"PlatformNumber\": 7,")
                      .size(),
                  reports);
    };
    optimise(1);
    report();
    ASSERT_TRUE(WaitUntil([&] { return node.ScriptCalls().size() == 1; }, 5000));
    std::string call = node.ScriptCalls()[0];
    EXPECT_EQ(Field(call, "path"), "\"" + script + "\"") << call;
    EXPECT_NE(call.find("QuorOptimizePerformanceOfAp.pl\", \"1\"]"), std::string::npos) << call;
    for (int value : {2, 3}) {
        optimise(value);
        report();
    }
    // Performance again: the next report runs the script once more. The reports are handled
    // in order, so a call the other settings made would stand before this one.
    optimise(1);
    report();
    ASSERT_TRUE(WaitUntil([&] { return node.ScriptCalls().size() >= 2; }, 5000));
    Settle();
    EXPECT_EQ(node.ScriptCalls().size(), 2u);
}

// ESS-AP bindings in a running agent: peerd plays the discovery service, the operator's
// CLI mailbox (43), the XML CLI (71), the daemons that follow APs and services, and a fleet
// of APs on a second node; the ESS, security-profile and radio rows are put into the
// agent's database before it starts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../harness/agent_fixture.h"
#include "ess_rows.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace QuorTest;
using EssTest::Db;

namespace {

// Bits of the ESS-AP record's mask.
constexpr int kEss = 1, kNode = 2, kRadio = 8, kCalls = 256, kBssid = 512;

class EssNode : public AgentTest {
  protected:
    // The rows of the test, before the agent starts.
    virtual void Fill(Db& db) {
        db.Profile("sp1", "wepsecret123");
        db.Ess(1, "corp", "CorpNet", "sp1");
        db.Ess(2, "guest", "Guests", "nosuchprofile");
        db.Ess(3, "lab", "LabNet", "sp1");
        // AP 1 (the first AP discovered) has two radios; AP 2's second has no channel.
        db.AddRadio({1, 1, 6, ATS_CONFIG_BG_MODE});
        db.AddRadio({1, 2, 11, ATS_CONFIG_BG_MODE});
        db.AddRadio({2, 1, 1, ATS_CONFIG_BG_MODE});
        db.AddRadio({2, 2, 0, ATS_CONFIG_BG_MODE});
    }

    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        {
            Db db(node.Path("/db"));
            Fill(db);
        }
        StartAgent(
            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 71 xshell\nmailbox 6 wncreg\n"
            "mailbox 26 coord\nmailbox 41 auth\nmailbox 73 smm\nmailbox 95 location\n"
            "mailbox 113 diag\nmailbox 69 rogued\n");
        if (HasFatalFailure())
            return;
        StartAps();
    }

    // The APs: peerd's fleet on a second node, reached over UDP routes, each reporting
    // itself ENABLED when asked for its record.
    virtual void StartAps() {
        StartFleet("10.79.0", 5, 3,
                   "on ap ats_entry get_request\n"
                   "reply record mask=4096 m_OperationalState=1\n");
    }

    // Brings AP transport id ap online; it becomes ENABLED (its record reaches the
    // registrar) as node id `id`.
    void Discover(int ap, int count) {
        Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" + std::to_string(ap) +
             " APHW=ATS2 NUMIF=2");
        ASSERT_EQ(
            Received("wncreg", "AVC NOTIF", count, 8000, nullptr, "peerd", "\"ClassType\": 20,")
                .size(),
            static_cast<size_t>(count));
    }

    // Service records that reached an AP's mailbox 28 (fleet APs).
    virtual std::vector<std::string> AtAp(int ap, const std::string& text, size_t count = 1,
                                          int ms = 5000) {
        return Received("ap", text, count, ms, &aps, "aps",
                        "\"at\": \"3:" + std::to_string(ap) + ":28\"");
    }
    // The answer to the operator's request number n (1 for the first) of that operation.
    std::string Answer(const std::string& op, size_t n, const std::string& peer = "clid") {
        auto got = Received(peer, op, n);
        return got.size() >= n ? got[n - 1] : "";
    }
    std::vector<std::string> Allowed() {
        Db db(node.Path("/db"));
        return db.Allowed();
    }
};

}  // namespace

TEST_F(EssNode, CreateUpdateOnTwoRadioApMakesTwoBindingsAndSendsTheirServices) {
    Discover(5, 1);
    // From the XML CLI, so that the audit line of the change reaches the system log.
    Peer("send 71 0:0:29 ess_ats create_update_req transaction 40 record mask=" +
         std::to_string(kEss | kNode) + " m_EssId=corp m_AtsNodeId=1");
    std::string a = Answer("CREATE UPDATE RESP", 1, "xshell");
    ASSERT_NE(a, "");
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    EXPECT_EQ(Field(a, "TransactionId"), "40") << a;

    // One service per radio reaches the AP as CREATE_NOTIF, with its own BSSID.
    auto at = AtAp(5, "CREATE NOTIF", 2);
    ASSERT_EQ(at.size(), 2u);
    std::set<std::string> bssids, radios;
    for (auto& l : at) {
        EXPECT_NE(l.find("\"Class\": \"SERVICE\""), std::string::npos) << l;
        EXPECT_NE(l.find("\"SsId\": \"CorpNet\""), std::string::npos) << l;
        EXPECT_EQ(Field(l, "Action"), "1") << l;
        EXPECT_EQ(Field(l, "BssId").substr(0, 9), "\"02:4b:9d") << l;
        bssids.insert(Field(l, "BssId"));
        radios.insert(Field(l, "IfIndex"));
    }
    EXPECT_EQ(bssids.size(), 2u);
    EXPECT_EQ(radios, (std::set<std::string>{"1", "2"}));
    // The maker's own BSSIDs stay out of the allowed list, and the rogue-AP manager hears
    // of none (it only got the start-up flush).
    EXPECT_TRUE(Allowed().empty());
    size_t toManager = 0;
    for (auto& l : node.PeerLog("peerd"))
        if (l.find("\"peer\": \"rogued\"") != std::string::npos &&
            l.find("\"ClassType\": 45,") != std::string::npos)
            ++toManager;
    EXPECT_EQ(toManager, 1u);
    EXPECT_EQ(ReadFile(node.Path("/opt/quor/var/log/cfgagent.log")).find("rogue ap access list"),
              std::string::npos);
    // And to the service observers, the registrar and the coordinator.
    for (const char* daemon : {"wncreg", "coord"}) {
        auto n = Received(daemon, "CREATE NOTIF", 2);
        ASSERT_EQ(n.size(), 2u) << daemon;
        for (auto& l : n)
            EXPECT_TRUE(bssids.count(Field(l, "BssId"))) << l;
    }
    // The bindings as stored.
    Peer("send 43 0:0:29 ess_ats get_all_request record mask=" + std::to_string(kNode) +
         " m_AtsNodeId=1");
    auto all = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Field(all[0], "MoreFlag"), "1") << all[0];
    EXPECT_EQ(Field(all[1], "MoreFlag"), "0") << all[1];
    EXPECT_NE(Field(all[0], "BssId"), Field(all[1], "BssId"));
    EXPECT_EQ(Field(all[1], "ChannelNumber"), "11") << all[1];
    EXPECT_NE(node.WaitSyslog("[CREATE:ESS-AP Configuration]"), "");
    // The services as the applications can ask for them (class 37 GET-ALL).
    Peer("send 26 0:0:29 service get_all_request");
    auto services = Received("coord", "GET RESPONSE", 2);
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(Field(services[1], "MoreFlag"), "0") << services[1];
    EXPECT_TRUE(bssids.count(Field(services[0], "BssId"))) << services[0];

    // Binding again: the binding exists (CREATE), the ESS is unknown, the BSSID lacks the
    // maker's OUI.  None of them changes anything or writes an audit line.
    Peer("send 43 0:0:29 ess_ats create record mask=" + std::to_string(kEss | kNode | kRadio) +
         " m_EssId=corp m_AtsNodeId=1 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("CREATE RESPONSE", 1), "OpStatus"), "20");
    Peer("send 71 0:0:29 ess_ats create_update_req record mask=" + std::to_string(kEss | kNode) +
         " m_EssId=nosuch m_AtsNodeId=1");
    EXPECT_EQ(Field(Answer("CREATE UPDATE RESP", 2, "xshell"), "OpStatus"), "17");
    Peer("send 71 0:0:29 ess_ats create_update_req record mask=" +
         std::to_string(kEss | kNode | kRadio | kBssid) +
         " m_EssId=lab m_AtsNodeId=1 m_IfIndex=1 m_BssId=00:11:22:33:44:55");
    a = Answer("CREATE UPDATE RESP", 3, "xshell");
    EXPECT_EQ(Field(a, "OpStatus"), "6") << a;
    EXPECT_NE(a.find("Invalid OUI for the Bssid Entered"), std::string::npos) << a;
    Peer("send 43 0:0:29 ess_ats get_request record mask=" + std::to_string(kEss | kNode | kRadio) +
         " m_EssId=lab m_AtsNodeId=1 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("GET RESPONSE", 3), "OpStatus"), "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int audits = 0;
    for (auto& l : node.Syslog())
        audits += l.find("ESS-AP Configuration") != std::string::npos;
    EXPECT_EQ(audits, 1);
    EXPECT_EQ(AtAp(5, "\"SERVICE\"", 3, 0).size(), 2u);
    // The route to the AP has no session key: said once, though two services went.
    std::string out = ReadFile(node.Path("/var/log/harness/cfgagent.out"));
    size_t first = out.find("has no session key");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("has no session key", first + 1), std::string::npos);
}

TEST_F(EssNode, EveryRadioIsCheckedBeforeAnyIsBound) {
    Discover(5, 1);
    Discover(6, 2);
    // AP 2's second radio has no channel: neither radio is bound.
    Peer("send 43 0:0:29 ess_ats create_update_req record mask=" + std::to_string(kEss | kNode) +
         " m_EssId=corp m_AtsNodeId=2");
    EXPECT_EQ(Field(Answer("CREATE UPDATE RESP", 1), "OpStatus"), "15");
    Peer("send 43 0:0:29 ess_ats get_all_request");
    EXPECT_EQ(Field(Answer("GET RESPONSE", 1), "OpStatus"), "1");
    // An ESS whose security profile is missing cannot be served.
    Peer("send 43 0:0:29 ess_ats create_update_req record mask=" + std::to_string(kEss | kNode) +
         " m_EssId=guest m_AtsNodeId=1");
    EXPECT_EQ(Field(Answer("CREATE UPDATE RESP", 2), "OpStatus"), "15");
    // The radio with a channel alone can be bound.
    Peer("send 43 0:0:29 ess_ats create_update_req record mask=" +
         std::to_string(kEss | kNode | kRadio) + " m_EssId=corp m_AtsNodeId=2 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("CREATE UPDATE RESP", 3), "OpStatus"), "0");
    EXPECT_EQ(AtAp(6, "CREATE NOTIF").size(), 1u);
    EXPECT_EQ(AtAp(5, "\"SERVICE\"", 1, 0).size(), 0u);
}

// Bindings that exist when the agent starts, with BSSIDs an allowed-AP list holds: radio 1
// and 2 share one BSSID in ESS corp, radio 1 has another in ESS lab.
class EssLeave : public EssNode {
  protected:
    void Fill(Db& db) override {
        EssNode::Fill(db);
        db.Bind({"corp", 1, 1, "00:aa:bb:00:00:01"});
        db.Bind({"corp", 1, 2, "00:aa:bb:00:00:01"});
        db.Bind({"lab", 1, 1, "00:aa:bb:00:00:02"});
        db.Allow("00:aa:bb:00:00:01");
        db.Allow("00:aa:bb:00:00:02");
    }
};

TEST_F(EssLeave, LeavingWithdrawsServicesAndAllowedEntriesNoOtherBindingUses) {
    Discover(5, 1);
    Peer("send 43 0:0:29 ess_ats delete record mask=" + std::to_string(kEss | kNode | kRadio) +
         " m_EssId=corp m_AtsNodeId=1 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("DELETE RESPONSE", 1), "OpStatus"), "0");
    auto gone = AtAp(5, "DELETE NOTIF");
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(Field(gone[0], "IfIndex"), "1") << gone[0];
    EXPECT_EQ(Field(gone[0], "Action"), "2") << gone[0];
    EXPECT_EQ(Field(gone[0], "BssId"), "\"00:aa:bb:00:00:01\"") << gone[0];
    EXPECT_EQ(Received("wncreg", "DELETE NOTIF").size(), 1u);
    // Radio 2 still uses the BSSID: it stays allowed.
    EXPECT_EQ(Allowed(), (std::vector<std::string>{"00:aa:bb:00:00:01", "00:aa:bb:00:00:02"}));

    // Without a radio index the AP leaves the ESS on every radio it still has it on.
    Peer("send 43 0:0:29 ess_ats delete record mask=" + std::to_string(kEss | kNode) +
         " m_EssId=corp m_AtsNodeId=1");
    EXPECT_EQ(Field(Answer("DELETE RESPONSE", 2), "OpStatus"), "0");
    EXPECT_EQ(AtAp(5, "DELETE NOTIF", 2).size(), 2u);
    EXPECT_EQ(Allowed(), (std::vector<std::string>{"00:aa:bb:00:00:02"}));
    // Nothing left to leave.
    Peer("send 43 0:0:29 ess_ats delete record mask=" + std::to_string(kEss | kNode) +
         " m_EssId=corp m_AtsNodeId=1");
    EXPECT_EQ(Field(Answer("DELETE RESPONSE", 3), "OpStatus"), "19");
    Peer("send 43 0:0:29 ess_ats get_request record mask=" + std::to_string(kEss | kNode | kRadio) +
         " m_EssId=lab m_AtsNodeId=1 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("GET RESPONSE", 1), "BssId"), "\"00:aa:bb:00:00:02\"");
}

TEST_F(EssLeave, SetOfCallsLimitReachesEveryBindingOfTheBss) {
    Discover(5, 1);
    Peer("send 43 0:0:29 ess_ats set_request record mask=" +
         std::to_string(kEss | kNode | kRadio | kCalls) +
         " m_EssId=corp m_AtsNodeId=1 m_IfIndex=1 m_MaxCalls=7");
    std::string a = Answer("SET RESPONSE", 1);
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    EXPECT_NE(a.find("calls-per-bss change will apply across all APs"), std::string::npos) << a;
    Peer("send 43 0:0:29 ess_ats get_request record mask=" + std::to_string(kEss | kNode | kRadio) +
         " m_EssId=corp m_AtsNodeId=1 m_IfIndex=2");
    EXPECT_EQ(Field(Answer("GET RESPONSE", 1), "MaxCalls"), "7");
    // The old service goes, the new one comes, to the AP and to the observers.
    auto at = AtAp(5, "\"SERVICE\"", 2);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NE(at[0].find("DELETE NOTIF"), std::string::npos) << at[0];
    EXPECT_NE(at[1].find("CREATE NOTIF"), std::string::npos) << at[1];
    EXPECT_EQ(Field(at[1], "MaxCalls"), "7") << at[1];
    // The shared BSSID is still allowed: a change that keeps it does not drop it.
    EXPECT_EQ(Allowed(), (std::vector<std::string>{"00:aa:bb:00:00:01", "00:aa:bb:00:00:02"}));
    // A new BSSID without the maker's OUI is refused and nothing changes.
    Peer("send 43 0:0:29 ess_ats set_request record mask=" +
         std::to_string(kEss | kNode | kRadio | kBssid) +
         " m_EssId=corp m_AtsNodeId=1 m_IfIndex=1 m_BssId=00:99:99:00:00:01");
    a = Answer("SET RESPONSE", 2);
    EXPECT_EQ(Field(a, "OpStatus"), "6") << a;
    Peer("send 43 0:0:29 ess_ats get_request record mask=" + std::to_string(kEss | kNode | kRadio) +
         " m_EssId=corp m_AtsNodeId=1 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("GET RESPONSE", 2), "BssId"), "\"00:aa:bb:00:00:01\"");
}

namespace {

// The AP as a node of its own: a kernel host (node type 3, transport id 5) whose
// mailbox 28 peerd plays, with routes both ways that carry session keys.
class EssSecureRoute : public EssNode {
  protected:
    void StartAps() override {
        StartApNode("10.79.0");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(aps.StartPeerd("ap28",
                                   "mailbox 28 ap\n"
                                   "on 28 ats_entry get_request\n"
                                   "reply record mask=4096 m_OperationalState=1\n"));
        Route("add 3 5 0 10.79.0.2\n");
        Route("session_key 3 5 0123456789abcdefghijklmn\n");
        Route("add 1 1 0 10.79.0.1\n", &aps);
        Route("session_key 1 1 0123456789abcdefghijklmn\n", &aps);
    }
    std::vector<std::string> AtAp(int ap, const std::string& text, size_t count = 1,
                                  int ms = 5000) override {
        return Received("ap", text, count, ms, &aps, "ap28",
                        "\"at\": \"3:" + std::to_string(ap) + ":28\"");
    }
};

}  // namespace

TEST_F(EssSecureRoute, ServicesTravelEncryptedWhenTheRouteHasASessionKey) {
    Discover(5, 1);
    Peer("send 43 0:0:29 ess_ats create_update_req record mask=" +
         std::to_string(kEss | kNode | kRadio) + " m_EssId=corp m_AtsNodeId=1 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("CREATE UPDATE RESP", 1), "OpStatus"), "0");
    // Deciphered by the AP's transport with the route's key: the WEP key arrives whole.
    auto at = AtAp(5, "CREATE NOTIF");
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(Field(at[0], "StaticWepKey"), "\"776570736563726574313233\"") << at[0];
    // With another key at the AP the next service cannot be read there: it went encrypted
    // (a clear one would have been taken as it is).
    Route("session_key 1 1 nmlkjihgfedcba9876543210\n", &aps);
    Peer("send 43 0:0:29 ess_ats create_update_req record mask=" +
         std::to_string(kEss | kNode | kRadio) + " m_EssId=lab m_AtsNodeId=1 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("CREATE UPDATE RESP", 2), "OpStatus"), "0");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(AtAp(5, "LabNet", 1, 0).size(), 0u);
    EXPECT_EQ(AtAp(5, "CREATE NOTIF", 2, 0).size(), 1u);
    EXPECT_EQ(ReadFile(node.Path("/var/log/harness/cfgagent.out")).find("has no session key"),
              std::string::npos);
}

TEST_F(EssNode, EditedBssIdsAreCheckedStoredAndRemoved) {
    const std::string key = " m_AtsNodeId=1 m_IfIndex=2 m_EssId=corp";
    Peer("send 43 0:0:29 edited_bssid create record mask=15" + key + " m_BssId=00:11:22:00:00:01");
    std::string a = Answer("CREATE RESPONSE", 1);
    EXPECT_EQ(Field(a, "OpStatus"), "6") << a;
    EXPECT_NE(a.find("Invalid OUI for the Bssid Entered"), std::string::npos) << a;
    Peer(
        "send 43 0:0:29 edited_bssid create record mask=15 m_AtsNodeId=1 m_IfIndex=2 "
        "m_EssId=nosuch m_BssId=02:4b:9d:00:00:01");
    EXPECT_EQ(Field(Answer("CREATE RESPONSE", 2), "OpStatus"), "17");
    Peer("send 43 0:0:29 edited_bssid create record mask=15" + key + " m_BssId=02:4b:9d:00:00:01");
    EXPECT_EQ(Field(Answer("CREATE RESPONSE", 3), "OpStatus"), "0");
    Peer("send 43 0:0:29 edited_bssid create record mask=15" + key + " m_BssId=02:4b:9d:00:00:02");
    EXPECT_EQ(Field(Answer("CREATE RESPONSE", 4), "OpStatus"), "20");
    Peer("send 43 0:0:29 edited_bssid set_request record mask=15" + key +
         " m_BssId=02:4b:9d:00:00:03");
    EXPECT_EQ(Field(Answer("SET RESPONSE", 1), "OpStatus"), "0");
    Peer("send 43 0:0:29 edited_bssid get_request record mask=7" + key);
    EXPECT_EQ(Field(Answer("GET RESPONSE", 1), "BssId"), "\"02:4b:9d:00:00:03\"");
    Peer("send 43 0:0:29 edited_bssid delete record mask=7" + key);
    EXPECT_EQ(Field(Answer("DELETE RESPONSE", 1), "OpStatus"), "0");
    Peer("send 43 0:0:29 edited_bssid get_all_request");
    EXPECT_EQ(Field(Answer("GET RESPONSE", 2), "OpStatus"), "1");
}

// AP 1 is a gateway AP whose second radio works in A mode.
class EssGateway : public EssNode {
  protected:
    void Fill(Db& db) override {
        db.Profile("sp1", "wepsecret123");
        db.Ess(1, "corp", "CorpNet", "sp1");
        db.Ap(1, "SER-5", AP_ROLE_GATEWAY);
        db.AddRadio({1, 1, 6, ATS_CONFIG_BG_MODE});
        db.AddRadio({1, 2, 36, ATS_CONFIG_A_MODE});
    }
};

TEST_F(EssGateway, ARadioOfANonAccessApRefusesTheWholeRequest) {
    Discover(5, 1);
    Peer("send 43 0:0:29 ess_ats create_update_req record mask=" + std::to_string(kEss | kNode) +
         " m_EssId=corp m_AtsNodeId=1");
    std::string a = Answer("CREATE UPDATE RESP", 1);
    EXPECT_EQ(Field(a, "OpStatus"), "6") << a;
    EXPECT_NE(a.find("Cannot dowload the ess-profile on A-Radio of Non Access AP"),
              std::string::npos)
        << a;
    // The first radio was not bound either.
    Peer("send 43 0:0:29 ess_ats get_all_request");
    EXPECT_EQ(Field(Answer("GET RESPONSE", 1), "OpStatus"), "1");
    EXPECT_EQ(AtAp(5, "\"SERVICE\"", 1, 300).size(), 0u);
}

TEST_F(EssLeave, ANewBssidSharesTheCallsLimitOfItsBssAndFreesTheOldOne) {
    Discover(5, 1);
    const std::string corp = " m_EssId=corp m_AtsNodeId=1";
    // Radio 1 moves to a new BSSID with a limit of its own; the channel in the mask is not
    // taken (it is the radio's).
    Peer("send 43 0:0:29 ess_ats set_request record mask=" +
         std::to_string(kEss | kNode | kRadio | kCalls | kBssid | 32) + corp +
         " m_IfIndex=1 m_MaxCalls=5 m_BssId=02:4b:9d:00:00:77 m_ChannelNumber=1");
    EXPECT_EQ(Field(Answer("SET RESPONSE", 1), "OpStatus"), "0");
    // Radio 2 joins that BSSID without a limit: it takes the BSS's.
    Peer("send 43 0:0:29 ess_ats set_request record mask=" +
         std::to_string(kEss | kNode | kRadio | kBssid) + corp +
         " m_IfIndex=2 m_BssId=02:4b:9d:00:00:77");
    EXPECT_EQ(Field(Answer("SET RESPONSE", 2), "OpStatus"), "0");
    Peer("send 43 0:0:29 ess_ats get_all_request record mask=" + std::to_string(kEss) +
         " m_EssId=corp");
    auto all = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(all.size(), 2u);
    for (auto& l : all) {
        EXPECT_EQ(Field(l, "BssId"), "\"02:4b:9d:00:00:77\"") << l;
        EXPECT_EQ(Field(l, "MaxCalls"), "5") << l;
        EXPECT_EQ(Field(l, "ChannelNumber"), "6") << l;
    }
    // The old shared BSSID is used by no binding now; the maker's own never enters the list.
    EXPECT_EQ(Allowed(), (std::vector<std::string>{"00:aa:bb:00:00:02"}));
}

// AP 1 is a gateway AP, off line, with an A radio; "corp" takes APs on discovery.
class EssDiscovery : public EssNode {
  protected:
    void Fill(Db& db) override {
        db.Profile("sp1", "wepsecret123");
        // Both profiles serve A radios too.
        for (int number : {1, 2}) {
            _mib_ess_t e{};
            e.m_EssIdNumber = static_cast<uint16_t>(number);
            e.m_EssId = number == 1 ? "corp" : "lab";
            e.m_SsId = number == 1 ? "CorpNet" : "LabNet";
            e.m_SecurityProfileName = "sp1";
            e.m_JoinOnDiscovery = number == 1 ? NMS_ON : NMS_OFF;
            e.m_BeaconInterval = 100;
            e.m_BGBaseTxRates = e.m_ABaseTxRates = 0xF;
            e.m_BGSupportedTxRates = e.m_ASupportedTxRates = 0xFFF;
            e.m_FieldMask = ~0ULL;
            NosEssAction a;
            a.Insert(&e);
            EXPECT_TRUE(Nos::instance().Commit());
        }
        db.Ap(1, "SER-OLD", AP_ROLE_GATEWAY);
        db.AddRadio({1, 1, 6, ATS_CONFIG_BG_MODE});
        db.AddRadio({1, 2, 36, ATS_CONFIG_A_MODE});
        // The operator's swap entry: SER-7 replaces the gateway.
        _mib_ap_swap_t swap{};
        swap.m_CurrentApMac = "SER-OLD";
        swap.m_NewApMac = "SER-7";
        swap.m_FieldMask = ~0ULL;
        NosApSwapAction a;
        a.Insert(&swap);
        EXPECT_TRUE(Nos::instance().Commit());
    }
    // The bindings of one AP as "ess|radio" lines, once they read as expected.
    std::string Bindings(int nodeId, const std::string& expected) {
        std::string got;
        WaitUntil(
            [&] {
                got = Sql("select m_EssidNum, m_IfIndex from NosEssAts where m_AtsNodeId=" +
                          std::to_string(nodeId) + " order by 1, 2");
                return got == expected;
            },
            5000);
        return got;
    }
};

TEST_F(EssDiscovery, DiscoveredRadiosJoinTheProfilesAndRemovedRadiosLeaveThem) {
    const std::string twoRadios = " APHW=ATS2 NUMIF=2 IF1TYPE=RF2 IF2TYPE=RF2";
    struct Case {
        const char* what;
        std::string discovery;
        int nodeId;
        const char* bindings;
    } cases[] = {
        // A new access AP: both radios join the profile that takes APs on discovery.
        {"new AP", "add 3 5 SERIAL_NUMBER=SER-5" + twoRadios, 2, "1|1\n1|2\n"},
        // A swap joins every profile, but the gateway's A radio carries the backhaul.
        {"swap of a gateway", "add 3 7 SERIAL_NUMBER=SER-7" + twoRadios, 1, "1|1\n2|1\n"},
        // An AP that reports one radio fewer: that radio leaves its bindings.
        {"radio gone", "add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1 IF1TYPE=RF2", 2, "1|1\n"},
        // A known AP that comes back joins nothing again.
        {"known AP", "add 3 7 SERIAL_NUMBER=SER-7" + twoRadios, 1, "1|1\n2|1\n"},
    };
    for (const Case& c : cases) {
        Peer("discovery " + c.discovery);
        EXPECT_EQ(Bindings(c.nodeId, c.bindings), c.bindings) << c.what;
    }
    EXPECT_EQ(Sql("select id, serialNumber from NosAts order by id"), "1|SER-7\n2|SER-5\n");
}

// An ESS on a WPA2-PSK profile.
class EssPskProfile : public EssNode {
  protected:
    void Fill(Db& db) override {
        EssNode::Fill(db);
        db.PskProfile("wpa", "password");
        db.Ess(4, "wlan", "WlanNet", "wpa");
    }
};

TEST_F(EssPskProfile, ANewPreSharedKeySendsTheServicesAgainWithTheProfilesFields) {
    Discover(5, 1);
    Peer("send 43 0:0:29 ess_ats create_update_req record mask=" +
         std::to_string(kEss | kNode | kRadio) + " m_EssId=wlan m_AtsNodeId=1 m_IfIndex=1");
    EXPECT_EQ(Field(Answer("CREATE UPDATE RESP", 1), "OpStatus"), "0");
    auto made = AtAp(5, "WlanNet");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Field(made[0], "PMKcaching"), "1") << made[0];
    EXPECT_EQ(Field(made[0], "SecurityMode"), "64") << made[0];
    // A SET that changes nothing sends nothing; a new key goes out as a change of the
    // ESS's services, with the security fields the profile read back marks: all but the
    // WEP key (20), which the profile has none of.
    Peer("send 43 0:0:29 security_profile set_request record Name=wpa PskKey=70617373776f7264");
    EXPECT_EQ(Field(Answer("SET RESPONSE", 1), "OpStatus"), "0");
    Peer("send 43 0:0:29 security_profile set_request record Name=wpa PskKey=" +
         std::string("6e657770617373776f7264"));
    EXPECT_EQ(Field(Answer("SET RESPONSE", 2), "OpStatus"), "0");
    auto changed = AtAp(5, "AVC NOTIF");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed[0].find("WlanNet"), std::string::npos) << changed[0];
    EXPECT_EQ(Field(changed[0], "Action"), "3") << changed[0];
    uint64_t mask = std::stoull(Field(changed[0], "FieldMask"));
    EXPECT_EQ(mask & (1ULL << 20), 0u) << mask;
    for (int bit : {6, 7, 13, 14, 15, 21, 26, 30, 34, 35, 40})
        EXPECT_NE(mask & (1ULL << bit), 0u) << bit;
    auto avc = Received("auth", "\"ClassType\": 23,", 1, 5000, nullptr, "peerd", "AVC NOTIF");
    ASSERT_EQ(avc.size(), 1u);
    EXPECT_EQ(Field(avc[0], "PskKey"), "\"6e657770617373776f7264\"") << avc[0];
    EXPECT_EQ(AtAp(5, "AVC NOTIF", 2, 0).size(), 1u);
}

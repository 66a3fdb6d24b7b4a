// rogued as a real process on a kernel host: peerd plays the agent's configuration manager
// (29), its state manager (119) and its alarm handler (31, raw: the alarm carries no record
// that its header's class could decode), and a fleet of APs on a second node (3:N:28).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../harness/agent_fixture.h"
#include "nms/nms_mib.h"

namespace QuorTest {
namespace {

const char kPeers[] = "mailbox 29 config\nmailbox 119 statecmd\nmailbox 31 alarms raw\n";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One alarm as the alarm handler received it.
struct Alarm {
    uint32_t op = 0, cls = 0, type = 0, severity = 0, instance = 0, records = 0;
    std::string description, content;
};

Alarm DecodeAlarm(const std::string& line) {
    std::string hex = Field(line, "raw");
    hex = hex.size() >= 2 ? hex.substr(1, hex.size() - 2) : "";
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()));
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
    Alarm a;
    a.op = hdr.m_OperationType;
    a.cls = hdr.m_Id.m_ClassType;
    a.instance = hdr.m_Id.m_InstanceId;
    a.records = hdr.m_NumOfRecords;
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_ALARM_INDICATION) {
        _mib_alarm_entry_t e;
        nms_msg_alarm_entry_read(&buf, &e);
        a.type = e.m_AlarmType;
        a.severity = e.m_Severity;
        a.description = e.m_Description ? e.m_Description : "";
        a.content = e.m_Content ? e.m_Content : "";
    }
    return a;
}

// The heard devices of the detection tests, all on channel 6 and heard by AP 1.
const char kRogueAp[] = "00:1b:2c:00:00:01";
const char kStation[] = "00:1c:00:00:00:02";
const char kAllowed[] = "00:1d:00:00:00:03";

std::string Report(const std::string& mac, int type, const std::string& bss, int cch, int node = 1,
                   int rssi = -50, const std::string& essid = "evil") {
    return "record NmsAtsNodeId=" + std::to_string(node) + " ApMac=" + mac +
           " ApDeviceType=" + std::to_string(type) +
           " Channel=6 ConfirmedChannel=" + std::to_string(cch) + " Essid=" + essid +
           " Bssid=" + bss + " CurrentRssi=" + std::to_string(rssi) + " NmsAtsNodeName=ap-" +
           std::to_string(node) + " MaxDataRate=11";
}

// One radio of an AP: up, on channel 6, in B/G.
std::string Radio(int node, int ifIndex, int comm, int channel = 6, int mode = 5) {
    return "record IfNodeId=" + std::to_string(node) + " IfIndex=" + std::to_string(ifIndex) +
           " IfOperStatus=1 IfChannel=" + std::to_string(channel) +
           " IfMode=" + std::to_string(mode) + " AtsCommNodeId=" + std::to_string(comm) +
           " IfScanning=0";
}

class Rogued : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.StartPeerd("peerd", std::string(kPeers) + Rules()));
    }
    // The peers' rules (after the mailboxes).
    virtual std::string Rules() { return ""; }

    void TearDown() override {
        if (HasFailure()) {
            for (auto& l : node.PeerLog("peerd"))
                std::cerr << "peerd: " << l << "\n";
            for (auto& l : aps.PeerLog("aps"))
                std::cerr << "aps: " << l << "\n";
            std::cerr << ReadFile(node.Path("/var/log/harness/rogued.out"));
        }
    }

    // rogued, ready once its start-up requests are out (the alarm flush is the last).
    void StartRogued(const std::vector<std::string>& env = {}) {
        ASSERT_TRUE(node.StartDaemon("rogued", {BuildDir() + "/bin/rogued"}, node.MailboxReady(69),
                                     10000, env));
        ASSERT_EQ(Received("alarms", "\"raw\"", 1).size(), 1u);
    }

    // A message to rogued from the configuration manager's mailbox.
    void ToRogued(const std::string& words, int from = 29) {
        Peer("send " + std::to_string(from) + " 0:0:69 " + words);
    }
    // Sends a request from 29 and returns the answer with op (tagged by a transaction id).
    std::string Ask(const std::string& words, const std::string& op) {
        std::string tx = std::to_string(++tx_);
        // The options go before the records.
        size_t rec = words.find(" record ");
        std::string w = rec == std::string::npos
                            ? words + " transaction " + tx
                            : words.substr(0, rec) + " transaction " + tx + words.substr(rec);
        ToRogued(w);
        auto got = Received("config", "\"Operation\": \"" + op + "\"", 1, 5000, nullptr, "peerd",
                            "\"TransactionId\": " + tx + ",");
        return got.empty() ? "" : got[0];
    }
    std::string Status(const std::string& words, const std::string& op) {
        return Field(Ask(words, op), "OpStatus");
    }

    std::vector<Alarm> Alarms() {
        std::vector<Alarm> out;
        for (auto& l : node.PeerLog("peerd"))
            if (Has(l, "\"peer\": \"alarms\"")) {
                Alarm a = DecodeAlarm(l);
                if (a.op == NMS_OPERATION_TYPE_ALARM_INDICATION)
                    out.push_back(a);
            }
        return out;
    }
    std::vector<Alarm> WaitAlarms(size_t n, int ms = 5000) {
        std::vector<Alarm> a;
        WaitUntil([&] { return (a = Alarms()).size() >= n; }, ms);
        return a;
    }
    // The rogue lists (class 85) at the state manager.
    std::vector<std::string> Lists(size_t n, int ms = 5000) {
        return Received("statecmd", "\"ClassType\": 85,", n, ms);
    }
    std::string RogueLog() { return ReadFile(node.Path("/opt/quor/var/log/rogueap.log")); }

    int tx_ = 1000;
};

TEST_F(Rogued, StartDownloadsTheTablesFlushesTheAlarmsAndEndsOnSigterm) {
    StartRogued();
    auto asked = Received("config", "\"ClassType\"", 4);
    ASSERT_EQ(asked.size(), 4u);
    const char* expected[][2] = {{"GET REQUEST", "6"},
                                 {"GET ALL REQUEST", "45"},
                                 {"GET ALL REQUEST", "46"},
                                 {"GET ALL REQUEST", "30"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Has(asked[i], std::string("\"Operation\": \"") + expected[i][0] + "\""))
            << asked[i];
        EXPECT_EQ(Field(asked[i], "ClassType"), expected[i][1]) << asked[i];
        EXPECT_EQ(Field(asked[i], "len"), "56") << asked[i];
        EXPECT_EQ(Field(asked[i], "at"), "\"1:1:29\"") << asked[i];
    }
    auto flush = Received("alarms", "\"raw\"", 1);
    ASSERT_EQ(flush.size(), 1u);
    Alarm f = DecodeAlarm(flush[0]);
    EXPECT_EQ(f.op, static_cast<uint32_t>(NMS_OPERATION_TYPE_FLUSH));
    EXPECT_EQ(f.cls, 125u);
    EXPECT_EQ(f.records, 0u);
    EXPECT_EQ(Field(flush[0], "len"), "56");

    std::string pid = ReadFile(node.Path("/opt/wlan/var/run/rogued.pid"));
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(pid.find('\n'), std::string::npos);
    EXPECT_EQ(node.Stop("rogued"), 0);  // wait status: exit 0
}

// A second rogued finds the first one running and leaves the pid file naming it.
TEST_F(Rogued, ASecondRoguedLeavesThePidFileToTheFirst) {
    StartRogued();
    const std::string pidFile = node.Path("/opt/wlan/var/run/rogued.pid");
    const std::string first = std::to_string(node.Pid("rogued"));
    ASSERT_EQ(ReadFile(pidFile), first);
    std::string out;
    EXPECT_EQ(node.Run({BuildDir() + "/bin/rogued"}, &out, 10000), 1) << out;
    EXPECT_NE(out.find("another instance (pid " + first + ") is running"), std::string::npos)
        << out;
    EXPECT_EQ(ReadFile(pidFile), first);
    EXPECT_TRUE(node.Alive("rogued"));
}

TEST_F(Rogued, ListsAndSettingsAreAnsweredAsChecked) {
    StartRogued();
    const std::string acl = std::string("rogueap_acl_entry create record BssId=") + kAllowed;
    EXPECT_EQ(Status(acl, "CREATE RESPONSE"), "0");
    EXPECT_EQ(Status(acl, "CREATE RESPONSE"), "5");
    EXPECT_EQ(Status("rogueap_acl_entry delete record BssId=00:1d:00:00:00:09", "DELETE RESPONSE"),
              "1");
    EXPECT_EQ(
        Status(std::string("rogueap_acl_entry delete record BssId=") + kAllowed, "DELETE RESPONSE"),
        "0");
    EXPECT_EQ(
        Status("rogueap_block_entry create record BssId=00:1e:00:00:00:01", "CREATE RESPONSE"),
        "0");

    // Ageing outside 60..86,400 refuses the whole record.
    for (const char* aging : {"59", "86401"}) {
        std::string a =
            Ask(std::string("rogueap_vars set_request record Aging=") + aging + " MitigateAps=7",
                "SET RESPONSE");
        EXPECT_EQ(Field(a, "OpStatus"), "6") << aging << " " << a;
        EXPECT_EQ(Field(a, "NumOfRecords"), "0") << a;
    }
    std::string got = Ask("rogueap_vars get_request", "GET RESPONSE");
    EXPECT_EQ(Field(got, "Aging"), "60") << got;
    EXPECT_EQ(Field(got, "MitigateAps"), "0") << got;
    for (const char* aging : {"60", "86400"}) {
        EXPECT_EQ(
            Status(std::string("rogueap_vars set_request record Aging=") + aging, "SET RESPONSE"),
            "0")
            << aging;
        EXPECT_EQ(Field(Ask("rogueap_vars get_request", "GET RESPONSE"), "Aging"), aging);
    }
    // A CREATE of the settings: GET-RESPONSE, UNSUPPORTED.
    EXPECT_EQ(Status("rogueap_vars create", "GET RESPONSE"), "8");
    // GET-NEXT of a list reaches the base: UNSUPPORTED with the response operation.
    EXPECT_EQ(Status("rogueap_acl_entry get_next_request", "GET RESPONSE"), "8");

    // A message from another mailbox than the agent's is dropped.
    Peer("mailbox 43 clid");
    ToRogued(std::string("rogueap_acl_entry create transaction 77 record BssId=") + kAllowed, 43);
    EXPECT_EQ(Status(acl, "CREATE RESPONSE"), "0");  // the dropped CREATE added nothing
    EXPECT_EQ(Received("clid", "RESPONSE", 1, 300).size(), 0u);
    // Without a debug daemon the error lines go to standard error.
    std::string out = ReadFile(node.Path("/var/log/harness/rogued.out"));
    EXPECT_TRUE(Has(out, "RogueApMgr::ProcessMessageQueue - unexpected message\n")) << out;
    EXPECT_TRUE(Has(out, "Invalid Parameter value of Aging (59)\n")) << out;
    EXPECT_TRUE(Has(out, "RapAclMgr::ProcessDelete - entry not found (00:1d:00:00:00:09)\n"))
        << out;

    // NO_OPERATION: the agent restarted; exactly the four downloads again.
    size_t before = Received("config", "REQUEST\"", 4).size();
    ToRogued("rogueap_acl_entry no_operation");
    auto again = Received("config", "REQUEST\"", before + 4);
    ASSERT_EQ(again.size(), before + 4);
    const char* classes[] = {"6", "45", "46", "30"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Field(again[before + i], "ClassType"), classes[i]) << again[before + i];
    EXPECT_EQ(Received("config", "REQUEST\"", before + 5, 300).size(), before + 4);
}

// A request of the state manager's for a radio is forwarded to the configuration manager
// under an id of rogued's own, and the answer goes back to the state manager under the
// asker's id; a request nobody answers is forgotten after ten ageing passes (one each five
// of the daemon's seconds, 100 ms here), and its late answer goes nowhere.
TEST_F(Rogued, RequestsAreRelayedToTheAgentAndUnansweredOnesAgeOut) {
    StartRogued({"ROGUED_SECOND_MS=100"});
    Peer("on 29 if_802_11_entry set_request");
    Peer("reply");
    const std::string request =
        "if_802_11_entry set_request transaction 55 record IfNodeId=1 IfIndex=1 IfChannel=11";
    Peer("send 119 0:0:69 " + request);
    auto forwarded =
        Received("config", "SET REQUEST", 1, 5000, nullptr, "peerd", "\"ClassType\": 30,");
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(Field(forwarded[0], "IfChannel"), "11") << forwarded[0];
    EXPECT_NE(Field(forwarded[0], "TransactionId"), "55") << forwarded[0];
    auto answer = Received("statecmd", "SET RESPONSE");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(Field(answer[0], "TransactionId"), "55") << answer[0];

    // Unanswered, then answered too late.
    Peer("on 29 if_802_11_entry set_request");
    Peer("silent");
    Peer(
        "send 119 0:0:69 if_802_11_entry set_request transaction 56 record IfNodeId=1 "
        "IfIndex=1 IfChannel=1");
    forwarded = Received("config", "SET REQUEST", 2, 5000, nullptr, "peerd", "\"ClassType\": 30,");
    ASSERT_EQ(forwarded.size(), 2u);
    const std::string tx = Field(forwarded[1], "TransactionId");
    const std::string aged =
        "RapMgrBase::Audit -> no reply came to the request forwarded as TxId " + tx + "\n";
    ASSERT_TRUE(WaitUntil(
        [&] { return Has(ReadFile(node.Path("/var/log/harness/rogued.out")), aged); }, 20000))
        << ReadFile(node.Path("/var/log/harness/rogued.out"));
    Peer("send 29 0:0:69 if_802_11_entry set_response transaction " + tx);
    EXPECT_EQ(Received("statecmd", "SET RESPONSE", 2, 500).size(), 1u);
}

// Detection with the radios of AP 1 (up, channel 6) from the configuration manager and two
// answers of the state manager holding a rogue AP, a station in its BSS, an allowed BSSID,
// a locally administered BSSID and the zero BSSID.
class RoguedDetection : public Rogued {
  protected:
    std::string Rules() override {
        return "on 29 if_802_11_entry get_all_request\nreply " + Radio(1, 1, 5) + "\n" +
               ReportRules(6);
    }
    virtual std::string ReportRules(int cch) {
        return "on 119 ap_discovered get_all_request\nreply more 1 " +
               Report(kRogueAp, 2, kRogueAp, cch) + " " + Report(kStation, 1, kRogueAp, 0) + " " +
               Report(kAllowed, 2, kAllowed, 6) + "\nreply more 0 " +
               Report("00:1f:00:00:00:04", 2, "06:00:00:00:00:04", 6) + " " +
               Report("00:1f:00:00:00:05", 1, "00:00:00:00:00:00", 6) + "\n";
    }
    void SetUp() override {
        Rogued::SetUp();
        if (HasFatalFailure())
            return;
        StartRogued(RoguedEnv());
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Status(std::string("rogueap_acl_entry create record BssId=") + kAllowed,
                         "CREATE RESPONSE"),
                  "0");
        ASSERT_EQ(Status("rogueap_vars set_request record Log=1", "SET RESPONSE"), "0");
        ASSERT_EQ(Status("rogueap_vars set_request record " + DetectionOn(), "SET RESPONSE"), "0");
    }
    // The settings message that switches detection on.
    virtual std::string DetectionOn() { return "Detection=1"; }
    virtual std::vector<std::string> RoguedEnv() { return {}; }
    void Flush17() { Peer("send 119 0:0:69 ap_discovered flush"); }
};

TEST_F(RoguedDetection, ACycleRaisesTheRoguesAlarmsAndSendsTheList) {
    // Switching detection on started the first cycle: an audit of nothing, then the request.
    auto first = Lists(1);
    ASSERT_GE(first.size(), 1u);
    EXPECT_TRUE(Has(first[0], "\"Operation\": \"CREATE\"")) << first[0];
    EXPECT_EQ(Field(first[0], "MoreFlag"), "1");
    EXPECT_EQ(Field(first[0], "NumOfRecords"), "0");
    EXPECT_EQ(Field(first[0], "at"), "\"1:1:119\"");
    auto asked = Received("statecmd", "\"Operation\": \"GET ALL REQUEST\"", 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(Field(asked[0], "ClassType"), "17");
    EXPECT_EQ(Field(asked[0], "SessionId"), "0");

    auto alarms = WaitAlarms(2);
    ASSERT_EQ(alarms.size(), 2u);
    auto lists = Lists(3);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(Field(lists[1], "MoreFlag"), "1");
    EXPECT_EQ(Field(lists[1], "Mac"), std::string("\"") + kRogueAp + "\"");
    EXPECT_EQ(Field(lists[1], "QuorAp1Id"), "1");
    EXPECT_EQ(Field(lists[1], "QuorAp1Rssi"), "-50");
    EXPECT_EQ(Field(lists[2], "MoreFlag"), "0");
    EXPECT_EQ(Field(lists[2], "Mac"), std::string("\"") + kStation + "\"");
    EXPECT_EQ(Field(lists[2], "Channel"), "6");  // the confirmed channel of its rogue AP
    for (const Alarm& a : alarms) {
        EXPECT_EQ(a.type, 19u);
        EXPECT_EQ(a.severity, 1u);
        EXPECT_EQ(a.cls, 125u);
        EXPECT_EQ(a.description, "ROGUE AP DETECTED");
    }
    EXPECT_EQ(alarms[0].content, std::string("AP mac=") + kRogueAp + " bss=" + kRogueAp +
                                     " cch= 6 ess=evil by AP ap-1 (1)");
    EXPECT_EQ(alarms[1].content, std::string("St mac=") + kStation + " bss=" + kRogueAp +
                                     " cch= 0 ess=evil by AP ap-1 (1)");
    EXPECT_NE(alarms[0].instance, alarms[1].instance);

    std::string log = RogueLog();
    EXPECT_TRUE(Has(log, "]  Raise ROGUE AP alarm - " + alarms[0].content + "\n")) << log;
    EXPECT_TRUE(Has(log, "]  Raise ROGUE AP alarm - " + alarms[1].content + "\n")) << log;
    EXPECT_FALSE(Has(log, "Log set to ON")) << log;
    EXPECT_TRUE(Has(log, "Detection set to ON")) << log;

    // The same reports again: nothing raised, the list sent again.
    Flush17();
    ASSERT_EQ(Lists(5).size(), 5u);
    EXPECT_EQ(Alarms().size(), 2u);

    // A changed confirmed channel: cleared and raised with the new one (the rule added last
    // answers).
    Peer("on 119 ap_discovered get_all_request");
    Peer(std::string("reply more 0 ") + Report(kRogueAp, 2, kRogueAp, 11) + " " +
         Report(kStation, 1, kRogueAp, 0));
    Flush17();
    alarms = WaitAlarms(4);
    ASSERT_EQ(alarms.size(), 4u);
    EXPECT_EQ(alarms[2].severity, 4u);
    EXPECT_EQ(alarms[2].instance, alarms[0].instance);
    EXPECT_EQ(alarms[3].severity, 1u);
    EXPECT_TRUE(Has(alarms[3].content, "cch=11 ess=evil")) << alarms[3].content;
    EXPECT_EQ(alarms[3].instance, alarms[0].instance);

    // The AP's BSSID becomes allowed: both go at once, an empty list follows.
    size_t lists_before = Lists(7).size();
    EXPECT_EQ(
        Status(std::string("rogueap_acl_entry create record BssId=") + kRogueAp, "CREATE RESPONSE"),
        "0");
    alarms = WaitAlarms(6);
    ASSERT_EQ(alarms.size(), 6u);
    EXPECT_EQ(alarms[4].severity, 4u);
    EXPECT_EQ(alarms[5].severity, 4u);
    auto last = Lists(lists_before + 1);
    ASSERT_EQ(last.size(), lists_before + 1);
    EXPECT_EQ(Field(last.back(), "NumOfRecords"), "0");
    EXPECT_EQ(Field(last.back(), "MoreFlag"), "1");
    // The clear names the whole type.
    EXPECT_TRUE(Has(RogueLog(), "Clear ROGUE AP alarm - Station mac=")) << RogueLog();
}

TEST_F(RoguedDetection, DetectionOffClearsTheRoguesAndStopsTheCycles) {
    ASSERT_EQ(WaitAlarms(2).size(), 2u);
    ASSERT_EQ(Status("rogueap_vars set_request record Detection=0", "SET RESPONSE"), "0");
    auto alarms = WaitAlarms(4);
    ASSERT_EQ(alarms.size(), 4u);
    EXPECT_EQ(alarms[2].severity, 4u);
    EXPECT_EQ(alarms[3].severity, 4u);
    size_t asked = Received("statecmd", "GET ALL REQUEST", 1).size();
    Flush17();
    // A FLUSH while detection is off asks for nothing.
    EXPECT_EQ(Received("statecmd", "GET ALL REQUEST", asked + 1, 500).size(), asked);
}

// Ageing with a short test clock: one second of the daemon is 100 ms, so the default ageing
// time of 60 s is 6 s.
class RoguedAgeing : public RoguedDetection {
  protected:
    std::vector<std::string> RoguedEnv() override { return {"ROGUED_SECOND_MS=100"}; }
};

TEST_F(RoguedAgeing, AnUnreportedRogueIsClearedAtTheNextAudit) {
    ASSERT_EQ(WaitAlarms(2).size(), 2u);
    // No more reports from here on.
    Peer("on 119 ap_discovered get_all_request");
    Peer("reply more 0");
    Flush17();
    // Within the ageing time: kept.
    size_t lists = Lists(5).size();
    ASSERT_EQ(lists, 5u);
    EXPECT_EQ(Alarms().size(), 2u);
    // Each audit after the ageing time has passed clears them; the agent's flushes pace the
    // audits.
    ASSERT_TRUE(WaitUntil(
        [&] {
            size_t n = Lists(lists).size();
            Flush17();
            lists = Lists(n + 1).size();
            return Alarms().size() >= 4;
        },
        15000));
    auto alarms = Alarms();
    ASSERT_EQ(alarms.size(), 4u);
    EXPECT_EQ(alarms[2].severity, 4u);
    EXPECT_EQ(alarms[3].severity, 4u);
    EXPECT_EQ(Field(Lists(lists).back(), "NumOfRecords"), "0");
}

// Mitigation: APs 1 and 2 (transport ids 5 and 6 on the fleet's node) each have one B/G
// radio on channel 6 and hear the rogue AP (AP 2 louder); AP 1 hears its station.
class RoguedMitigation : public RoguedDetection {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        StartFleet("10.47.0", 5, 2, "");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.StartPeerd("peerd", std::string(kPeers) + Rules()));
        StartRogued();
        if (HasFatalFailure())
            return;
        // Detection goes on together with the mitigation settings: the first cycle uses them.
        ASSERT_EQ(Status("rogueap_vars set_request record " + DetectionOn(), "SET RESPONSE"), "0");
    }
    std::string Rules() override {
        return "on 29 if_802_11_entry get_all_request\nreply " + Radio(1, 1, 5) + " " +
               Radio(2, 1, 6) + "\n" + ReportRules(6);
    }
    std::string ReportRules(int cch) override {
        return "on 119 ap_discovered get_all_request\nreply more 0 " +
               Report(kRogueAp, 2, kRogueAp, cch, 1, -70) + " " +
               Report(kStation, 1, kRogueAp, 0, 1, -50) + " " +
               Report(kRogueAp, 2, kRogueAp, cch, 2, -40) + "\n";
    }
    std::string DetectionOn() override {
        return "Detection=1 Block=2 MitigateAps=1 MitigateChannelMask=0b06 MinRSSI=-80";
    }
    std::vector<std::string> Orders(size_t n, int ms = 5000) {
        return Received("ap", "\"ClassType\": 89,", n, ms, &aps, "aps");
    }
    // One more cycle with the same reports; whether it sent a mitigation order (one that is
    // expected is awaited longer than the absence of one).
    bool CycleOrders(bool expected) {
        size_t before = Orders(0, 0).size();
        size_t lists = Lists(0, 0).size();
        Flush17();
        if (Lists(lists + 2).size() < lists + 2)
            return false;
        return Orders(before + 1, expected ? 5000 : 500).size() > before;
    }
};

TEST_F(RoguedMitigation, TheStrongerHearingApMitigatesTheStation) {
    auto orders = Orders(1);
    ASSERT_EQ(orders.size(), 1u);
    const std::string& o = orders[0];
    EXPECT_EQ(Field(o, "at"), "\"3:6:28\"") << o;
    EXPECT_EQ(Field(o, "OperationType"), "8") << o;
    EXPECT_EQ(Field(o, "PlatformType"), "3") << o;
    EXPECT_EQ(Field(o, "PlatformNumber"), "6") << o;
    EXPECT_EQ(Field(o, "MoreFlag"), "0") << o;
    EXPECT_EQ(Field(o, "NumOfRecords"), "1") << o;
    EXPECT_EQ(Field(o, "len"), "86") << o;
    EXPECT_EQ(Field(o, "FieldMask"), "63") << o;
    EXPECT_EQ(Field(o, "RogueMac"), std::string("\"") + kStation + "\"") << o;
    EXPECT_EQ(Field(o, "RogueBssid"), std::string("\"") + kRogueAp + "\"") << o;
    EXPECT_EQ(Field(o, "NmsAtsNodeId"), "2") << o;
    EXPECT_EQ(Field(o, "Channel"), "6") << o;
    EXPECT_EQ(Field(o, "Interface"), "1") << o;
    EXPECT_EQ(Field(o, "MaxDataRate"), "11") << o;
    // The rogue list (after the empty one of the first audit) shows the louder AP first.
    auto lists = Lists(3);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(Field(lists[1], "QuorAp1Id"), "2") << lists[1];
    EXPECT_EQ(Field(lists[1], "QuorAp2Id"), "1") << lists[1];

    struct Case {
        const char* settings;
        bool orders;
    } cases[] = {
        {"MinRSSI=-49", false},                     // the station is weaker
        {"MinRSSI=-50", true},                      // as strong as the minimum
        {"Block=1", false},                         // selected, its BSS not blocked
        {"Block=2 MitigateChannelMask=0b", false},  // channel 6 not in the list
        {"MitigateChannelMask=06 Block=0", false},  // no mitigation at all
        {"Block=2", true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(
            Status(std::string("rogueap_vars set_request record ") + c.settings, "SET RESPONSE"),
            "0")
            << c.settings;
        EXPECT_EQ(CycleOrders(c.orders), c.orders) << c.settings;
    }
    // Selected and blocked: ordered again.
    ASSERT_EQ(Status("rogueap_vars set_request record Block=1", "SET RESPONSE"), "0");
    ASSERT_EQ(Status(std::string("rogueap_block_entry create record BssId=") + kRogueAp,
                     "CREATE RESPONSE"),
              "0");
    EXPECT_TRUE(CycleOrders(true));
}

TEST_F(RoguedMitigation, TheAgentsMailboxesOfAnotherNodeAreNotHeard) {
    // A peer on the fleet's node sends from its own mailbox 29 to this node's manager.
    ASSERT_FALSE(Has(ReadFile(node.Path("/var/log/harness/rogued.out")), "unexpected message"));
    Route("add 1 1 0 10.47.0.1\n", &aps);
    ASSERT_EQ(aps.Peer("aps", "mailbox 29 remote").substr(0, 2), "ok");
    std::string sent = aps.Peer("aps", std::string("send 29 1:1:69 rogueap_acl_entry create "
                                                   "transaction 9 record BssId=") +
                                           kRogueAp);
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    ASSERT_TRUE(WaitUntil([&] {
        return Has(ReadFile(node.Path("/var/log/harness/rogued.out")),
                   "RogueApMgr::ProcessMessageQueue - unexpected message");
    }));
    // Nothing was added: the same CREATE from this node's agent is the first.
    EXPECT_EQ(
        Status(std::string("rogueap_acl_entry create record BssId=") + kRogueAp, "CREATE RESPONSE"),
        "0");
    EXPECT_EQ(Received("remote", "RESPONSE", 1, 300, &aps, "aps").size(), 0u);
}

// 45 stations of one BSS that no AP reports, each heard by AP 1 only: one message of 44
// records and one of 1, both with the more flag.
class RoguedManyStations : public RoguedMitigation {
  protected:
    std::string ReportRules(int) override {
        std::string rules = "on 119 ap_discovered get_all_request\n";
        // 12 records an answer: four answers.
        for (int i = 0; i < 45; i += 12) {
            rules += std::string("reply more ") + (i + 12 < 45 ? "1" : "0");
            for (int j = i; j < i + 12 && j < 45; ++j) {
                char mac[24];
                snprintf(mac, sizeof mac, "00:1c:00:00:01:%02x", j);
                rules += " " + Report(mac, 1, "00:1e:00:00:00:01", 0);
            }
            rules += "\n";
        }
        return rules;
    }
    std::string DetectionOn() override {
        return "Detection=1 Block=2 MitigateAps=0 MitigateChannelMask=06 MinRSSI=-80";
    }
};

TEST_F(RoguedManyStations, FortyFiveStationsMakeTwoMessages) {
    auto orders = Orders(2);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(Field(orders[0], "NumOfRecords"), "44") << orders[0];
    EXPECT_EQ(Field(orders[0], "len"), std::to_string(56 + 44 * 30)) << orders[0];
    EXPECT_EQ(Field(orders[1], "NumOfRecords"), "1") << orders[1];
    for (auto& o : orders) {
        EXPECT_EQ(Field(o, "MoreFlag"), "1") << o;
        EXPECT_EQ(Field(o, "at"), "\"3:5:28\"") << o;
        EXPECT_EQ(Field(o, "MaxDataRate"), "2") << o;  // no rogue AP: 2 below channel 15
    }
    EXPECT_EQ(Orders(3, 300).size(), 2u);
}

}  // namespace
}  // namespace QuorTest

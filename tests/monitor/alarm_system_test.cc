// The alarm handler in a running agent: indications from other daemons stored, logged and
// forwarded to the SNMP and RF-management agents (peerd), the alarm list and its windows,
// DELETE and FLUSH, and the slave controller's refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../harness/slow_reader.h"
#include "alarm_fixture.h"

namespace QuorTest {

namespace {
const std::string kBridgeContent =
    "CONTROLLER (1:1)  Master Controller Down. HostName=standby, IP Address=10.0.0.2";
}

// Nothing is forwarded while neither agent is there; then the bridge's master-down alarm
// is listed, logged and reaches 27 and then 100 as the bytes mailbox 31 received (the
// bridge sends its whole buffer structure; a mailbox reads the first 1,400 bytes of it).
TEST_F(AlarmTest, BridgeAlarmIsStoredLoggedAndForwardedWhole) {
    // An AP-temperature alarm without time stamp from another daemon: stored with its arrival
    // time and its root type, sent nowhere.
    std::string temperature =
        Indication(3, 9, NMS_CLASS_TYPE_NO_ENTRY, 0, Alarm(23, ALARM_SEV_MAJOR, 0, "hot"), 0x1234);
    SendToAlarms(50, temperature);
    EXPECT_NE(node.WaitSyslog("| ALR | AP ABNORMAL TEMPERATURE MAJOR AP (9)  hot."), "");
    std::vector<std::string> list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(Has(list[0], "\"CorrelationId\": 7,")) << list[0];
    EXPECT_TRUE(Has(list[0], "\"TotalRecords\": 1}")) << list[0];
    EXPECT_TRUE(Has(list[0], "\"MoreFlag\": 0,")) << list[0];
    EXPECT_EQ(At("snmp", 1, 300).size(), 0u);
    EXPECT_EQ(At("lumo", 1, 0).size(), 0u);

    RegisterAgents();
    if (HasFatalFailure())
        return;
    // The next indication goes on as it came, the sender's session id and all.
    SendToAlarms(50, Indication(3, 9, NMS_CLASS_TYPE_NO_ENTRY, 0,
                                Alarm(24, ALARM_SEV_MINOR, 0, "diag"), 0x4321));
    std::vector<std::string> snmp = At("snmp");
    ASSERT_EQ(snmp.size(), 1u);
    Forwarded f = Decode(snmp[0]);
    EXPECT_EQ(f.hdr.m_SessionId, 0x4321);
    EXPECT_EQ(f.hdr.m_TransactionId, 0x4322);
    EXPECT_EQ(f.alarm.m_TimeStamp, 0u);  // the received bytes, not the stored copy
    EXPECT_EQ(At("lumo").size(), 1u);

    // The bridge: mailbox 92, the whole buffer structure, class 125, node 1:1.
    ASSERT_EQ(system(("mkdir -p '" + node.Path("/usr/bin") + "' && ln -sf /usr/bin/pgrep '" +
                      node.Path("/usr/bin/pgrep") + "'")
                         .c_str()),
              0);
    std::string out;
    ASSERT_EQ(node.Run({BuildDir() + "/bin/sparealarm", "-a", "1", "standby", "10.0.0.2"}, &out), 0)
        << out;
    std::string line = node.WaitSyslog("| ALR | MASTER CONTROLER DOWN CRITICAL ");
    EXPECT_TRUE(Has(line, "| ALR | MASTER CONTROLER DOWN CRITICAL " + kBridgeContent)) << line;
    snmp = At("snmp", 2);
    std::vector<std::string> lumo = At("lumo", 2);
    ASSERT_EQ(snmp.size(), 2u);
    ASSERT_EQ(lumo.size(), 2u);
    EXPECT_EQ(snmp[1].size(), 1400u);
    EXPECT_EQ(snmp[1], lumo[1]);
    f = Decode(snmp[1]);
    EXPECT_EQ(f.alarm.m_AlarmType, 36u);
    EXPECT_EQ(f.content, "HostName=standby, IP Address=10.0.0.2");
    // 27 heard it before 100.
    std::vector<std::string> log = node.PeerLog("peerd");
    size_t at27 = 0, at100 = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (Has(log[i], "\"peer\": \"snmp\""))
            at27 = i;
        if (Has(log[i], "\"peer\": \"lumo\""))
            at100 = i;
    }
    EXPECT_LT(at27, at100);
    list = List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(Has(list[0], "\"AlarmType\": 36,")) << list[0];
    EXPECT_TRUE(Has(list[0], "\"Content\": \"" + kBridgeContent + "\"")) << list[0];
    EXPECT_TRUE(Has(list[0], "\"TimeStamp\": ")) << list[0];
    EXPECT_FALSE(Has(list[0], "\"TimeStamp\": 0,")) << list[0];
}

namespace {
// The TimeStamp of each reply line, in order.
std::vector<long> Stamps(const std::vector<std::string>& lines) {
    std::vector<long> out;
    for (const std::string& l : lines) {
        size_t at = l.find("\"TimeStamp\": ");
        if (at != std::string::npos)
            out.push_back(std::stol(l.substr(at + 13)));
    }
    return out;
}
}  // namespace

// Windows of the list count from the newest; a window outside it (with the list's total)
// and an empty store are answered with status 1; the top-ten form shows the ten newest and ends
// with more flag 0.
TEST_F(AlarmTest, ListWindowsCountFromTheNewest) {
    std::vector<std::string> r = List();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 1,") && Has(r[0], "\"TotalRecords\": 0}")) << r[0];
    for (uint16_t i = 1; i <= 10; ++i)
        SendToAlarms(50, Indication(5, i, NMS_CLASS_TYPE_NO_ENTRY, 0,
                                    Alarm(23, ALARM_SEV_MINOR, 1000 + i, "t")));
    // A message of another header version is dropped; the next one is served at once.
    std::string other =
        Indication(5, 20, NMS_CLASS_TYPE_NO_ENTRY, 0, Alarm(23, ALARM_SEV_MINOR, 999, "old"));
    other[16] = static_cast<char>(4100 & 0xff);
    other[17] = static_cast<char>(4100 >> 8);
    SendToAlarms(50, other);
    r = List({"--window", "3", "5"});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(Stamps(r), (std::vector<long>{1008, 1007, 1006}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Has(r[i], "\"TotalRecords\": 10}")) << r[i];
        EXPECT_TRUE(Has(r[i], i < 2 ? "\"MoreFlag\": 1," : "\"MoreFlag\": 0,")) << r[i];
    }
    r = List({"--window", "1", "0"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 1,") && Has(r[0], "\"NumOfRecords\": 0,")) << r[0];
    r = List({"--window", "11", "12"});
    ASSERT_EQ(r.size(), 1u);
    // A window past the end says where the list ends.
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 1,") && Has(r[0], "\"TotalRecords\": 10}")) << r[0];
    // Ten alarms asked for in the top-ten form: the window form, all ten.
    EXPECT_EQ(List({"--field", "m_Content=alarms"}).size(), 10u);
    SendToAlarms(
        50, Indication(5, 11, NMS_CLASS_TYPE_NO_ENTRY, 0, Alarm(23, ALARM_SEV_MINOR, 1011, "t")));
    r = List({"--field", "m_Content=alarms"});
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(Stamps(r).front(), 1011);
    EXPECT_EQ(Stamps(r).back(), 1002);
    EXPECT_TRUE(Has(r[9], "\"MoreFlag\": 0,") && Has(r[9], "\"TotalRecords\": 10}")) << r[9];
    EXPECT_EQ(List().size(), 11u);
}

// DELETE names one alarm: it goes, a CLEAR with the request's ids is forwarded and the
// requester hears status 0 (1 for an alarm not stored).  FLUSH from the rogue-AP manager
// removes every rogue-AP alarm and answers nothing; from anyone else, the one named.
TEST_F(AlarmTest, DeleteAndFlushRemoveAlarms) {
    RegisterAgents();
    if (HasFatalFailure())
        return;
    SendToAlarms(
        50, Indication(1, 1, NMS_CLASS_TYPE_NO_ENTRY, 4, Alarm(19, ALARM_SEV_MAJOR, 10, "r4")));
    SendToAlarms(
        50, Indication(1, 1, NMS_CLASS_TYPE_NO_ENTRY, 5, Alarm(19, ALARM_SEV_MAJOR, 11, "r5")));
    SendToAlarms(50,
                 Indication(5, 2, NMS_CLASS_TYPE_NO_ENTRY, 0, Alarm(10, ALARM_SEV_MINOR, 12, "x")));
    SendToAlarms(50,
                 Indication(5, 3, NMS_CLASS_TYPE_NO_ENTRY, 0, Alarm(11, ALARM_SEV_MINOR, 13, "y")));
    ASSERT_EQ(At("snmp", 4).size(), 4u);
    const std::vector<std::string> named = {"--field",      "m_nodeId=2",    "--field",
                                            "m_nodeType=5", "--field",       "m_classType=125",
                                            "--field",      "m_AlarmType=10"};
    std::vector<std::string> args = {"--to",      "0:0:31", "alarm_entry",   "--op", "DELETE",
                                     "--session", "7",      "--transaction", "9"};
    args.insert(args.end(), named.begin(), named.end());
    std::vector<std::string> r = Node::Lines(Ask(args));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"Operation\": \"GET RESPONSE\"") && Has(r[0], "\"OpStatus\": 0,"))
        << r[0];
    std::vector<std::string> snmp = At("snmp", 5);
    ASSERT_EQ(snmp.size(), 5u);
    Forwarded f = Decode(snmp[4]);
    EXPECT_EQ(f.hdr.m_SessionId, 7);
    EXPECT_EQ(f.hdr.m_TransactionId, 9);
    EXPECT_EQ(f.alarm.m_Severity, ALARM_SEV_CLEAR);
    EXPECT_EQ(f.alarm.m_AlarmType, 10u);
    EXPECT_EQ(f.hdr.m_Id.m_PlatformNumber, 2);
    r = Node::Lines(Ask(args));  // gone already
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 1,")) << r[0];

    // The rogue-AP manager's flush: both rogue alarms, cleared at 27, no answer.
    Peer("mailbox 69 rogue");
    SendToAlarms(69, Indication(1, 1, NMS_CLASS_TYPE_ALARM_ENTRY, 0, Alarm(19, ALARM_SEV_CLEAR), 3,
                                nullptr, NMS_OPERATION_TYPE_FLUSH));
    snmp = At("snmp", 7);
    ASSERT_EQ(snmp.size(), 7u);
    EXPECT_EQ(Decode(snmp[5]).alarm.m_Severity, ALARM_SEV_CLEAR);
    EXPECT_EQ(Decode(snmp[6]).alarm.m_AlarmType, 19u);
    r = List();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"AlarmType\": 11,")) << r[0];
    EXPECT_EQ(Received("rogue", "GET RESPONSE", 1, 0).size(), 0u);

    // FLUSH from another mailbox: the alarm named, answered like a DELETE.
    args = {"--to",          "0:0:31",  "alarm_entry",  "--op",    "FLUSH",           "--field",
            "m_nodeId=3",    "--field", "m_nodeType=5", "--field", "m_classType=125", "--field",
            "m_AlarmType=11"};
    r = Node::Lines(Ask(args));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 0,")) << r[0];
    r = List();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 1,")) << r[0];
}

// GET names one alarm by the key fields its list row carries (node, node type, class,
// instance and type): the answer is that alarm alone; a key of no stored alarm gets
// status 1.
TEST_F(AlarmTest, GetReadsOneAlarmByItsKey) {
    SendToAlarms(
        50, Indication(5, 2, NMS_CLASS_TYPE_NO_ENTRY, 3, Alarm(10, ALARM_SEV_MINOR, 12, "two")));
    SendToAlarms(
        50, Indication(5, 4, NMS_CLASS_TYPE_NO_ENTRY, 3, Alarm(10, ALARM_SEV_MAJOR, 13, "four")));
    ASSERT_EQ(List().size(), 2u);
    const struct {
        const char* node;
        const char* type;
        const char* answer;  // what the one answer holds
    } cases[] = {
        {"m_nodeId=4", "m_AlarmType=10", "\"Description\": \"four\""},
        {"m_nodeId=2", "m_AlarmType=10", "\"Description\": \"two\""},
        {"m_nodeId=4", "m_AlarmType=11", "\"OpStatus\": 1,"},
        {"m_nodeId=3", "m_AlarmType=10", "\"OpStatus\": 1,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + c.type);
        std::vector<std::string> r =
            Node::Lines(Ask({"--to", "0:0:31", "alarm_entry", "--op", "GET_REQUEST", "--field",
                             c.node, "--field", "m_nodeType=5", "--field", "m_classType=125",
                             "--field", "m_instanceId=3", "--field", c.type}));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_TRUE(Has(r[0], "\"Operation\": \"GET RESPONSE\"") && Has(r[0], c.answer)) << r[0];
        if (Has(c.answer, "Description")) {
            EXPECT_TRUE(Has(r[0], "\"OpStatus\": 0,") && Has(r[0], "\"NumOfRecords\": 1,") &&
                        Has(r[0], "\"instanceId\": 3"))
                << r[0];
        }
    }
}

// The list of 2,000 alarms to a reader that stops right after it asked: the answer waits
// for the reader's room, so once the reader goes on every alarm and the last message
// arrive, and nothing was refused at its mailbox.
TEST_F(AlarmTest, AListToAReaderStoppedForASecondArrivesWhole) {
    constexpr int kAlarms = 2000;
    for (uint16_t i = 1; i <= kAlarms; ++i)
        SendToAlarms(50, Indication(5, i, NMS_CLASS_TYPE_NO_ENTRY, 0,
                                    Alarm(23, ALARM_SEV_MINOR, 1000 + i, "t")));
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<std::string> r = List({"--window", "1", "1"});
        return r.size() == 1 && Has(r[0], "\"TotalRecords\": 2000}");
    }));
    SlowReader reader(node, 71, "xshell");
    reader.ExpectWholeAfterAPause("0:0:31 alarm_entry get_all_request", kAlarms);
}

// A slave controller answers every message on 31 with status 27 and stores nothing.
TEST_F(AlarmTest, SlaveRefusesEveryMessage) {
    Peer("mailbox 50 daemon");
    Peer("sendraw 76 0:0:29 01000000");
    std::vector<std::string> r;
    ASSERT_TRUE(WaitUntil([&] {
        r = List();
        return r.size() == 1 && Has(r[0], "\"OpStatus\": 27,");
    })) << (r.empty() ? "" : r[0]);
    EXPECT_TRUE(Has(r[0],
                    "\"ErrorDescr\": \"Error: Alarms commands can only be executed from "
                    "Master.\""))
        << r[0];
    SendToAlarms(50,
                 Indication(5, 1, NMS_CLASS_TYPE_NO_ENTRY, 0, Alarm(23, ALARM_SEV_MINOR, 5, "t")));
    std::vector<std::string> refused = Received("daemon", "\"OpStatus\": 27,");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(Has(refused[0], "\"Operation\": \"GET RESPONSE\"")) << refused[0];
    // Master again: the indication was not kept.
    Peer("sendraw 76 0:0:29 00000000");
    ASSERT_TRUE(WaitUntil([&] {
        r = List();
        return r.size() == 1 && !Has(r[0], "\"OpStatus\": 27,");
    }));
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 1,")) << r[0];
}

}  // namespace QuorTest

namespace QuorTest {

// The controller with peerd's APs 5, 6 and 7, which answer the AP manager.
class AlarmFleet : public AlarmTest {
  protected:
    void SetUp() override {
        AlarmTest::SetUp();
        if (HasFatalFailure())
            return;
        StartFleet("10.79.0", 5, 3,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
                   "on ap ats_entry set_request\nreply\n");
        // No automatic upgrade, so that the APs' software raises no alarm of its own.
        std::string set = Ask(
            {"--to", "0:0:29", "wnc_vars", "--op", "SET_REQUEST", "--field", "m_AutoApUpgrade=0"});
        ASSERT_NE(set.find("\"OpStatus\": 0,"), std::string::npos) << set;
    }
    // Audits a minute apart: the only requests an AP gets are those the test causes.
    std::vector<std::string> AgentEnv() override { return {"CFGAGENT_TICK_MS=1000"}; }
    // The alarm state of AP id's row.
    std::string AlarmState(int id) {
        std::string out = Ask({"--to", "0:0:29", "ats_entry", "--op", "GET_REQUEST", "--mask", "1",
                               "--field", "m_NodeId=" + std::to_string(id)});
        size_t at = out.find("\"AlarmState\": ");
        return at == std::string::npos ? "" : out.substr(at + 14, 1);
    }
    bool StateBecomes(int id, const std::string& state) {
        return WaitUntil([&] { return AlarmState(id) == state; });
    }
};

TEST_F(AlarmFleet, ApAlarmsFollowTheApAndSetItsRowsAlarmState) {
    RegisterAgents();
    if (HasFatalFailure())
        return;
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS2 NUMIF=1");
    ASSERT_TRUE(StateBecomes(2, "1")) << AlarmState(2);
    // AP 1 (transport id 5) goes down and comes back.
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-5");
    EXPECT_NE(node.WaitSyslog("| ALR | AP DOWN CRITICAL Access Point AP-1 (1) at time "), "");
    EXPECT_TRUE(StateBecomes(1, "4")) << AlarmState(1);
    // A temperature alarm of the AP that is down is neither listed nor counted.
    SendToAlarms(
        50, Indication(3, 1, NMS_CLASS_TYPE_NO_ENTRY, 0, Alarm(23, ALARM_SEV_MINOR, 0, "hot")));
    std::vector<std::string> list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(Has(list[0], "\"AlarmType\": 7,")) << list[0];
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    std::string up = node.WaitSyslog("| ALR | AP UP  Access Point AP-1 (1) is up at time ");
    EXPECT_TRUE(Has(up, " ALARM: ")) << up;
    EXPECT_TRUE(StateBecomes(1, "1")) << AlarmState(1);
    // The alarm lines' tag is theirs alone: the audit line of a change after them carries
    // the agent's own.
    // (Audit lines are written for the XML interface's changes, from mailbox 71.)
    std::string set;
    ASSERT_EQ(node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "71", "--to", "0:0:29",
                        "ats_entry", "--op", "SET_REQUEST", "--field", "m_NodeId=1", "--field",
                        "m_Location=Hall"},
                       &set, 10000),
              0)
        << set;
    ASSERT_TRUE(Has(set, "\"OpStatus\": 0,")) << set;
    std::string audit = node.WaitSyslog("[MODIFY:AP Table]<1>");
    EXPECT_TRUE(Has(audit, " cfgagent: ")) << audit;

    // DELETE of an AP alarm lowers the AP's count.
    SendToAlarms(50,
                 Indication(3, 2, NMS_CLASS_TYPE_NO_ENTRY, 0, Alarm(24, ALARM_SEV_MAJOR, 0, "d")));
    EXPECT_TRUE(StateBecomes(2, "3")) << AlarmState(2);
    std::vector<std::string> r = Node::Lines(
        Ask({"--to", "0:0:31", "alarm_entry", "--op", "DELETE", "--field", "m_nodeId=2", "--field",
             "m_nodeType=3", "--field", "m_classType=125", "--field", "m_AlarmType=24"}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 0,")) << r[0];
    EXPECT_TRUE(StateBecomes(2, "1")) << AlarmState(2);

    // AP 2's init failure with its AP record: the AP manager asks the AP (transport id 7)
    // for its record, once for the failure and once for its clear.
    auto gets = [&](size_t n) {
        size_t got = 0;
        WaitUntil([&] {
            got = 0;
            for (const std::string& l : aps.PeerLog("aps"))
                got += Has(l, "\"at\": \"3:7:28\"") && Has(l, "GET REQUEST") &&
                       Has(l, "\"ClassType\": 20,");
            return got >= n;
        });
        return got;
    };
    size_t asked = gets(0);
    auto withRecord = [](_nms_buffer_t* b) {
        _mib_ats_entry_t ap{};
        ap.m_FieldMask = M_ATS_ENTRY_NODE_ID;
        ap.m_NodeId = 2;
        nms_msg_ats_entry_write(b, &ap);
    };
    SendToAlarms(50, Indication(3, 2, NMS_CLASS_TYPE_ATS_ENTRY, 0,
                                Alarm(25, ALARM_SEV_CRITICAL, 0, "init"), 0, withRecord));
    EXPECT_EQ(gets(asked + 1), asked + 1);
    EXPECT_NE(node.WaitSyslog("| ALR | AP INIT FAILURE CRITICAL AP AP-2(2)  init."), "");
    SendToAlarms(50, Indication(3, 2, NMS_CLASS_TYPE_ATS_ENTRY, 0,
                                Alarm(25, ALARM_SEV_CLEAR, 0, "init"), 0, withRecord));
    EXPECT_EQ(gets(asked + 2), asked + 2);

    // A radio-card failure of AP 2's radio 1: the AP is asked for its radio table.
    auto radioAsks = [&](size_t n) {
        size_t got = 0;
        WaitUntil([&] {
            got = 0;
            for (const std::string& l : aps.PeerLog("aps"))
                got += Has(l, "\"at\": \"3:7:28\"") && Has(l, "GET ALL REQUEST") &&
                       Has(l, "\"ClassType\": 30,");
            return got >= n;
        });
        return got;
    };
    size_t radios = radioAsks(0);
    auto withRadio = [](_nms_buffer_t* b) {
        _mib_if_802_11_entry_t radio{};
        radio.m_IfNodeId = 2;
        radio.m_IfIndex = 1;
        nms_msg_if_802_11_entry_write(b, &radio);
    };
    SendToAlarms(50, Indication(3, 2, NMS_CLASS_TYPE_IF_802_11_ENTRY, 1,
                                Alarm(26, ALARM_SEV_CRITICAL, 0, "radio"), 0, withRadio));
    EXPECT_EQ(radioAsks(radios + 1), radios + 1);
    EXPECT_NE(node.WaitSyslog("| ALR | AP RADIO CARD FAILURE CRITICAL AP AP-2(2:1)  radio."), "");

    // A MIC failure named by the AP's transport id gets the AP's management id.
    _mib_alarm_entry_t mic = Alarm(29, ALARM_SEV_MAJOR, 0, "MIC failure");
    mic.m_nodeId = 7;
    SendToAlarms(50, Indication(1, 1, NMS_CLASS_TYPE_ALARM_ENTRY, 0, mic));
    EXPECT_NE(node.WaitSyslog("| ALR | AP MIC FAILURE MAJOR MIC failure, AP <2> "), "");
}

}  // namespace QuorTest

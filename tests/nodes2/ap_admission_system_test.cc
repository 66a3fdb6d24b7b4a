// What the controller takes from an AP: the messages an AP has a part in, from the AP
// itself; a share of the configuration queue for each AP; and a transport id for one AP
// only.  The APs are peerd's fleet on a second node, over the transport's UDP form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ap_fixture.h"

using namespace QuorTest;

namespace {

class ApAdmission : public ApFleet {
  protected:
    std::string AgentBinary() const override { return "cfgagent_aptest"; }
    std::string MoreDaemons() override { return "mailbox 27 snmp\n"; }

    // APs 5 and 6 on line, as AP rows 1 and 2.
    void TwoAps() {
        Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS4 NUMIF=2");
        Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS4 NUMIF=2");
        // Each turned ENABLED by its answer to the agent's GET of its row.
        ASSERT_EQ(ApNotices("wncreg", 2).size(), 2u);
        ASSERT_EQ(
            SqlUntil("select id, commNodeId, operState from NosAts order by id", "1|5|1\n2|6|1\n"),
            "1|5|1\n2|6|1\n");
    }
    // The answer that reached AP ap to its message of transaction tx, waiting for it
    // (ms 0: only what is there).
    std::string AnswerAt(int ap, int tx, int ms = 5000) {
        auto got = Received("ap", "\"TransactionId\": " + std::to_string(tx) + ",", 1, ms, &aps,
                            "aps", "\"at\": \"3:" + std::to_string(ap) + ":28\"");
        return got.empty() ? "" : got[0];
    }
    // AP ap reads its own row (node) under transaction tx and gets it: everything it sent
    // before has been handled.
    void OwnRowRead(int ap, int node, int tx) {
        ApSends(ap, "ats_entry get_request transaction " + std::to_string(tx) +
                        " record mask=1 m_NodeId=" + std::to_string(node));
        std::string a = AnswerAt(ap, tx);
        ASSERT_NE(a.find("\"Operation\": \"GET RESPONSE\""), std::string::npos) << a;
        ASSERT_NE(a.find("\"OpStatus\": 0,"), std::string::npos) << a;
    }
};

}  // namespace

// One table over what AP 5 (row 1) sends: what it may send is taken, the rest is refused
// (a request with ACCESS_DENIED, 27) and changes nothing.
TEST_F(ApAdmission, AnApChangesOnlyWhatItsOwnMessagesMayChange) {
    TwoAps();
    if (HasFatalFailure())
        return;
    std::string made =
        Ask("radius_profile", "create",
            "m_Name=corp m_RadiusIp=10.5.5.5 m_RadiusPort=1812 m_RadiusSecret=s3cret",
            "CREATE RESPONSE");
    ASSERT_EQ(Field(made, "OpStatus"), "0") << made;
    const std::string radius = Sql("select m_RadiusIp, m_RadiusPort from NosRadiusProfile");
    ASSERT_NE(radius, "");
    made = Ask("packet_capture_profile", "create", "m_Name=six m_ApList=2", "CREATE RESPONSE");
    ASSERT_EQ(Field(made, "OpStatus"), "0") << made;

    struct Case {
        const char* what;
        std::string message;  // class, operation and record, from AP 5's mailbox 28
        const char* answer;   // the answer's operation and status, "" for none
        std::string query;    // what the message may change
        std::string after;    // the query's result after it ("" : as before)
    } cases[] = {
        {"an administrator account",
         "local_user_mgmt create record m_UserName=intruder "
         "m_Password=Secret123 m_PrivLevel=4",
         "\"Operation\": \"CREATE RESPONSE\", \"OpStatus\": 27,",
         "select count(*) from NosLocalUserMgmt where m_UserName='intruder'", "0\n"},
        {"another AP's row", "ats_entry set_request record mask=33 m_NodeId=2 m_Location=Hijacked",
         "\"Operation\": \"SET RESPONSE\", \"OpStatus\": 27,",
         "select location from NosAts where id=2", ""},
        {"its own row as an operator would",
         "ats_entry set_request record mask=33 m_NodeId=1 "
         "m_Location=Moved",
         "\"Operation\": \"SET RESPONSE\", \"OpStatus\": 27,",
         "select location from NosAts where id=1", ""},
        {"a RADIUS profile",
         "radius_profile set_request record m_Name=corp m_RadiusIp=10.6.6.6 "
         "m_RadiusPort=1645",
         "\"Operation\": \"SET RESPONSE\", \"OpStatus\": 27,",
         "select m_RadiusIp, m_RadiusPort from NosRadiusProfile", ""},
        {"another AP's row read", "ats_entry get_request record mask=1 m_NodeId=2",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "select count(*) from NosAts", ""},
        {"a station report", "station avc_notif record m_MacAddress=02:00:00:00:00:09", "",
         "select count(*) from NosAts", ""},
        {"another AP's notification",
         "ats_entry avc_notif instance 2 record mask=524289 "
         "m_NodeId=2 m_BootVersion=Forged",
         "", "select bootVersion from NosAts where id=2", ""},
        {"another AP's capture profiles", "packet_capture_profile get_all_request",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 1,", "select count(*) from NosAts", ""},
        {"its own row read", "ats_entry get_request record mask=1 m_NodeId=1",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 0,", "select count(*) from NosAts", ""},
        {"its own notification",
         "ats_entry avc_notif instance 1 record mask=524289 m_NodeId=1 "
         "m_BootVersion=B-7",
         "", "select bootVersion from NosAts where id=1", "B-7\n"},
    };
    int tx = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = Sql(c.query);
        const int sent = ++tx;
        std::string m = c.message;
        // The transaction id goes after the class and the operation.
        size_t sp = std::min(m.find(' ', m.find(' ') + 1), m.size());
        ApSends(5, m.substr(0, sp) + " transaction " + std::to_string(sent) + m.substr(sp));
        if (HasFatalFailure())
            return;
        OwnRowRead(5, 1, ++tx);
        if (HasFatalFailure())
            return;
        std::string answer = AnswerAt(5, sent, 0);
        if (*c.answer == '\0')
            EXPECT_EQ(answer, "");
        else
            EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
        EXPECT_EQ(Sql(c.query), *c.after.c_str() ? c.after : before);
    }
    EXPECT_EQ(Sql("select m_RadiusIp, m_RadiusPort from NosRadiusProfile"), radius);
    // The refusals are told in the security log, naming the sender.
    std::string line = node.WaitSyslog("Configuration manager refused");
    EXPECT_NE(line.find("CREATE of class 124 (Local User Management) from AP 3:5 mailbox 28"),
              std::string::npos)
        << line;
}

// An AP's flood of notifications, held in the queue while the manager is busy, costs the
// other APs at most its share of the queue: what is beyond is shed, counted and logged.
TEST_F(ApAdmission, FloodOfOneApIsShedBeyondItsShare) {
    TwoAps();
    if (HasFatalFailure())
        return;
    Peer("send 27 0:0:29 ats_entry get_request record mask=1 m_NodeId=99");
    ASSERT_EQ(Received("snmp", "GET RESPONSE").size(), 1u);  // the SNMP agent registered
    // The manager is held; what comes meanwhile waits in its queue.
    Peer("send 44 0:0:29 93 set_request");
    ASSERT_TRUE(WaitUntil(
        [&] { return access(node.Path("/var/run/agent-held").c_str(), F_OK) == 0; }, 5000));
    const int flood = 600, share = 256;
    std::string lines;
    for (int i = 0; i < flood; ++i)
        lines += (i ? "\n" : "") +
                 std::string("ap send 5 1:1:29 ats_entry avc_notif session 4242 instance 1 ") +
                 "record mask=524289 m_NodeId=1 m_BootVersion=f" + std::to_string(i);
    const std::string sent = aps.Peer("aps", lines);
    ASSERT_EQ(sent.rfind("ok", 0), 0u) << sent;
    ApSends(6,
            "ats_entry avc_notif session 4242 instance 2 record mask=524289 m_NodeId=2 "
            "m_BootVersion=late");
    // A refusal is answered as its message is received: AP 6's answer tells that every
    // message sent before it is in the queue or shed.
    ApSends(6, "local_user_mgmt create transaction 77 record m_UserName=x");
    ASSERT_NE(AnswerAt(6, 77).find("\"OpStatus\": 27,"), std::string::npos);
    std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
    EXPECT_NE(ReadFile(log).find("CfgAgent - Shed : node 3:5 is over its share of the queue"),
              std::string::npos);
    std::ofstream(node.Path("/var/run/agent-release")) << "";

    // AP 6's notification is handled right after AP 5's first share, in the order sent
    // (the bound is for a loaded machine: here they take a few seconds).
    ASSERT_EQ(Received("snmp", "\"BootVersion\": \"late\"", 1, 120000).size(), 1u);
    std::vector<std::string> fromFive;
    bool sixSeen = false;
    for (const std::string& l : node.PeerLog("peerd")) {
        if (l.find("\"peer\": \"snmp\"") == std::string::npos ||
            l.find("\"SessionId\": 4242,") == std::string::npos)
            continue;
        if (l.find("\"BootVersion\": \"late\"") != std::string::npos)
            sixSeen = true;
        else if (l.find("\"PlatformType\": 3, \"PlatformNumber\": 5,") != std::string::npos) {
            EXPECT_FALSE(sixSeen) << l;
            fromFive.push_back(Field(l, "BootVersion"));
        }
    }
    ASSERT_EQ(fromFive.size(), static_cast<size_t>(share));
    for (int i = 0; i < share; ++i)
        EXPECT_EQ(fromFive[i], "\"f" + std::to_string(i) + "\"");
    EXPECT_EQ(SqlUntil("select bootVersion from NosAts order by id", "f255\nlate\n"),
              "f255\nlate\n");
    // Once its queued messages are handled, the count of those shed is logged.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadFile(log).find(
                       "CfgAgent - Shed : node 3:5 shed 344 messages, 344 shed in "
                       "all") != std::string::npos;
        },
        5000))
        << ReadFile(log);
}

// A notification of its own row may not give an AP a transport id that another AP's row
// holds; a free one it may take.
TEST_F(ApAdmission, TransportIdOfAnotherApIsNotTaken) {
    TwoAps();
    if (HasFatalFailure())
        return;
    const struct {
        int id;
        const char* rows;  // transport ids of rows 1 and 2 afterwards
    } cases[] = {{6, "5\n6\n"}, {9, "9\n6\n"}};
    int tx = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ApSends(5, "ats_entry avc_notif instance 1 record mask=5 m_NodeId=1 m_CommNodeId=" +
                       std::to_string(c.id));
        OwnRowRead(6, 2, ++tx);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(SqlUntil("select commNodeId from NosAts order by id", c.rows), c.rows);
    }
}

// One table over the agent's other mailboxes (statistics 30, alarms 31, state 98 and 119,
// stations 115) and what an AP sends them, its transport id (5) never its row (1), and
// what another controller's managers send them: what is its own is taken, the rest refused
// (a request with ACCESS_DENIED from the mailbox it went to) and changes nothing.  Each case is
// followed by a request of the same AP to the same mailbox, refused as it arrives, and by this
// node's read of what the case may change.
TEST_F(ApAdmission, OtherMailboxesTakeOnlyWhatIsTheApsOwn) {
    TwoAps();
    if (HasFatalFailure())
        return;
    // AP 6 (row 2) raises an alarm of its own.
    auto alarmOf6 = [&](const std::string& record) {
        std::string sent = aps.Peer(
            "aps", "ap send 6 1:1:31 alarm_entry alarm_indication nodetype 3 nodenum 2 " + record);
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    };
    alarmOf6("record m_AlarmType=24 m_Severity=1 m_Description=real-of-6");
    // A read by this node's mailbox 44: its answers.
    auto read = [&](int mailbox, const std::string& cls, const std::string& op) {
        std::string out;
        node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--to",
                  "0:0:" + std::to_string(mailbox), cls, "--op", op},
                 &out, 10000);
        return out;
    };
    std::string list;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return (list = read(31, "alarm_entry", "GET_ALL_REQUEST")).find("real-of-6") !=
                   std::string::npos;
        },
        5000))
        << list;

    struct Case {
        const char* what;
        int mailbox;          // of the agent
        std::string message;  // class, operation, options and record, from AP 5's mailbox 28
        const char* answer;   // the answer's operation and status, "" for none
        const char* probe;    // the class this node reads at the mailbox afterwards
        const char* present;  // text its answers must hold ("" for none)
        const char* absent;   // text they must not
        int from = 0;         // the sender: AP 5 (0), or this mailbox of controller node 2:7
    } cases[] = {
        {"its own alarm", 31,
         "alarm_entry alarm_indication nodetype 3 nodenum 1 record m_AlarmType=23 m_Severity=1 "
         "m_TimeStamp=1000 m_Description=own-of-5",
         "", "alarm_entry", "own-of-5", "\"TimeStamp\": 1000,"},
        {"an alarm of the other AP", 31,
         "alarm_entry alarm_indication nodetype 3 nodenum 2 record m_AlarmType=23 m_Severity=3 "
         "m_Description=forged-of-6",
         "", "alarm_entry", "", "forged-of-6"},
        {"an alarm of the controller", 31,
         "alarm_entry alarm_indication nodetype 1 nodenum 1 record m_AlarmType=11 m_Severity=3 "
         "m_Description=forged-failure",
         "", "alarm_entry", "", "forged-failure"},
        {"an alarm under its transport id", 31,
         "alarm_entry alarm_indication nodetype 3 nodenum 5 record m_AlarmType=23 m_Severity=3 "
         "m_Description=forged-of-five",
         "", "alarm_entry", "", "forged-of-five"},
        {"the clear of the other AP's alarm", 31,
         "alarm_entry alarm_indication nodetype 3 nodenum 2 record m_AlarmType=24 m_Severity=4", "",
         "alarm_entry", "real-of-6", ""},
        {"a root alarm of the other AP", 31,
         "alarm_entry alarm_indication nodetype 3 nodenum 2 record m_AlarmType=7 m_Severity=3 "
         "m_Description=forged-down",
         "", "alarm_entry", "", "forged-down"},
        {"the delete of the other AP's alarm", 31,
         "alarm_entry delete record m_nodeId=2 m_nodeType=3 m_classType=0 m_instanceId=0 "
         "m_AlarmType=24",
         "\"Operation\": \"DELETE RESPONSE\", \"OpStatus\": 27,", "alarm_entry", "real-of-6", ""},
        {"a flush", 31, "alarm_entry flush", "\"OpStatus\": 27,", "alarm_entry", "real-of-6", ""},
        {"a log line", 31, "log_entry log record m_pLogDescr=forged-log", "", "alarm_entry", "",
         ""},
        {"the alarm list", 31, "alarm_entry get_all_request",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "alarm_entry", "", ""},
        {"one alarm", 31,
         "alarm_entry get_request record m_nodeId=2 m_nodeType=3 m_classType=0 m_instanceId=0 "
         "m_AlarmType=24",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "alarm_entry", "", ""},
        {"every node's counters", 30, "if_stats get_all_request",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "if_stats", "", ""},
        {"a reset of station statistics", 30,
         "station_stats delete record m_MacAddress=02:00:00:00:00:01",
         "\"Operation\": \"DELETE RESPONSE\", \"OpStatus\": 27,", "", "", ""},
        {"a station's statistics row", 30,
         "station_stats avc_notif record mask=4096 m_MacAddress=02:00:00:00:00:09 "
         "m_ControlFlag=4 m_SipAudioBandwidth=99",
         "", "station_stats", "", "02:00:00:00:00:09"},
        {"the other AP's counters", 30,
         "if_stats get_response record m_IfNodeType=3 m_IfNodeId=2 m_IfIndex=9 "
         "m_IfInOctets=66",
         "", "if_stats", "", "\"IfInOctets\": 66,"},
        {"its own counters", 30,
         "if_stats get_response record m_IfNodeType=3 m_IfNodeId=1 m_IfIndex=9 "
         "m_IfInOctets=77",
         "", "if_stats", "\"IfInOctets\": 77,", ""},
        {"the APs' reports", 98, "ap_discovered get_all_request",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "ap_discovered", "", ""},
        {"a state command", 119, "ap_discovered get_all_request",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "ap_discovered", "", ""},
        {"another controller's read of the interface counters", 30,
         "if_stats get_request record mask=3 m_IfNodeType=1 m_IfNodeId=1",
         "\"Operation\": \"GET RESPONSE\"", "", "", "", 30},
        {"the same read from its configuration manager's mailbox", 30,
         "if_stats get_request record mask=3 m_IfNodeType=1 m_IfNodeId=1",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "", "", "", 29},
        {"another controller's alarm", 31,
         "alarm_entry alarm_indication nodetype 2 nodenum 1 record m_AlarmType=6 m_Severity=3 "
         "m_Description=forged-by-controller",
         "", "alarm_entry", "", "forged-by-controller", 30},
        {"another controller's read of the alarm list", 31, "alarm_entry get_all_request",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "", "", "", 30},
        {"another controller's read of the reports", 98, "ap_discovered get_all_request",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 27,", "", "", "", 29},
        {"an account through the station mailbox", 115,
         "local_user_mgmt create record m_UserName=intruder m_Password=Secret123 m_PrivLevel=4",
         "\"Operation\": \"CREATE RESPONSE\", \"OpStatus\": 27,", "", "", ""},
    };
    // Controller node 2:7 on a node of its own, its mailboxes 29 and 30 played by peerd.
    Node::Options o;
    o.node = 2;
    o.instance = 7;
    Node controller;
    ASSERT_TRUE(controller.Start(o));
    ASSERT_TRUE(Node::Connect(node, "10.86.0.1/24", controller, "10.86.0.2/24"));
    Route("add 2 7 0 10.86.0.2\n");
    // The agent's node sends from its first address (the fleet's link): the controller node
    // reaches that address over its own link.
    ASSERT_EQ(controller.Run({"/usr/sbin/ip", "route", "add", "10.79.0.1/32", "dev", "veth0"}), 0);
    Route("add 1 1 0 10.79.0.1\n", &controller);
    ASSERT_TRUE(controller.StartPeerd("asc", "mailbox 29 cm\nmailbox 30 sm\n"));

    // Sends what from the case's sender to the agent's mailbox, under transaction tx.
    auto send = [&](const Case& c, const std::string& what, int tx) {
        // The transaction id goes after the class and the operation.
        size_t sp = std::min(what.find(' ', what.find(' ') + 1), what.size());
        std::string line = " 1:1:" + std::to_string(c.mailbox) + " " + what.substr(0, sp) +
                           " transaction " + std::to_string(tx) + what.substr(sp);
        std::string got = c.from == 0
                              ? aps.Peer("aps", "ap send 5" + line)
                              : controller.Peer("asc", "send " + std::to_string(c.from) + line);
        EXPECT_EQ(got.substr(0, 2), "ok") << got;
    };
    // The answer that reached the case's sender under transaction tx.
    auto answerAt = [&](const Case& c, int tx, int ms) {
        if (c.from == 0)
            return AnswerAt(5, tx, ms);
        auto got =
            Received(c.from == 29 ? "cm" : "sm", "\"TransactionId\": " + std::to_string(tx) + ",",
                     1, ms, &controller, "asc");
        return got.empty() ? std::string() : got[0];
    };
    int tx = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int sent = ++tx;
        send(c, c.message, sent);
        const int fence = ++tx;
        send(c, "alarm_entry get_all_request", fence);
        std::string refused = answerAt(c, fence, 5000);
        ASSERT_NE(refused.find("\"OpStatus\": 27,"), std::string::npos) << refused;
        std::string answer = answerAt(c, sent, 0);
        if (*c.answer == '\0') {
            EXPECT_EQ(answer, "");
        } else {
            EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
            if (std::string(c.answer).find("27") == std::string::npos) {
                EXPECT_EQ(answer.find("\"OpStatus\": 27,"), std::string::npos) << answer;
            }
            // Answered from the mailbox it was sent to.
            EXPECT_NE(answer.find("\"from\": \"1:1:" + std::to_string(c.mailbox) + "\""),
                      std::string::npos)
                << answer;
        }
        if (*c.probe == '\0')
            continue;
        std::string seen = read(c.mailbox == 119 ? 98 : c.mailbox, c.probe, "GET_ALL_REQUEST");
        if (*c.present) {
            EXPECT_NE(seen.find(c.present), std::string::npos) << seen;
        }
        if (*c.absent) {
            EXPECT_EQ(seen.find(c.absent), std::string::npos) << seen;
        }
    }
    EXPECT_EQ(Sql("select count(*) from NosLocalUserMgmt where m_UserName='intruder'"), "0\n");
    // AP 6's own alarm under the standing one's root type is still taken and listed: no
    // forged root hides it.
    alarmOf6("record m_AlarmType=23 m_Severity=1 m_Description=later-of-6");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return (list = read(31, "alarm_entry", "GET_ALL_REQUEST")).find("later-of-6") !=
                   std::string::npos;
        },
        5000))
        << list;
    // No LOG line of another node reached the log.
    EXPECT_EQ(ReadFile(node.Path("/opt/quor/var/log/nms.log")).find("forged-log"),
              std::string::npos);
    // The refusals are told in the security log, naming the manager and the sender.
    for (const char* manager : {"Alarm handler", "Statistics manager", "State manager"}) {
        std::string line = node.WaitSyslog(std::string(manager) + " refused");
        EXPECT_NE(line.find("from AP 3:5 mailbox 28"), std::string::npos) << manager << line;
    }
}

// 4,200 alarms an AP raises about itself, more than a store of 4,096 held, leave the other
// AP's older alarm of the same severity standing: the AP holds its share of the store and
// its own alarms beyond it give way, which the agent log tells.
TEST_F(ApAdmission, AlarmsOfOneApStayInItsShareOfTheStore) {
    TwoAps();
    if (HasFatalFailure())
        return;
    std::string sent = aps.Peer("aps",
                                "ap send 6 1:1:31 alarm_entry alarm_indication nodetype 3 "
                                "nodenum 2 record m_AlarmType=2 m_Severity=2 m_Description=of-6");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    const int flood = 4200, chunk = 200;
    int tx = 4000;
    for (int first = 0; first < flood; first += chunk) {
        std::string lines;
        for (int i = first; i < first + chunk; ++i)
            lines += (i > first ? "\n" : "") +
                     std::string("ap send 5 1:1:31 alarm_entry alarm_indication nodetype 3 ") +
                     "nodenum 1 instance " + std::to_string(i + 1) +
                     " record m_AlarmType=2 m_Severity=2 m_Description=of-5";
        sent = aps.Peer("aps", lines);
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
        // Refused as it arrives: what AP 5 sent before it has been received.
        sent = aps.Peer("aps", "ap send 5 1:1:31 alarm_entry get_all_request transaction " +
                                   std::to_string(++tx));
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
        ASSERT_NE(AnswerAt(5, tx).find("\"OpStatus\": 27,"), std::string::npos);
    }
    // AP 6's next alarm is handled after all of AP 5's: once it is listed, so are they.
    sent = aps.Peer("aps",
                    "ap send 6 1:1:31 alarm_entry alarm_indication nodetype 3 nodenum 2 "
                    "instance 1 record m_AlarmType=2 m_Severity=2 m_Description=last-of-6");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    std::string out;
    WaitUntil(
        [&] {
            node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--to", "0:0:31",
                      "alarm_entry", "--op", "GET_ALL_REQUEST", "--timeout", "20000"},
                     &out, 30000);
            return out.find("last-of-6") != std::string::npos;
        },
        60000);
    size_t of5 = 0, of6 = 0;
    for (const std::string& l : Node::Lines(out)) {
        of5 += l.find("\"Description\": \"of-5\"") != std::string::npos;
        of6 += l.find("of-6\"") != std::string::npos;
    }
    EXPECT_EQ(of6, 2u) << out.substr(0, 1000);
    EXPECT_EQ(of5, 128u);
    EXPECT_NE(ReadFile(node.Path("/var/log/harness/cfgagent.out"))
                  .find("node 3:1 holds its share of the alarm store (128 alarms)"),
              std::string::npos);
}

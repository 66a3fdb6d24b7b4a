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
    ASSERT_EQ(aps.Peer("aps", lines).substr(0, 2), "ok");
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

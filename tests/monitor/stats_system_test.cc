// The statistics manager in a running agent: the collector's requests and their pace, the
// interface, 802.11 and radio diagnostic tables filled by the fleet's answers, the
// decoding gates of mailbox 30, the throughput history, the removal of an AP's rows and a
// GET-ALL to a reader that pauses.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <fstream>
#include <string>
#include <vector>

#include "../harness/slow_reader.h"
#include "nms/nms_mib.h"
#include "stats_fixture.h"

namespace QuorTest {
namespace {

const char kIfGet[] = "\"ClassType\": 29,";

// AP 1 answers its interface GETs with 10 and then 5 received bytes, APs 2 to 5 with 1.
std::string IfRules() {
    return "on ap if_stats get_request\n"
           "reply record m_IfNodeId=$ap m_IfNodeType=3 m_IfIndex=1 m_IfInOctets=1 m_IfOutQLen=4\n"
           "on ap:1 if_stats get_request\nsilent\n"
           "on ap:1 if_stats get_request\nonce\n"
           "reply record m_IfNodeId=1 m_IfNodeType=3 m_IfIndex=1 m_IfInOctets=5 m_IfOutQLen=2\n"
           "on ap:1 if_stats get_request\nonce\n"
           "reply record m_IfNodeId=1 m_IfNodeType=3 m_IfIndex=1 m_IfInOctets=10 m_IfOutQLen=7\n"
           // AP 3 names AP 2 in its answer: not its own, so not taken.
           "on ap:3 if_stats get_request\nonce\n"
           "reply record m_IfNodeId=2 m_IfNodeType=3 m_IfIndex=9 m_IfInOctets=1000\n";
}

class Stats : public StatsTest {};

TEST_F(Stats, InterfaceRowsSumTheApsAnswersAndAnswerInWindows) {
    // Before any AP answers: the empty answer.
    auto empty = Ask30("if_stats", "GET_ALL_REQUEST", {"--mask", "8", "IfNodeType=3"});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(Has(empty[0], "\"OpStatus\": 1,")) << empty[0];
    EXPECT_TRUE(Has(empty[0], "\"NumOfRecords\": 0,")) << empty[0];
    StartAps(5, IfRules());
    ASSERT_FALSE(HasFatalFailure());
    AtApsUntil({At(1), kIfGet}, 4);
    std::vector<std::string> all;
    WaitUntil([&] {
        all = Ask30("if_stats", "GET_ALL_REQUEST", {"--mask", "8", "IfNodeType=3"});
        return all.size() == 5 || !node.Alive("cfgagent");
    });
    ASSERT_TRUE(node.Alive("cfgagent")) << "the agent ended";
    ASSERT_EQ(all.size(), 5u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(Has(all[i], "\"MoreFlag\": " + std::string(i + 1 < all.size() ? "1" : "0")))
            << all[i];
        EXPECT_TRUE(Has(all[i], "\"IfNodeId\": " + std::to_string(i + 1) + ",")) << all[i];
    }
    EXPECT_TRUE(Has(all[0], "\"IfInOctets\": 15,")) << all[0];
    EXPECT_TRUE(Has(all[0], "\"IfOutQLen\": 2}")) << all[0];  // the latest, not a sum
    EXPECT_TRUE(Has(all[1], "\"IfNodeName\"")) << all[1];

    // A window of 2..3 over the five rows.
    auto window =
        Ask30("if_stats", "GET_ALL_REQUEST", {"--mask", "8", "IfNodeType=3", "--window", "2", "3"});
    ASSERT_EQ(window.size(), 2u);
    EXPECT_TRUE(Has(window[0], "\"IfNodeId\": 2,")) << window[0];
    EXPECT_TRUE(Has(window[0], "\"MoreFlag\": 1,")) << window[0];
    EXPECT_TRUE(Has(window[1], "\"IfNodeId\": 3,")) << window[1];
    EXPECT_TRUE(Has(window[1], "\"MoreFlag\": 0,")) << window[1];
    EXPECT_TRUE(Has(window[1], "\"TotalRecords\": 5")) << window[1];
    auto none =
        Ask30("if_stats", "GET_ALL_REQUEST", {"--mask", "8", "IfNodeType=3", "--window", "1", "0"});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(Has(none[0], "\"OpStatus\": 1,")) << none[0];
    EXPECT_TRUE(Has(none[0], "\"NumOfRecords\": 0,")) << none[0];

    // A GET must name the node type.
    auto get = Ask30("if_stats", "GET_REQUEST", {"IfNodeId=1", "IfIndex=1"});
    ASSERT_EQ(get.size(), 1u);
    EXPECT_TRUE(Has(get[0], "\"OpStatus\": 3,")) << get[0];

    // The controller's own rows hold the namespace's device counters.
    auto own = Ask30("if_stats", "GET_ALL_REQUEST", {"--mask", "8", "IfNodeType=1"});
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(Has(own[0], "\"OpStatus\": 0,")) << own[0];
    std::string dev;
    node.Run({"/bin/cat", "/proc/net/dev"}, &dev);
    std::string descr = Field(own[0], "IfDescr");
    ASSERT_GT(descr.size(), 2u) << own[0];
    EXPECT_TRUE(Has(dev, descr.substr(1, descr.size() - 2) + ":")) << descr << "\n" << dev;

    // Reset of every AP row: answered, logged with the request's node id.
    auto reset = Ask30("if_stats", "DELETE", {"--mask", "8", "IfNodeType=3", "IfNodeId=42"});
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_TRUE(Has(reset[0], "DELETE RESPONSE") || Has(reset[0], "\"OperationType\": 14,"))
        << reset[0];
    EXPECT_TRUE(Has(reset[0], "\"OpStatus\": 0,")) << reset[0];
    std::string line = node.WaitSyslog("[DELETE:Ethernet Interface Statistics]");
    EXPECT_TRUE(Has(line,
                    "[DELETE:Ethernet Interface Statistics] <42> Reset ethernet interface "
                    "statistic counts"))
        << line;
    EXPECT_TRUE(Has(line, "CONFIG")) << line;
    auto after = Ask30("if_stats", "GET_REQUEST", {"IfNodeType=3", "IfNodeId=1", "IfIndex=1"});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(Has(after[0], "\"OpStatus\": 0,")) << after[0];
    EXPECT_FALSE(Has(after[0], "\"IfInOctets\": 15,")) << after[0];
    EXPECT_TRUE(Has(own[0], "\"IfInOctets\"")) << own[0];

    // An unknown key: NO_SUCH_INSTANCE and no line.
    size_t lines = node.Syslog().size();
    auto unknown = Ask30("if_stats", "DELETE", {"IfNodeType=3", "IfNodeId=77", "IfIndex=1"});
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_TRUE(Has(unknown[0], "\"OpStatus\": 1,")) << unknown[0];
    EXPECT_EQ(node.Syslog(200).size(), lines);
}

// AP 1 is an RN31 with two RF6 radios; its answers of class 31, 108 and 123.
std::string RadioRules() {
    return "on ap if_802_11_stats get_request\n"
           "reply record m_IfIndex=1 m_NodeType=3 m_NodeId=$ap m_FailedCount=1\n"
           "on ap:1 if_802_11_stats get_request\nsilent\n"
           "on ap:1 if_802_11_stats get_request\nonce\n"
           "reply record m_IfIndex=1 m_NodeType=3 m_NodeId=1 m_FailedCount=4 "
           "m_AssociatedStationCount=8 m_TotalRxMgmtFrames=2\n"
           "on ap:1 if_802_11_stats get_request\nonce\n"
           "reply record m_IfIndex=1 m_NodeType=3 m_NodeId=1 m_FailedCount=3 "
           "m_AssociatedStationCount=10 m_TotalRxMgmtFrames=4294967295 "
           "m_ProfileBeaconDataRate=6.0\n"
           "on ap:1 rf6_diag_stats get_all_request\nsilent\n"
           "on ap:1 rf6_diag_stats get_all_request\nonce\n"
           "reply record m_NodeId=1 m_IfIndex=2 m_BeaconMissCount=3\n"
           "on ap:1 rf6_diag_stats get_all_request\nonce\n"
           "reply record m_NodeId=1 m_IfIndex=2 m_BeaconMissCount=10\n"
           "on ap:1 rn30_diag_stats get_all_request\nonce\n"
           "reply record m_NodeId=1 m_IfIndex=1 m_TxDrop=1 record m_NodeId=1 m_IfIndex=2 "
           "m_TxDrop=2 record m_NodeId=1 m_IfIndex=3 m_TxDrop=3\n";
}

std::string Rn31(int ap) {
    (void)ap;
    return "APMODEL=RN31 APHW=RN20 NUMIF=2 IF1TYPE=RF6 IF2TYPE=RF6";
}

// The interface rows of 300 APs to a reader that stops right after it asked: the answer
// waits for the reader's room, so once the reader goes on every row and the last message
// arrive, and nothing was refused at its mailbox.
TEST_F(Stats, InterfaceRowsToAReaderStoppedForASecondArriveWhole) {
    constexpr size_t kAps = 300;
    StartAps(kAps,
             "on ap if_stats get_request\n"
             "reply record m_IfNodeId=$ap m_IfNodeType=3 m_IfIndex=1 m_IfInOctets=1\n");
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> all;
    ASSERT_TRUE(WaitUntil(
        [&] { return (all = Ask30("if_stats", "GET_ALL_REQUEST", {})).size() >= kAps; }, 60000))
        << all.size();
    SlowReader reader(node, 71, "xshell");
    reader.ExpectWholeAfterAPause("0:0:30 if_stats get_all_request", static_cast<int>(all.size()));
}

// Controller node 1 (transport id 7, on a second node) answers the collector's GET-ALL of
// its interface rows once: with its own row, taken, and with a row naming controller node
// 2, which is not its own and so not taken.
TEST_F(Stats, ControllerNodeRowsComeFromThatNodeOnly) {
    Node::Options o;
    o.node = 2;
    o.instance = 7;
    ASSERT_TRUE(aps.Start(o));
    ASSERT_TRUE(Node::Connect(node, "10.86.0.1/24", aps, "10.86.0.2/24"));
    Route("add 2 7 0 10.86.0.2\n");
    Route("add 1 1 0 10.86.0.1\n", &aps);
    ASSERT_TRUE(
        aps.StartPeerd("asc",
                       "mailbox 29 asc\nmailbox 30 stats\n"
                       "on 29 asc_entry get_request\n"
                       "reply record m_Id=1 m_OperationalState=1 m_AvailabilityStatus=3\n"
                       "on 30 if_stats get_all_request\nsilent\n"
                       "on 30 if_stats get_all_request\nonce\n"
                       "reply record m_IfNodeId=1 m_IfNodeType=2 m_IfIndex=4 m_IfInOctets=7\n"
                       "reply record m_IfNodeId=2 m_IfNodeType=2 m_IfIndex=5 m_IfInOctets=1000\n"));
    auto set = Nms("0:0:29", "wnc_vars", "SET_REQUEST", {"m_StatPollingPeriod=5"});
    ASSERT_EQ(set.size(), 1u);
    Peer("discovery add 2 7 SERIAL_NUMBER=SN7");
    // The collector asks the node's statistics manager for the rows of node 1.
    std::vector<std::string> asked;
    WaitUntil([&] {
        asked.clear();
        for (auto& l : aps.PeerLog("asc"))
            if (Has(l, "\"at\": \"2:7:30\"") && Has(l, Class(29)))
                asked.push_back(l);
        return asked.size() >= 2;
    });
    ASSERT_GE(asked.size(), 2u);
    EXPECT_TRUE(Has(asked[0], "GET ALL REQUEST")) << asked[0];
    EXPECT_TRUE(Has(asked[0], "\"from\": \"1:1:30\"")) << asked[0];
    EXPECT_TRUE(Has(asked[0], "\"InstanceId\": 1,")) << asked[0];
    auto rows = Ask30("if_stats", "GET_ALL_REQUEST", {"--mask", "8", "IfNodeType=2"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(Has(rows[0], "\"IfNodeId\": 1,")) << rows[0];
    EXPECT_TRUE(Has(rows[0], "\"IfIndex\": 4,")) << rows[0];
    EXPECT_TRUE(Has(rows[0], "\"IfInOctets\": 7,")) << rows[0];
    EXPECT_TRUE(Has(AgentOut(), "response for node 2:2 from node 2:7 mailbox 30 ignored"));
}

TEST_F(Stats, RadioRowsFoldEachFieldAndDiagnosticRowsTakeTheLastAnswer) {
    StartAps(2, RadioRules(), Rn31);
    ASSERT_FALSE(HasFatalFailure());
    AtApsUntil({At(1), Class(108)}, 6);
    AtApsUntil({At(2), Class(31)}, 2);
    std::vector<std::string> got;
    WaitUntil([&] {
        got = Ask30("if_802_11_stats", "GET_REQUEST", {"NodeId=1", "IfIndex=1"});
        return got.size() == 1 && Has(got[0], "\"FailedCount\": 7,");
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Has(got[0], "\"FailedCount\": 7,")) << got[0];
    EXPECT_TRUE(Has(got[0], "\"AssociatedStationCount\": 8,")) << got[0];
    EXPECT_TRUE(Has(got[0], "\"TotalRxMgmtFrames\": 1,")) << got[0];
    EXPECT_TRUE(Has(got[0], "\"ProfileBeaconDataRate\": \"\"")) << got[0];
    EXPECT_TRUE(Has(got[0], "\"TTL\": 1,")) << got[0];

    auto rf6 = Ask30("rf6_diag_stats", "GET_REQUEST", {"NodeId=1", "IfIndex=2"});
    ASSERT_EQ(rf6.size(), 1u);
    EXPECT_TRUE(Has(rf6[0], "\"BeaconMissCount\": 3,")) << rf6[0];
    auto rn30 = Ask30("rn30_diag_stats", "GET_ALL_REQUEST", {"NodeId=1"});
    ASSERT_EQ(rn30.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Has(rn30[i], "\"TxDrop\": " + std::to_string(i + 1) + ",")) << rn30[i];
    auto del = Ask30("rf6_diag_stats", "DELETE", {"NodeId=1", "IfIndex=2"});
    ASSERT_EQ(del.size(), 1u);
    EXPECT_TRUE(Has(del[0], "\"OpStatus\": 8,")) << del[0];

    // The wireless reset of one AP by node type and node id.
    auto reset = Ask30("if_802_11_stats", "DELETE", {"NodeType=3", "NodeId=1"});
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_TRUE(Has(reset[0], "\"OpStatus\": 0,")) << reset[0];
    std::string line = node.WaitSyslog("[DELETE:Wireless Statistics]");
    EXPECT_TRUE(Has(line,
                    "[DELETE:Wireless Statistics] <1> Reset wireless interface statistic "
                    "counts"))
        << line;
    auto other = Ask30("if_802_11_stats", "GET_REQUEST", {"NodeId=2", "IfIndex=1"});
    ASSERT_EQ(other.size(), 1u);
    EXPECT_FALSE(Has(other[0], "\"FailedCount\": 0,")) << other[0];

    // The AP goes down: its rows of the four tables go.
    Peer("discovery delete 3 1 SERIAL_NUMBER=SER-1");
    WaitUntil([&] {
        return Has(Ask30("rn30_diag_stats", "GET_ALL_REQUEST", {"NodeId=1"})[0],
                   "\"OpStatus\": 1,");
    });
    for (const char* cls : {"if_802_11_stats", "rf6_diag_stats", "rn30_diag_stats"}) {
        auto left = Ask30(cls, "GET_ALL_REQUEST", {"NodeId=1"});
        ASSERT_EQ(left.size(), 1u) << cls;
        EXPECT_TRUE(Has(left[0], "\"OpStatus\": 1,")) << cls << " " << left[0];
    }
    auto ifs = Ask30("if_stats", "GET_REQUEST", {"IfNodeType=3", "IfNodeId=1", "IfIndex=1"});
    ASSERT_EQ(ifs.size(), 1u);
    EXPECT_TRUE(Has(ifs[0], "\"OpStatus\": 1,")) << ifs[0];
}

// An AP id past 65535 names no AP: its low 16 bits (65537 is AP 1) find none of AP 1's
// rows, and a reset by it resets nothing.
TEST_F(Stats, AnApIdPast16BitsFindsNoRowsOfTheApItsLowBitsName) {
    StartAps(2, RadioRules(), Rn31);
    ASSERT_FALSE(HasFatalFailure());
    AtApsUntil({At(1), Class(108)}, 6);
    std::vector<std::string> got;
    ASSERT_TRUE(WaitUntil([&] {
        got = Ask30("if_802_11_stats", "GET_REQUEST", {"NodeId=1", "IfIndex=1"});
        return got.size() == 1 && Has(got[0], "\"FailedCount\": 7,");
    }));
    struct Case {
        const char* cls;
        const char* op;
        std::vector<std::string> fields;
    } cases[] = {
        {"if_802_11_stats", "GET_REQUEST", {"NodeId=65537", "IfIndex=1"}},
        {"rf6_diag_stats", "GET_REQUEST", {"NodeId=65537", "IfIndex=2"}},
        {"rn30_diag_stats", "GET_ALL_REQUEST", {"NodeId=65537"}},
        {"if_802_11_stats", "DELETE", {"NodeType=3", "NodeId=65537"}},
    };
    for (const Case& c : cases) {
        auto answer = Ask30(c.cls, c.op, c.fields);
        ASSERT_EQ(answer.size(), 1u) << c.cls << " " << c.op;
        EXPECT_TRUE(Has(answer[0], "\"OpStatus\": 1,")) << c.cls << " " << c.op << answer[0];
    }
    got = Ask30("if_802_11_stats", "GET_REQUEST", {"NodeId=1", "IfIndex=1"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Has(got[0], "\"FailedCount\": 7,")) << got[0];
}

}  // namespace
}  // namespace QuorTest

namespace QuorTest {
namespace {

// Eleven APs, AP 11 reporting itself DISABLED; AP 3 an RN31 with two RF6 radios.  A
// tick of 100 ms keeps the pace measurable on a loaded machine.
class StatsPolling : public StatsTest {
  protected:
    int TickMs() const override { return 100; }
    void BeforeAgent() override { started_ = Now(); }
    static double Now() {
        timeval tv;
        gettimeofday(&tv, nullptr);
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    }
    double started_ = 0;
};

std::string PollingKeys(int ap) {
    return ap == 3 ? "APMODEL=RN31 APHW=RN20 NUMIF=2 IF1TYPE=RF6 IF2TYPE=RF6"
                   : "APMODEL=RN23 APHW=RN20 NUMIF=1 IF1TYPE=RF6";
}

TEST_F(StatsPolling, ApsArePolledInPacedGroupsAndTheDaemonsEveryCycle) {
    StartAps(10, "on ap:11 ats_entry get_request\nreply record mask=4096 m_OperationalState=2\n",
             PollingKeys, 11);
    ASSERT_FALSE(HasFatalFailure());
    Peer("discovery add 3 11 SERIAL_NUMBER=SER-11 APHW=ATS2 NUMIF=2");
    ASSERT_EQ(AtApsUntil({At(11), Class(20)}, 1).size(), 1u);
    auto set = Nms("0:0:29", "wnc_vars", "SET_REQUEST", {"m_StatPollingPeriod=5"});
    ASSERT_EQ(set.size(), 1u);
    ASSERT_TRUE(Has(set[0], "\"OpStatus\": 0,")) << set[0];
    auto first = AtApsUntil({At(1), kIfGet}, 1, 20000);
    ASSERT_FALSE(first.empty());
    size_t from = AtAps({kIfGet}).size();  // cycles from here on run with period 5
    AtApsUntil({At(10), kIfGet}, AtAps({At(10), kIfGet}).size() + 3);

    // One whole cycle after the period changed: APs 1..10 in order, in groups of 4, 4
    // and 2 with a tick between the groups.
    auto gets = AtAps({kIfGet});
    size_t at = from;
    while (at < gets.size() && !Has(gets[at], At(1)))
        ++at;
    ASSERT_LE(at + 10, gets.size());
    for (int ap = 1; ap <= 10; ++ap)
        EXPECT_TRUE(Has(gets[at + ap - 1], At(ap))) << ap << " " << gets[at + ap - 1];
    EXPECT_GE(Time(gets[at + 4]) - Time(gets[at + 3]), 0.05);
    EXPECT_GE(Time(gets[at + 8]) - Time(gets[at + 7]), 0.05);
    EXPECT_TRUE(Has(gets[at], "\"InstanceId\": 100,")) << gets[at];

    // Nothing for the AP that is not ENABLED.
    EXPECT_EQ(AtAps({At(11), kIfGet}).size(), 0u);
    EXPECT_EQ(AtAps({At(11), Class(31)}).size(), 0u);
    // The RN31's two RF6 radios get each class once a cycle; an RN23 no RN30 request.
    size_t cycles3 = AtAps({At(3), kIfGet}).size();
    for (int cls : {31, 108, 123})
        for (int radio : {1, 2}) {
            size_t n =
                AtAps({At(3), Class(cls), "\"InstanceId\": " + std::to_string(radio) + ","}).size();
            EXPECT_GE(n + 1, cycles3) << cls << " radio " << radio;
            EXPECT_LE(n, cycles3 + 1) << cls << " radio " << radio;
        }
    EXPECT_EQ(AtAps({At(1), Class(123)}).size(), 0u);
    EXPECT_GT(AtAps({At(1), Class(108)}).size(), 0u);

    // The daemons: the authenticator and the coordinator every cycle, the QoS daemons once.
    size_t cycles = AtAps({At(1), kIfGet}).size();
    auto auth = AtDaemon("auth", {Class(0), "GET REQUEST"});
    EXPECT_GE(auth.size() + 1, cycles);
    EXPECT_LE(auth.size(), cycles + 1);
    ASSERT_FALSE(auth.empty());
    // Nothing before the audit postponement of 60 ticks ended.
    EXPECT_GE(Time(auth[0]) - started_, 6.0);
    auto coord = AtDaemon("coord", {"GET ALL REQUEST"});
    ASSERT_GE(coord.size(), 2u);
    EXPECT_TRUE(Has(coord[0], Class(90))) << coord[0];
    EXPECT_TRUE(Has(coord[1], Class(91))) << coord[1];
    for (const char* d : {"h323", "sip", "qosrm", "sccp"}) {
        auto qos = AtDaemon(d, {Class(4)});
        ASSERT_EQ(qos.size(), 1u) << d;
        EXPECT_TRUE(Has(qos[0], "GET REQUEST")) << qos[0];
        EXPECT_LT(Time(qos[0]) - started_, 6.0) << d;
    }
}

}  // namespace
}  // namespace QuorTest

namespace QuorTest {
namespace {

// The bytes of a management message as hex: a header of class cls and operation op with
// one record written by write.
template <class Rec>
std::string MessageHex(NmsClassType_t cls, _NmsOperationType_t op, uint32_t records,
                       int (*write)(_nms_buffer_t*, const Rec*), const Rec& rec) {
    _nms_message_header_t h{};
    h.m_SessionId = 1;
    h.m_TransactionId = 900;
    h.m_OperationType = op;
    h.m_Id.m_ClassType = cls;
    h.m_NumOfRecords = records;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    write(&buf, &rec);
    std::string hex;
    char two[3];
    for (uint32_t i = 0; i < NmsBufSize(&buf); ++i) {
        snprintf(two, sizeof two, "%02x", NmsBufGetData(&buf)[i]);
        hex += two;
    }
    return hex;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(Stats, DecodingDropsWrongVersionsAndOversizedMessagesAndAnswersUnknownClasses) {
    std::string burst = "on ap:1 if_stats get_request\nonce\n";
    for (int i = 1; i <= 2000; ++i)
        burst +=
            "reply record m_IfNodeId=1 m_IfNodeType=3 m_IfIndex=1 m_IfInOctets=1 m_IfOutQLen=" +
            std::to_string(i) + "\n";
    StartAps(1, "on ap if_stats get_request\nsilent\n" + burst);
    ASSERT_FALSE(HasFatalFailure());

    // Every one of the burst's 2,000 answers, in the order sent.
    std::vector<std::string> got;
    WaitUntil(
        [&] {
            got = Ask30("if_stats", "GET_REQUEST", {"IfNodeType=3", "IfNodeId=1", "IfIndex=1"});
            return got.size() == 1 && Has(got[0], "\"IfInOctets\": 2000,");
        },
        20000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Has(got[0], "\"IfInOctets\": 2000,")) << got[0];
    EXPECT_TRUE(Has(got[0], "\"IfOutQLen\": 2000}")) << got[0];

    _mib_if_stats_t rec{};
    rec.m_FieldMask = M_IF_STATS_IF_NODE_TYPE;
    rec.m_IfNodeType = static_cast<NmsNodeType_t>(3);
    size_t clid = Received("clid", "\"ClassType\": 29,", 0).size();
    // A GET-ALL announcing 12 records (at most 11 fit).
    std::string tooMany = MessageHex(NMS_CLASS_TYPE_IF_STATS, NMS_OPERATION_TYPE_GET_ALL_REQUEST,
                                     12, nms_msg_if_stats_write, rec);
    Peer("sendraw 43 0:0:30 " + tooMany);
    // The same with one record but version 4100 (bytes 16 and 17).
    std::string old = MessageHex(NMS_CLASS_TYPE_IF_STATS, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 1,
                                 nms_msg_if_stats_write, rec);
    old.replace(32, 4, "0410");
    Peer("sendraw 43 0:0:30 " + old);
    EXPECT_TRUE(WaitUntil([&] {
        return Has(AgentOut(),
                   "Number of Records (12) in the incoming message is too big. "
                   "Max = 11 for class 29") &&
               Has(AgentOut(), "WncStatMgr - Incoming message 29 with version 4100");
    }));
    // A class the manager does not serve: the error line and UNSUPPORTED.
    auto unknown = Ask30("97", "GET_REQUEST", {});
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_TRUE(Has(unknown[0], "\"OpStatus\": 8,")) << unknown[0];
    EXPECT_TRUE(Has(AgentOut(), "WncStatMgr::DecodeNmsMsg - invalid class type"));
    // The dropped messages got no answer.
    EXPECT_EQ(Received("clid", "\"ClassType\": 29,", 0, 200).size(), clid);
}

// The history with a tick of 1 ms, so that 722 cycles pass in seconds.
class StatsHistory : public StatsTest {
  protected:
    int TickMs() const override { return 1; }
    void BeforeAgent() override {
        node.Run({"/bin/mkdir", "-p", "/opt/quor/var/run"});
        std::ofstream(History()) << "01/01/2026 00:00:00\t1\t2\n";
    }
    std::string History() const { return node.Path("/opt/quor/var/run/LumoStatsColl"); }
    std::vector<std::string> Lines() const { return Node::Lines(ReadFile(History())); }
};

TEST_F(StatsHistory, OneLinePerCycleAtMost721AndTheLastRunKept) {
    EXPECT_EQ(ReadFile(History() + ".bak"), "01/01/2026 00:00:00\t1\t2\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitUntil([&] { return !(lines = Lines()).empty(); }, 10000));
    // mm/dd/yyyy hh:mm:ss, tab, stations, tab, bytes; UTC.
    int mon, day, year, h, m, sec;
    unsigned long long stations, bytes;
    ASSERT_EQ(sscanf(lines[0].c_str(), "%2d/%2d/%4d %2d:%2d:%2d\t%llu\t%llu", &mon, &day, &year, &h,
                     &m, &sec, &stations, &bytes),
              8)
        << lines[0];
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = sec;
    EXPECT_LT(std::labs(static_cast<long>(timegm(&t) - time(nullptr))), 120L) << lines[0];
    EXPECT_EQ(stations, 0u);

    auto set = Nms("0:0:29", "wnc_vars", "SET_REQUEST", {"m_StatPollingPeriod=5"});
    ASSERT_EQ(set.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return (lines = Lines()).size() >= 721; }, 60000));
    std::string oldest = lines[0];
    ASSERT_TRUE(
        WaitUntil([&] { return (lines = Lines()).size() == 721 && lines[0] != oldest; }, 10000));
    EXPECT_EQ(lines.size(), 721u);

    // Without the directory: the error line every cycle.
    std::string run = node.Path("/opt/quor/var/run");
    ASSERT_EQ(rename(run.c_str(), (run + ".away").c_str()), 0);
    size_t before = Count(AgentOut(), "Unable to open stats collection file");
    EXPECT_TRUE(WaitUntil(
        [&] { return Count(AgentOut(), "Unable to open stats collection file") >= before + 3; },
        10000));
    ASSERT_EQ(rename((run + ".away").c_str(), run.c_str()), 0);
}

}  // namespace
}  // namespace QuorTest

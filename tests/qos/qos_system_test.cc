// The QoS rules in a running agent: peerd plays the rule classifier (13), the flow
// detectors (16, 17, 82) and the resource manager (15) as raw mailboxes that echo what
// they are sent, and the SNMP agent (27); requests go through nmsmsg (from 43, or 71 for the XML
// CLI).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

namespace QuorTest {
namespace {

const char kMailboxes[] =
    "mailbox 38 discovery\nmailbox 27 snmp\n"
    "mailbox 13 classifier raw\nmailbox 15 rm raw\nmailbox 16 h323 raw\n"
    "mailbox 17 sip raw\nmailbox 82 sccp raw\n"
    "on 13 raw *\nreply echo status 0\non 15 raw *\nreply echo status 0\n"
    "on 16 raw *\nreply echo status 0\non 17 raw *\nreply echo status 0\n";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The hex text of a raw line from byte offset at, n bytes.
std::string HexAt(const std::string& line, size_t at, size_t n) {
    size_t p = line.find("\"raw\": \"");
    if (p == std::string::npos)
        return "";
    return line.substr(p + 8 + 2 * at, 2 * n);
}

class QosRules : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        StartAgent(kMailboxes);
    }

    // nmsmsg request of class qos_rule from mailbox from: the reply lines.
    std::vector<std::string> Request(const std::string& op, const std::vector<std::string>& more,
                                     int from = 43) {
        return ClassRequest("qos_rule", op, more, from);
    }
    std::vector<std::string> ClassRequest(const std::string& cls, const std::string& op,
                                          const std::vector<std::string>& more, int from = 43) {
        std::vector<std::string> argv = {BuildDir() + "/bin/nmsmsg",
                                         "request",
                                         "--from",
                                         std::to_string(from),
                                         "--to",
                                         "0:0:29",
                                         cls,
                                         "--op",
                                         op};
        for (const std::string& m : more) {
            if (m.find('=') != std::string::npos && m.rfind("--", 0) != 0)
                argv.push_back("--field");
            argv.push_back(m);
        }
        std::string out;
        node.Run(argv, &out);
        return Node::Lines(out);
    }
    static std::string Status(const std::vector<std::string>& replies) {
        if (replies.size() != 1)
            return "replies: " + std::to_string(replies.size());
        size_t at = replies[0].find("\"Status\": \"");
        if (at == std::string::npos)
            return "? " + replies[0];
        at += 11;
        std::string s = replies[0].substr(at, replies[0].find('"', at) - at);
        const std::string prefix = "NMS_OPERATION_STATUS_";
        return s.rfind(prefix, 0) == 0 ? s.substr(prefix.size()) : s;
    }
    // A SIP rule to 10.1.1.<host>:<port> with the destination-port match flag.
    static std::vector<std::string> Rule(int id, int host, int port, int protocol = 1) {
        return {"Id=" + std::to_string(id),
                "DstIp=10.1.1." + std::to_string(host),
                "DstMask=255.255.255.255",
                "DstPort=" + std::to_string(port),
                "DstPortFlag=1",
                "SrcIp=0.0.0.0",
                "SrcMask=0.0.0.0",
                "SrcPort=0",
                "L4Protocol=17",
                "Protocol=" + std::to_string(protocol)};
    }
    static std::vector<std::string> With(std::vector<std::string> v,
                                         const std::vector<std::string>& more) {
        v.insert(v.end(), more.begin(), more.end());
        return v;
    }
    std::string Rows() { return Sql("select m_Id from NosQosRule order by m_Id"); }
    size_t Lines(const std::string& peer, const std::string& text = "") {
        size_t n = 0;
        for (auto& l : node.PeerLog("peerd"))
            if (Has(l, "\"peer\": \"" + peer + "\"") && Has(l, text))
                ++n;
        return n;
    }
};

TEST_F(QosRules, CreateGoesToTheDetectorAndTheClassifierAndIsStoredOnItsEcho) {
    // The SNMP agent registers with any request of its own.
    Peer("send 27 0:0:29 qos_rule get_request record Id=1");
    ASSERT_EQ(Received("snmp", "GET RESPONSE").size(), 1u);
    auto r = Request("CREATE", With(Rule(7, 9, 5062), {"--session", "5", "--transaction", "77"}));
    ASSERT_EQ(Status(r), "SUCCESS");
    EXPECT_TRUE(Has(r[0], "\"SessionId\": 5, \"TransactionId\": 77")) << r[0];
    auto sip = Received("sip", "\"len\": 209");
    auto cls = Received("classifier", "\"len\": 209");
    ASSERT_EQ(sip.size(), 1u);
    ASSERT_EQ(cls.size(), 1u);
    EXPECT_EQ(Lines("h323", "\"len\": 209"), 0u);
    // The addresses in network order, the numbers little-endian.
    EXPECT_EQ(HexAt(cls[0], 80, 4), "0a010109");
    EXPECT_EQ(HexAt(cls[0], 92, 4), "ffffffff");
    EXPECT_EQ(HexAt(cls[0], 106, 4), "00000000");
    EXPECT_EQ(HexAt(cls[0], 118, 4), "00000000");
    EXPECT_EQ(HexAt(cls[0], 64, 4), "07000000");
    EXPECT_EQ(HexAt(cls[0], 96, 2), "c613");
    EXPECT_EQ(HexAt(cls[0], 207, 2), "3c00");  // logging frequency 60
    EXPECT_EQ(Sql("select m_Id, m_DstIp, m_DstPort, m_QosRuleLoggingFrequency from NosQosRule"),
              "7|167837961|5062|60\n");
    EXPECT_EQ(Received("snmp", "CREATE NOTIF").size(), 1u);

    // An HTTP rule reaches the classifier only.
    ASSERT_EQ(Status(Request("CREATE", Rule(8, 10, 8080, 4))), "SUCCESS");
    EXPECT_EQ(Lines("classifier", "\"len\": 209"), 2u);
    EXPECT_EQ(Lines("sip", "\"len\": 209"), 1u);
    EXPECT_EQ(Lines("h323", "\"len\": 209") + Lines("sccp", "\"len\": 209"), 0u);

    // A SET of one field goes out merged; its echo changes the row.
    ASSERT_EQ(Status(Request("SET_REQUEST", {"Id=7", "DstPort=5070"})), "SUCCESS");
    EXPECT_EQ(Sql("select m_DstIp, m_DstPort from NosQosRule where m_Id=7"), "167837961|5070\n");
    // A SET of an unknown id is forwarded, and the echoed success finds no row.
    EXPECT_EQ(Status(Request("SET_REQUEST", {"Id=99", "DstPortFlag=1", "DstPort=1"})),
              "NO_SUCH_INSTANCE");
    EXPECT_EQ(Lines("classifier", "\"len\": 209"), 4u);
    ASSERT_EQ(Status(Request("DELETE", {"Id=8"})), "SUCCESS");
    EXPECT_EQ(Rows(), "7\n");
    EXPECT_EQ(Status(Request("DELETE", {"Id=8"})), "NO_SUCH_INSTANCE");
}

TEST_F(QosRules, ValidationRefusesAtOnceAndSendsNothing) {
    auto r = Request("CREATE", Rule(7, 9, 5000));
    EXPECT_EQ(Status(r), "PARM_IN_USE");
    EXPECT_TRUE(Has(r[0],
                    "Error: Port 5000 is reserved, please select other port number for "
                    "the destination port."));
    r = Request("CREATE", {"Id=3", "DstPort=1"});  // no match flag, and short of mask bits
    EXPECT_EQ(Status(r), "INVALID_PARAMETER");
    EXPECT_TRUE(Has(r[0], "No Match Flag selected, this could be a fatal configuration."));
    EXPECT_EQ(Status(Request("CREATE", {"Id=3", "DstPortFlag=1"})), "INVALID_PARAMETER");
    struct Lengths {
        int min, max;
        bool ok;
    } cases[] = {{0, 0, true}, {64, 64, true}, {0, 100, false}, {100, 50, false}, {100, 0, false}};
    int id = 10;
    for (const Lengths& c : cases) {
        auto lr = Request(
            "CREATE", With(Rule(id, id, 6000 + id), {"PacketMinLength=" + std::to_string(c.min),
                                                     "PacketMaxLength=" + std::to_string(c.max)}));
        EXPECT_EQ(Status(lr), c.ok ? "SUCCESS" : "INVALID_PARAMETER") << c.min << " " << c.max;
        if (!c.ok) {
            EXPECT_TRUE(Has(lr[0],
                            "Error: Packet Min Length and Packet Max Length values are "
                            "invalid."));
        }
        ++id;
    }
    EXPECT_EQ(Rows(), "10\n11\n");
    EXPECT_EQ(Lines("classifier", "\"len\": 209"), 2u);
    EXPECT_EQ(Status(Request("CREATE", Rule(10, 99, 7000))), "ENTRY_EXIST");
    EXPECT_EQ(Status(Request("CREATE", Rule(12, 10, 6010))), "ENTRY_EXIST");
    // A SET with a reserved port in a masked field.
    EXPECT_EQ(Status(Request("SET_REQUEST", {"Id=10", "SrcPort=5000"})), "PARM_IN_USE");
    EXPECT_EQ(Lines("classifier", "\"len\": 209"), 2u);
}

TEST_F(QosRules, ASilentClassifierEndsInTimeoutAndTheTableStays) {
    Peer("on 13 raw *");
    Peer("silent");
    auto r = Request("CREATE", With(Rule(7, 9, 5062), {"--timeout", "20000"}));
    EXPECT_EQ(Status(r), "TIMEOUT");
    EXPECT_EQ(Rows(), "");
    ASSERT_EQ(Lines("classifier", "\"len\": 209"), 1u);
}

TEST_F(QosRules, GetAllHonoursTheWindowAndTheRequester) {
    for (int id = 1; id <= 5; ++id)
        ASSERT_EQ(Status(Request("CREATE", Rule(id, id, 6000 + id, id == 3 ? 2 : 1))), "SUCCESS");
    auto r = Request("GET_ALL_REQUEST", {"--window", "2", "3"});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(Has(r[0], "\"MoreFlag\": 1")) << r[0];
    EXPECT_TRUE(Has(r[1], "\"MoreFlag\": 0")) << r[1];
    EXPECT_TRUE(Has(r[0], "\"TotalRecords\": 5")) << r[0];
    EXPECT_TRUE(Has(r[0], "\"Id\": 2,")) << r[0];
    EXPECT_TRUE(Has(r[1], "\"Id\": 3,")) << r[1];
    EXPECT_EQ(Status(Request("GET_ALL_REQUEST", {"--window", "6", "0"})), "NO_SUCH_INSTANCE");
    EXPECT_EQ(Status(Request("GET_ALL_REQUEST", {"--window", "3", "2"})), "NO_SUCH_INSTANCE");
    EXPECT_EQ(Request("GET_ALL_REQUEST", {}).size(), 5u);
    // The SIP detector gets its four rules; the classifier raw records.
    size_t sipBefore = Lines("sip");
    Peer("send 17 0:0:29 qos_rule get_all_request");
    EXPECT_EQ(Received("sip", "", sipBefore + 4).size(), sipBefore + 4);
    size_t clsBefore = Lines("classifier", "\"len\": 209");
    Peer("send 13 0:0:29 qos_rule get_all_request");
    auto raw = Received("classifier", "\"len\": 209", clsBefore + 5);
    ASSERT_EQ(raw.size(), clsBefore + 5);
    EXPECT_EQ(HexAt(raw.back(), 80, 4), "0a010105");
    EXPECT_EQ(HexAt(raw.back(), 4, 4), "03000000");  // GET-RESPONSE
}

TEST_F(QosRules, TheCliGetsTheAuditLineWhenTheClassifierConfirms) {
    ASSERT_EQ(Status(Request("CREATE", Rule(7, 9, 5062), 71)), "SUCCESS");
    std::string line = node.WaitSyslog("CONFIG");
    EXPECT_TRUE(Has(line, "5062")) << line;
    Peer("on 13 raw *");
    Peer("reply echo status 6");
    EXPECT_EQ(Status(Request("CREATE", Rule(8, 10, 5063), 71)), "INVALID_PARAMETER");
    EXPECT_EQ(Status(Request("SET_REQUEST", {"Id=7", "DstPort=5064"}, 71)), "INVALID_PARAMETER");
    size_t n = 0;
    for (auto& l : node.Syslog())
        n += Has(l, "CONFIG");
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(Rows(), "7\n");
}

using QosSettings = QosRules;

TEST_F(QosSettings, FirstStartStoresTheDefaultsAndPushesThemWhole) {
    EXPECT_EQ(Sql("select m_QosOnOff, m_QosPercentBwScaling, m_QosLoadBalanceMaxStationsPerAp, "
                  "m_QosStationAssignAge, m_QosSipIdleTimeout, m_QosProxyType from NosQosVars"),
              "1|100|128|30|120|0\n");
    for (const char* peer : {"sip", "h323", "rm", "classifier"}) {
        auto l = Received(peer, "\"len\": 144");
        ASSERT_EQ(l.size(), 1u) << peer;
        EXPECT_EQ(HexAt(l[0], 4, 4), "04000000") << peer;  // SET
        EXPECT_EQ(HexAt(l[0], 56, 8), "ffffffffffffffff") << peer;
        EXPECT_EQ(HexAt(l[0], 100, 4), "64000000") << peer;  // bandwidth scaling 100
    }
    auto r = ClassRequest("qos_vars", "CREATE", {"QosOnOff=0"});
    EXPECT_EQ(Status(r), "UNSUPPORTED");
    EXPECT_TRUE(Has(r[0], "\"Operation\": \"GET RESPONSE\"")) << r[0];
    EXPECT_TRUE(Has(r[0], "\"PercentBWScaling\": 0,")) << r[0];
    EXPECT_EQ(Status(ClassRequest("qos_vars", "DELETE", {"QosOnOff=0"})), "UNSUPPORTED");
}

TEST_F(QosSettings, ASetGoesOutMergedAndChangesTheTableOnlyWhenTheResourceManagerConfirms) {
    for (const char* bad : {"PercentBWScaling=0", "PercentBWScaling=101"})
        EXPECT_EQ(Status(ClassRequest("qos_vars", "SET_REQUEST", {bad})), "INVALID_PARAMETER")
            << bad;
    EXPECT_EQ(Lines("rm", "\"len\": 144"), 1u);
    for (const char* good : {"PercentBWScaling=1", "PercentBWScaling=100"})
        EXPECT_EQ(Status(ClassRequest("qos_vars", "SET_REQUEST", {good})), "SUCCESS") << good;
    ASSERT_EQ(Status(ClassRequest("qos_vars", "SET_REQUEST", {"QosMaxCallsPerAp=7"})), "SUCCESS");
    auto l = Received("rm", "\"len\": 144", 4);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(HexAt(l[3], 56, 8), "0004000000000000");  // the one-bit mask
    EXPECT_EQ(HexAt(l[3], 100, 4), "64000000");         // the stored scaling travels too
    EXPECT_EQ(HexAt(l[3], 104, 4), "07000000");
    EXPECT_EQ(Sql("select m_QosMaxCallsPerAp, m_QosPercentBwScaling from NosQosVars"), "7|100\n");
    // Others' echoes complete nothing: a silent resource manager ends in a time-out.
    Peer("on 15 raw *");
    Peer("silent");
    EXPECT_EQ(Status(ClassRequest("qos_vars", "SET_REQUEST",
                                  {"QosMaxCallsPerAp=9", "--timeout", "20000"})),
              "TIMEOUT");
    EXPECT_EQ(Sql("select m_QosMaxCallsPerAp from NosQosVars"), "7\n");
    Peer("on 15 raw *");
    Peer("reply echo status 0");
    ASSERT_EQ(Status(ClassRequest("qos_vars", "SET_REQUEST", {"QosSipIdleTimeout=0"})), "SUCCESS");
    auto g = ClassRequest("qos_vars", "GET_REQUEST", {"--mask", "0"});
    ASSERT_EQ(Status(g), "SUCCESS");
    EXPECT_TRUE(Has(g[0], "\"QosSipIdleTimeout\": 120")) << g[0];
    EXPECT_EQ(Sql("select m_QosSipIdleTimeout from NosQosVars"), "0\n");
}

TEST_F(QosSettings, TheCliGetsTheConfirmedValuesInItsAuditLine) {
    ASSERT_EQ(Status(ClassRequest("qos_vars", "SET_REQUEST", {"QosMaxCallsPerAp=7"}, 71)),
              "SUCCESS");
    std::string line = node.WaitSyslog("CONFIG");
    EXPECT_TRUE(Has(line, "7")) << line;
}

using CodecRules = QosRules;

// A codec rule: codec, protocol and the other required fields.
std::vector<std::string> Codec(int id, int codec, int protocol) {
    return {"Id=" + std::to_string(id),
            "QosCtrCodecEnum=" + std::to_string(codec),
            "QosCtrTspecTokenBucketRate=8000",
            "QosCtrTspecMaxDatagramSize=200",
            "QosCtrTspecMinPolicedUnit=100",
            "QosCtrSampleRate=20",
            "QosCtrProtocol=" + std::to_string(protocol)};
}

TEST_F(CodecRules, DetectorsAreAskedForTheirRulesWhichBecomeDefaults) {
    for (const char* peer : {"sip", "h323"}) {
        auto l = Received(peer, "\"len\": 56", 3);
        std::string ops;
        for (auto& line : l)
            if (HexAt(line, 22, 4) == "22000000")  // class 34
                ops += HexAt(line, 4, 1) + " ";
        EXPECT_EQ(ops, "10 02 ") << peer;  // FLUSH, GET-ALL
    }
    for (int id : {1, 2, 4})
        ASSERT_EQ(Status(ClassRequest("qos_codec_transl_rule", "CREATE", Codec(id, id, 1))),
                  "SUCCESS");
    // Two rules from the H.323 detector: codec 9 is new, codec 1 is stored for SIP only.
    Peer(
        "send 16 0:0:29 qos_codec_transl_rule get_response record QosCtrCodecEnum=9 "
        "QosCtrSampleRate=30 record QosCtrCodecEnum=1");
    EXPECT_EQ(SqlUntil("select m_Id, m_QosCtrCodecEnum, m_QosCtrProtocol, m_QosCtrDefault from "
                       "NosQosCtr order by m_Id",
                       "1|1|1|0\n2|2|1|0\n3|9|2|1\n4|4|1|0\n5|1|2|1\n"),
              "1|1|1|0\n2|2|1|0\n3|9|2|1\n4|4|1|0\n5|1|2|1\n");
    // A stored codec only becomes a default.
    Peer("send 17 0:0:29 qos_codec_transl_rule get_response record QosCtrCodecEnum=2");
    EXPECT_EQ(SqlUntil("select m_Id, m_QosCtrDefault from NosQosCtr where m_Id=2", "2|1\n"),
              "2|1\n");
    // A detector announcing itself is asked again.
    size_t before = Lines("h323", "\"len\": 56");
    Peer("send 16 0:0:29 qos_codec_transl_rule no_operation");
    auto l = Received("h323", "\"len\": 56", before + 1);
    ASSERT_EQ(l.size(), before + 1);
    EXPECT_EQ(HexAt(l.back(), 4, 4), "02000000");
    // Deleting a default rule asks its detector for the codec alone.
    ASSERT_EQ(Status(ClassRequest("qos_codec_transl_rule", "DELETE", {"Id=3"})), "SUCCESS");
    // The DELETE, then the GET (operation 0) with only the codec's bit.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (auto& line : node.PeerLog("peerd"))
                if (Has(line, "\"peer\": \"h323\"") && HexAt(line, 4, 4) == "00000000" &&
                    HexAt(line, 56, 8) == "0200000000000000" && HexAt(line, 68, 4) == "09000000")
                    return true;
            return false;
        },
        5000));
}

TEST_F(CodecRules, RefusalsSetAndDeleteWithTheirAuditLines) {
    auto r = ClassRequest("qos_codec_transl_rule", "CREATE", Codec(5, 3, 3));
    EXPECT_EQ(Status(r), "UNSUPPORTED");
    EXPECT_TRUE(Has(r[0], "Error: CODEC is not supported for this protocol.")) << r[0];
    r = ClassRequest("qos_codec_transl_rule", "CREATE", {"Id=5", "QosCtrCodecEnum=3"});
    EXPECT_EQ(Status(r), "INVALID_PARAMETER");
    EXPECT_TRUE(Has(r[0], "Error: Missing attributes")) << r[0];
    ASSERT_EQ(Status(ClassRequest("qos_codec_transl_rule", "CREATE", Codec(22, 3, 1), 71)),
              "SUCCESS");
    ASSERT_EQ(Status(ClassRequest("qos_codec_transl_rule", "CREATE", Codec(23, 4, 1), 71)),
              "SUCCESS");
    EXPECT_EQ(Status(ClassRequest("qos_codec_transl_rule", "CREATE", Codec(24, 4, 1))),
              "ENTRY_EXIST");
    EXPECT_EQ(Status(ClassRequest("qos_codec_transl_rule", "CREATE", Codec(23, 6, 1))),
              "ENTRY_EXIST");
    EXPECT_EQ(Status(ClassRequest("qos_codec_transl_rule", "SET_REQUEST",
                                  {"Id=23", "QosCtrCodecEnum=3"})),
              "ENTRY_EXIST");
    // A SET reaches the detector as DELETE, then as CREATE with the merged rule, and the
    // row changes with the CREATE's answer.
    size_t before = Lines("sip", "\"len\": 112");
    Peer("on 17 raw *");
    Peer("silent");
    EXPECT_EQ(Status(ClassRequest("qos_codec_transl_rule", "SET_REQUEST",
                                  {"Id=23", "QosCtrSampleRate=40", "--timeout", "20000"})),
              "TIMEOUT");
    EXPECT_EQ(Sql("select m_QosCtrSampleRate from NosQosCtr where m_Id=23"), "20\n");
    auto l = Received("sip", "\"len\": 112", before + 2);
    ASSERT_EQ(l.size(), before + 2);
    EXPECT_EQ(HexAt(l[before], 4, 4), "0d000000");
    EXPECT_EQ(HexAt(l[before + 1], 4, 4), "0a000000");
    EXPECT_EQ(HexAt(l[before + 1], 64 + 4 * 9, 4), "28000000");  // sample rate 40
    EXPECT_EQ(HexAt(l[before + 1], 64 + 4 * 2, 4), "401f0000");  // the stored bucket rate
    Peer("on 17 raw *");
    Peer("reply echo");
    EXPECT_EQ(Status(ClassRequest("qos_codec_transl_rule", "SET_REQUEST",
                                  {"Id=23", "QosCtrSampleRate=40"})),
              "SUCCESS");
    EXPECT_EQ(Sql("select m_QosCtrSampleRate, m_QosCtrTspecTokenBucketRate from NosQosCtr where "
                  "m_Id=23"),
              "40|8000\n");
    node.WaitSyslog("CONFIG");
    auto configLines = [&] {
        size_t n = 0;
        for (auto& s : node.Syslog())
            n += Has(s, "CONFIG");
        return n;
    };
    size_t lines = configLines();
    ASSERT_EQ(Status(ClassRequest("qos_codec_transl_rule", "DELETE", {"Id=22"}, 71)), "SUCCESS");
    EXPECT_EQ(configLines(), lines);
    ASSERT_EQ(Status(ClassRequest("qos_codec_transl_rule", "DELETE", {"Id=23"}, 71)), "SUCCESS");
    EXPECT_TRUE(WaitUntil([&] { return configLines() == lines + 1; }, 5000));
    EXPECT_EQ(Sql("select count(*) from NosQosCtr"), "0\n");
}

}  // namespace
}  // namespace QuorTest

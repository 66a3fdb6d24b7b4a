// The agent as a process on a real kernel host with a real database file: command line,
// shut-down, watchdog, durable SET and GET, the request gates, the handshakes, the audit
// line, forwarding with its time-out and the queue limit.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "agent_fixture.h"

using namespace QuorTest;

namespace {

constexpr uint32_t kQosVars = 5;   // the test module's one-row class
constexpr uint32_t kQosRule = 35;  // the test forwarding module's class
constexpr uint32_t kNoModule = 1;  // a class without a module
constexpr uint32_t kStub = 106;    // a module that serves no request (the thresholds)
constexpr uint32_t kStandIn = 93;  // another stand-in module
constexpr uint32_t kIpAddr = 32;
constexpr uint32_t kWncVars = 8;

std::string HostWord(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

class AgentSystem : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(node.StartHost()); }
    // A request and its one answer.
    Reply Ask(Client& c, const std::string& bytes, bool expectAnswer = true, int ms = 3000) {
        Reply r;
        EXPECT_TRUE(c.SendBytes(bytes));
        bool got = c.Recv(r, ms);
        EXPECT_EQ(got, expectAnswer) << node.Stderr();
        return r;
    }
    AgentNode node;
};

// The program without a test module or a kernel host: its command line.
class AgentCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-agentcl.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // Runs cfgagent with args; its exit status and stderr.
    int Run(const std::vector<std::string>& args, std::string& err) {
        std::vector<std::string> argv = {BuildDir() + "/bin/cfgagent"};
        argv.insert(argv.end(), args.begin(), args.end());
        Process p;
        std::string errFile = dir + "/err";
        unlink(errFile.c_str());
        // No kernel host under this root: a normal run stops once the mailboxes fail.
        EXPECT_TRUE(p.Start(argv, {"QUOR_ROOT=" + dir}, errFile));
        EXPECT_TRUE(p.WaitExit(10000));
        err = ReadFile(errFile);
        return p.ExitStatus();
    }
    std::string dir;
};

TEST_F(AgentCommandLine, UsageAndBadDirectoryExitWithStatusOne) {
    std::string err;
    EXPECT_EQ(Run({}, err), 1);
    EXPECT_EQ(err,
              "Usage: cfgagent <db dir> [<-i> / <-d>] [-poolsize <size>] or\n"
              "       cfgagent <db dir> [-poolsize <size>]\n");
    EXPECT_EQ(Run({dir + "/missing"}, err), 1);
    EXPECT_EQ(err, "Cannot cd to " + dir + "/missing: No such file or directory\n");
}

TEST_F(AgentCommandLine, PoolSizeWords) {
    struct Case {
        std::vector<std::string> words;
        int pool;
    } cases[] = {
        {{"-poolsize", "0"}, 2560},        {{"-poolsize", "-5"}, 2560},
        {{"-poolsize", "40000"}, 2560},    {{"-poolsize", "70000"}, 4464},
        {{"x", "-poolsize", "100"}, 100},  {{"-poolsize"}, 2560},
        {{"-d", "-poolsize", "300"}, 300}, {{}, 2560},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {dir};
        args.insert(args.end(), c.words.begin(), c.words.end());
        std::string err;
        Run(args, err);
        EXPECT_NE(err.find("page pool " + std::to_string(c.pool) + " pages"), std::string::npos)
            << c.words.size() << ": " << err;
    }
}

TEST_F(AgentCommandLine, InitOptionAddsMissingDefaultRulesOnly) {
    std::string err;
    ASSERT_EQ(Run({dir, "-i"}, err), 0) << err;
    auto rules = [&] {
        std::string out;
        std::string cmd = "sqlite3 '" + dir +
                          "/quordb.dbs' 'select m_Id, m_DstPort, m_SrcPort "
                          "from NosQosRule order by m_Id' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char line[256];
        while (p && fgets(line, sizeof line, p))
            out += line;
        if (p)
            pclose(p);
        return out;
    };
    const std::string all = "1|1720|0\n2|0|1720\n3|5060|0\n4|0|5060\n7|5200|0\n8|0|5200\n";
    EXPECT_EQ(rules(), all);
    // A changed rule 3 and a missing rule 7 : -i restores 7 and leaves 3 as it is.
    std::string cmd = "sqlite3 '" + dir +
                      "/quordb.dbs' 'update NosQosRule set m_DstPort=9999 where m_Id=3; "
                      "delete from NosQosRule where m_Id=7'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_EQ(Run({dir, "-i", "-poolsize", "100"}, err), 0) << err;
    EXPECT_EQ(rules(), "1|1720|0\n2|0|1720\n3|9999|0\n4|0|5060\n7|5200|0\n8|0|5200\n");
}

TEST_F(AgentCommandLine, InitOptionFailsOnABadDatabase) {
    FILE* f = fopen((dir + "/quordb.dbs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("this is not a database file, it only looks like one to its name\n", f);
    fclose(f);
    std::string err;
    EXPECT_NE(Run({dir, "-i"}, err), 0);
    EXPECT_NE(Run({dir}, err), 0);
    EXPECT_NE(err.find("ERROR: the database at " + dir +
                       "/quordb.dbs is damaged: file is not a "
                       "database"),
              std::string::npos)
        << err;
}

TEST_F(AgentSystem, SigtermStopsEveryThreadAndExitsZero) {
    ASSERT_TRUE(node.StartAgent());
    EXPECT_EQ(node.agent.Term(5000), 0) << node.Stderr();
    std::string log = node.AgentLog();
    EXPECT_NE(log.find("CfgAgent Config Manager PID"), std::string::npos);
    EXPECT_NE(log.find("CfgAgent State Manager PID"), std::string::npos);
    // The mailboxes are gone: a second agent starts on the same node.
    ASSERT_TRUE(node.StartAgent());
    EXPECT_EQ(node.agent.Term(5000), 0);
}

TEST_F(AgentSystem, SetIsDurableAcrossKillAndGetReturnsIt) {
    ASSERT_TRUE(node.StartAgent());
    Client cli(43);
    ASSERT_TRUE(cli.bound());
    _mib_qos_vars_t rec{};
    rec.m_FieldMask = M_QOS_VARS_QosMaxCallsPerAp;
    rec.m_QosMaxCallsPerAp = 17;
    Reply r = Ask(cli, Message(NMS_OPERATION_TYPE_SET_REQUEST, kQosVars, 41, &rec));
    EXPECT_EQ(r.hdr.m_OperationType, NMS_OPERATION_TYPE_SET_RESPONSE);
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(r.hdr.m_TransactionId, 41);
    EXPECT_EQ(r.fromMbx, 29);
    node.agent.Kill();
    ASSERT_TRUE(node.StartAgent());
    r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosVars, 42));
    ASSERT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    ASSERT_EQ(r.hdr.m_NumOfRecords, 1u);
    _mib_qos_vars_t got{};
    nms_msg_qos_vars_read(&r.buf, &got);
    EXPECT_EQ(got.m_QosMaxCallsPerAp, 17u);
    // A SET whose record is cut short is refused, not read past its end.
    std::string cut = Message(NMS_OPERATION_TYPE_SET_REQUEST, kQosVars, 43, &rec);
    cut.resize(cut.size() - 10);
    r = Ask(cli, cut);
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_CORRUPTED_DATA);
}

TEST_F(AgentSystem, UnsupportedAnswersOnlyRequests) {
    ASSERT_TRUE(node.StartAgent());
    Client cli(43);
    struct Case {
        uint32_t op, cls;
        bool answered;
        uint32_t answerOp;
    } cases[] = {
        {NMS_OPERATION_TYPE_GET_REQUEST, kStub, true, NMS_OPERATION_TYPE_GET_RESPONSE},
        {NMS_OPERATION_TYPE_SET_REQUEST, kStub, true, NMS_OPERATION_TYPE_SET_RESPONSE},
        {NMS_OPERATION_TYPE_GET_ALL_REQUEST, kStub, true, NMS_OPERATION_TYPE_GET_RESPONSE},
        {NMS_OPERATION_TYPE_GET_NEXT_REQUEST, kStub, true, NMS_OPERATION_TYPE_GET_RESPONSE},
        {NMS_OPERATION_TYPE_FLUSH, kStub, true, NMS_OPERATION_TYPE_DELETE_RESPONSE},
        {NMS_OPERATION_TYPE_ACTION, kStub, true, NMS_OPERATION_TYPE_ACTION_RESPONSE},
        {NMS_OPERATION_TYPE_ACTION, kStandIn, true, NMS_OPERATION_TYPE_ACTION_RESPONSE},
        {NMS_OPERATION_TYPE_CREATE_UPDATE_REQ, kStub, true, NMS_OPERATION_TYPE_CREATE_UPDATE_RESP},
        {NMS_OPERATION_TYPE_GET_REQUEST, kNoModule, true, NMS_OPERATION_TYPE_GET_RESPONSE},
        {NMS_OPERATION_TYPE_AVC_NOTIF, kStub, false, 0},
        {NMS_OPERATION_TYPE_SET_RESPONSE, kStub, false, 0},
        {NMS_OPERATION_TYPE_ACTION_RESPONSE, kStub, false, 0},
        {NMS_OPERATION_TYPE_CREATE_UPDATE_RESP, kStub, false, 0},
        {NMS_OPERATION_TYPE_CREATE_UPDATE_RESP, kStandIn, false, 0},
        {NMS_OPERATION_TYPE_AVC_NOTIF, kNoModule, false, 0},
        {NMS_OPERATION_TYPE_NO_OPERATION, kStub, false, 0},
    };
    for (const Case& c : cases) {
        Reply r = Ask(cli, Message(c.op, c.cls, 9), c.answered, c.answered ? 3000 : 300);
        if (c.answered) {
            EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_UNSUPPORTED) << c.op << "/" << c.cls;
            EXPECT_EQ(r.hdr.m_OperationType, c.answerOp);
            EXPECT_EQ(r.hdr.m_TransactionId, 9);
        }
    }
    // A header shorter than its form is dropped, not read.
    Reply r;
    ASSERT_TRUE(cli.SendBytes(Message(NMS_OPERATION_TYPE_GET_REQUEST, kStub).substr(0, 30)));
    EXPECT_FALSE(cli.Recv(r, 300));
    EXPECT_NE(node.Stderr().find("Mailbox message is corrupted"), std::string::npos);
}

TEST_F(AgentSystem, ModuleWithoutMailboxAnswersOtherError) {
    ASSERT_TRUE(node.StartAgent());
    Client cli(43);
    Reply r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, 77, 12));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_OTHER_ERROR);
    EXPECT_EQ(r.hdr.m_TransactionId, 12);
    std::string err = node.Stderr();
    // Besides the broken module only the roaming module and the codec-rule module report
    // their start, whose messages find no roaming daemon and no flow detectors here, and
    // the controller settings, which find no template naming the interfaces to upload.
    EXPECT_EQ(Count(err, "Unable to initialize"),
              1u + Count(err, "Unable to initialize WncCmIcr.") +
                  Count(err, "Unable to initialize WncCmQosCtr.") +
                  Count(err, "Unable to initialize WncCmWncVarsMgr."))
        << err;
    EXPECT_NE(err.find("WncConfigMgr::ThreadMain -> Unable to initialize WncCmDnsServer"),
              std::string::npos);
    // The modules after it are in service: the IGMP snooping settings answer their row.
    r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, 102, 13));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
}

TEST_F(AgentSystem, SnmpRegistrationIsAFourByteMessageOnly) {
    ASSERT_TRUE(node.StartAgent());
    Client snmp(27), cli(43);
    ASSERT_TRUE(snmp.SendBytes(HostWord(1)));
    ASSERT_TRUE(snmp.SendBytes(HostWord(2)));
    // A management request from the SNMP agent is a request, whatever its first word.
    std::string get = Message(NMS_OPERATION_TYPE_GET_REQUEST, kStub, 0);
    get[0] = 1;  // session 1, transaction 0: the first word reads 1
    get[1] = 0;
    Reply r = Ask(snmp, get);
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_UNSUPPORTED);
    EXPECT_EQ(r.hdr.m_SessionId, 1);
    Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kStub, 2));
    std::string err = node.Stderr();
    EXPECT_EQ(err.find("has been dropped"), std::string::npos) << err;
    EXPECT_EQ(err.find("corrupted"), std::string::npos) << err;
}

TEST_F(AgentSystem, OldVersionIsDroppedExceptForUpgrade) {
    ASSERT_TRUE(node.StartAgent());
    Client cli(43);
    Reply r;
    ASSERT_TRUE(cli.SendBytes(Message(NMS_OPERATION_TYPE_GET_REQUEST, 26, 3, nullptr, 19)));
    EXPECT_FALSE(cli.Recv(r, 500));
    EXPECT_NE(node.Stderr().find("Incoming message 26 with version 19 OperType 0 from mbx 43 has "
                                 "been dropped. Expected version = 4101, Start Version = 6"),
              std::string::npos);
    // Class 48 goes on to its module (a stand-in: UNSUPPORTED).
    r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, 48, 4, nullptr, 19));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_UNSUPPORTED);
    EXPECT_EQ(r.hdr.m_TransactionId, 4);
}

TEST_F(AgentSystem, RecordCountGate) {
    ASSERT_TRUE(node.StartAgent());
    Client cli(43);
    int32_t max = GetMaxRecordsInMsg(static_cast<NmsClassType_t>(kStub));
    Reply r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_ALL_REQUEST, kStub, 5, nullptr, 4101,
                               static_cast<uint32_t>(max) + 1));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_CORRUPTED_DATA);
    r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_ALL_REQUEST, kStub, 6, nullptr, 4101,
                         static_cast<uint32_t>(max)));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_UNSUPPORTED);
}

TEST_F(AgentSystem, SlaveRoleRefusesOperatorChanges) {
    ASSERT_TRUE(node.StartAgent());
    Client cli(43), xml(71), snmp(27), heartbeat(76);
    _mib_qos_vars_t rec{};
    rec.m_FieldMask = M_QOS_VARS_QosMaxCallsPerAp;
    rec.m_QosMaxCallsPerAp = 3;
    ASSERT_TRUE(heartbeat.SendBytes(HostWord(1)));
    // The heartbeat is handled in order with the requests that follow it.
    Reply r = Ask(cli, Message(NMS_OPERATION_TYPE_SET_REQUEST, kQosVars, 1, &rec));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_ACCESS_DENIED);
    ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr);
    EXPECT_STREQ(r.hdr.pm_ErrorDescr,
                 "Error: All configurations can only be executed from Master.");
    r = Ask(xml, Message(NMS_OPERATION_TYPE_SET_REQUEST, kQosVars, 2, &rec));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_ACCESS_DENIED);
    // Other senders pass; exempt classes pass.
    r = Ask(snmp, Message(NMS_OPERATION_TYPE_SET_REQUEST, kQosVars, 3, &rec));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kWncVars, 4));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    // The address module answers a GET without an interface number itself.
    r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kIpAddr, 5));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    // Class 32's changes are refused from any sender.
    for (uint32_t op : {NMS_OPERATION_TYPE_SET_REQUEST, NMS_OPERATION_TYPE_CREATE,
                        NMS_OPERATION_TYPE_CREATE_UPDATE_REQ}) {
        r = Ask(snmp, Message(op, kIpAddr, 6));
        EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_ACCESS_DENIED) << op;
    }
    // A refused notification gets no answer.
    ASSERT_TRUE(cli.SendBytes(Message(NMS_OPERATION_TYPE_AVC_NOTIF, kStub, 7)));
    EXPECT_FALSE(cli.Recv(r, 300));
    // Master again.
    ASSERT_TRUE(heartbeat.SendBytes(HostWord(0)));
    r = Ask(cli, Message(NMS_OPERATION_TYPE_SET_REQUEST, kQosVars, 8, &rec));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    ASSERT_TRUE(heartbeat.SendBytes(HostWord(7)));
    EXPECT_TRUE(WaitUntil(
        [&] { return node.Stderr().find("Unknown HA Status = 7") != std::string::npos; }));
}

// The audit lines among what the agent sent the system log (its start says other things,
// such as a host name it lacks).
std::vector<std::string> AuditLines(const std::vector<std::string>& lines) {
    std::vector<std::string> audit;
    for (const std::string& l : lines)
        if (l.find("| CONFIG |") != std::string::npos)
            audit.push_back(l);
    return audit;
}

TEST_F(AgentSystem, AuditLineOnlyForXmlCliChanges) {
    SyslogListener syslog(node.host.root());
    ASSERT_TRUE(node.StartAgent());
    Client cli(43), xml(71);
    _mib_qos_vars_t rec{};
    rec.m_FieldMask = M_QOS_VARS_QosOnOff;
    Reply r = Ask(cli, Message(NMS_OPERATION_TYPE_CREATE, kQosVars, 1, &rec));
    ASSERT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    r = Ask(xml, Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosVars, 2));
    ASSERT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    r = Ask(xml, Message(NMS_OPERATION_TYPE_CREATE, kQosVars, 3, &rec));
    ASSERT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    std::vector<std::string> lines = AuditLines(syslog.Lines(500));
    ASSERT_EQ(lines.size(), 1u);
    // local2 (18) * 8 + info (6)
    EXPECT_EQ(lines[0].rfind("<150>", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("CONFIG"), std::string::npos);
    EXPECT_NE(lines[0].find("QoS settings changed by the operator"), std::string::npos);
}

// A line of 20 characters or fewer is never sent: the backup's line with a file name of
// two characters has 20, with three 21.
TEST_F(AgentSystem, AuditLinesOfTwentyCharactersOrFewerAreNotSent) {
    SyslogListener syslog(node.host.root());
    ASSERT_TRUE(node.StartAgent());
    Client xml(71);
    auto backup = [](const char* file, uint16_t tx) {
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        _nms_message_header_t h{};
        nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_CREATE, NMS_CLASS_TYPE_BACKUP, 0);
        h.m_TransactionId = tx;
        h.m_NumOfRecords = 1;
        nms_msg_hdr_write(&b, &h);
        _mib_backup_t rec{};
        rec.m_FieldMask = M_BACKUP_OUTPUT_FILE_NAME;
        rec.m_OutputFileName = file;
        nms_msg_backup_write(&b, &rec);
        return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
    };
    EXPECT_EQ(Ask(xml, backup("ab", 1)).hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(Ask(xml, backup("abc", 2)).hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    std::vector<std::string> lines = AuditLines(syslog.Lines(500));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("| CONFIG | [CREATE:Backup], :abc")) << lines[0];
}

TEST_F(AgentSystem, DiscoveryHandshakes) {
    std::string script;
    for (int mbx : {38, 26, 27, 41, 69, 73, 6, 111})
        script += "mailbox " + std::to_string(mbx) + "\non " + std::to_string(mbx) +
                  " * *\nsilent\non " + std::to_string(mbx) + " raw *\nsilent\n";
    ASSERT_TRUE(node.StartPeerd(script));
    ASSERT_TRUE(node.StartAgent());
    // The lines of the peers but the modules' own announcements as they start: the login
    // authentication mode's to the security management module, the rogue-detection
    // settings and lists to the rogue-AP manager, the SSL settings' and the VPN client web
    // pages' to the security management module and the registrar, and the controller
    // settings' start notice to the daemons that follow them.  Only the configuration
    // manager's messages count: the statistics manager (mailbox 30) polls some of the same
    // daemons on its own clock.
    auto peerLog = [&] {
        std::string out, line;
        std::istringstream in(node.PeerLog());
        while (std::getline(in, line)) {
            if (line.find("\"from\": \"1:1:29\"") == std::string::npos)
                continue;
            bool announcement = false;
            for (const char* cls : {"101", "6", "45", "46", "57", "58"})
                announcement = announcement || line.find("\"ClassType\": " + std::string(cls) +
                                                         ",") != std::string::npos;
            announcement = announcement || (line.find("\"AVC NOTIF\"") != std::string::npos &&
                                            line.find("\"ClassType\": 8,") != std::string::npos);
            if (!announcement)
                out += line + "\n";
        }
        return out;
    };
    // The discovery handshake goes at the end of start-up, before anything else.
    ASSERT_TRUE(WaitUntil([&] { return Count(peerLog(), "\n") >= 1; }));
    std::string log = peerLog();
    EXPECT_EQ(Count(log, "\n"), 1u) << log;
    EXPECT_NE(log.find("\"at\": \"1:1:38\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"ClassType\": 8"), std::string::npos) << log;
    Client discovery(33);
    std::string update(14, '\0');
    update[1] = 1;  // ADD
    update[3] = 3;  // an AP
    update[5] = 9;
    update += "name=ap9\n";
    update += '\0';
    ASSERT_TRUE(discovery.SendBytes(update));
    ASSERT_TRUE(WaitUntil([&] { return Count(peerLog(), "\n") >= 8; }));
    ASSERT_TRUE(discovery.SendBytes(update));
    Client cli(43);
    Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kStub, 1));  // the update was handled
    usleep(200000);
    log = peerLog();
    EXPECT_EQ(Count(log, "\n"), 8u) << log;
    for (int mbx : {26, 27, 41, 69, 73, 6, 111})
        EXPECT_EQ(Count(log, "\"at\": \"1:1:" + std::to_string(mbx) + "\""), 1u) << mbx << log;
    // A discovery update without its NUL is bounded by the payload.
    std::string unterminated(14, '\0');
    unterminated[3] = 1;
    unterminated[1] = 3;
    unterminated += "k=v\n";
    ASSERT_TRUE(discovery.SendBytes(unterminated));
    Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kStub, 2));
    ASSERT_TRUE(discovery.SendBytes(update.substr(0, 13)));
    Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kStub, 3));
    EXPECT_NE(node.Stderr().find("DecodeNodeDiscoveryMsg -> Mailbox message corrupted"),
              std::string::npos);
}

TEST_F(AgentSystem, ForwardedRequestsAnsweredOrTimedOut) {
    ASSERT_TRUE(
        node.StartPeerd("mailbox 200\n"
                        "on 200 qos_rule get_request\n"
                        "reply more 1 record m_Id=1\n"
                        "reply more 0 record m_Id=2\n"
                        "on 200 qos_rule create\n"
                        "reply\n"
                        "on 200 qos_rule set_request\n"
                        "silent\n"));
    ASSERT_TRUE(node.StartAgent(10));
    Client cli(43), snmp(27);
    Reply r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosRule, 321));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS) << node.PeerLog();
    EXPECT_EQ(r.hdr.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
    EXPECT_EQ(r.hdr.m_TransactionId, 321);
    EXPECT_EQ(r.hdr.m_SessionId, 7);
    // Both parts of a two-part answer reach the requester under its own id.
    EXPECT_EQ(r.hdr.m_MoreFlag, 1);
    ASSERT_TRUE(cli.Recv(r));
    EXPECT_EQ(r.hdr.m_MoreFlag, 0);
    EXPECT_EQ(r.hdr.m_TransactionId, 321);
    // A successful change is passed on to the registered SNMP agent as a notification.
    ASSERT_TRUE(snmp.SendBytes(HostWord(1)));
    r = Ask(cli, Message(NMS_OPERATION_TYPE_CREATE, kQosRule, 323));
    EXPECT_EQ(r.hdr.m_OperationType, NMS_OPERATION_TYPE_CREATE_RESPONSE);
    ASSERT_TRUE(snmp.Recv(r));
    EXPECT_EQ(r.hdr.m_OperationType, NMS_OPERATION_TYPE_CREATE_NOTIF);
    // 50 clean-up passes of 5 ticks of 10 ms: about 2.5 s.
    ASSERT_TRUE(cli.SendBytes(Message(NMS_OPERATION_TYPE_SET_REQUEST, kQosRule, 654)));
    ASSERT_FALSE(cli.Recv(r, 1500));
    ASSERT_TRUE(cli.Recv(r, 10000));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_TIMEOUT);
    EXPECT_EQ(r.hdr.m_OperationType, NMS_OPERATION_TYPE_SET_RESPONSE);
    EXPECT_EQ(r.hdr.m_TransactionId, 654);
}

TEST_F(AgentSystem, ForwardToAMissingDaemonAnswersSendErrorAtOnce) {
    ASSERT_TRUE(node.StartAgent(10));
    Client cli(43);
    Reply r = Ask(cli, Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosRule, 99));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SEND_ERROR);
    EXPECT_EQ(r.hdr.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
    EXPECT_EQ(r.hdr.m_TransactionId, 99);
    // The error line names the class and operation read from the forwarded header.
    EXPECT_NE(node.Stderr().find("failed to forward request Class[QOS_RULE] Op[GET REQUEST] "
                                 "To[200]"),
              std::string::npos)
        << node.Stderr();
    // Nothing was kept: no TIMEOUT follows.
    EXPECT_FALSE(cli.Recv(r, 3500));
}

TEST_F(AgentSystem, StationMessagesGoToTheStationModules) {
    ASSERT_TRUE(node.StartAgent());
    Client xml(71);
    // On either mailbox a station class is served by its station module, which answers
    // from the station mailbox (here: no such station); no version gate applies.
    for (int16_t mbx : {29, 115}) {
        Reply r;
        ASSERT_TRUE(
            xml.SendBytes(Message(NMS_OPERATION_TYPE_GET_REQUEST, 110, 5, nullptr, 19), mbx));
        ASSERT_TRUE(xml.Recv(r)) << mbx;
        EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
        EXPECT_EQ(r.fromMbx, 115);
    }
    int32_t max = GetMaxRecordsInMsg(static_cast<NmsClassType_t>(110));
    Reply r;
    ASSERT_TRUE(xml.SendBytes(
        Message(NMS_OPERATION_TYPE_GET_REQUEST, 110, 6, nullptr, 4101, max + 1), 115));
    EXPECT_FALSE(xml.Recv(r, 300));
    EXPECT_NE(node.Stderr().find("WncStationMgr::DecodeStationMsg -> Number of Records"),
              std::string::npos);
}

TEST_F(AgentSystem, StateManagerGates) {
    ASSERT_TRUE(node.StartAgent());
    Client cli(43);
    auto to = [&](int16_t mbx, const std::string& bytes, bool answered) {
        Reply r;
        EXPECT_TRUE(cli.SendBytes(bytes, mbx));
        EXPECT_EQ(cli.Recv(r, answered ? 3000 : 300), answered) << mbx;
        return r;
    };
    Reply r = to(98, Message(NMS_OPERATION_TYPE_GET_REQUEST, kStub, 1), true);
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_UNSUPPORTED);
    EXPECT_EQ(r.fromMbx, 98);
    r = to(119, Message(NMS_OPERATION_TYPE_GET_REQUEST, 40, 2), true);
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_UNSUPPORTED);  // the topology stand-in
    int32_t max = GetMaxRecordsInMsg(static_cast<NmsClassType_t>(40));
    r = to(98, Message(NMS_OPERATION_TYPE_GET_REQUEST, 40, 3, nullptr, 4101, max + 1), true);
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_CORRUPTED_DATA);
    EXPECT_EQ(r.hdr.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
    to(98, Message(NMS_OPERATION_TYPE_GET_REQUEST, 40, 4, nullptr, 19), false);
    to(98, Message(NMS_OPERATION_TYPE_AVC_NOTIF, kStub, 5), false);
    std::string err = node.Stderr();
    EXPECT_NE(err.find("WncStateMgr - Incoming message 40 with version 19"), std::string::npos);
    EXPECT_NE(err.find("WncStateMgr::SendResponse -> incoming message discarded."),
              std::string::npos);
}

TEST_F(AgentSystem, StalledManagerWarnsThenEndsTheProcess) {
    ASSERT_TRUE(node.StartAgent(10, {}, 100));
    Client cli(43);
    ASSERT_TRUE(cli.SendBytes(Message(NMS_OPERATION_TYPE_ACTION, kQosVars, 1)));
    // Warning at the third check (0.3 s), exit at the 31st (3.1 s).
    ASSERT_TRUE(WaitUntil(
        [&] { return node.AgentLog().find("Thread Status") != std::string::npos; }, 2000));
    EXPECT_FALSE(node.agent.Exited());
    ASSERT_TRUE(node.agent.WaitExit(8000));
    EXPECT_EQ(node.agent.ExitStatus(), 1);
    std::string log = node.AgentLog();
    EXPECT_EQ(Count(log, "CfgAgent - Thread Status : "), 1u) << log;
    EXPECT_NE(log.find("CfgAgent - Deadlock - Exit Status : "), std::string::npos);
    EXPECT_NE(log.find("ConfigMGRRunning : 30"), std::string::npos) << log;
    EXPECT_NE(log.find("Dumping CfgAgent Threads Status..."), std::string::npos);
    EXPECT_NE(node.Stderr().find("[WARN]### Detect initial Deadlock state[C=2:"),
              std::string::npos);
}

TEST_F(AgentSystem, FullConfigurationQueueDiscardsTheNextMessage) {
    // The stall ends the process after 31 watchdog periods (62 s): far beyond the time the
    // 4,098 sends take on a loaded machine, which once outlasted a shorter stall.
    ASSERT_TRUE(node.StartAgent(40, {}, 2000));
    Client cli(43);
    ASSERT_TRUE(cli.SendBytes(Message(NMS_OPERATION_TYPE_ACTION, kQosVars, 1)));
    usleep(100000);
    std::string get = Message(NMS_OPERATION_TYPE_GET_REQUEST, kStub, 2);
    for (int i = 0; i < 4098; ++i)
        ASSERT_TRUE(cli.SendBytes(get)) << i;
    ASSERT_TRUE(WaitUntil(
        [&] { return node.Stderr().find("is exceeded threshold") != std::string::npos; }, 8000));
    std::string err = node.Stderr();
    EXPECT_EQ(Count(err, "is exceeded threshold (4096)"), 1u);
    EXPECT_NE(err.find("Number of incoming messages(4097:0) in config queue"), std::string::npos);
    node.agent.Kill();
}

}  // namespace

// peerd playing daemons on a node: scripted answers read back with nmsmsg request, the
// JSON log, the control socket, messages sent on command, and bursts of replies that wait
// for room at their reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../harness/node_fixture.h"
#include "../harness/slow_reader.h"
#include "comm/kpost.h"
#include "comm/mailbox_room.h"
#include "nms/nms_mib.h"
#include "util/quor_root.h"

using QuorTest::BuildDir;
using QuorTest::Node;

namespace {

std::string Nmsmsg() {
    return BuildDir() + "/bin/nmsmsg";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PeerdNode : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(node.Start()); }
    // nmsmsg request from mailbox 43 inside the node; its output lines.
    std::vector<std::string> Request(const std::vector<std::string>& args, int* rc = nullptr) {
        std::vector<std::string> argv = {Nmsmsg(), "request", "--from", "43"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        int status = node.Run(argv, &out);
        if (rc)
            *rc = status;
        return Node::Lines(out);
    }
    // A family-30 socket of the test bound to a mailbox of the node.
    int Mailbox(int16_t id) {
        int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_mailbox = id;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return -1;
        fds.push_back(fd);
        return fd;
    }
    std::string Receive(int fd, sockaddr_quor_kpost* from = nullptr, int ms = 5000) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return "";
        char buf[2048];
        sockaddr_quor_kpost src{};
        socklen_t len = sizeof src;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &len);
        if (from)
            *from = src;
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
    void TearDown() override {
        for (int fd : fds)
            close(fd);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    void UseNodeSockets() {
        setenv("QUOR_ROOT", node.root().c_str(), 1);
        quor_root_reload();
    }
    Node node;
    std::vector<int> fds;
};

// The coordinator on mailbox 26: a GET-ALL answered in three parts, the last with a
// status and an error text, and the request decoded in peerd's log.
TEST_F(PeerdNode, CoordinatorAnswersFromItsScript) {
    ASSERT_TRUE(node.StartPeerd("peerd",
                                "mailbox 26 coordinator\n"
                                "on 26 vlan get_all_request\n"
                                "reply total 2 record Tag=5 Name=\"vlan five\"\n"
                                "reply record Tag=6\n"
                                "reply status no_such_instance error \"Error: no more\"\n"))
        << node.Output("peerd");
    EXPECT_TRUE(node.HasMailbox(26));
    int rc = -1;
    auto lines = Request({"--to", "0:0:26", "vlan", "--op", "get_all_request", "--session", "7",
                          "--transaction", "99", "--window", "1", "2"},
                         &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(lines.size(), 3u) << node.Output("peerd");
    EXPECT_TRUE(Has(lines[0], "\"from\": \"1:1:26\"")) << lines[0];
    for (const char* part : {"\"Operation\": \"GET RESPONSE\"", "\"MoreFlag\": 1",
                             "\"SessionId\": 7", "\"TransactionId\": 99", "\"TotalRecords\": 2",
                             "\"Tag\": 5", "\"Name\": \"vlan five\"", "\"FieldMask\": 5"})
        EXPECT_TRUE(Has(lines[0], part)) << part << " in " << lines[0];
    EXPECT_TRUE(Has(lines[1], "\"Tag\": 6") && Has(lines[1], "\"MoreFlag\": 1")) << lines[1];
    for (const char* part : {"\"Status\": \"NO_SUCH_INSTANCE\"", "\"MoreFlag\": 0",
                             "\"NumOfRecords\": 0", "\"ErrorDescr\": \"Error: no more\""})
        EXPECT_TRUE(Has(lines[2], part)) << part << " in " << lines[2];

    auto log = node.WaitPeerLog("peerd", 1);
    ASSERT_EQ(log.size(), 1u);
    for (const char* part :
         {"\"peer\": \"coordinator\"", "\"at\": \"1:1:26\"", "\"from\": \"1:1:43\"", "\"len\": 56",
          "\"Operation\": \"GET ALL REQUEST\"", "\"Class\": \"VLAN\"", "\"StartRecord\": 1",
          "\"EndRecord\": 2", "\"records\": []", "\"rule\": true", "\"replies\": 3"})
        EXPECT_TRUE(Has(log[0], part)) << part << " in " << log[0];
}

// Each way a rule answers: by class and operation, a delay, silence, a raw answer,
// a one-time rule, the record sent with a request, and no rule at all.
// A notification that reaches the requesting mailbox before the answer is no answer: the
// request waits on for its reply.
TEST_F(PeerdNode, RequestSkipsNotificationsBeforeItsAnswer) {
    ASSERT_TRUE(node.StartPeerd("peerd",
                                "mailbox 26 coordinator\n"
                                "on 26 vlan get_request\n"
                                "reply op avc_notif record Tag=9\n"
                                "reply record Tag=5\n"))
        << node.Output("peerd");
    int rc = -1;
    auto lines = Request({"--to", "0:0:26", "vlan", "--op", "get_request"}, &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(lines.size(), 1u) << node.Output("peerd");
    EXPECT_TRUE(Has(lines[0], "\"Operation\": \"GET RESPONSE\"") && Has(lines[0], "\"Tag\": 5"))
        << lines[0];
}

TEST_F(PeerdNode, RulesChooseTheAnswer) {
    ASSERT_TRUE(node.StartPeerd("peerd",
                                "mailbox 26\n"
                                "mailbox 41 authenticator\n"
                                "on * * *\n"
                                "reply status unsupported\n"
                                "on 26 ess set_request\n"
                                "reply delay 400\n"
                                "on 26 ess delete\n"
                                "silent\n"
                                "on 41 vlan get_request\n"
                                "raw 0102 03ff\n"
                                "on 41 vlan create\n"
                                "once\n"
                                "reply status entry_exist\n"))
        << node.Output("peerd");
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::vector<std::string> parts;  // in the output
        int settleMs = 0;                // a late reply still to come goes first
    } cases[] = {
        {{"--to", "0:0:26", "ess", "--op", "get_request"}, 0, {"\"Status\": \"UNSUPPORTED\""}},
        {{"--timeout", "150", "--to", "0:0:26", "ess", "--op", "set_request"}, 3, {}, 600},
        {{"--to", "0:0:26", "ess", "--op", "set_request"},
         0,
         {"\"Operation\": \"SET RESPONSE\"", "\"Status\": \"SUCCESS\""}},
        {{"--timeout", "300", "--to", "0:0:26", "ess", "--op", "delete"}, 3, {}},
        {{"--timeout", "500", "--to", "0:0:41", "vlan", "--op", "get_request"},
         3,
         {"\"raw\": \"010203ff\""}},
        {{"--to", "0:0:41", "vlan", "--op", "create", "--field", "Tag=9"},
         0,
         {"\"Operation\": \"CREATE RESPONSE\"", "\"OpStatus\": 20"}},
        {{"--to", "0:0:41", "vlan", "--op", "create"}, 0, {"\"Status\": \"UNSUPPORTED\""}},
    };
    for (const Case& c : cases) {
        int rc = -1;
        auto lines = Request(c.args, &rc);
        std::string what = c.args[c.args.size() - 1] + " to " + c.args[c.args.size() - 4];
        EXPECT_EQ(rc, c.rc) << what;
        for (const auto& part : c.parts) {
            ASSERT_FALSE(lines.empty()) << what;
            // nmsmsg's error line (for a time-out) follows the replies.
            bool found = false;
            for (const auto& l : lines)
                found |= Has(l, part);
            EXPECT_TRUE(found) << part << " for " << what;
        }
        usleep(c.settleMs * 1000);
    }
    auto log = node.WaitPeerLog("peerd", std::size(cases));
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_TRUE(Has(log[3], "\"rule\": true") && Has(log[3], "\"replies\": 0"))
        << log[3];  // silence
    EXPECT_TRUE(Has(log[4], "\"peer\": \"authenticator\"")) << log[4];
    EXPECT_TRUE(Has(log[5], "\"Tag\": 9") && Has(log[5], "\"FieldMask\": 4")) << log[5];
    EXPECT_EQ(node.Peer("peerd", "stats").substr(0, 28), "ok received 7 answered 6 sen");
}

// peerd as the discovery service: the nodes it reported are reported again when the agent
// asks, an ADD of each at the agent's start-up handshake (mailbox 38, the controller
// first) and a SYNC of each at the audit's update request (mailbox 33, the controller
// last, which ends the agent's re-synchronisation); a node deleted is not reported again,
// and an AP that does not answer its probes is reported lost (a DELETE, once) and then
// left out of what is reported again.
TEST_F(PeerdNode, TheDiscoveryRoleReportsAgainWhenAskedAndReportsSilentApsLost) {
    ASSERT_TRUE(node.StartPeerd("discovery", "discovery role watch 300 misses 2\n"));
    ASSERT_TRUE(node.StartPeerd("agent", "mailbox 30 asker\n"));
    UseNodeSockets();
    int agent = Mailbox(29);
    ASSERT_GE(agent, 0);
    // Kind and node id of each discovery update that reaches the agent's mailbox, with its
    // list's first line.
    auto next = [&] {
        std::string d = Receive(agent, nullptr, 10000);
        if (d.size() < 15)
            return std::string("none");
        const char* kinds[] = {"?", "add", "delete", "modify", "sync"};
        int kind = d[1] >= 1 && d[1] <= 4 ? d[1] : 0;
        return std::string(kinds[kind]) + " " + std::to_string(d[3]) + ":" +
               std::to_string(static_cast<uint8_t>(d[5])) + " " +
               d.substr(14, d.find_first_of(std::string("\n\0", 2), 14) - 14);
    };
    for (const char* cmd : {"discovery add 1 1", "discovery add 3 7 SERIAL_NUMBER=a",
                            "discovery add 3 8 SERIAL_NUMBER=b", "discovery add 2 9 NAME=peer",
                            "discovery delete 2 9 NAME=peer"}) {
        ASSERT_EQ(node.Peer("discovery", cmd), "ok") << cmd;
        next();
    }
    // The start-up handshake and the update request: a header of class 8 (the controller's
    // settings) with the no-operation type.
    ASSERT_EQ(node.Peer("agent", "send 30 0:0:38 wnc_vars no_operation instance 1"), "ok");
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i)
        got.push_back(next());
    EXPECT_EQ(got, (std::vector<std::string>{"add 1:1 ", "add 3:7 SERIAL_NUMBER=a",
                                             "add 3:8 SERIAL_NUMBER=b"}));
    ASSERT_EQ(node.Peer("agent", "send 30 0:0:33 wnc_vars no_operation instance 1"), "ok");
    got.clear();
    for (int i = 0; i < 3; ++i)
        got.push_back(next());
    EXPECT_EQ(got, (std::vector<std::string>{"sync 3:7 SERIAL_NUMBER=a", "sync 3:8 SERIAL_NUMBER=b",
                                             "sync 1:1 "}));
    // Nothing answers the probes of APs 7 and 8 here: each is reported lost once.
    got.clear();
    for (int i = 0; i < 2; ++i)
        got.push_back(next());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"delete 3:7 SERIAL_NUMBER=a",
                                             "delete 3:8 SERIAL_NUMBER=b"}));
    ASSERT_EQ(node.Peer("agent", "send 30 0:0:38 wnc_vars no_operation instance 1"), "ok");
    EXPECT_EQ(next(), "add 1:1 ");
    EXPECT_EQ(Receive(agent, nullptr, 1000), "");
    EXPECT_EQ(node.Peer("discovery", "discovery role watch 5"),
              "error usage: discovery role [watch PERIOD_MS] [misses N]");
}

// Commands through the control socket: rules added at run time, messages sent on
// command (a discovery update, a notification, a raw message, a header-only handshake)
// and a request of the old header form answered in that form.
TEST_F(PeerdNode, ControlSocketAddsRulesAndSends) {
    ASSERT_TRUE(node.StartPeerd("peerd", "mailbox 26 coordinator\n"));
    UseNodeSockets();
    int agent = Mailbox(29);
    ASSERT_GE(agent, 0);

    EXPECT_EQ(node.Peer("peerd", "on 26 ess get_request"), "ok");
    EXPECT_EQ(node.Peer("peerd", "reply status timeout"), "ok");
    EXPECT_EQ(node.Peer("peerd", "record SsId=lab"), "ok");
    EXPECT_EQ(node.Peer("peerd", "bogus"), "error unknown command: bogus");
    EXPECT_EQ(node.Peer("peerd", "record NoSuchField=1"),
              "error class ess has no field NoSuchField");
    auto lines = Request({"--to", "0:0:26", "ess", "--op", "get_request"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Has(lines[0], "\"Status\": \"TIMEOUT\"") && Has(lines[0], "\"SsId\": \"lab\""))
        << lines[0];

    // A discovery ADD of AP 0x0102 bound to controller 1, from mailbox 33 to mailbox 29.
    EXPECT_EQ(node.Peer("peerd", "discovery add 3 0x0102 bound 1 IP=10.0.0.9 NAME=\"a=b c\""),
              "ok");
    sockaddr_quor_kpost from{};
    std::string d = Receive(agent, &from);
    EXPECT_EQ(from.smk_mailbox, 33);
    EXPECT_EQ(d, std::string("\x00\x01\x00\x03\x01\x02\x00\x00\x00\x01\x00\x00\x00\x00", 14) +
                     "IP=10.0.0.9\nNAME=a=b c\n" + std::string(1, '\0'));

    // A notification of the controller settings from the SNMP agent's mailbox.
    EXPECT_EQ(node.Peer("peerd", "send 27 0:0:29 vlan avc_notif nodetype 0 record Tag=4"), "ok");
    std::string n = Receive(agent, &from);
    EXPECT_EQ(from.smk_mailbox, 27);
    ASSERT_GE(n.size(), 56u);
    EXPECT_EQ(static_cast<uint8_t>(n[4]), NMS_OPERATION_TYPE_AVC_NOTIF);
    EXPECT_EQ(n[16] | n[17] << 8, 4101);

    // A station report of the client registrar to the station queue (mailbox 115): two
    // records in one message.
    int stations = Mailbox(115);
    ASSERT_GE(stations, 0);
    EXPECT_EQ(node.Peer("peerd",
                        "send 6 0:0:115 station create_notif record MacAddress=00:11:22:33:44:55 "
                        "IpAddress=10.0.0.7 Ats=258 record MacAddress=00:11:22:33:44:66"),
              "ok");
    std::string st = Receive(stations, &from);
    EXPECT_EQ(from.smk_mailbox, 6);
    _nms_buffer_t sb;
    NmsBufInitCopyForReading(&sb, st.data(), static_cast<uint32_t>(st.size()));
    _nms_message_header_t sh;
    nms_msg_hdr_read(&sb, &sh);
    EXPECT_EQ(sh.m_OperationType, NMS_OPERATION_TYPE_CREATE_NOTIF);
    ASSERT_EQ(sh.m_NumOfRecords, 2u);
    _mib_station_t s1;
    nms_msg_station_read(&sb, &s1);
    EXPECT_EQ(s1.m_MacAddress.data[5], 0x55);
    EXPECT_EQ(s1.m_IpAddress, 0x0A000007u);
    EXPECT_EQ(s1.m_Ats, 258);

    // The application handshake's shape: header only, class 125, NO_OPERATION.
    EXPECT_EQ(node.Peer("peerd", "send 26 0:0:29 125 no_operation"), "ok");
    std::string h = Receive(agent, &from);
    EXPECT_EQ(h.size(), 56u);
    EXPECT_EQ(static_cast<uint8_t>(h[22]), 125);
    EXPECT_EQ(node.Peer("peerd", "sendraw 76 0:0:29 01000000"), "ok");
    EXPECT_EQ(Receive(agent, &from), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(from.smk_mailbox, 76);

    // An old-form request (version 19) from mailbox 50 is answered in the old form.
    EXPECT_EQ(node.Peer("peerd", "on 26 vlan get_request"), "ok");
    EXPECT_EQ(node.Peer("peerd", "reply record Tag=8"), "ok");
    EXPECT_EQ(node.Peer("peerd", "send 50 0:0:26 vlan get_request version 19"), "ok");
    // A mailbox taken as raw logs even a management message as bytes.
    EXPECT_EQ(node.Peer("peerd", "mailbox 69 rogue raw"), "ok");
    EXPECT_EQ(node.Peer("peerd", "send 50 0:0:69 vlan get_request"), "ok");
    auto log = node.WaitPeerLog("peerd", 4);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(Has(log[3], "\"peer\": \"rogue\"") && Has(log[3], "\"raw\": \"01000100") &&
                !Has(log[3], "\"header\""))
        << log[3];
    EXPECT_TRUE(Has(log[1], "\"at\": \"1:1:26\"") && Has(log[1], "\"Version\": 19")) << log[1];
    EXPECT_TRUE(Has(log[2], "\"at\": \"1:1:50\"") && Has(log[2], "\"Version\": 19") &&
                Has(log[2], "\"HeaderSize\": 40") && Has(log[2], "\"Tag\": 8"))
        << log[2];
}

// One control connection carries many commands, split across writes as they come;
// "quit" ends peerd, which then removes its pid file.
TEST_F(PeerdNode, ControlConnectionCarriesManyCommandsAndQuit) {
    ASSERT_TRUE(node.StartPeerd("peerd", "mailbox 26\n"));
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", node.Path("/var/run/peerd.ctl").c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    auto say = [&](const std::string& text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    auto answers = [&](size_t count) {
        std::string got;
        pollfd p = {fd, POLLIN, 0};
        char buf[512];
        while (std::count(got.begin(), got.end(), '\n') < static_cast<long>(count) &&
               poll(&p, 1, 5000) == 1) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return Node::Lines(got);
    };
    say("ping\r\non 26 vlan *\nrep");
    usleep(100000);
    say("ly status 3\nstats\n");
    auto got = answers(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "ok pong");
    EXPECT_EQ(got[1], "ok");
    EXPECT_EQ(got[2], "ok");
    EXPECT_EQ(got[3],
              "ok received 0 answered 0 sent 0 send_errors 0 pending 0 rules 1 aps 0 port 0 "
              "mailboxes 26");
    say("quit\n");
    EXPECT_EQ(answers(1), std::vector<std::string>{"ok"});
    close(fd);
    EXPECT_TRUE(QuorTest::WaitUntil([&] { return !node.Alive("peerd"); }, 5000));
    EXPECT_EQ(node.Stop("peerd"), 0);  // exited by itself with status 0
    EXPECT_NE(access(node.Path("/var/run/peerd.pid").c_str(), F_OK), 0);
}

// A log with a limit is begun again when it would grow past it: the current file and the
// one before hold the latest messages, each within the limit.
TEST_F(PeerdNode, LogWithALimitKeepsTheLatestMessagesWithinIt) {
    constexpr long kLimit = 3000;
    ASSERT_TRUE(node.StartPeerd("peerd", "mailbox 26\n", {"--log-limit", std::to_string(kLimit)}));
    for (int tag = 1; tag <= 40; ++tag)
        ASSERT_EQ(
            node.Peer("peerd", "send 26 0:0:26 vlan avc_notif record Tag=" + std::to_string(tag)),
            "ok");
    const std::string current = node.Path("/var/log/peerd.jsonl");
    ASSERT_TRUE(
        QuorTest::WaitUntil([&] { return Has(QuorTest::ReadFile(current), "\"Tag\": 40"); }, 5000));
    std::string now = QuorTest::ReadFile(current), before = QuorTest::ReadFile(current + ".1");
    EXPECT_LE(static_cast<long>(now.size()), kLimit);
    EXPECT_LE(static_cast<long>(before.size()), kLimit);
    EXPECT_FALSE(before.empty());
    EXPECT_FALSE(Has(now + before, "\"Tag\": 1,"));
    // Every line whole, and the files in order: the older one's last tag precedes the
    // current one's first.
    EXPECT_EQ(now.back(), '\n');
    EXPECT_EQ(before.back(), '\n');
    size_t last = before.rfind("\"Tag\": "), first = now.find("\"Tag\": ");
    ASSERT_NE(last, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(std::atoi(before.c_str() + last + 7) + 1, std::atoi(now.c_str() + first + 7));
}

TEST_F(PeerdNode, ScriptErrorsStopTheStart) {
    EXPECT_FALSE(node.StartPeerd("bad", "mailbox 26\non 26 nosuchclass get_request\n"));
    EXPECT_TRUE(Has(node.Output("bad"), "bad.script:2: error unknown class nosuchclass"))
        << node.Output("bad");
    EXPECT_FALSE(node.StartPeerd("bad2", "reply status success\n"));
    EXPECT_TRUE(Has(node.Output("bad2"), "reply before any rule")) << node.Output("bad2");
}

// peerd answering ats_entry's GET-ALL on mailbox 29 with rows replies, back to back.
std::string BurstScript(int rows) {
    std::string script = "mailbox 29 config\non 29 ats_entry get_all_request\n";
    for (int i = 0; i < rows; ++i)
        script += "reply record m_NodeId=" + std::to_string(i + 1) + " m_Descr=lobby\n";
    return script;
}

// A reader held for a second just after its request gets every one of 2,000 replies (about
// ten times what its queue holds): they wait for room, and the node refuses none.
TEST_F(PeerdNode, RepliesWaitForAHeldReaderAndAllArrive) {
    ASSERT_TRUE(node.StartPeerd("peerd", BurstScript(2000))) << node.Output("peerd");
    QuorTest::SlowReader reader(node, 71, "reader");
    reader.ExpectWholeAfterAPause("0:0:29 ats_entry get_all_request", 2000);
}

// A reader that takes nothing holds the replies kAnswerRoomWaitMs at most: then they go
// (its queue refuses what it cannot hold), peerd says so, and it answers its control socket
// all along.
TEST_F(PeerdNode, RepliesToAReaderThatTakesNothingGoAfterTheBound) {
    ASSERT_TRUE(node.StartPeerd("peerd", BurstScript(2000))) << node.Output("peerd");
    QuorTest::SlowReader reader(node, 71, "reader");
    ASSERT_NO_FATAL_FAILURE(reader.Start());
    auto start = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(reader.Ask("0:0:29 ats_entry get_all_request"));
    ASSERT_NO_FATAL_FAILURE(reader.Stop());
    auto pending = [&] { return node.Peer("peerd", "stats"); };
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return !Has(pending(), " received 0 "); }));
    EXPECT_FALSE(Has(pending(), " pending 0 ")) << pending();
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Has(pending(), " pending 0 "); },
                                    2 * int(Quor::kAnswerRoomWaitMs)))
        << pending();
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(Quor::kAnswerRoomWaitMs));
    EXPECT_TRUE(Has(node.Output("peerd"), "took nothing for 5000 ms")) << node.Output("peerd");
    EXPECT_GT(reader.RxErrors(), 0ul);
}

}  // namespace

// xshell against the running agent and peerd: sessions, table reads with their wrappers,
// paging windows, audit lines, escaping, and the daemon's answers to malformed and hostile
// input.
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "../harness/host_loss.h"
#include "xshell_fixture.h"

namespace QuorTest {
namespace {

const char kIfRead[] =
    "<Session><Transaction id=\"7\"><Table name=\"if_entry\" action=\"read\"/>"
    "</Transaction>";

TEST_F(XShellTest, SessionOpensAtOnceAndEndsWithItsEndTag) {
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(c.Send("<Session></Session>"));
    EXPECT_TRUE(c.ReadToEof());
    EXPECT_EQ(c.Got(), "<Session>\n</Session>\n");
}

TEST_F(XShellTest, TableReadIsWrappedInTransactionTableAndBody) {
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(c.Send(kIfRead));
    const std::string& got = c.ReadUntil("</Transaction>\n");
    EXPECT_EQ(got.substr(0, got.find("startrecord=")),
              "<Session>\n<Transaction id=\"7\">\n<Table name=\"if_entry\">\n"
              "<Body status=\"0\" statusdescription=\"\" ")
        << got;
    EXPECT_NE(got.find("totalrecords=\""), std::string::npos) << got;
    EXPECT_NE(got.find("<Entry>\n"), std::string::npos) << got;
    EXPECT_NE(got.find("<Field name=\"IfNodeName\">"), std::string::npos) << got;
    EXPECT_NE(got.find("<Field name=\"IfPhysAddress\">02:00:00:00:00:05</Field>\n"),
              std::string::npos)
        << got;
    EXPECT_TRUE(got.ends_with("</Entry>\n</Body>\n</Table>\n</Transaction>\n")) << got;

    // tag="true": the two Transaction lines around the records only.
    XShellClient t;
    Connect(t);
    ASSERT_TRUE(
        t.Send("<Session><Transaction id=\"8\" tag=\"true\">"
               "<Table name=\"if_entry\" action=\"read\"/></Transaction>"));
    const std::string& tagged = t.ReadUntil("</Transaction>\n");
    EXPECT_TRUE(tagged.starts_with("<Session>\n<Transaction>\n<Entry>\n")) << tagged;
    EXPECT_TRUE(tagged.ends_with("</Entry>\n</Transaction>\n")) << tagged;
    EXPECT_EQ(tagged.find("<Table"), std::string::npos) << tagged;
    EXPECT_EQ(tagged.find("<Body"), std::string::npos) << tagged;
}

// Requests pointed at peerd's mailbox 200 show what reaches the agent.
TEST_F(XShellTest, PagingWindowGoesWithTheFirstRequestOnlyAndActionsAreExact) {
    Peer("on 200 * * ");
    Peer("silent");
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session cfgagentmbx=\"200\"><Transaction id=\"3\">"
               "<Body startrecord=\"2\" endrecord=\"3\">"
               "<Table name=\"vlan\" action=\"read\"/><Table name=\"gre\" action=\"read\"/>"
               "</Body></Transaction>"
               "<Transaction id=\"4\"><Form name=\"wnc_vars\" action=\"Update\">"
               "<Field name=\"Location\">x</Field></Form>"
               "<Form name=\"qos_vars\" action=\"update\"/></Transaction>"));
    auto first = Received("spy", "\"ClassType\": 24,");
    auto second = Received("spy", "\"ClassType\": 92,");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(Field(first[0], "StartRecord"), "2") << first[0];
    EXPECT_EQ(Field(first[0], "EndRecord"), "3") << first[0];
    EXPECT_EQ(Field(first[0], "OperationType"), "2") << first[0];
    EXPECT_EQ(Field(second[0], "StartRecord"), "0") << second[0];
    EXPECT_EQ(Field(second[0], "EndRecord"), "0") << second[0];
    EXPECT_EQ(Field(first[0], "TransactionId"), "3") << first[0];
    // A capitalised update is no action: it is not sent, and the client is told.
    auto qos = Received("spy", "\"ClassType\": 5,");
    ASSERT_EQ(qos.size(), 1u);
    EXPECT_EQ(Field(qos[0], "OperationType"), "4") << qos[0];
    EXPECT_EQ(Field(qos[0], "TransactionId"), "4") << qos[0];
    EXPECT_EQ(Received("spy", "\"ClassType\": 8,", 0, 200).size(), 0u);
    EXPECT_NE(c.ReadUntil("</Transaction>\n")
                  .find("<Transaction id=\"4\">\n<Error status=\"6\">"
                        "unknown action Update for wnc_vars</Error>\n"
                        "</Transaction>\n"),
              std::string::npos)
        << c.Got();
}

// The AP report tables are walked with GET_NEXT: each page's handle asks for the next
// page until the handle says no more (all ones). Against peerd's mailbox 200 the walk is
// seen; against the agent each goes to the state manager (98), whose answer ends it.
TEST_F(XShellTest, ApReportTablesAreWalkedWithGetNextUntilTheLastHandle) {
    Peer("on 200 ap_sibling get_next_request");
    Peer("reply more 0 handle 7 record NmsAtsNodeId=1");
    Peer("on 200 ap_sibling get_next_request");
    Peer("match 28=07000000");
    Peer("reply more 0 handle 4294967295 record NmsAtsNodeId=2");
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session cfgagentmbx=\"200\"><Transaction id=\"5\">"
               "<Table name=\"ap_sibling\" action=\"read\"/></Transaction>"));
    auto asked = Received("spy", "\"ClassType\": 18,", 2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(Field(asked[0], "OperationType"), "1") << asked[0];
    EXPECT_EQ(Field(asked[0], "GetNextHandle"), "0") << asked[0];
    EXPECT_EQ(Field(asked[1], "OperationType"), "1") << asked[1];
    EXPECT_EQ(Field(asked[1], "GetNextHandle"), "7") << asked[1];
    EXPECT_EQ(Field(asked[1], "TransactionId"), "5") << asked[1];
    // Both pages are written, the second closed like the first.
    const std::string second = "<Field name=\"NmsAtsNodeId\">2</Field>\n";
    ASSERT_TRUE(WaitUntil([&] {
        size_t at = c.ReadUntil("\x01", 50).find(second);
        return at != std::string::npos && c.Got().find("</Transaction>\n", at) != std::string::npos;
    })) << c.Got();
    const std::string& got = c.Got();
    EXPECT_LT(got.find("<Field name=\"NmsAtsNodeId\">1</Field>\n"), got.find(second)) << got;
    EXPECT_TRUE(got.ends_with("</Entry>\n</Body>\n</Table>\n</Transaction>\n")) << got;
    // The last handle ends the walk: no third request.
    EXPECT_EQ(Received("spy", "\"ClassType\": 18,", 3, 300).size(), 2u);

    for (const char* table : {"ap_assigned", "ap_discovered", "ap_sibling"}) {
        XShellClient a;
        Connect(a);
        ASSERT_TRUE(a.Send(std::string("<Session><Transaction id=\"6\"><Table name=\"") + table +
                           "\" action=\"read\"/></Transaction>"));
        const std::string& answer = a.ReadUntil("</Transaction>\n");
        EXPECT_EQ(Count(answer, std::string("<Table name=\"") + table + "\">\n"), 1u) << answer;
        EXPECT_NE(answer.find("<Body status=\"8\""), std::string::npos) << answer;
        EXPECT_TRUE(answer.ends_with("</Body>\n</Table>\n</Transaction>\n")) << answer;
        EXPECT_EQ(answer.find("<Entry>"), std::string::npos) << answer;
    }
}

// Bad input after whole transactions: they were sent to the agent, so their answers come
// first, then the error and the end of the session.
TEST_F(XShellTest, TransactionsBeforeBadInputAreAnsweredBeforeTheError) {
    const std::string kRead =
        "<Session><Transaction id=\"7\"><Table name=\"vlan\" action=\"read\"/></Transaction>"
        "<Transaction id=\"8\"><Table name=\"if_entry\" action=\"read\"/></Transaction>";
    for (const std::string& junk : {std::string("</Session><junk>"), std::string("</Table>")}) {
        XShellClient c;
        Connect(c);
        c.Send(kRead + junk);
        EXPECT_TRUE(c.ReadToEof()) << junk;
        const std::string& got = c.Got();
        size_t seven = got.find("<Transaction id=\"7\">\n<Table name=\"vlan\">");
        size_t eight = got.find("<Transaction id=\"8\">\n<Table name=\"if_entry\">");
        size_t error = got.find("<Error>xml parser error ");
        EXPECT_NE(seven, std::string::npos) << junk << ": " << got;
        EXPECT_NE(eight, std::string::npos) << junk << ": " << got;
        ASSERT_NE(error, std::string::npos) << junk << ": " << got;
        EXPECT_LT(seven, error) << got;
        EXPECT_LT(eight, error) << got;
        EXPECT_TRUE(got.ends_with("</Error>\n</Session>\n")) << junk << ": " << got;
    }
    ASSERT_TRUE(node.Alive("xshell"));
}

TEST_F(XShellTest, BadInputEndsTheSessionWithAnErrorAndTheDaemonLivesOn) {
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<Body>";
    struct Case {
        const char* what;
        std::string input;
        std::string error;
    } cases[] = {
        {"malformed", "<Session><Transaction id=\"1\"></Table>", "<Error>xml parser error "},
        {"no id", "<Session><Transaction tag=\"true\"><Table name=\"if_entry\" action=\"read\"/>",
         "<Error>Transaction without id</Error>\n"},
        {"wrong root", "<Transaction id=\"1\">",
         "<Error>expected Session, not Transaction</Error>\n"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE Session [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
         "<Session>&c;</Session>",
         "document type declarations are not accepted</Error>\n"},
        {"external entity",
         "<!DOCTYPE Session [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Session>&x;</Session>",
         "document type declarations are not accepted</Error>\n"},
        {"deep nesting", "<Session>" + deep, "elements nested deeper than 32</Error>\n"},
        {"endless tag", "<Session><Transaction id=\"" + std::string(100000, 'x'),
         "<Error>request text longer than 65536 bytes without markup</Error>\n"},
        {"oversized field",
         "<Session><Transaction id=\"2\"><Form name=\"wnc_vars\" action=\"update\">"
         "<Field name=\"Location\">" +
             std::string(2000, 'x') + "</Field>",
         "<Error>field Location longer than 1400 bytes</Error>\n"},
    };
    for (const Case& k : cases) {
        XShellClient c;
        Connect(c);
        // The daemon may end the session before it has read all of an input it refuses
        // (the endless tag's 100,000 bytes): what counts is its answer.
        c.Send(k.input);
        EXPECT_TRUE(c.ReadToEof()) << k.what;
        EXPECT_NE(c.Got().find(k.error), std::string::npos) << k.what << ": " << c.Got();
        EXPECT_TRUE(c.Got().ends_with("</Session>\n")) << k.what << ": " << c.Got();
        EXPECT_EQ(c.Got().find("aaaaaaaaaa"), std::string::npos) << k.what;
        EXPECT_EQ(c.Got().find("root:"), std::string::npos) << k.what;
    }
    ASSERT_TRUE(node.Alive("xshell"));

    // Names that are no class of the registry are never looked up in the library (the
    // library's dependencies hold pthread_create): they are answered as unknown tables,
    // and the session goes on.
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session><Transaction id=\"5\"><Table name=\"pthread\" action=\"read\"/>"
               "<Table name=\"XShellQpapi\" action=\"read\"/>"
               "<Table name=\"../if_entry\" action=\"read\"/></Transaction>"
               "<Transaction id=\"6\"><Table name=\"if_entry\" action=\"read\">"
               "<Entry><Field name=\"create\">1</Field></Entry></Table></Transaction>"));
    const std::string& got = c.ReadUntil("<Transaction id=\"6\">\n");
    EXPECT_TRUE(
        got.starts_with("<Session>\n<Transaction id=\"5\">\n<Error status=\"6\">unknown "
                        "table pthread; unknown table XShellQpapi; unknown table "
                        "../if_entry</Error>\n</Transaction>\n<Transaction id=\"6\">\n"))
        << got;
    EXPECT_TRUE(node.Alive("xshell"));
}

TEST_F(XShellTest, AddThroughXShellIsAuditedAndReadBackEscaped) {
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session><Transaction id=\"9\"><Table name=\"ats_entry\" action=\"add\">"
               "<Entry><Field name=\"SerialNumber\">00:0a:0b:0c:0d:91</Field>"
               "<Field name=\"ApHwType\">8</Field>"
               "<Field name=\"Location\">a&lt;b&amp;c</Field></Entry></Table>"
               "</Transaction>"));
    const std::string& got = c.ReadUntil("</Transaction>\n");
    EXPECT_NE(got.find("<Body status=\"0\""), std::string::npos) << got;
    std::string line = node.WaitSyslog("00:0a:0b:0c:0d:91");
    EXPECT_NE(line.find("CONFIG"), std::string::npos) << line;

    XShellClient r;
    Connect(r);
    ASSERT_TRUE(
        r.Send("<Session><Transaction id=\"10\" tag=\"true\">"
               "<Table name=\"ats_entry\" action=\"read\"/></Transaction>"));
    const std::string& back = r.ReadUntil("</Transaction>\n");
    EXPECT_NE(back.find("<Field name=\"Location\">a&lt;b&amp;c</Field>\n"), std::string::npos)
        << back;

    // The same CREATE from mailbox 43 is not audited.
    std::string out;
    ASSERT_EQ(node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "43", "--to", "0:0:29",
                        "ats_entry", "--op", "create", "--field", "SerialNumber=00:0a:0b:0c:0d:92",
                        "--field", "ApHwType=8"},
                       &out),
              0)
        << out;
    EXPECT_EQ(SqlUntil("select count(*) from NosAts;", "2\n"), "2\n");
    EXPECT_EQ(node.WaitSyslog("00:0a:0b:0c:0d:92", 500), "");
}

// A session that ended waits for its answers no longer than the agent's silence allows;
// the answer that comes after that reaches neither it nor the session after it.
TEST_F(XShellTest, LateAnswersOfAnEndedSessionReachNoLaterSession) {
    Peer("on 200 vlan get_all_request");
    Peer("reply delay 6500 more 0 record m_Name=late");
    XShellClient a;
    Connect(a);
    ASSERT_TRUE(
        a.Send("<Session cfgagentmbx=\"200\"><Transaction id=\"1\">"
               "<Table name=\"vlan\" action=\"read\"/></Transaction></Session>"));
    ASSERT_TRUE(a.ReadToEof());
    EXPECT_EQ(a.Got(),
              "<Session>\n<Transaction id=\"1\">\n<Error status=\"2\">no answer from the agent in "
              "5 s</Error>\n</Transaction>\n</Session>\n");
    ASSERT_EQ(Received("spy", "\"ClassType\": 24,").size(), 1u);
    XShellClient b;
    Connect(b);
    ASSERT_TRUE(b.Send("<Session>"));
    EXPECT_TRUE(WaitUntil(
        [&] { return node.Output("xshell").find("Cant find session") != std::string::npos; },
        10000))
        << node.Output("xshell");
    b.ReadUntil("late", 200);
    EXPECT_EQ(b.Got(), "<Session>\n");
}

TEST_F(XShellTest, TracingRedactsSecretsAndAnswersComeInPagesOfTheAgent) {
    ToggleTracing();
    // The trace is on once a probe's bytes show in it.
    XShellClient probe;
    Connect(probe);
    ASSERT_TRUE(probe.Send("<Session>"));
    ASSERT_TRUE(WaitUntil(
        [&] { return node.Output("xshell").find(": <Session>") != std::string::npos; }, 5000));
    Peer("on 200 * *");
    Peer("silent");
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session cfgagentmbx=\"200\"><Transaction id=\"2\">"
               "<Table name=\"security_profile\" action=\"add\"><Entry>"
               "<Field name=\"Name\">corp</Field>"
               "<Field name=\"PrimaryRadiusSecret\">TopSecret77</Field></Entry></Table>"
               "</Transaction>"));
    ASSERT_EQ(Received("spy", "\"ClassType\": 23,").size(), 1u);
    std::string trace = node.Output("xshell");
    EXPECT_NE(trace.find("<Field name=\"Name\">corp</Field>"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<Field name=\"PrimaryRadiusSecret\">***</Field>"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("TopSecret77"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("546f70536563726574"), std::string::npos) << trace;  // "TopSecret" in hex
}

// Sessions open at once, each with a read in flight before any answer is read: every
// session gets its own answer once; sessions that end leave the others going, and the
// sessions that follow them in their slots are served too.
TEST_F(XShellTest, SessionsAtOnceEachGetTheirOwnAnswers) {
    constexpr int kSessions = 12;
    auto read = [](int id) {
        return "<Transaction id=\"" + std::to_string(id) +
               "\"><Form name=\"qos_vars\" action=\"read\"/></Transaction>";
    };
    // Whether c's answer to transaction id came whole, after what c had before.
    auto answered = [](XShellClient& c, int id) {
        std::string open = "<Transaction id=\"" + std::to_string(id) + "\">\n";
        bool whole = WaitUntil([&] {
            size_t at = c.ReadUntil("\x01", 50).find(open);
            return at != std::string::npos &&
                   c.Got().find("</Transaction>\n", at) != std::string::npos;
        });
        const std::string& got = c.Got();
        size_t at = got.find(open);
        return whole && Count(got, open) == 1 && got.ends_with("</Transaction>\n") &&
               got.find("<Field name=\"QosMaxCallsPerAp\">", at) != std::string::npos;
    };
    std::vector<std::unique_ptr<XShellClient>> c;
    for (int i = 0; i < kSessions; ++i) {
        c.push_back(std::make_unique<XShellClient>());
        Connect(*c.back());
        ASSERT_TRUE(c.back()->Send("<Session>" + read(i + 1)));
    }
    for (int i = 0; i < kSessions; ++i)
        EXPECT_TRUE(answered(*c[i], i + 1)) << i << ": " << c[i]->Got();
    for (int i = 0; i < kSessions; i += 2) {
        ASSERT_TRUE(c[i]->Send("</Session>"));
        EXPECT_TRUE(c[i]->ReadToEof()) << i;
        EXPECT_TRUE(c[i]->Got().ends_with("</Session>\n")) << i << ": " << c[i]->Got();
        c[i] = std::make_unique<XShellClient>();
        Connect(*c[i]);
        ASSERT_TRUE(c[i]->Send("<Session>"));
    }
    for (int i = 0; i < kSessions; ++i)
        ASSERT_TRUE(c[i]->Send(read(100 + i)));
    for (int i = 0; i < kSessions; ++i) {
        EXPECT_TRUE(answered(*c[i], 100 + i)) << i << ": " << c[i]->Got();
        EXPECT_EQ(Count(c[i]->Got(), "<Transaction id="), i % 2 == 0 ? 1u : 2u) << c[i]->Got();
    }
    EXPECT_TRUE(node.Alive("xshell"));
}

TEST_F(XShellTest, SocketIsOnlyForRootAndItsGroup) {
    struct stat dir, sock;
    ASSERT_EQ(stat(node.Path("/opt/quor/var/run/xshell-pipe").c_str(), &dir), 0);
    ASSERT_EQ(stat(SocketPath().c_str(), &sock), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0770u);
    EXPECT_EQ(sock.st_mode & 0777, 0660u);
    // A client of another user and group gets no session.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        XShellClient c;
        if (!c.Connect(SocketPath()))
            _exit(0);
        c.ReadToEof(5000);
        _exit(c.Got().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A dead kernel host leaves xshell's mailbox readable for ever: the daemon stops watching
// it, says why once, and still opens sessions for its clients.
TEST_F(XShellTest, KilledHostLeavesTheDaemonIdleAndServingSessions) {
    node.host().Kill();
    ExpectIdleAndTold(node, "xshell",
                      "xshell: mailbox 0:0:71 is no longer served: the kernel host is gone "
                      "(Host is down)\n");
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(c.Send("<Session></Session>"));
    EXPECT_TRUE(c.ReadToEof());
    EXPECT_EQ(c.Got(), "<Session>\n</Session>\n");
}

}  // namespace
}  // namespace QuorTest

// webmgr beside the real agent (peerd plays only the security manager, the client
// registrar, the discovery service and the XML CLI): the empty VLAN table's page and its
// add page, the first VLAN added from the web and stored, and the AP assignments by MAC
// address shown and changed from the web, a web change leaving no audit line, an
// enumeration chosen on its page stored as its number, and a change without an answer in time.
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "../harness/agent_fixture.h"
#include "ws_node.h"

namespace WsTest {
namespace {

// The security manager's answers (admin/secret, level 15), as the pages' fixture gives them.
const char kPeers[] =
    "mailbox 38 discovery\nmailbox 43 clid\nmailbox 71 xshell\nmailbox 6 registrar raw\n"
    "mailbox 73 smm raw\n"
    "on 73 raw *\n"
    "rawecho 20=0000\n"
    "on 73 raw *\n"
    "match 0=14000000 8=05000600 24=61646d696e736563726574\n"
    "rawecho 18=0f00 20=0100 delay 300\n";

class WsRealAgent : public QuorTest::AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.InstallScriptStubs({"/etc/init.d/vlan", "/sbin/route"}));
        LayOut(node);
        InstallPages(node);
        // The web server starts once the controller has a name.
        std::ofstream(node.Path("/db/network")) << "HOSTNAME=ctl1\n";
        StartAgent(kPeers);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.StartDaemon(
            "webmgr", WebmgrArgs(node), [this] { return Serving(node); }, 20000))
            << node.Output("webmgr");
        std::string cookie = SessionCookie(Curl("/ems/EMS.html", {}));
        session_ = SessionCookie(
            Curl("/ems/EMS.html", {"-u", "admin:secret", "-b", "WSSESSION=" + cookie}));
        ASSERT_FALSE(session_.empty());
    }
    std::string Curl(const std::string& path, std::vector<std::string> extra) {
        std::vector<std::string> a = {"/usr/bin/curl",
                                      "-s",
                                      "-i",
                                      "--max-time",
                                      "30",
                                      "--unix-socket",
                                      ListenerSocket(node, kSsl),
                                      "-H",
                                      "Station: 10.0.0.5:40001"};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back("http://10.77.0.1" + path);
        std::string out;
        node.Run(a, &out, 40000);
        return out;
    }
    std::string Get(const std::string& path) {
        return Curl(path, {"-u", "admin:secret", "-b", "WSSESSION=" + session_, "-H",
                           "Origin: https://10.77.0.1"});
    }
    std::string Post(const std::string& path, const std::string& data) {
        return Curl(path, {"-u", "admin:secret", "-b", "WSSESSION=" + session_, "-H",
                           "Origin: https://10.77.0.1", "--data", data});
    }
    static std::string SessionCookie(const std::string& answer) {
        size_t at = answer.find("WSSESSION=");
        if (at == std::string::npos)
            return "";
        at += 10;
        return answer.substr(at, answer.find_first_of(";\r\n", at) - at);
    }

    std::string session_;
};

// A controller whose network file names no host name: the agent says so, and webmgr, which
// serves no page until it has one, says what it waits for; both in the system log, and the
// web server in its error trace too.
class WsWithoutHostName : public QuorTest::AgentTest {};

TEST_F(WsWithoutHostName, TheAgentAndTheWebServerSayThatTheHostNameIsMissing) {
    MakeDirs();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(node.InstallScriptStubs({"/etc/init.d/vlan", "/sbin/route"}));
    LayOut(node);
    InstallPages(node);
    std::ofstream(node.Path("/db/network")) << "";
    StartAgent(kPeers);
    if (HasFatalFailure())
        return;
    std::string said = node.WaitSyslog("The controller's host name is empty: ");
    EXPECT_NE(said.find("/db/network gives no HOSTNAME"), std::string::npos) << said;
    const std::string waits =
        "webmgr: waiting for the controller's host name (field HostName, which the agent "
        "answers empty) before serving any page";
    ASSERT_TRUE(node.StartDaemon(
        "webmgr", WebmgrArgs(node), [&] { return !node.WaitSyslog(waits, 0).empty(); }, 20000))
        << node.Output("webmgr");
    EXPECT_NE(node.Output("webmgr").find(waits), std::string::npos) << node.Output("webmgr");
    EXPECT_FALSE(Serving(node));
}

TEST_F(WsRealAgent, TheFirstVlanIsAddedFromTheEmptyTablesPage) {
    std::string a = Get("/ems/cgi?xmlt_ype=tablero&xml_mod=vlan&start=1&tabstart=vlan");
    EXPECT_NE(a.find("id=\"add\""), std::string::npos) << a;
    EXPECT_EQ(a.find("Status 27"), std::string::npos) << a;
    a = Get("/ems/ViewRow.jsp?xmlname=vlan&xmltype=table&_submit_add=Add");
    EXPECT_NE(a.find("Add VLAN Configuration"), std::string::npos) << a;
    EXPECT_NE(a.find("name=\"Tag\""), std::string::npos) << a;
    a = Post("/ems/postAction",
             "xmlname=vlan&xmltype=table&_submit_add=Add&Name=staff&Tag=40&IpAddress=10.40.0.1"
             "&NetMask=255.255.255.0&DefaultGateway=10.40.0.254&refresh=added");
    EXPECT_NE(a.find("added"), std::string::npos) << a;
    // Read until the row is there (bounded): a read may meet the agent's next commit.
    EXPECT_EQ(SqlUntil("select m_Name, m_Tag from NosVlan", "staff|40\n", 10000), "staff|40\n");
    a = Get("/ems/cgi?xmlt_ype=tablero&xml_mod=vlan&start=1&tabstart=vlan");
    EXPECT_NE(a.find(">staff<"), std::string::npos) << a;
}

TEST_F(WsRealAgent, ApAssignmentsAreShownAndChangedFromTheWebWithoutAnAuditLine) {
    std::string r =
        Ask("ap2controller_map", "create", "ApMac=00:0a:0b:00:00:01 DestinationController=10.1.2.3",
            "CREATE RESPONSE", 71);
    ASSERT_EQ(QuorTest::Field(r, "OpStatus"), "0") << r;
    EXPECT_NE(node.WaitSyslog("Assignments of APs to Controllers"), "");
    std::string a = Get(
        "/ems/cgi?xmlt_ype=tablero&xml_mod=ap2controller_map&start=1&tabstart=ap2controller_map");
    EXPECT_NE(a.find(">00:0a:0b:00:00:01<"), std::string::npos) << a;
    EXPECT_NE(a.find(">10.1.2.3<"), std::string::npos) << a;
    a = Post("/ems/postAction",
             "xmlname=ap2controller_map&xmltype=table&_submit_add=Add&ApMac=00:0a:0b:00:00:02"
             "&DestinationController=ctl-b&refresh=added");
    EXPECT_NE(a.find("added"), std::string::npos) << a;
    // Read until the row is there (bounded): on a loaded machine one read may come while
    // the agent still holds the database for its commit.
    EXPECT_EQ(SqlUntil("select count(*) from NosAp2ControllerMap", "2\n", 10000), "2\n");
    // Only the XML CLI's change reached the audit log.
    size_t lines = 0;
    for (const auto& l : node.Syslog(300))
        lines += l.find("Assignments of APs to Controllers") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

// A range page says which rows it shows of how many the agent has, and that a window
// holds none where the list is empty or ends before it; the window before one past the
// end is the list's last rows.
TEST_F(WsRealAgent, ARangePageNamesTheRowsItHoldsOrThatItHoldsNone) {
    struct Case {
        const char* window;
        const char* shown;
        const char* previous;  // "" for none
    };
    // The pages' own links name the count they knew (here none).
    auto check = [&](const Case& c) {
        std::string a =
            Get(std::string(
                    "/ems/cgi?xmlt_ype=tablero&xml_mod=vlan&multiplepages=true&totalrecords=0") +
                c.window);
        size_t at = a.find("<p id=\"shown\">");
        ASSERT_NE(at, std::string::npos) << c.window << "\n" << a;
        EXPECT_EQ(a.substr(at + 14, a.find("</p>", at) - at - 14), c.shown) << c.window;
        at = a.find("id=\"previous\"");
        std::string previous =
            at == std::string::npos
                ? ""
                : a.substr(a.find('>', at) + 1, a.find("</a>", at) - a.find('>', at) - 1);
        EXPECT_EQ(previous, c.previous) << c.window;
        EXPECT_EQ(a.find("id=\"next\""), std::string::npos) << c.window << "\n" << a;
    };
    check({"&startrecord=1&endrecord=10", "No rows", ""});
    for (const char* vlan : {"Name=staff&Tag=40&IpAddress=10.40.0.1&DefaultGateway=10.40.0.254",
                             "Name=guest&Tag=41&IpAddress=10.41.0.1&DefaultGateway=10.41.0.254"})
        EXPECT_NE(
            Post("/ems/postAction", std::string("xmlname=vlan&xmltype=table&_submit_add=Add&") +
                                        vlan + "&NetMask=255.255.255.0&refresh=added")
                .find("added"),
            std::string::npos)
            << vlan;
    ASSERT_EQ(SqlUntil("select count(*) from NosVlan", "2\n", 10000), "2\n");
    for (const Case& c : {
             Case{"&startrecord=1&endrecord=10", "Rows 1-2 of 2", ""},
             Case{"&startrecord=2&endrecord=5", "Rows 2-2 of 2", "Previous (1-1)"},
             Case{"&startrecord=16&endrecord=30", "No rows from 16 of 2", "Previous (1-2)"},
         })
        check(c);
}

// The controller's settings page offers its flags as choices of On and Off; what is chosen
// reaches the agent, which stores the number, and the page shows it chosen.
TEST_F(WsRealAgent, AnEnumerationChosenOnItsPageIsStoredAsItsNumber) {
    for (const char* chosen : {"Off", "On"}) {
        std::string a = Post("/ems/postAction",
                             std::string("xmlname=wnc_vars&xmltype=form&_submit_update=Update"
                                         "&AutoApUpgrade=") +
                                 chosen + "&refresh=updated");
        EXPECT_NE(a.find("updated"), std::string::npos) << a;
        EXPECT_EQ(Sql("select m_AutoApUpgrade from NosWncVars"),
                  std::string(chosen) == "On" ? "1\n" : "0\n");
        a = Get("/ems/cgi?xmlt_ype=formview&xml_mod=wnc_vars");
        size_t at = a.find("<select name=\"AutoApUpgrade\">");
        ASSERT_NE(at, std::string::npos) << a;
        EXPECT_NE(a.find(std::string("<option value=\"") + chosen + "\" selected>", at),
                  std::string::npos)
            << a.substr(at, 200);
    }
}

}  // namespace
}  // namespace WsTest

namespace WsTest {
namespace {

// With the agent stopped, a change from the web is not said to be refused: the page says
// that no answer came in time and that the change may still be applied, as it is once the
// agent goes on.
TEST_F(WsRealAgent, AChangeWithoutAnAnswerInTimeSaysSoAndMayStillBeApplied) {
    pid_t agent = node.Pid("cfgagent");
    ASSERT_GT(agent, 0);
    ASSERT_EQ(kill(agent, SIGSTOP), 0);
    std::string a =
        Post("/ems/postAction",
             "xmlname=vlan&xmltype=table&_submit_add=Add&Name=late&Tag=41&IpAddress=10.41.0.1"
             "&NetMask=255.255.255.0&DefaultGateway=10.41.0.254&refresh=added");
    ASSERT_EQ(kill(agent, SIGCONT), 0);
    EXPECT_NE(a.find("<h3 id=\"error\">No answer in time (vlan)</h3>"), std::string::npos) << a;
    EXPECT_NE(a.find("no answer from the agent in 5 s; the change may still be applied"),
              std::string::npos)
        << a;
    EXPECT_NE(a.find("Status 2"), std::string::npos) << a;
    EXPECT_EQ(a.find("refused"), std::string::npos) << a;
    EXPECT_TRUE(
        QuorTest::WaitUntil([&] { return Sql("select m_Name from NosVlan") == "late\n"; }, 10000));
}

}  // namespace
}  // namespace WsTest

// Commands, reboots, the log view and report pages through webmgr: the password change
// runs its program with the user as argument and the new password on its input (a
// stand-in keeping it), refused changes run nothing and show the page's error document,
// a client's command text is never run; AP and controller reboots reach peerd as SETs;
// the log view asks for the selected facility; the report page runs its script only.
#include <sys/stat.h>

#include "ws_actions_fixture.h"

namespace WsTest {
namespace {

const char kChapw[] = "/opt/quor/etc/cli/chapw.sh";
const char kShowqos[] = "/opt/quor/etc/cli/showqos.pl";

class WsCommands : public WsActions {
  protected:
    std::string ExtraScript() override {
        return "on 29 ats_entry get_all_request\nreply\n"
               "record NodeId=101 Descr=ap1\nrecord NodeId=102 Descr=ap2\n"
               "on 29 ats_entry set_request\nreply\n"
               "on 29 wnc_vars set_request\nreply\n"
               "on 29 syslog get_all_request\nreply\n"
               "record linenb=1 syslogname=security mnemonic=hello\n";
    }
    void SetUp() override {
        WsActions::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.InstallScriptStubs({kChapw, kShowqos}));
        node.ScriptInput(kChapw);
    }
    std::string Chapw(const std::string& fields, const std::string& as = "") {
        return Post("/ems/postAction",
                    "xmlname=chapw&_submit_update=Change&parameters=user&OK=Changed%21&" + fields,
                    as);
    }
};

TEST_F(WsCommands, APasswordChangeRunsTheProgramWithTheNewPasswordOnItsInput) {
    std::string a = Chapw("command=chapw&user=admin&cpasswd=secret&npasswd=n3w%21&rnpasswd=n3w%21");
    EXPECT_NE(Body(a).find("<h3>Changed!</h3>"), std::string::npos) << a << Log();
    std::vector<std::string> calls = Calls(kChapw);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("\"argv\": [\"" + node.Path(kChapw) + "\", \"admin\"]"),
              std::string::npos)
        << calls[0];
    EXPECT_EQ(node.ScriptInput(kChapw), "n3w!\nn3w!\n");
    std::string line = node.WaitSyslog("WPW");
    EXPECT_NE(line.find(" | security | info | WPW | admin@10.0.0.5 changed password OK"),
              std::string::npos)
        << line;
    // At the highest level another operator's password changes too.
    a = Chapw("command=chapw&user=oper&cpasswd=pw2&npasswd=x9&rnpasswd=x9");
    EXPECT_NE(Body(a).find("<h3>Changed!</h3>"), std::string::npos) << a;
    calls = Calls(kChapw);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].find("\", \"oper\"]"), std::string::npos) << calls[1];
    EXPECT_EQ(node.ScriptInput(kChapw), "n3w!\nn3w!\nx9\nx9\n");
}

TEST_F(WsCommands, RefusedPasswordChangesAndCommandTextsRunNothing) {
    std::string marker = node.Path("/tmp/ran");
    std::string inject = "command=%2Fbin%2Ftouch+" + marker + "%3B+echo+%5C%22";
    const std::string cases[] = {
        // The new passwords differ.
        inject + "&user=admin&cpasswd=secret&npasswd=a1&rnpasswd=b2",
        // The security manager refuses the current password.
        inject + "&user=admin&cpasswd=wrong&npasswd=a1&rnpasswd=a1",
    };
    for (const std::string& c : cases) {
        std::string a = Chapw(c);
        EXPECT_NE(a.find("The password was not changed."), std::string::npos) << c << a;
    }
    // Another operator's password, by an operator below the highest level.
    std::string oper = SignOn("oper", "pw2");
    ASSERT_FALSE(oper.empty());
    std::string a = Curl(
        kSsl, "/ems/postAction",
        {"-u", "oper:pw2", "-b", "WSSESSION=" + oper, "-H", "Origin: https://10.77.0.1", "--data",
         "xmlname=chapw&_submit_update=Change&parameters=user&command=x"
         "&user=admin&cpasswd=secret&npasswd=a1&rnpasswd=a1"});
    EXPECT_NE(a.find("The password was not changed."), std::string::npos) << a;
    EXPECT_TRUE(Calls(kChapw).empty());
    // A page without a command of its own runs nothing, whatever its command text says.
    a = Post("/ems/postAction", "xmlname=vlan&_submit_update=Go&parameters=x&x=1&" + inject);
    EXPECT_NE(a.find("id=\"error\""), std::string::npos) << a;
    EXPECT_TRUE(Requests(24, 4).empty());
    // A good change runs the program only, never the client's text.
    a = Chapw(inject + "&user=admin&cpasswd=secret&npasswd=a1&rnpasswd=a1");
    EXPECT_NE(a.find("Changed!"), std::string::npos) << a;
    EXPECT_EQ(Calls(kChapw).size(), 1u);
    struct stat sb {};
    EXPECT_NE(stat(marker.c_str(), &sb), 0);
}

TEST_F(WsCommands, SelectedApsAndTheControllerAreRebooted) {
    std::string a = Post("/ems/ViewRow.jsp",
                         "xmlname=ats_entry&xmltype=table&rebootap=Reboot"
                         "&rowselection=%0ANodeId%0D101&rowselection=%0ANodeId%0D102");
    EXPECT_NE(a.find("setTimeout('history.back();', 3*1000)"), std::string::npos) << a << Log();
    EXPECT_NE(a.find("<h3>Reboot for all the selected APs has been Initiated!</h3>"),
              std::string::npos)
        << a;
    std::vector<std::string> sets = Requests(20, 4);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_NE(sets[0].find("\"NodeId\": 101"), std::string::npos) << sets[0];
    EXPECT_NE(sets[1].find("\"NodeId\": 102"), std::string::npos) << sets[1];
    for (const std::string& s : sets)
        EXPECT_NE(s.find("\"AdministrativeState\": 3"), std::string::npos) << s;

    a = Post("/ems/ViewRow.jsp", "xmlname=ats_entry&xmltype=table&_submit_rebootc=Reboot");
    EXPECT_NE(a.find("<br><br><br><br>Controller Reboot  has been Initiated!"), std::string::npos)
        << a;
    std::vector<std::string> vars = Requests(8, 4);
    ASSERT_EQ(vars.size(), 1u) << a;
    EXPECT_NE(vars[0].find("\"AdministrativeState\": 3"), std::string::npos) << vars[0];

    a = Post("/ems/ViewRow.jsp", "xmlname=ats_entry&xmltype=table&_submit_rebootall=Reboot");
    EXPECT_NE(a.find("<h3><br><br><br><br>All APs and Controller Reboot  has been Initiated!</h3>"),
              std::string::npos)
        << a;
    vars = Requests(8, 4);
    ASSERT_EQ(vars.size(), 2u) << a;
    EXPECT_NE(vars[1].find("\"GlobalReboot\": 1"), std::string::npos) << vars[1];
    EXPECT_EQ(Requests(20, 4).size(), 2u);

    // The controller is rebooted only at the reboot row's level.
    std::string oper = SignOn("oper", "pw2");
    ASSERT_FALSE(oper.empty());
    a = Curl(kSsl, "/ems/ViewRow.jsp",
             {"-u", "oper:pw2", "-b", "WSSESSION=" + oper, "-H", "Origin: https://10.77.0.1",
              "--data", "xmlname=ats_entry&xmltype=table&_submit_rebootc=Reboot"});
    EXPECT_NE(a.find("Authorization denied"), std::string::npos) << a;
    EXPECT_EQ(Requests(8, 4).size(), 2u);
}

TEST_F(WsCommands, TheLogViewAsksForTheSelectedFacility) {
    std::string a = Post("/ems/ViewRow.jsp",
                         "xmlname=syslog_files&xmltype=table&_submit_syslog=View"
                         "&rowselection=%0AFacility%0Dsecurity");
    EXPECT_NE(a.find("hello"), std::string::npos) << a << node.Output("peerd");
    std::vector<std::string> reads = Requests(84, 2);
    std::string all;
    for (const std::string& l : node.PeerLog("peerd"))
        all += l.substr(0, 200) + "\n";
    ASSERT_FALSE(reads.empty()) << all;
    EXPECT_NE(reads.back().find("\"syslogname\": \"security\""), std::string::npos) << reads.back();
}

TEST_F(WsCommands, TheReportPageRunsItsScriptOnly) {
    node.SetScriptAnswer(kShowqos, 0, "<p>qos report</p>");
    std::string a = Get("/ems/cgi?xmlt_ype=htmlscript&xml_mod=showqos.pl");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a << Log();
    EXPECT_EQ(Body(a), "<p>qos report</p>");
    std::vector<std::string> calls = Calls(kShowqos);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("\"" + node.Path(kShowqos) + "\", \"--html\"]"), std::string::npos)
        << calls[0];
    a = Get("/ems/cgi?xmlt_ype=htmlscript&xml_mod=chapw.sh");
    EXPECT_EQ(a.find("200 OK"), std::string::npos) << a;
    EXPECT_TRUE(Calls(kChapw).empty());
    EXPECT_EQ(Calls(kShowqos).size(), 1u);
    // The report needs its row's level (6).
    std::string oper = SignOn("oper", "pw2");
    ASSERT_FALSE(oper.empty());
    a = Curl(kSsl, "/ems/cgi?xmlt_ype=htmlscript&xml_mod=showqos.pl",
             {"-u", "oper:pw2", "-b", "WSSESSION=" + oper});
    EXPECT_NE(a.find("Authorization denied"), std::string::npos) << a;
    EXPECT_EQ(Calls(kShowqos).size(), 1u);
}

}  // namespace
}  // namespace WsTest

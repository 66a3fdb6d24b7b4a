// Table pages through webmgr with peerd answering as the agent's own tables do: an empty
// table (GET-ALL status 1) is a page with its Add button and its add page is built from the
// table's header; a table opens at its first ten rows and links to the windows before and
// after by the agent's row count; an AP's edit page shows what the AP and the agent own
// without inputs and its update sends only what the operator may change; the menu opens
// the assignment tables, the alarms, the interface statistics and the QoS settings.
#include <string>
#include <vector>

#include "ws_fixture.h"

namespace WsTest {
namespace {

// Ten of the 14 APs the agent has, one answer each as the agent sends them.
std::string ApRows() {
    std::string rows = "on 29 ats_entry get_all_request\n";
    for (int i = 1; i <= 10; ++i)
        rows += "reply total 14\nrecord NodeId=" + std::to_string(i) +
                " SerialNumber=00:11:22:33:44:" + (i < 10 ? "0" : "") + std::to_string(i) + "\n";
    return rows;
}

std::string AgentTables() {
    return "on 29 vlan get_all_request\nreply status 1\n"
           "on 29 vlan create\nreply\n" +
           ApRows() +
           "on 29 ats_entry get_request\n"
           "reply\n"
           "record NodeId=6 CommNodeId=9 SerialNumber=00:11:22:33:44:06 UpTime=7200 "
           "Location=Hall-A OperationalState=1 AvailabilityStatus=3 AlarmState=1 "
           "ApHwType=2 RuntimeVersion=4.1-61\n"
           "on 29 ats_entry set_request\nreply\n"
           "on 29 ap2controller_map get_all_request\n"
           "reply total 1\nrecord ApMac=00:0a:0b:00:00:01 DestinationController=10.1.2.3\n"
           "on 29 qos_vars get_request\nreply\nrecord QosDefaultTimeToLive=300\n";
}

class WsAgentTables : public WsNode {
  protected:
    void SetUp() override {
        Prepare(true, "", AgentTables());
        if (HasFatalFailure())
            return;
        InstallPages(node);
        StartWebmgr();
        std::string cookie = SessionCookie(Curl(kSsl, "/ems/EMS.html"));
        session_ = SessionCookie(
            Curl(kSsl, "/ems/EMS.html", {"-u", "admin:secret", "-b", "WSSESSION=" + cookie}));
        ASSERT_FALSE(session_.empty());
    }
    std::string Get(const std::string& path) {
        return Curl(kSsl, path, {"-u", "admin:secret", "-b", "WSSESSION=" + session_});
    }
    std::string Post(const std::string& path, const std::string& data) {
        return Curl(kSsl, path,
                    {"-u", "admin:secret", "-b", "WSSESSION=" + session_, "-H",
                     "Origin: https://10.77.0.1", "--data", data});
    }
    // peerd's log lines of a class with the operation.
    std::vector<std::string> Requests(int cls, int op) {
        std::vector<std::string> out;
        for (const std::string& l : node.PeerLog("peerd"))
            if (l.find("\"OperationType\": " + std::to_string(op) + ",") != std::string::npos &&
                l.find("\"ClassType\": " + std::to_string(cls) + ",") != std::string::npos &&
                l.find("\"from\": \"1:1:29\"") == std::string::npos)
                out.push_back(l);
        return out;
    }

    std::string session_;
};

TEST_F(WsAgentTables, AnEmptyTableIsItsPageWithAddAndItsAddPageHasTheHeadersFields) {
    std::string a = Get("/ems/cgi?xmlt_ype=tablero&xml_mod=vlan");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_NE(a.find("id=\"add\""), std::string::npos) << a;
    EXPECT_NE(a.find("<th>Tag</th>"), std::string::npos) << a;
    EXPECT_EQ(a.find("class=\"row\""), std::string::npos) << a;
    for (const char* refusal : {"refused", "Status 27", "no entries"})
        EXPECT_EQ(a.find(refusal), std::string::npos) << refusal << "\n" << a;

    // The add page of the empty table: class 24's fields under the module's name.
    a = Curl(
        kSsl, "/ems/ViewRow.jsp?xmlname=vlan&xmltype=table&_submit_add=Add",
        {"-u", "admin:secret", "-b", "WSSESSION=" + session_, "-H", "Origin: https://10.77.0.1"});
    EXPECT_NE(a.find("<h2 id=\"title\">Add vlan</h2>"), std::string::npos) << a;
    EXPECT_NE(a.find("name=\"xmlname\" value=\"vlan\""), std::string::npos) << a;
    for (const char* field : {"name=\"Name\"", "name=\"Tag\"", "name=\"IpAddress\""})
        EXPECT_NE(a.find(field), std::string::npos) << field << "\n" << a;
    a = Post("/ems/postAction",
             "xmlname=vlan&xmltype=table&_submit_add=Add&Name=staff&Tag=40&refresh=added");
    EXPECT_NE(Body(a).find("added"), std::string::npos) << a;
    auto creates = Requests(24, 10);
    ASSERT_EQ(creates.size(), 1u) << a;
    EXPECT_NE(creates[0].find("\"Name\": \"staff\""), std::string::npos) << creates[0];
    EXPECT_NE(creates[0].find("\"Tag\": 40"), std::string::npos) << creates[0];
}

TEST_F(WsAgentTables, TablesOpenAtTheirFirstTenRowsAndLinkToTheOtherWindows) {
    // The menu's link of the AP table.
    std::string menu = Get("/ems/HTMLMenuTree.html");
    size_t at = menu.find("xml_mod=ats_entry");
    ASSERT_NE(at, std::string::npos) << menu;
    size_t from = menu.rfind("href=\"", at) + 6;
    std::string link = menu.substr(from, menu.find('"', from) - from);
    for (size_t amp; (amp = link.find("&amp;")) != std::string::npos;)
        link.replace(amp, 5, "&");
    std::string a = Get(link);
    ASSERT_FALSE(Requests(20, 2).empty()) << a;
    EXPECT_NE(Requests(20, 2).back().find("\"StartRecord\": 1, \"EndRecord\": 10,"),
              std::string::npos)
        << Requests(20, 2).back();
    EXPECT_NE(a.find(">00:11:22:33:44:10<"), std::string::npos) << a;
    EXPECT_EQ(a.find("id=\"previous\""), std::string::npos) << a;
    size_t next = a.find("id=\"next\"");
    ASSERT_NE(next, std::string::npos) << a;
    EXPECT_NE(a.find("Next (11-14)", next), std::string::npos) << a;
    from = a.find("href=\"", next) + 6;
    std::string nextLink = a.substr(from, a.find('"', from) - from);
    for (size_t amp; (amp = nextLink.find("&amp;")) != std::string::npos;)
        nextLink.replace(amp, 5, "&");

    a = Get(nextLink);
    EXPECT_NE(Requests(20, 2).back().find("\"StartRecord\": 11, \"EndRecord\": 20,"),
              std::string::npos)
        << nextLink << "\n"
        << Requests(20, 2).back();
    EXPECT_NE(a.find("Previous (1-10)"), std::string::npos) << a;
    EXPECT_NE(a.find("tabstart=ats_entry&amp;start=1\""), std::string::npos) << a;
    EXPECT_EQ(a.find("id=\"next\""), std::string::npos) << a;

    // A table opened without a start reads its first ten rows too.
    Get("/ems/cgi?xmlt_ype=tablero&xml_mod=ats_entry");
    EXPECT_NE(Requests(20, 2).back().find("\"StartRecord\": 1, \"EndRecord\": 10,"),
              std::string::npos);
}

TEST_F(WsAgentTables, AnApsEditPageLocksWhatTheApOwnsAndItsUpdateSendsOnlyTheRest) {
    std::string a =
        Get("/ems/ViewRow.jsp?xmlname=ats_entry&xmltype=table&rowselection=6"
            "&tableentry=%250ANodeId%250D6");
    EXPECT_NE(a.find("_submit_update"), std::string::npos) << a;
    // Text, no input, for what the AP and the agent own; the key stays a locked input.
    for (const char* owned : {"UpTime", "SerialNumber", "OperationalState", "CommNodeId",
                              "ApHwType", "RuntimeVersion", "AvailabilityStatus"}) {
        EXPECT_NE(a.find(std::string("id=\"ro-") + owned + "\""), std::string::npos) << owned;
        EXPECT_EQ(a.find(std::string("name=\"") + owned + "\""), std::string::npos) << owned;
    }
    EXPECT_NE(a.find("name=\"NodeId\" value=\"6\" readonly"), std::string::npos) << a;
    EXPECT_NE(a.find("name=\"Location\" value=\"Hall-A\""), std::string::npos) << a;

    // Even a post that carries them (an old page) sends only what the operator may change.
    a = Post("/ems/postAction",
             "xmlname=ats_entry&xmltype=table&_submit_update=Update&NodeId=6&Location=Hall-B"
             "&UpTime=7200&SerialNumber=00:11:22:33:44:06&OperationalState=1&CommNodeId=9"
             "&ApHwType=2&refresh=updated");
    EXPECT_NE(Body(a).find("updated"), std::string::npos) << a;
    auto sets = Requests(20, 4);
    ASSERT_EQ(sets.size(), 1u) << a;
    // NodeId (bit 0) and Location (bit 5) only.
    EXPECT_NE(sets[0].find("\"FieldMask\": 33,"), std::string::npos) << sets[0];
    EXPECT_NE(sets[0].find("\"Location\": \"Hall-B\""), std::string::npos) << sets[0];
}

TEST_F(WsAgentTables, TheMenuOpensTheAssignmentsAlarmsStatisticsAndQosSettings) {
    std::string menu = Get("/ems/HTMLMenuTree.html");
    for (const char* m :
         {"xml_mod=ap2controller_map", "xml_mod=apip2controller_map", "xml_mod=alarm_entry",
          "xml_mod=if_stats", "xmlt_ype=formview&amp;xml_mod=qos_vars"})
        EXPECT_NE(menu.find(m), std::string::npos) << m << "\n" << menu;
    std::string a = Get(
        "/ems/cgi?xmlt_ype=tablero&xml_mod=ap2controller_map&start=1&tabstart=ap2controller_map");
    EXPECT_NE(a.find(">00:0a:0b:00:00:01<"), std::string::npos) << a;
    EXPECT_NE(a.find(">10.1.2.3<"), std::string::npos) << a;
    a = Get("/ems/cgi?xmlt_ype=formview&xml_mod=qos_vars");
    EXPECT_NE(a.find("<h2 id=\"title\">qos_vars</h2>"), std::string::npos) << a;
    EXPECT_NE(a.find("name=\"QosDefaultTimeToLive\" value=\"300\""), std::string::npos) << a;
    EXPECT_NE(a.find("name=\"xmltype\" value=\"form\""), std::string::npos) << a;
}

}  // namespace
}  // namespace WsTest

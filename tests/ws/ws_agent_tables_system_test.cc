// Table pages through webmgr with peerd answering as the agent's own tables do: an empty
// table (GET-ALL status 1) is a page with its Add button and its add page is built from the
// table's header; a table opens at its first ten rows and links to the windows before and
// after by the agent's row count; an AP's edit page shows what the AP and the agent own
// without inputs and its update sends only what the operator may change; the menu opens
// the assignment tables, the alarms, the interface statistics and the QoS settings.
#include <cstdlib>
#include <string>
#include <vector>

#include "../harness/browser_fixture.h"
#include "nms/nms_registry.h"
#include "ws_fixture.h"

namespace WsTest {
namespace {

// Ten of the 14 APs the agent has, one answer each as the agent sends them.
std::string ApRows() {
    std::string rows = "on 29 ats_entry get_all_request\n";
    for (int i = 1; i <= 10; ++i)
        rows += "reply total 14\nrecord NodeId=" + std::to_string(i) +
                " SerialNumber=00:11:22:33:44:" + (i < 10 ? "0" : "") + std::to_string(i) +
                " OperationalState=1 AvailabilityStatus=3 WncIpAddr=172818433\n";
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
           "on 29 qos_vars get_request\nreply\nrecord QosDefaultTimeToLive=300 QosOnOff=1\n"
           "on 29 qos_vars set_request\nreply\n"
           // The alarm handler's one alarm and the statistics manager's counters of two
           // interfaces (each GET answered by the row its IfIndex names).
           "mailbox 31 alarms\nmailbox 30 stats\n"
           "on 31 alarm_entry get_all_request\nreply total 1\n"
           "record AlarmType=21 Severity=3 TimeStamp=1798575745 nodeType=3 classType=20 "
           "Description=mismatch Content=mismatch\n"
           "on 30 if_stats get_all_request\nreply total 3\n"
           "record IfNodeType=1 IfNodeId=1 IfIndex=1 IfDescr=eth0 IfInOctets=3000\n"
           "record IfNodeType=1 IfNodeId=1 IfIndex=2 IfDescr=eth1 IfInOctets=1000\n"
           "record IfNodeType=1 IfNodeId=1 IfIndex=3 IfDescr=eth2 IfInOctets=500\n"
           "on 30 if_stats get_request\nmatch 64=0100\nreply\n"
           "record IfNodeType=1 IfNodeId=1 IfIndex=1 IfDescr=eth0 IfInOctets=3000\n"
           "on 30 if_stats get_request\nmatch 64=0200\nreply\n"
           "record IfNodeType=1 IfNodeId=1 IfIndex=2 IfDescr=eth1 IfInOctets=1000\n"
           "on 30 if_stats get_request\nmatch 64=0300\nreply\n"
           "record IfNodeType=1 IfNodeId=1 IfIndex=3 IfDescr=eth2 IfInOctets=500\n"
           // Tables whose rows are named by the fields of their audit lines' keys.
           "on 29 wnc_snmp_community get_all_request\nreply total 1\n"
           "record CommunityStr=public ClientIpAddress=10.9.9.9 Priviledge=2\n"
           "on 29 wnc_snmp_community get_request\nreply\n"
           "record CommunityStr=public ClientIpAddress=10.9.9.9 Priviledge=2\n"
           "on 29 guest_user get_all_request\nreply total 1\n"
           "record GuestName=visitor StartTimestamp=1798575745\n"
           "on 29 guest_user get_request\nreply\n"
           "record GuestName=visitor StartTimestamp=1798575745\n";
}

// The numbers of a browser expression's JSON value ({"value": "3 4 5"}).
std::vector<double> Figures(const std::string& value) {
    std::vector<double> figures;
    size_t at = value.find(": \"");
    for (at = at == std::string::npos ? value.size() : at + 3; at < value.size();) {
        char* end = nullptr;
        double v = strtod(value.c_str() + at, &end);
        if (end == value.c_str() + at)
            break;
        figures.push_back(v);
        at = static_cast<size_t>(end - value.c_str());
    }
    return figures;
}

// The browser expression that measures the chart of the page (img#chart): its width, its
// height, then the height of each bar in pixels, from left to right; "" until it is drawn.
const char kChartBars[] =
    "var g=document.getElementById('chart');if(!g||!g.complete||!g.naturalWidth)return '';"
    "var c=document.createElement('canvas');c.width=g.naturalWidth;c.height=g.naturalHeight;"
    "var x=c.getContext('2d');x.drawImage(g,0,0);"
    "var d=x.getImageData(0,0,c.width,c.height).data;var bars=[],top=0;"
    "for(var X=0;X<c.width;X++){var n=0;for(var Y=0;Y<c.height;Y++){var p=(Y*c.width+X)*4;"
    "if(d[p+2]-d[p]>70)n++;}if(n>3)top=Math.max(top,n);else if(top){bars.push(top);top=0;}}"
    "if(top)bars.push(top);return c.width+' '+c.height+' '+bars.join(' ');";

class WsAgentTables : public WsNode {
  protected:
    // What peerd answers as the agent.
    virtual std::string Tables() { return AgentTables(); }
    void SetUp() override {
        Prepare(true, "", Tables());
        if (HasFatalFailure())
            return;
        InstallPages(node);
        StartWebmgr();
        session_ = SignOn("admin", "secret");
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
    // nginx before webmgr, answering the availability probe.
    void ServeThroughFrontEnd() {
        StartFrontEnd();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::string out;
                node.Run(
                    {"/usr/bin/curl", "-sk", "--max-time", "10", "https://127.0.0.1/probe/avail"},
                    &out, 20000);
                return out.find("WS Available") != std::string::npos;
            },
            10000));
    }
    // The chart script itself (gnuplot drawing a JPEG) and the pages' image folder.
    void InstallChart() {
        ASSERT_EQ(system(("mkdir -p " + node.Path("/opt/quor/etc/utils") + " " +
                          node.Path("/opt/wlan/etc/ws/ems/Images") +
                          " && cp " WS_SCRIPTS_DIR "/chart.pl " +
                          node.Path("/opt/quor/etc/utils/chart.pl"))
                             .c_str()),
                  0);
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

// The rows of a range page and its links: the page's row count, its "shown" line and the
// next link's text and address ("" when there is none).
struct RangePage {
    size_t rows = 0;
    std::string shown, next, nextLink;
};
RangePage ReadRangePage(const std::string& a) {
    RangePage r;
    for (size_t at = 0; (at = a.find("class=\"row\"", at)) != std::string::npos; ++at)
        ++r.rows;
    size_t at = a.find("<p id=\"shown\">");
    if (at != std::string::npos)
        r.shown = a.substr(at + 14, a.find("</p>", at) - at - 14);
    at = a.find("id=\"next\"");
    if (at != std::string::npos) {
        size_t from = a.find("href=\"", at) + 6;
        r.nextLink = a.substr(from, a.find('"', from) - from);
        for (size_t amp; (amp = r.nextLink.find("&amp;")) != std::string::npos;)
            r.nextLink.replace(amp, 5, "&");
        size_t text = a.find(">Next (", at) + 1;
        r.next = a.substr(text, a.find("</a>", text) - text);
    }
    return r;
}

// 1,200 APs, one answer each, as the agent sends its AP table.
class WsAgentTablesOfManyAps : public WsAgentTables {
  protected:
    static constexpr int kAps = 1200;
    std::string Tables() override {
        std::string rows = "on 29 ats_entry get_all_request\n";
        for (int i = 1; i <= kAps; ++i)
            rows += "reply total " + std::to_string(kAps) + "\nrecord NodeId=" + std::to_string(i) +
                    " SerialNumber=SER-" + std::to_string(i) + "\n";
        return rows;
    }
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
    EXPECT_NE(a.find("<h2 id=\"title\">Add VLAN Configuration</h2>"), std::string::npos) << a;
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
    // Without the page to show next, the change is made and answered as made.
    a = Post("/ems/postAction", "xmlname=vlan&xmltype=table&_submit_add=Add&Name=guest&Tag=41");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_NE(Body(a).find("Operation Succeeded!"), std::string::npos) << a;
    creates = Requests(24, 10);
    ASSERT_EQ(creates.size(), 2u) << a;
    EXPECT_NE(creates[1].find("\"Name\": \"guest\""), std::string::npos) << creates[1];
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

// A range page whose answer stopped short of the range says where and links the rest.
TEST_F(WsAgentTables, ARangePageSaysWhereItsAnswerStoppedAndLinksTheRest) {
    RangePage r = ReadRangePage(
        Get("/ems/cgi?xmlt_ype=tablero&xml_mod=ats_entry&multiplepages=true&startrecord=1"
            "&endrecord=14&totalrecords=14"));
    EXPECT_EQ(r.rows, 10u);
    EXPECT_EQ(r.shown, "Rows 1-10 of 14");
    EXPECT_EQ(r.next, "Next (11-14)");
    EXPECT_EQ(r.nextLink,
              "/ems/cgi?xmlt_ype=tablero&xml_mod=ats_entry&multiplepages=true&totalrecords=14"
              "&startrecord=11&endrecord=14");
}

// A range page of more rows than a thousand shows them all, and the last page links no
// next one.
TEST_F(WsAgentTablesOfManyAps, ARangePageShowsEveryRowAskedForAndTheLastLinksNoNext) {
    std::string all = std::to_string(kAps);
    std::string a =
        Get("/ems/cgi?xmlt_ype=tablero&xml_mod=ats_entry&multiplepages=true"
            "&startrecord=1&endrecord=" +
            all + "&totalrecords=" + all);
    RangePage r = ReadRangePage(a);
    EXPECT_EQ(r.rows, static_cast<size_t>(kAps));
    EXPECT_NE(a.find(">SER-" + all + "<"), std::string::npos);
    EXPECT_EQ(r.shown, "Rows 1-" + all + " of " + all);
    EXPECT_EQ(r.next, "") << r.nextLink;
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
    EXPECT_NE(a.find("<h2 id=\"title\">Global Quality-of-Service Parameters</h2>"),
              std::string::npos)
        << a;
    EXPECT_NE(a.find("name=\"QosDefaultTimeToLive\" value=\"300\""), std::string::npos) << a;
    EXPECT_NE(a.find("name=\"xmltype\" value=\"form\""), std::string::npos) << a;
}

// Headless Chromium through nginx, clicking the pages' own buttons: the first VLAN added
// from the empty table's page, then on-line AP 6's location changed on its edit page (each
// step kept in the tab's session storage, since every click loads a new page).
TEST_F(WsAgentTables, ChromiumAddsTheFirstVlanAndEditsAnOnlineAp) {
    ServeThroughFrontEnd();
    if (HasFatalFailure())
        return;
    QuorTest::Browser browser(node);
    ASSERT_TRUE(browser.Start()) << node.Output("chromium");
    std::string value;
    const char* addSteps =
        "(function(){if(window.stepTaken)return '';"
        "var s=sessionStorage.getItem('step')||'0';var t=document.title;"
        "var f=document.forms[0];function go(n,id){sessionStorage.setItem('step',n);"
        "window.stepTaken=true;document.getElementById(id).click();return '';}"
        "if(s=='0'&&t=='VLAN Configuration')return go('1','add');"
        "if(s=='1'&&t=='Add VLAN Configuration'){f.Name.value='staff';f.Tag.value='40';return "
        "go('2','add');}"
        "if(s=='2'&&t=='VLAN Configuration')return 'done';return '';})()";
    std::string seen;
    auto peerLog = [&] {
        seen.clear();
        for (const std::string& l : node.PeerLog("peerd"))
            seen += l.substr(0, 300) + "\n";
        return seen;
    };
    ASSERT_TRUE(browser.Open("https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=vlan", addSteps,
                             &value, "admin", "secret", "", 60))
        << value << peerLog();
    auto creates = Requests(24, 10);
    ASSERT_EQ(creates.size(), 1u) << peerLog();
    EXPECT_NE(creates[0].find("\"Name\": \"staff\""), std::string::npos) << creates[0];
    EXPECT_NE(creates[0].find("\"Tag\": 40"), std::string::npos) << creates[0];

    const char* editSteps =
        "(function(){if(window.stepTaken)return '';"
        "var s=sessionStorage.getItem('edit')||'0';var t=document.title;"
        "var f=document.forms[0];"
        "if(s=='0'&&t=='Edit AP Table'){if(f.UpTime||f.SerialNumber)return 'inputs';"
        "f.Location.value='Hall-B';sessionStorage.setItem('edit','1');window.stepTaken=true;"
        "document.getElementById('update').click();return '';}"
        "if(s=='1'&&t=='AP Table')return 'done';return '';})()";
    ASSERT_TRUE(browser.Open(
        "https://127.0.0.1/ems/ViewRow.jsp?xmlname=ats_entry&xmltype=table&rowselection=6"
        "&tableentry=%250ANodeId%250D6",
        editSteps, &value, "admin", "secret", "", 60))
        << value << peerLog();
    auto sets = Requests(20, 4);
    ASSERT_EQ(sets.size(), 1u) << peerLog();
    EXPECT_NE(sets[0].find("\"Location\": \"Hall-B\""), std::string::npos) << sets[0];
    // The page's other inputs go along; nothing the AP or the agent owns does.
    size_t at = sets[0].find("\"FieldMask\": ");
    ASSERT_NE(at, std::string::npos) << sets[0];
    uint64_t mask = strtoull(sets[0].c_str() + at + 13, nullptr, 10);
    const Quor::Nms::ClassInfo* cls = Quor::Nms::FindClass("ats_entry");
    ASSERT_NE(cls, nullptr);
    for (const char* owned : {"CommNodeId", "SerialNumber", "UpTime", "OperationalState",
                              "AvailabilityStatus", "AlarmState", "ApHwType", "RuntimeVersion"})
        EXPECT_EQ(mask & Quor::Nms::FindField(*cls, owned)->mask, 0u) << owned << " " << sets[0];
    EXPECT_NE(mask & Quor::Nms::FindField(*cls, "Location")->mask, 0u) << sets[0];
}

// The rows of the SNMP community and guest user tables link to their own edit pages: the
// link names the row by its key fields, and the edit page reads that row.
TEST_F(WsAgentTables, EveryTablesRowsLinkToTheirOwnEditPage) {
    struct Case {
        const char* module;
        int cls;
        const char* key;    // the key as the link carries it
        const char* input;  // the edit page's locked key input
        const char* asked;  // what the agent is asked for
    } cases[] = {
        {"wnc_snmp_community", 49, "%0ACommunityStr%0Dpublic%0AClientIpAddress%0D10.9.9.9",
         "name=\"CommunityStr\" value=\"public\" readonly", "\"CommunityStr\": \"public\""},
        {"guest_user", 100, "%0AGuestName%0Dvisitor",
         "name=\"GuestName\" value=\"visitor\" readonly", "\"GuestName\": \"visitor\""},
    };
    for (const Case& c : cases) {
        std::string a = Get(std::string("/ems/cgi?xmlt_ype=tablero&xml_mod=") + c.module);
        size_t at = a.find("class=\"edit\" href=\"");
        ASSERT_NE(at, std::string::npos) << c.module << "\n" << a;
        at += 19;
        std::string link = a.substr(at, a.find('"', at) - at);
        for (size_t amp; (amp = link.find("&amp;")) != std::string::npos;)
            link.replace(amp, 5, "&");
        EXPECT_NE(link.find(std::string("&tableentry=") + c.key), std::string::npos)
            << c.module << ": " << link;
        a = Get(link);
        EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << c.module << "\n" << a;
        EXPECT_NE(a.find(c.input), std::string::npos) << c.module << "\n" << a;
        auto gets = Requests(c.cls, 0);
        ASSERT_FALSE(gets.empty()) << c.module;
        EXPECT_NE(gets.back().find(c.asked), std::string::npos) << gets.back();
    }
}

// The pages as an operator reads them, in headless Chromium through nginx: the AP table
// under its title with its states by name and the controller's address dotted, the alarm
// list with its date, the QoS settings with their flags as choices (one chosen and sent:
// the agent gets the number), every page styled by the stylesheet, and the statistics
// chart of two selected interfaces a picture whose bars stand as their counters do.
TEST_F(WsAgentTables, ChromiumShowsNamesDatesStylesAndAChartOfTheSelectedRows) {
    // The stylesheet is a file of the pages' folder.
    std::string css = Curl(kSsl, "/ems/Styles/ems.css",
                           {"-u", "admin:secret", "-b", "WSSESSION=" + session_, "-H",
                            "Referer: https://10.77.0.1/ems/EMS.html"});
    EXPECT_EQ(Status(css), "HTTP/1.1 200 OK ") << css;
    EXPECT_NE(Body(css).find("font-family"), std::string::npos) << css;
    InstallChart();
    ServeThroughFrontEnd();
    if (HasFatalFailure())
        return;
    QuorTest::Browser browser(node);
    ASSERT_TRUE(browser.Start()) << node.Output("chromium");
    std::string shots = QuorTest::ScreenshotFolder();
    // A page's title, its text and the font its body is set in (the stylesheet's).
    const char* page =
        "(function(){var r=document.getElementById('rows')||document.forms[0];"
        "if(!r||document.readyState!='complete')return '';return "
        "document.title+'\\n'+getComputedStyle(document.body).fontFamily+"
        "'\\n'+document.body.innerText;})()";
    std::string value;
    ASSERT_TRUE(browser.Open("https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=ats_entry", page,
                             &value, "admin", "secret", shots + "/ws-ap-table.png"))
        << value;
    EXPECT_NE(value.find("{\"value\": \"AP Table\\n"), std::string::npos) << value;
    EXPECT_NE(value.find("sans-serif"), std::string::npos) << value;
    for (const char* shown : {"Enabled", "Online", "10.77.0.1", "Serial Number"})
        EXPECT_NE(value.find(shown), std::string::npos) << shown << "\n" << value;
    EXPECT_EQ(value.find("172818433"), std::string::npos) << value;

    ASSERT_TRUE(browser.Open("https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=alarm_entry", page,
                             &value, "admin", "secret", shots + "/ws-alarms.png"))
        << value;
    EXPECT_NE(value.find("{\"value\": \"Alarms Table\\n"), std::string::npos) << value;
    for (const char* shown : {"2026-12-29 20:22:25 UTC", "ApSoftwareVersionMismatch", "Critical"})
        EXPECT_NE(value.find(shown), std::string::npos) << shown << "\n" << value;
    EXPECT_EQ(value.find("1798575745"), std::string::npos) << value;

    // The QoS flag is a choice of On and Off, On chosen; Off is chosen and sent.
    const char* qos =
        "(function(){if(window.stepTaken)return '';var s=sessionStorage.getItem('qos')||'0';"
        "var f=document.forms[0];if(!f)return '';"
        "if(s=='0'&&f.QosOnOff){var o=[];for(var i=0;i<f.QosOnOff.options.length;i++)"
        "o.push(f.QosOnOff.options[i].value);sessionStorage.setItem('seen',f.QosOnOff.tagName+' '+"
        "o.join(',')+' "
        "'+f.QosOnOff.value);f.QosOnOff.value='Off';sessionStorage.setItem('qos','1');"
        "window.stepTaken=true;document.getElementById('update').click();return '';}"
        "if(s=='1'&&document.title=='Global Quality-of-Service Parameters')"
        "return sessionStorage.getItem('seen');return '';})()";
    ASSERT_TRUE(browser.Open("https://127.0.0.1/ems/cgi?xmlt_ype=formview&xml_mod=qos_vars", qos,
                             &value, "admin", "secret", shots + "/ws-qos.png", 60))
        << value;
    EXPECT_EQ(value, "{\"value\": \"SELECT Off,On On\"}\n");
    auto sets = Requests(5, 4);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find("\"QosOnOff\": 0,"), std::string::npos) << sets[0];

    // Two of the three interfaces charted by their received bytes: the statistics request of
    // both rows as the page's own redraw form sends it (the rows' key texts with their line
    // ends escaped, their fields in another order than the table's), and the page it answers
    // shown in its place.
    std::string chart =
        "(function(){if(!document.getElementById('chart')){if(window.sent)return '';"
        "if(document.getElementsByName('rowselection').length<2)return '';window.sent=1;"
        "var b=new URLSearchParams();b.append('xmlname','if_stats');b.append('xmltype','table');"
        "b.append('_submit_statistics','Statistics');b.append('statistic','IfInOctets');"
        "b.append('statrowselections','%0AIfNodeId%0D1%0AIfIndex%0D1%0AIfNodeType%0DWnc "
        "%0AIfNodeType%0DWnc%0AIfNodeId%0D1%0AIfIndex%0D2');"
        "fetch('/ems/ViewRow.jsp',{method:'POST',body:b}).then(function(r){return r.text();})"
        ".then(function(t){document.open();document.write(t);document.close();});return '';}" +
        std::string(kChartBars) + "})()";
    ASSERT_TRUE(browser.Open("https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=if_stats", chart,
                             &value, "admin", "secret", shots + "/ws-chart.png", 60))
        << value;
    std::vector<double> figures = Figures(value);
    // Width, height, then one height per bar: 3,000 and 1,000 bytes.
    ASSERT_EQ(figures.size(), 4u) << value;
    EXPECT_GT(figures[0], 0);
    EXPECT_GT(figures[2], 100) << value;
    EXPECT_NEAR(figures[2] / figures[3], 3.0, 0.2) << value;
}

// Each table's page offers what its class takes: the configuration tables add and delete,
// the alarm list deletes, the statistics tables chart a chosen counter; headings the
// agent gives no label read as words, durations as days to seconds.
TEST_F(WsAgentTables, EachTablesPageOffersOnlyItsClassesActionsAndReadableColumns) {
    struct Case {
        const char* module;
        std::vector<const char*> shown, absent;
    } cases[] = {
        {"vlan", {"id=\"add\"", "id=\"delete\""}, {"_submit_statistics"}},
        {"alarm_entry",
         {"id=\"delete\"", "<th>Masked By</th>",
          "<th>Alarm Type / Node Id / Node Type / Class Type / Instance Id</th>"},
         {"id=\"add\"", "_submit_statistics"}},
        {"if_stats",
         {"name=\"_submit_statistics\"", "<option value=\"IfInOctets\">", ">2 / 1 / Wnc</a>"},
         {"id=\"add\"", "id=\"delete\"", "<option value=\"IfIndex\">"}},
        {"ats_entry", {"<th>Comm Node Id</th>", "<th>Node Id</th>"}, {"<th>CommNodeId</th>"}},
    };
    for (const Case& c : cases) {
        std::string a = Get(std::string("/ems/cgi?xmlt_ype=tablero&xml_mod=") + c.module);
        EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << c.module << "\n" << a;
        for (const char* t : c.shown)
            EXPECT_NE(a.find(t), std::string::npos) << c.module << ": " << t << "\n" << a;
        for (const char* t : c.absent)
            EXPECT_EQ(a.find(t), std::string::npos) << c.module << ": " << t << "\n" << a;
    }
    // The alarm's node type and class by name in its key, its content (the description
    // again) once.
    std::string alarms = Get("/ems/cgi?xmlt_ype=tablero&xml_mod=alarm_entry");
    EXPECT_NE(alarms.find(" / 0 / Ats / ats_entry / 0</a>"), std::string::npos) << alarms;
    EXPECT_EQ(alarms.find("<td>mismatch</td>"), alarms.rfind("<td>mismatch</td>")) << alarms;
    // AP 6 has been up 7,200 seconds.
    std::string a =
        Get("/ems/ViewRow.jsp?xmlname=ats_entry&xmltype=table&rowselection=6"
            "&tableentry=%250ANodeId%250D6");
    EXPECT_NE(a.find("id=\"ro-UpTime\">0d:2h:0m:0s<"), std::string::npos) << a;
    EXPECT_NE(a.find("Link Probing Duration"), std::string::npos) << a;
    EXPECT_EQ(a.find("Op State"), std::string::npos) << a;
    // The add page asks for the AP's id, not for what the agent and the AP own.
    a = Post("/ems/ViewRow.jsp", "xmlname=ats_entry&xmltype=table&_submit_add=Add");
    EXPECT_NE(a.find("name=\"NodeId\""), std::string::npos) << a;
    for (const char* owned :
         {"name=\"UpTime\"", "name=\"OperationalState\"", "name=\"SerialNumber\""})
        EXPECT_EQ(a.find(owned), std::string::npos) << owned << "\n" << a;
}

// Headless Chromium on the interface statistics: two of the three rows' boxes ticked, the
// received bytes chosen and the Chart button pressed give a chart of exactly those two
// rows (the picture decoded: two bars, as 3,000 stands to 500).
TEST_F(WsAgentTables, ChromiumChartsTheSelectedRowsByTheChosenCounter) {
    InstallChart();
    ServeThroughFrontEnd();
    if (HasFatalFailure())
        return;
    QuorTest::Browser browser(node);
    ASSERT_TRUE(browser.Start()) << node.Output("chromium");
    std::string chart =
        "(function(){if(!document.getElementById('chart')){if(window.sent)return '';"
        "var boxes=document.getElementsByName('rowselection');if(boxes.length<3)return '';"
        "boxes[0].checked=true;boxes[2].checked=true;"
        "document.getElementById('statistic').value='IfInOctets';window.sent=1;"
        "document.getElementById('statistics').click();return '';}" +
        std::string(kChartBars) + "})()";
    std::string value;
    ASSERT_TRUE(browser.Open("https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=if_stats", chart,
                             &value, "admin", "secret",
                             QuorTest::ScreenshotFolder() + "/ws-chart-selected.png", 60))
        << value;
    std::vector<double> figures = Figures(value);
    ASSERT_EQ(figures.size(), 4u) << value;
    EXPECT_GT(figures[2], 100) << value;
    EXPECT_NEAR(figures[2] / figures[3], 6.0, 0.5) << value;
}

// Headless Chromium on the AP table's second window (rows 11 to 20): the first cell of a
// row opens the row's edit page, and its Update returns to the window it came from.
TEST_F(WsAgentTables, ChromiumEditsARowFromItsFirstCellAndReturnsToItsWindow) {
    ServeThroughFrontEnd();
    if (HasFatalFailure())
        return;
    QuorTest::Browser browser(node);
    ASSERT_TRUE(browser.Start()) << node.Output("chromium");
    const char* steps =
        "(function(){if(window.stepTaken)return '';"
        "var s=sessionStorage.getItem('edit')||'0';var t=document.title;"
        "function go(n,el){sessionStorage.setItem('edit',n);window.stepTaken=true;el.click();"
        "return '';}"
        "if(s=='0'&&t=='AP Table'){var c=document.querySelector('tr.row td a');"
        "return c?go('1',c):'';}"
        "if(s=='1'&&t=='Edit AP Table'){document.forms[0].Location.value='Hall-C';"
        "return go('2',document.getElementById('update'));}"
        "if(s=='2'&&t=='AP Table'){var w=document.getElementById('windows');"
        "return 'back '+(w?w.innerText:'');}return '';})()";
    std::string value;
    ASSERT_TRUE(
        browser.Open("https://127.0.0.1/ems/cgi?xml_mod=ats_entry&xmlt_ype=tablero"
                     "&tabstart=ats_entry&start=11",
                     steps, &value, "admin", "secret", "", 60))
        << value;
    auto sets = Requests(20, 4);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find("\"Location\": \"Hall-C\""), std::string::npos) << sets[0];
    // The page after the update is the window of rows 11 on.
    EXPECT_NE(value.find("back Previous (1-10)"), std::string::npos) << value;
    EXPECT_NE(Requests(20, 2).back().find("\"StartRecord\": 11, \"EndRecord\": 20,"),
              std::string::npos)
        << Requests(20, 2).back();
}

}  // namespace
}  // namespace WsTest

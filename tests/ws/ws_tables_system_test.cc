// Table pages through webmgr with peerd playing the agent's tables: the rendered VLAN
// table and its record window, raw XML in chunks, adding, editing and deleting rows with
// the typed fields the agent gets, a partly refused delete, read-only sessions, option
// lists of an empty list module, refused reads, and the origin and level checks of
// changes.  peerd's log shows the exact requests.
#include <cstring>

#include "../harness/browser_fixture.h"
#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"
#include "ws_fixture.h"

namespace WsTest {
namespace {

// The offset of a VLAN's name in the wire bytes of a request about it.
size_t NameOffset() {
    const Quor::Nms::ClassInfo* cls = Quor::Nms::FindClass("vlan");
    std::vector<uint8_t> rec(cls->recordSize, 0);
    Quor::Nms::SetText(*Quor::Nms::FindField(*cls, "Name"), rec.data(), "QQQQ");
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr{};
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_DELETE, cls->classType, 0);
    nms_msg_hdr_write(&buf, &hdr);
    cls->write(&buf, rec.data());
    const uint8_t* at =
        static_cast<const uint8_t*>(memmem(buf.m_Data, NmsBufSize(&buf), "QQQQ", 4));
    return at != nullptr ? static_cast<size_t>(at - buf.m_Data) : 0;
}

std::string Hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

std::string TableScript() {
    std::string off = std::to_string(NameOffset());
    return "on 29 vlan get_all_request\n"
           "reply\n"
           "record Name=red Tag=10 IpAddress=10.1.0.1\n"
           "record Name=blue Tag=20\n"
           "record Name=green Tag=30\n"
           "on 29 vlan get_request\n"
           "reply\n"
           "record Name=blue Tag=20\n"
           "on 29 vlan create\nreply\n"
           "on 29 vlan set_request\nreply\n"
           "on 29 vlan delete\nreply\n"
           "on 29 vlan delete\n"
           "match " +
           off + "=" + Hex("blue") +
           "\n"
           "reply status 16 error VLAN-blue-is-in-use\n"
           "on 29 ess get_all_request\n"
           "reply\n"
           "record EssId=corp VlanName=red\n"
           "on 29 gre get_all_request\nreply status 1\n"
           "on 29 security_profile get_all_request\nreply status 1\n"
           "on 29 radius_profile get_all_request\nreply status 5 error refused-by-the-agent\n";
}

class WsTablePages : public WsNode {
  protected:
    void SetUp() override {
        Prepare(true, "", TableScript());
        if (HasFatalFailure())
            return;
        InstallPages(node);
    }
    std::string SignOn() {
        std::string cookie = SessionCookie(Curl(kSsl, "/ems/EMS.html"));
        return SessionCookie(
            Curl(kSsl, "/ems/EMS.html", {"-u", "admin:secret", "-b", "WSSESSION=" + cookie}));
    }
    std::vector<std::string> As(const std::string& session, std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"-u", "admin:secret", "-b", "WSSESSION=" + session};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // peerd's log lines of class 24 with the operation.
    std::vector<std::string> Requests(int op) {
        std::vector<std::string> out;
        for (const std::string& l : node.PeerLog("peerd"))
            if (l.find("\"OperationType\": " + std::to_string(op) + ",") != std::string::npos &&
                l.find("\"ClassType\": 24,") != std::string::npos)
                out.push_back(l);
        return out;
    }
    static std::string Dechunk(const std::string& body) {
        std::string out;
        size_t at = 0;
        for (;;) {
            size_t eol = body.find("\r\n", at);
            if (eol == std::string::npos)
                return "";
            size_t n = strtoul(body.substr(at, eol - at).c_str(), nullptr, 16);
            if (n == 0)
                return out;
            out += body.substr(eol + 2, n);
            at = eol + 2 + n + 2;
        }
    }
};

TEST_F(WsTablePages, TheVlanTableIsRenderedAndItsWindowGoesToTheAgent) {
    StartWebmgr();
    std::string s = SignOn();
    ASSERT_FALSE(s.empty());
    std::string a = Curl(kSsl, "/ems/cgi?xmlt_ype=tablero&xml_mod=vlan", As(s));
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_EQ(Header(a, "Transfer-Encoding"), "chunked") << a;
    for (const char* name : {">red<", ">blue<", ">green<", ">10.1.0.1<", "_submit_delete"})
        EXPECT_NE(a.find(name), std::string::npos) << name << "\n" << a;
    ASSERT_FALSE(Requests(2).empty());
    // The table opens at its first window of ten rows.
    EXPECT_NE(Requests(2).back().find("\"StartRecord\": 1, \"EndRecord\": 10,"), std::string::npos);

    Curl(kSsl, "/ems/cgi?xmlt_ype=tablero&xml_mod=vlan&start=11&tabstart=vlan", As(s));
    EXPECT_NE(Requests(2).back().find("\"StartRecord\": 11, \"EndRecord\": 20,"), std::string::npos)
        << Requests(2).back();

    // Raw XML in chunks that decode to a valid document.
    a = Curl(kSsl, "/ems/cgi?xmlt_ype=tablero&xml_mod=vlan&getxml=tag", As(s, {"--raw"}));
    EXPECT_EQ(Header(a, "Transfer-Encoding"), "chunked") << a;
    std::string xml = Dechunk(Body(a));
    ASSERT_FALSE(xml.empty()) << a;
    Put("/tmp/vlan.xml", xml);
    std::string out;
    EXPECT_EQ(node.Run({"/usr/bin/xmllint", "--noout", node.Path("/tmp/vlan.xml")}, &out), 0)
        << out << xml;
    EXPECT_NE(xml.find("<Field name=\"Name\">green</Field>"), std::string::npos) << xml;
}

TEST_F(WsTablePages, RowsAreAddedEditedAndDeletedWithTypedFields) {
    StartWebmgr();
    std::string s = SignOn();
    const std::vector<std::string> origin = {"-H", "Origin: https://10.77.0.1"};
    std::string a =
        Curl(kSsl, "/ems/postAction",
             As(s, {"-H", "Origin: https://10.77.0.1", "--data",
                    "xmlname=vlan&xmltype=table&_submit_add=Add&Name=" + std::string(29, '0') +
                        "&Tag=40"
                        "&IpAddress=aggregate+_member_IP1+_member_IP2+_member_IP3+_member_IP4"
                        "&_member_IP1=10&_member_IP2=1&_member_IP3=2&_member_IP4=3"
                        "&OverrideDefaultDHCPServer=checkboxpair+dhcpbox"
                        "&refresh=%3Chtml%3Eadded%3C%2Fhtml%3E"}));
    EXPECT_NE(Body(a).find("<html>added</html>"), std::string::npos) << a;
    ASSERT_EQ(Requests(10).size(), 1u) << a;
    std::string create = Requests(10).front();
    EXPECT_NE(create.find("\"Tag\": 40"), std::string::npos) << create;
    EXPECT_NE(create.find("10.1.2.3"), std::string::npos) << create;
    EXPECT_NE(create.find("\"OverrideDefaultDHCPServer\": 0"), std::string::npos) << create;

    // A bit string from ticked boxes, into a text field the log shows as it came.
    Curl(kSsl, "/ems/postAction",
         As(s, {"-H", "Origin: https://10.77.0.1", "--data",
                "xmlname=vlan&xmltype=table&_submit_update=Update&Name=aggregate+_member_BIT1"
                "&_member_BIT1=1&_member_BIT1=4&Tag=41&refresh=ok"}));
    ASSERT_EQ(Requests(4).size(), 1u);
    EXPECT_NE(Requests(4).front().find("\"Name\": \"" + std::string(29, '0') + "101\""),
              std::string::npos)
        << Requests(4).front();

    // The edit page of one row reads that row by its key.
    a = Curl(kSsl,
             "/ems/ViewRow.jsp?xmlname=vlan&xmltype=table&rowselection=1"
             "&tableentry=%250AName%250Dblue",
             As(s));
    EXPECT_NE(a.find("_submit_update"), std::string::npos) << a;
    ASSERT_FALSE(Requests(0).empty());
    EXPECT_NE(Requests(0).back().find("\"Name\": \"blue\""), std::string::npos);

    // Three rows deleted, the second refused: all three are tried and the page says why.
    a = Curl(kSsl, "/ems/ViewRow.jsp",
             As(s, {"-H", "Origin: https://10.77.0.1", "--data",
                    "xmlname=vlan&xmltype=table&_submit_delete=Delete&refresh=gone"
                    "&rowselection=%0AName%0Dred&rowselection=%0AName%0Dblue"
                    "&rowselection=%0AName%0Dgreen"}));
    std::vector<std::string> deletes = Requests(13);
    ASSERT_EQ(deletes.size(), 3u) << a;
    EXPECT_NE(deletes[0].find("\"Name\": \"red\""), std::string::npos);
    EXPECT_NE(deletes[2].find("\"Name\": \"green\""), std::string::npos);
    EXPECT_NE(a.find("VLAN-blue-is-in-use"), std::string::npos) << a;
}

TEST_F(WsTablePages, ChangesNeedThisServersPagesAndTheChangeLevel) {
    StartWebmgr({"-l", "3"});
    std::string s = SignOn();
    // A level-3 session sees the table read-only.
    std::string a = Curl(kSsl, "/ems/cgi?xmlt_ype=tablero&xml_mod=vlan", As(s));
    EXPECT_NE(a.find(">red<"), std::string::npos) << a;
    EXPECT_EQ(a.find("_submit_delete"), std::string::npos) << a;
    // and may not change it.
    a = Curl(kSsl, "/ems/postAction",
             As(s, {"-H", "Origin: https://10.77.0.1", "--data",
                    "xmlname=vlan&xmltype=table&_submit_add=Add&Name=x&refresh=ok"}));
    EXPECT_NE(a.find("Authorization denied"), std::string::npos) << a;
    EXPECT_TRUE(Requests(10).empty());
}

TEST_F(WsTablePages, PostsFromOtherSitesAreRefused) {
    StartWebmgr();
    std::string s = SignOn();
    for (const std::vector<std::string>& from : {std::vector<std::string>{},
                                                 {"-H", "Origin: https://evil.example"},
                                                 {"-H", "Referer: https://evil.example/ems/cgi"}}) {
        std::vector<std::string> extra = from;
        extra.insert(extra.end(),
                     {"--data", "xmlname=vlan&xmltype=table&_submit_add=Add&Name=x&refresh=ok"});
        std::string a = Curl(kSsl, "/ems/postAction", As(s, extra));
        EXPECT_EQ(Status(a), "HTTP/1.1 403 Forbidden") << a;
    }
    EXPECT_TRUE(Requests(10).empty());
}

TEST_F(WsTablePages, EmptyListModulesGiveEmptyChoicesAndRefusedReadsTheAgentsText) {
    StartWebmgr();
    std::string s = SignOn();
    // The add page of ESS profiles: the VLAN names are a list, the others are empty.
    std::string a = Curl(kSsl, "/ems/ViewRow.jsp?xmlname=ess&xmltype=table&_submit_add=Add",
                         As(s, {"-H", "Origin: https://10.77.0.1"}));
    EXPECT_NE(a.find("<select name=\"VlanName\">"), std::string::npos) << a;
    EXPECT_NE(a.find("<option value=\"blue\">blue</option>"), std::string::npos) << a;
    EXPECT_NE(a.find("<select name=\"GreName\"></select>"), std::string::npos) << a;
    EXPECT_EQ(a.find("refused"), std::string::npos) << a;
    // A refused read shows the error page with the agent's description.
    a = Curl(kSsl, "/ems/cgi?xmlt_ype=tablero&xml_mod=radius_profile", As(s));
    EXPECT_NE(a.find("refused-by-the-agent"), std::string::npos) << a;
}

}  // namespace
}  // namespace WsTest

namespace WsTest {
namespace {

// Headless Chromium through nginx: the VLAN table, then a row added, one edited and one
// deleted by clicking the pages' own buttons (each step is kept in the tab's session
// storage, since every click loads a new page).
TEST_F(WsTablePages, ChromiumShowsTheTableAndAddsEditsAndDeletesRows) {
    StartWebmgr();
    StartFrontEnd();
    if (HasFatalFailure())
        return;
    // Raw XML through nginx: valid chunks that decode to a valid document.
    auto tls = [&](const std::string& path, const std::vector<std::string>& extra) {
        std::vector<std::string> a = {"/usr/bin/curl", "-sk", "-i", "--raw", "--max-time", "30"};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back("https://127.0.0.1" + path);
        std::string out;
        node.Run(a, &out, 40000);
        return out;
    };
    // nginx's listener is up once the probe answers through it.
    ASSERT_TRUE(WaitUntil(
        [&] { return tls("/probe/avail", {}).find("WS Available") != std::string::npos; }, 10000));
    std::string cookie = SessionCookie(tls("/ems/EMS.html", {}));
    std::string session =
        SessionCookie(tls("/ems/EMS.html", {"-u", "admin:secret", "-b", "WSSESSION=" + cookie}));
    std::string raw = tls("/ems/cgi?xmlt_ype=tablero&xml_mod=vlan&getxml=tag",
                          {"-u", "admin:secret", "-b", "WSSESSION=" + session});
    std::string xml = Dechunk(Body(raw));
    ASSERT_FALSE(xml.empty()) << raw;
    Put("/tmp/vlan.xml", xml);
    std::string lint;
    EXPECT_EQ(node.Run({"/usr/bin/xmllint", "--noout", node.Path("/tmp/vlan.xml")}, &lint), 0)
        << lint << xml;

    QuorTest::Browser browser(node);
    ASSERT_TRUE(browser.Start()) << node.Output("chromium");
    std::string shots = QuorTest::ScreenshotFolder();
    std::string shot = shots + "/ws-vlan-table.png";
    unlink(shot.c_str());
    std::string value;
    const std::string table = "https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=vlan";
    ASSERT_TRUE(browser.Open(table,
                             "(function(){var r=document.getElementById('rows');"
                             "return r&&r.innerText.indexOf('green')>=0?r.innerText:'';})()",
                             &value, "admin", "secret", shot))
        << value << node.Output("chromium");
    EXPECT_NE(value.find("red"), std::string::npos) << value;
    EXPECT_EQ(access(shot.c_str(), F_OK), 0);
    RecordProperty("screenshot", shot);

    // A step runs only on a page loaded after the last click: the page a click leaves
    // stays up (and is evaluated again) until the answer to its request has come, and
    // the table after the delete has the title of the table it was clicked on.
    const char* steps =
        "(function(){if(window.stepTaken)return '';"
        "var s=sessionStorage.getItem('step')||'0';var t=document.title;"
        "var f=document.forms[0];function click(n,e){sessionStorage.setItem('step',n);"
        "window.stepTaken=true;e.click();return '';}"
        "function go(n,id){return click(n,document.getElementById(id));}"
        "if(s=='0'&&t=='VLAN Configuration')return go('1','add');"
        "if(s=='1'&&t=='Add VLAN Configuration'){f.Name.value='purple';f.Tag.value='50';return "
        "go('2','add');}"
        "if(s=='2'&&t=='VLAN Configuration')return click('3',document.querySelector('a.edit'));"
        "if(s=='3'&&t=='Edit VLAN Configuration'){f.Tag.value='60';return go('4','update');}"
        "if(s=='4'&&t=='VLAN Configuration'){"
        "document.querySelector('input[name=rowselection][value$=green]').checked=true;"
        "return go('5','delete');}"
        "if(s=='5'&&t=='VLAN Configuration')return 'done';return '';})()";
    bool done = browser.Open(table, steps, &value, "admin", "secret", "", 60);
    std::string seen;
    for (const std::string& l : node.PeerLog("peerd"))
        seen += l.substr(0, 300) + "\n";
    ASSERT_TRUE(done) << value << Log() << seen;
    // The delete asked first.
    EXPECT_NE(value.find("\"dialogs\": [\"Delete the ticked rows?\"]"), std::string::npos) << value;
    ASSERT_TRUE(WaitUntil([&] { return !Requests(4).empty() && !Requests(13).empty(); }, 10000))
        << Log() << seen;
    ASSERT_EQ(Requests(10).size(), 1u);
    EXPECT_NE(Requests(10).front().find("\"Name\": \"purple\""), std::string::npos);
    EXPECT_NE(Requests(10).front().find("\"Tag\": 50"), std::string::npos);
    ASSERT_EQ(Requests(4).size(), 1u);
    EXPECT_NE(Requests(4).front().find("\"Tag\": 60"), std::string::npos) << Requests(4).front();
    // The ticked row, and only it, is deleted.
    ASSERT_EQ(Requests(13).size(), 1u) << Log() << seen;
    EXPECT_NE(Requests(13).front().find("\"Name\": \"green\""), std::string::npos)
        << Requests(13).front();
}

}  // namespace
}  // namespace WsTest

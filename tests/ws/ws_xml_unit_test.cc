// The XML side of the web server without a running agent: the library's catalogue and
// reply bodies, row requests, control fields, submitted form fields, the origin check,
// and rendering with the installed page files into memory.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kiv.h"
#include "util/quor_root.h"
#include "ws_server.h"

using namespace Quor;
using namespace Quor::Ws;

namespace {

TEST(KivCatalogue, EveryRegistryClassIsAModuleWithItsDifferences) {
    KivDBObject* vlan = database_entry.KivDatabaseObjectGet("vlan");
    ASSERT_NE(vlan, nullptr);
    EXPECT_EQ(vlan->KivDBObjectTypeGet(), KIV_TYPE_TABLE);
    ASSERT_NE(vlan->FindField("Name"), nullptr);
    EXPECT_TRUE(vlan->FindField("Name")->key);
    EXPECT_TRUE(vlan->FindField("Index")->hidden);
    KivDBObject* vars = database_entry.KivDatabaseObjectGet("wnc_vars");
    ASSERT_NE(vars, nullptr);
    EXPECT_EQ(vars->KivDBObjectTypeGet(), KIV_TYPE_FORM);
    EXPECT_EQ(database_entry.KivDatabaseObjectGet("no_such_module"), nullptr);
    KivDBObject* ess = database_entry.KivDatabaseObjectGet("ess");
    ASSERT_NE(ess, nullptr);
    std::string head;
    ess->KivDBObjectAddHeader(head, ess);
    EXPECT_NE(head.find("<Field name=\"VlanName\" type=\"str\" edittype=\"text\" "
                        "listmodule=\"vlan\" listfield=\"Name\" label=\"VLAN Name\"/>"),
              std::string::npos)
        << head;
    EXPECT_NE(head.find("<Link module=\"ess_ats\"><Constraint name=\"EssId\" value=\"$EssId\"/>"),
              std::string::npos)
        << head;
    // Every name of the table of differences is a real module and field.
    for (const char* m :
         {"vlan", "gre", "ess", "security_profile", "radius_profile", "acl_access_allow",
          "acl_access_deny", "local_user_mgmt", "ess_ats", "ats_entry", "if_802_11_entry"}) {
        KivDBObject* o = database_entry.KivDatabaseObjectGet(m);
        ASSERT_NE(o, nullptr) << m;
        bool key = false;
        for (const KivDBField& f : o->Fields())
            key = key || f.key;
        EXPECT_TRUE(key) << m;
        for (const KivDBLink& l : o->Links()) {
            KivDBObject* target = database_entry.KivDatabaseObjectGet(l.module);
            ASSERT_NE(target, nullptr) << l.module;
            for (const auto& c : l.constraints) {
                EXPECT_NE(target->FindField(c.first), nullptr) << l.module << "." << c.first;
                if (c.second[0] == '$') {
                    EXPECT_NE(o->FindField(c.second.substr(1)), nullptr) << m << c.second;
                }
            }
        }
    }
}

// The audit renderers give the modules their titles and their fields' labels (a field they
// give none reads as its name's words), and the keys of tables that name none of their own;
// enumerations carry their texts as choices; a table names what its pages may do with its
// rows, as the agent's manager of its class takes requests.
TEST(KivCatalogue, TitlesLabelsKeysChoicesAndActionsComeWithTheHeader) {
    struct Case {
        const char* module;
        const char* title;
        const char* keys;     // the key fields, in order, blank-separated (null: not looked at)
        const char* actions;  // "" for none (a form)
    } cases[] = {
        {"ats_entry", "AP Table", "NodeId", "add delete"},
        {"vlan", "VLAN Configuration", "Name", "add delete"},
        {"qos_vars", "Global Quality-of-Service Parameters", "", ""},
        {"wnc_snmp_community", "SNMP Community Management", "CommunityStr ClientIpAddress",
         "add delete"},
        {"guest_user", "Guest User Table", "GuestName", "add delete"},
        {"alarm_entry", "Alarms Table", "AlarmType nodeId nodeType classType instanceId", "delete"},
        {"if_stats", "Ethernet Statistics", "IfIndex IfNodeId IfNodeType", "statistics"}};
    for (const Case& c : cases) {
        KivDBObject* o = database_entry.KivDatabaseObjectGet(c.module);
        ASSERT_NE(o, nullptr) << c.module;
        std::string keys;
        for (const KivDBField& f : o->Fields())
            if (f.key)
                keys += (keys.empty() ? "" : " ") + f.name;
        if (c.keys != nullptr) {
            EXPECT_EQ(keys, c.keys) << c.module;
        }
        std::string head;
        o->KivDBObjectAddHeader(head, o);
        std::string start = "<Header";
        if (*c.title != '\0')
            start += std::string(" title=\"") + c.title + "\"";
        if (*c.actions != '\0')
            start += std::string(" actions=\"") + c.actions + "\"";
        EXPECT_TRUE(head.starts_with(start + ">")) << c.module << ": " << head.substr(0, 100);
    }
    KivDBObject* ap = database_entry.KivDatabaseObjectGet("ats_entry");
    std::string head;
    ap->KivDBObjectAddHeader(head, ap);
    for (const char* field :
         {"<Field name=\"Descr\" type=\"str\" edittype=\"text\" label=\"AP Name\"/>",
          "<Field name=\"CommNodeId\" type=\"u16\" edittype=\"readonly\" label=\"Comm Node Id\"/>",
          "<Field name=\"Fpga1VersionString\" type=\"str\" edittype=\"readonly\" "
          "label=\"Fpga1 Version String\"/>",
          "<Field name=\"WncIpAddr\" type=\"u32\" edittype=\"readonly\" label=\"Wnc Ip Addr\" "
          "format=\"address\"/>",
          "<Field name=\"OperationalState\" type=\"enum\" edittype=\"readonly\" "
          "label=\"Operational State\"><Choice>Unknown</Choice><Choice>Enabled</Choice>"
          "<Choice>Disabled</Choice></Field>"})
        EXPECT_NE(head.find(field), std::string::npos) << field << "\n" << head;
    KivDBObject* alarms = database_entry.KivDatabaseObjectGet("alarm_entry");
    head.clear();
    alarms->KivDBObjectAddHeader(head, alarms);
    EXPECT_NE(
        head.find("name=\"CorrelationId\" type=\"enum\" edittype=\"text\" label=\"Masked By\""),
        std::string::npos)
        << head;
}

// Bit sets name their bits (by an enumeration's values of one bit, or by names of their
// own); the security profile's RADIUS profiles are a choice of the existing ones or none.
TEST(KivCatalogue, BitSetsNameTheirBitsAndReferencesMayNameNone) {
    struct Case {
        const char* module;
        const char* field;
        const char* holds;
    } cases[] = {
        {"security_profile", "L2ModesAllowed", "<Bit value=\"1\">clear</Bit>"},
        {"security_profile", "L2ModesAllowed",
         "<Bit value=\"32\">wpa2</Bit><Bit value=\"64\">wpa2-psk</Bit>"},
        {"security_profile", "CypherSuites", "<Bit value=\"8\">ccmp</Bit>"},
        {"security_profile", "AuthenticationSuites",
         "<Bit value=\"1\">EAP</Bit><Bit value=\"2\">PSK</Bit></Field>"},
        {"security_profile", "PrimaryRadiusProfileName",
         "listmodule=\"radius_profile\" listfield=\"Name\""},
        {"security_profile", "SecondaryRadiusProfileName", "optional=\"true\""},
        {"ess", "SupportedTxRates", "<Bit value=\"4\">5.5</Bit>"},
        {"ess", "ABaseTxRates", "<Bit value=\"8192\">54</Bit></Field>"},
        {"ess", "ANSupportedHTTxRates", "<Bit value=\"32768\">MCS15</Bit></Field>"},
    };
    for (const Case& c : cases) {
        KivDBObject* o = database_entry.KivDatabaseObjectGet(c.module);
        ASSERT_NE(o, nullptr) << c.module;
        std::string head;
        o->KivDBObjectAddHeader(head, o);
        size_t at = head.find(std::string("<Field name=\"") + c.field + "\"");
        ASSERT_NE(at, std::string::npos) << c.field;
        std::string field = head.substr(at, head.find("<Field name=", at + 1) - at);
        EXPECT_NE(field.find(c.holds), std::string::npos) << c.holds << "\n" << field;
    }
}

// Every menu entry is headed as the page it opens: by its module's title.
TEST(KivCatalogue, TheMenuNamesEveryModuleByItsTitle) {
    std::ifstream in(WS_PAGES_DIR "/html/HTMLMenuTree.html");
    std::string menu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t entries = 0;
    for (size_t at = menu.find("xml_mod="); at != std::string::npos;
         at = menu.find("xml_mod=", at + 1)) {
        size_t end = menu.find_first_of("&\"", at);
        std::string module = menu.substr(at + 8, end - at - 8);
        size_t text = menu.find('>', at) + 1;
        std::string shown = menu.substr(text, menu.find('<', text) - text);
        KivDBObject* o = database_entry.KivDatabaseObjectGet(module);
        ASSERT_NE(o, nullptr) << module;
        EXPECT_EQ(shown, o->m_title) << module;
        ++entries;
    }
    // The pages that answer by address have their entries too, and the log-out.
    EXPECT_GE(entries, 16u);
    for (std::string module :
         {"station", "upgrade_status", "wnc_vars", "sys_summary", "local_user_mgmt"}) {
        std::string link = "xml_mod=" + module;
        EXPECT_TRUE(menu.find(link + "&amp;") != std::string::npos ||
                    menu.find(link + "\"") != std::string::npos)
            << module;
    }
    EXPECT_NE(menu.find("href=\"/ems/logout\">Log Out<"), std::string::npos) << menu;
}

TEST(KivBodies, StatusDescriptionAndRowsAreRead) {
    KivDBBody* b = read_xml_tablebody(
        "<Database><Entries><Table name=\"vlan\"><Body status=\"16\" statusdescription=\"in "
        "use\"><Entry><Field name=\"Name\">a</Field><Field name=\"Tag\">10</Field></Entry>"
        "<Entry><Field name=\"Name\">b&amp;c</Field></Entry></Body></Table></Entries></Database>");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->KivDBBodyStatusGet(), 16);
    EXPECT_EQ(b->KivDBBodyStatusDescriptionGet(), "in use");
    ASSERT_EQ(b->m_entries.size(), 2u);
    EXPECT_EQ(b->m_entries[0]->KivDBBodyEntryValueGet("Tag"), "10");
    EXPECT_EQ(b->m_entries[1]->KivDBBodyEntryValueGet("Name"), "b&c");
    EXPECT_EQ(b->m_entries[1]->KivDBBodyEntryValueGet("Tag"), "");
    delete b;
    KivDBBody* form = read_xml_tablebody(
        "<Form name=\"wnc_vars\"><Body status=\"0\"><Field name=\"HostName\">c</Field></Body>"
        "</Form>");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->m_entries.size(), 1u);
    EXPECT_EQ(form->m_entries[0]->KivDBBodyEntryValueGet("HostName"), "c");
    delete form;
    EXPECT_EQ(read_xml_tablebody("<Database/>"), nullptr);
    EXPECT_EQ(read_xml_tablebody("not xml <"), nullptr);
    // The library's own answer for an unknown module, without an agent.
    std::string reply;
    EXPECT_EQ(KivInvoke("no_such_module", "read", "<Table name=\"x\" action=\"read\"/>", reply, -1,
                        false),
              6);
    EXPECT_NE(reply.find("statusdescription=\"unknown module\""), std::string::npos);
}

// The refusal texts of a reply are gathered from its Body elements wherever they lie (a
// reply is a Database document); a Body without its text ends the gathering.
TEST(WsBulkErrors, RefusalTextsComeFromEveryBody) {
    struct Case {
        const char* reply;
        int result;
        const char* texts;
    } cases[] = {
        {"<Database><Entries><Table name=\"vlan\"><Body status=\"16\" "
         "statusdescription=\"in use\"/></Table></Entries></Database>",
         1, "in use"},
        {"<Table name=\"vlan\"><Body status=\"1\" statusdescription=\"a\"/></Table>", 1, "a"},
        {"<Database><Entries><Form name=\"x\"><Body statusdescription=\"one\"/></Form>"
         "<Form name=\"y\"><Body statusdescription=\"two\"/></Form></Entries></Database>",
         1, "onetwo"},
        {"<Database><Entries><Table><Body statusdescription=\"kept\"/></Table><Table><Body/>"
         "</Table><Table><Body statusdescription=\"not\"/></Table></Entries></Database>",
         0, "kept"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        std::string texts;
        EXPECT_EQ(getError(c.reply, texts), c.result) << c.reply;
        EXPECT_EQ(texts, c.texts) << c.reply;
    }
    std::string none;
    EXPECT_EQ(getError(nullptr, none), 1);
    EXPECT_EQ(none, "");
}

// The selection of a bulk edit page becomes one group read: the rows' key fields one
// after another, the empty field of the selection's closing quote included (the library
// drops it).
TEST(WsRowRequests, ABulkSelectionIsOneGroupRead) {
    char out[2048];
    ASSERT_EQ(do_getRowAction(nullptr, out, sizeof out, "'%0AName%0Dred%0A%0AName%0Dblue%0A'",
                              "vlan", "read", 1, 0),
              1);
    EXPECT_STREQ(out,
                 "<Table name=\"vlan\" action=\"read\" group=\"true\"><Body><Entry>"
                 "<Field name=\"Name\">red</Field><Field name=\"Name\">blue</Field>"
                 "<Field name=\"\"></Field></Entry></Body></Table>");
}

// A statistic must be a numeric field of a known module, and its request must read.
TEST(KivGraph, OnlyNumericFieldsOfKnownModulesAreCharted) {
    std::string out = "stale";
    EXPECT_EQ(
        KivGetGraph("vlan", "Name", 1, "<Table name=\"Name\"><Body></Body></Table>", "f", out),
        KIV_GRAPH_BAD_REQUEST);
    EXPECT_EQ(out, "");
    EXPECT_EQ(KivGetGraph("no_such_module", "Tag", 1, "<Table/>", "f", out), KIV_GRAPH_BAD_REQUEST);
    EXPECT_EQ(KivGetGraph("vlan", "NoSuchField", 1, "<Table/>", "f", out), KIV_GRAPH_BAD_REQUEST);
    EXPECT_EQ(KivGetGraph("vlan", "Tag", 1, "not xml", "f", out), KIV_GRAPH_BAD_REQUEST);
}

TEST(WsRowRequests, RowTextBecomesOneEntryOfTypedFields) {
    char buf[1024];
    // LF name CR value per field, URL-encoded twice as older links sent it.
    const char* row = "junk%250AName%250Dv%253C1%250ATag%250D10";
    ASSERT_EQ(do_getRowAction(nullptr, buf, sizeof buf, row, "vlan", "readentry", 0, 0), 1);
    EXPECT_STREQ(buf,
                 "<Table name=\"vlan\" action=\"readentry\"><Body><Entry><Field name=\"Name\">"
                 "v&lt;1</Field><Field name=\"Tag\">10</Field></Entry></Body></Table>");
    // A browser posts the line breaks of a ticked box's value as CR LF: the same fields.
    const char* posted = "%0D%0AName%0D%0Av%3C1%0D%0ATag%0D%0A10";
    ASSERT_EQ(do_getRowAction(nullptr, buf, sizeof buf, posted, "vlan", "readentry", 0, 0), 1);
    EXPECT_STREQ(buf,
                 "<Table name=\"vlan\" action=\"readentry\"><Body><Entry><Field name=\"Name\">"
                 "v&lt;1</Field><Field name=\"Tag\">10</Field></Entry></Body></Table>");
    // Encoded once, as the table pages write it: a value that reads as an escape once
    // decoded ("100%41") is kept as it is.
    const char* once = "%0AName%0D100%2541%20%26%23%2B";
    ASSERT_EQ(do_getRowAction(nullptr, buf, sizeof buf, once, "vlan", "readentry", 0, 0), 1);
    EXPECT_STREQ(buf,
                 "<Table name=\"vlan\" action=\"readentry\"><Body><Entry><Field name=\"Name\">"
                 "100%41 &amp;#+</Field></Entry></Body></Table>");
    ASSERT_EQ(do_getRowAction(nullptr, buf, sizeof buf, row, "ats_entry", "delete", 1, 1), 1);
    EXPECT_NE(strstr(buf, "action=\"delete\" group=\"true\">"), nullptr);
    EXPECT_NE(strstr(buf, "<Field name=\"AdministrativeState\">ShuttingDown</Field></Entry>"),
              nullptr);
    EXPECT_EQ(do_getRowAction(nullptr, buf, sizeof buf, "noLineFeed", "vlan", "read", 0, 0), 0);
    EXPECT_EQ(do_getRowAction(nullptr, buf, sizeof buf, nullptr, "vlan", "read", 0, 0), 0);
    // A field name that is not a plain name is refused, and so is a row that does not fit.
    EXPECT_EQ(do_getRowAction(nullptr, buf, sizeof buf, "%0Aa\"b%0D1", "vlan", "read", 0, 0), 0);
    std::string big = "%0AName%0D" + std::string(900, 'x');
    char small[200];
    EXPECT_EQ(do_getRowAction(nullptr, small, sizeof small, big.c_str(), "vlan", "read", 0, 0), 0);
    EXPECT_STREQ(small, "");

    ServerThread st{};
    st.lh = NewTable();
    ASSERT_EQ(do_getRowAction(&st, buf, sizeof buf, row, "acl", "read", 0, 0), 1);
    EXPECT_STREQ(buf, "<Form name=\"acl\" action=\"read\"></Form>");
    EXPECT_EQ(Field(&st, "directcmd"), nullptr);
    ASSERT_EQ(do_getRowAction(&st, buf, sizeof buf, row, "conf_steps", "read", 0, 0), 1);
    EXPECT_STREQ(Field(&st, "directcmd"), "yes");
    FreeTable(st.lh);
}

TEST(WsRowRequests, ControlFieldsAreNotValues) {
    struct Case {
        const char* name;
        const char* value;
        int data;
    } cases[] = {{"xmlname", "v", 0},       {"startentry2", "1", 0}, {"_member_IP1", "1", 0},
                 {"_submit_add", "Add", 0}, {"starts", "1", 1},      {"Name", "(Custom)", 0},
                 {"Name", "v", 1}};
    for (const Case& c : cases) {
        CONF_VALUE cv{};
        cv.name = const_cast<char*>(c.name);
        cv.value = const_cast<char*>(c.value);
        EXPECT_EQ(validField(&cv), c.data) << c.name;
    }
    EXPECT_EQ(validField(nullptr), 0);
    std::string out;
    EXPECT_EQ(getFields("<Table><Body><Entry><Field name=\"a\">1</Field><Field name=\"b\"/>"
                        "</Entry></Body></Table>",
                        out),
              1);
    EXPECT_EQ(out, " (1) ()");
    EXPECT_EQ(getFields(nullptr, out), 0);
}

// A request record over a text, with its fields parsed as the server parses them.
struct Req {
    std::string text;
    std::vector<char*> headers;
    ServerThread st{};
    explicit Req(const std::string& body, const std::vector<std::string>& lines = {}) {
        text = body;
        for (const std::string& l : lines) {
            owned.push_back(l);
        }
        for (std::string& l : owned)
            headers.push_back(l.data());
        st.text = &text;
        st.headers = &headers;
        std::string copy = body;
        st.lh = request2hash(copy.data(), &st, " ,\t\n&?");
    }
    ~Req() { FreeTable(st.lh); }
    std::vector<std::string> owned;
};

TEST(WsFormFields, AggregatesCheckboxesAndBitsAreBuilt) {
    Req r(
        "xmlname=vlan&IpAddress=aggregate+_member_IP1+_member_IP2+_member_IP3+_member_IP4"
        "&_member_IP1=10&_member_IP2=1&_member_IP3=2&_member_IP4=3"
        "&Flags=aggregate+_member_BIT1&_member_BIT1=1&_member_BIT1=4&_member_BIT1=3"
        "&Override=checkboxpair+box&Relay=checkboxpair+ticked&ticked=on"
        "&Gw=aggregate+_member_IPa+_member_IPb+_member_IPc&_member_IPa=10&_member_IPc=2"
        "&Mac=aggregate+_member_MAC1&Tag=1%3C2&BandSteering=1&BandSteeringTimeout=5");
    std::string req;
    ASSERT_EQ(getUpdateEntry(&r.st, req), 1);
    EXPECT_NE(req.find("<Field name=\"IpAddress\">10.1.2.3</Field>"), std::string::npos) << req;
    EXPECT_NE(req.find("<Field name=\"Flags\">" + std::string(29, '0') + "101</Field>"),
              std::string::npos)
        << req;
    EXPECT_NE(req.find("<Field name=\"Override\">0</Field>"), std::string::npos) << req;
    EXPECT_NE(req.find("<Field name=\"Relay\">1</Field>"), std::string::npos) << req;
    EXPECT_NE(req.find("<Field name=\"Gw\">10.</Field>"), std::string::npos) << req;
    EXPECT_EQ(req.find("\"Mac\""), std::string::npos) << req;
    EXPECT_NE(req.find("<Field name=\"Tag\">1&lt;2</Field>"), std::string::npos) << req;
    EXPECT_EQ(req.find("xmlname"), std::string::npos) << req;
    // A field whose name begins another's is given once.
    EXPECT_NE(req.find("<Field name=\"BandSteering\">1</Field>"), std::string::npos) << req;
    EXPECT_NE(req.find("<Field name=\"BandSteeringTimeout\">5</Field>"), std::string::npos) << req;

    // insertxml is kept only as a list of plain Field elements, escaped again.
    Req good("insertxml=%3CField+name%3D%22Name%22%3Ea%26amp%3Bb%3C%2FField%3E");
    std::string g;
    ASSERT_EQ(getUpdateEntry(&good.st, g), 1);
    EXPECT_EQ(g.rfind("<Field name=\"Name\">a&amp;b</Field>", 0), 0u) << g;
    Req bad("insertxml=%3CTable%2F%3E&Name=x");
    std::string b;
    ASSERT_EQ(getUpdateEntry(&bad.st, b), 1);
    EXPECT_EQ(b, "<Field name=\"Name\">x</Field>");
}

TEST(WsFormFields, PairsOfTheRequestTextAreFoundEachTime) {
    Req r(
        "POST /ems/ViewRow.jsp HTTP/1.1\nHost: h\n\nxmlname=vlan&rowselection=%0AName%0Da"
        "&rowselection=%0AName%0Db&rowselection_secondlevel=c\nbranchtotable=%3Chtml%3E"
        "\nnoequals");
    for (int round = 0; round < 2; ++round) {
        std::vector<NAME_VALUE> rows = getNameValueStack(&r.st, "rowselection");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(std::string(rows[1].value, rows[1].valuelen), "%0AName%0Db");
        std::vector<NAME_VALUE> b = getNameValueStack(&r.st, "branchtotable");
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(std::string(b[0].value, b[0].valuelen), "%3Chtml%3E");
    }
    EXPECT_TRUE(getNameValueStack(&r.st, "noequals").empty());
}

TEST(WsOrigin, StateChangingRequestsComeFromThisServersPages) {
    struct Case {
        std::vector<std::string> lines;
        bool same;
    } cases[] = {
        {{"Host: 10.77.0.1", "Origin: https://10.77.0.1"}, true},
        {{"Host: 10.77.0.1", "Referer: https://10.77.0.1/ems/cgi?x=1"}, true},
        {{"Host: 10.77.0.1", "Origin: https://evil.example"}, false},
        {{"Host: 10.77.0.1", "Origin: null", "Referer: https://10.77.0.1/"}, true},
        {{"Host: 10.77.0.1"}, false},
        {{"Origin: https://10.77.0.1"}, false},
        {{"host: ctl:8443", "origin: https://CTL:8443"}, true},
    };
    for (const Case& c : cases) {
        Req r("", c.lines);
        EXPECT_EQ(SameOrigin(&r.st), c.same) << c.lines.back();
    }
}

TEST(WsNames, PageFileNamesStayInTheirFolder) {
    for (const char* ok : {"tablero", "vlan", "a.b-c_d"})
        EXPECT_TRUE(SafeName(ok)) << ok;
    for (const char* bad : {"", "..", "../x", "a/b", "a..b", "a b", "a\\b"})
        EXPECT_FALSE(SafeName(bad)) << bad;
}

class WsRender : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ws-render-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        std::string ems = root_ + "/opt/wlan/etc/ws/ems";
        ASSERT_EQ(system(("mkdir -p " + ems + " && cp -r " WS_PAGES_DIR "/. " + ems).c_str()), 0);
        std::ofstream(root_ + "/secret.txt") << "top secret";
        std::string conf = "[network]\nHOST=10.77.0.1\nSSLPORT=443\n[ems]\nBASEDIR=" +
                           std::string("/opt/wlan/etc/ws/ems") + "\n";
        std::ofstream(root_ + "/ws.conf") << conf;
        lh_def = NCONF_new(nullptr);
        long line = 0;
        ASSERT_EQ(NCONF_load(lh_def, (root_ + "/ws.conf").c_str(), &line), 1);
        st_.sock = -1;
        st_.lh = NewTable();
        snprintf(st_.context, sizeof st_.context, "%s", "ems");
    }
    void TearDown() override {
        FreeTable(st_.lh);
        FreeTable(lh_def);
        ASSERT_EQ(system(("rm -rf " + root_).c_str()), 0);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    // The page rendered into memory.
    std::string Render(const char* xsl, const std::string& doc, const RenderParams& p) {
        std::string out(65536, '\0');
        st_.xmlbuf = out.data();
        st_.xmlbuflen = static_cast<int>(out.size());
        int ok = applyXSLT(&st_, nullptr, p, xsl, nullptr, doc.c_str());
        std::string text = ok ? std::string(st_.xmlbuf, strlen(st_.xmlbuf)) : "";
        st_.xmlbuf = nullptr;
        return text;
    }
    std::string root_;
    ServerThread st_{};
};

const char kVlans[] =
    "<Database><Entries><Table name=\"vlan\"><Header><Field name=\"Name\" type=\"text\" "
    "edittype=\"text\" keyfield=\"true\"/><Field name=\"Tag\" type=\"u32\" edittype=\"text\"/>"
    "<Field name=\"Index\" type=\"u32\" edittype=\"hidden\"/></Header><Body status=\"0\" "
    "statusdescription=\"\"><Entry><Field name=\"Name\">&lt;b&gt;red</Field><Field "
    "name=\"Tag\">10</Field><Field name=\"Index\">7</Field></Entry></Body></Table></Entries>"
    "</Database>";

TEST_F(WsRender, TableViewsShowRowsWithEveryValueEscaped) {
    RenderParams p;
    p.Text("rowNb", "1");
    std::string page = Render("tablero", kVlans, p);
    EXPECT_NE(page.find("&lt;b&gt;red"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>red"), std::string::npos) << page;
    EXPECT_NE(page.find(">10<"), std::string::npos) << page;
    EXPECT_EQ(page.find(">7<"), std::string::npos) << page;  // hidden field
    EXPECT_NE(page.find("name=\"_submit_delete\""), std::string::npos) << page;
    // Read-only sessions get no change buttons.
    RenderParams ro;
    ro.Text("read-write", "false");
    EXPECT_EQ(Render("tablero", kVlans, ro).find("_submit_delete"), std::string::npos);
}

TEST_F(WsRender, ParametersAreQuotedAndStylesheetsReadNoOutsideFile) {
    // A quote in a text parameter stays text.
    RenderParams p;
    p.Text("xml_mod", "a' or '1'='1");
    std::string page = Render("bootstrap", "<Error/>", p);
    EXPECT_NE(page.find("Refreshing a' or '1'='1"), std::string::npos) << page;
    // A stylesheet of the page folder cannot read a file outside it.
    std::string sheet =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><out><xsl:value-of select=\"document('" +
        root_ + "/secret.txt')\"/></out></xsl:template></xsl:stylesheet>";
    std::ofstream(root_ + "/opt/wlan/etc/ws/ems/XSLT/peek.xslt") << sheet;
    EXPECT_EQ(Render("peek", "<a/>", RenderParams()).find("top secret"), std::string::npos);
    // Nor can a document pull one in through an entity.
    std::string doc =
        "<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + root_ +
        "/secret.txt\">]><Database><Entries><Table name=\"vlan\"><Body><Entry>"
        "<Field name=\"Name\">&s;</Field></Entry></Body></Table></Entries></Database>";
    EXPECT_EQ(Render("tablero", doc, RenderParams()).find("top secret"), std::string::npos);
    // Names that leave the folder are refused.
    EXPECT_EQ(Render("../XSLT/tablero", kVlans, RenderParams()), "");
}

TEST_F(WsRender, ReferenceFieldsGetTheirChoicesAndTheUpdateDescription) {
    // No agent: the list read fails without a body status, so the rendering stops.
    std::string doc =
        "<Database><Entries><Table name=\"ess\"><Header><Field name=\"VlanName\" "
        "listmodule=\"vlan\" listfield=\"Name\" edittype=\"text\"/></Header><Body/></Table>"
        "</Entries></Database>";
    lhInsert(st_.lh, "default", "submit", "add");
    std::ofstream(root_ + "/opt/wlan/etc/ws/ems/XML/essupd.xml") << "<Update note=\"upd\"/>";
    lhInsert(st_.lh, "default", "xmlname", "ess");
    RenderParams p;
    std::string page = Render("filter", doc, p);
    EXPECT_NE(page.find("<Update note=\"upd\"/>"), std::string::npos) << page;
    // tablero is cached: no update description.
    EXPECT_EQ(Render("tablero", doc, p).find("upd"), std::string::npos);
}

// A reply as the library writes it: the catalogue's header of the module, rows of every
// field (some values with markup, quotes and non-ASCII text), the count element.
std::string Reply(const char* module, int rows) {
    KivDBObject* obj = database_entry.KivDatabaseObjectGet(module);
    std::string doc = std::string("<Database><Entries><Table name=\"") + module + "\">";
    obj->KivDBObjectAddHeader(doc, obj);
    doc += "<Body status=\"0\" statusdescription=\"\">";
    for (int i = 1; i <= rows; ++i) {
        doc += "<Entry>";
        for (const KivDBField& f : obj->Fields()) {
            std::string v = f.name + std::to_string(i);
            if (i == 3)
                v += " &amp; &lt;b&gt;\"q\" 'a' \xc3\xa9";
            doc += "<Field name=\"" + f.name + "\">" + v + "</Field>";
        }
        doc += "</Entry>";
    }
    doc += "</Body></Table></Entries><Count_>";
    for (int i = 0; i < 100; ++i)
        doc += "<_></_>";
    return doc + "</Count_></Database>";
}

// The parameters the page view passes, as for an administrator's table view.
RenderParams PageParams(const char* rowNb, const char* readWrite) {
    RenderParams p;
    p.Text("rowNb", rowNb);
    for (const char* n : {"basic", "link", "returnlink", "poll"})
        p.Text(n, "false");
    p.Text("host", "10.77.0.1");
    p.Text("application", "ems");
    p.Text("port", "443");
    for (const char* n :
         {"baltype", "returnaddress", "forward_rowselection", "p_4", "tableentry", "submit"})
        p.Text(n, "default");
    p.Text("controllertype", "standalone");
    p.Text("rowselector", "rowselector");
    p.Text("facility", "facility");
    for (const char* n : {"linenb", "priority", "mnemonic", "timestamp", "record", "bigtable",
                          "start", "tabstart", "capacity", "level", "rlevel", "clevel"})
        p.Text(n, "");
    p.Text("read-write", readWrite);
    p.Text("startentry", "1");
    p.Text("rvmarg", "false");
    p.Text("seq", "1234");
    return p;
}

// Pages rendered from fixed documents are the same, byte for byte, as the files recorded
// under tests/ws/rendered (WS_RENDERED_WRITE=1 records them again).
TEST_F(WsRender, PagesAreTheRecordedOnes) {
    struct Case {
        const char* file;
        const char* xsl;
        const char* module;
        int rows;
        const char* rowNb;
        const char* readWrite;
    };
    const Case cases[] = {
        {"tablero_vlan.html", "tablero", "vlan", 20, "1", ""},
        {"tablero_vlan_readonly.html", "tablero", "vlan", 3, "1", "false"},
        {"tablero_ess_ats.html", "tablero", "ess_ats", 4, "1", ""},
        {"tablero_empty.html", "tablero", "gre", 0, "1", ""},
        {"tablerowview_vlan.html", "tablerowview", "vlan", 3, "1", ""},
        {"tablerowedit_vlan.html", "tablerowedit", "vlan", 3, "1", ""},
        {"tablerowadd_vlan.html", "tablerowadd", "vlan", 0, "0", ""},
        {"error_vlan.html", "error", "vlan", 1, "1", ""},
    };
    for (const Case& c : cases) {
        lhInsert(st_.lh, "default", "xml_mod", c.module);
        RenderParams p = PageParams(c.rowNb, c.readWrite);
        std::string page = Render(c.xsl, Reply(c.module, c.rows), p);
        ASSERT_FALSE(page.empty()) << c.file;
        std::string path = std::string(WS_RENDERED_DIR "/") + c.file;
        if (getenv("WS_RENDERED_WRITE") != nullptr)
            std::ofstream(path, std::ios::binary) << page;
        std::ifstream in(path, std::ios::binary);
        std::string recorded((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
        EXPECT_EQ(page, recorded) << c.file;
    }
}

// A table's window links to the windows before and after that hold rows by the agent's
// count: a window past the list's end (its rows gone since its link was made) leads back
// to the window of the list's last rows, or the first when the agent gave no count, and
// offers no Next.
TEST_F(WsRender, WindowsLinkOnlyToWindowsThatHoldRows) {
    struct Case {
        const char *start, *startrecord, *endrecord;
        int rows, total;
        std::vector<std::string> shown, absent;
    } cases[] = {
        // Ten of 4,096 alarms from the 4,081st: the windows just before and after.
        {"4081",
         "",
         "",
         10,
         4096,
         {"start=4071\">Previous (4071-4080)</a>", "start=4091\">Next (4091-4096)</a>"},
         {}},
        // Past the end, by a window's start and by a range: the last rows, no Next.
        {"5001", "", "", 0, 4096, {"start=4091\">Previous (4091-4096)</a>"}, {"id=\"next\""}},
        {"",
         "5001",
         "5030",
         0,
         4096,
         {"startrecord=4071&amp;endrecord=4096\">Previous (4071-4096)</a>"},
         {"id=\"next\""}},
        {"",
         "4201",
         "4230",
         0,
         4096,
         {"startrecord=4081&amp;endrecord=4096\">Previous (4081-4096)</a>",
          "No rows from 4201 of 4096"},
         {"id=\"next\"", "Rows 4201-4200"}},
        // Past the end of a list that is now empty (no count given): the first window.
        {"41", "", "", 0, 0, {"start=1\">Previous (1-10)</a>"}, {"id=\"next\"", "31-40"}},
    };
    lhInsert(st_.lh, "default", "xml_mod", "alarm_entry");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + c.startrecord);
        RenderParams p = PageParams("1", "");
        for (RenderParams::Param& param : p.list)
            if (strcmp(param.name, "start") == 0)
                param.value = c.start;
        if (*c.startrecord != '\0') {
            p.Text("startrecord", c.startrecord);
            p.Text("endrecord", c.endrecord);
        }
        std::string doc = Reply("alarm_entry", c.rows);
        if (c.total > 0) {
            size_t at = doc.find("statusdescription=\"\"");
            doc.insert(at, "totalrecords=\"" + std::to_string(c.total) + "\" ");
        }
        std::string page = Render("tablero", doc, p);
        for (const std::string& t : c.shown)
            EXPECT_NE(page.find(t), std::string::npos) << t << "\n" << page;
        for (const std::string& t : c.absent)
            EXPECT_EQ(page.find(t), std::string::npos) << t << "\n" << page;
    }
}

// Dates and addresses held as numbers are shown as people write them; an enumeration of an
// edit page is a choice of its texts with the row's value chosen, and a value the texts do
// not name stays as it is.
TEST_F(WsRender, DatesAddressesAndEnumerationsAreShownAsPeopleReadThem) {
    auto doc = [](const char* module, const std::string& fields) {
        KivDBObject* obj = database_entry.KivDatabaseObjectGet(module);
        std::string d = std::string("<Database><Entries><Table name=\"") + module + "\">";
        obj->KivDBObjectAddHeader(d, obj);
        return d + "<Body status=\"0\" statusdescription=\"\"><Entry>" + fields +
               "</Entry></Body></Table></Entries></Database>";
    };
    RenderParams p = PageParams("1", "");
    lhInsert(st_.lh, "default", "xml_mod", "alarm_entry");
    struct Case {
        int64_t seconds;
        const char* shown;
    } dates[] = {{1798575745, "2026-12-29 20:22:25 UTC"},
                 {951782400, "2000-02-29 00:00:00 UTC"},
                 {1, "1970-01-01 00:00:01 UTC"},
                 {2147483647, "2038-01-19 03:14:07 UTC"}};
    for (const Case& c : dates) {
        std::string page = Render("tablero",
                                  doc("alarm_entry",
                                      "<Field name=\"AlarmType\">ApSoftwareVersionMismatch</Field>"
                                      "<Field name=\"TimeStamp\">" +
                                          std::to_string(c.seconds) + "</Field>"),
                                  p);
        EXPECT_NE(page.find(std::string("<td>") + c.shown + "</td>"), std::string::npos)
            << c.seconds << "\n"
            << page;
        EXPECT_NE(page.find("<title>Alarms Table</title>"), std::string::npos);
    }
    lhInsert(st_.lh, "default", "xml_mod", "ats_entry");
    std::string ap = doc("ats_entry",
                         "<Field name=\"NodeId\">6</Field><Field name=\"WncIpAddr\">172818433"
                         "</Field><Field name=\"LedMode\">Blink</Field><Field name=\"ApRole\">9"
                         "</Field><Field name=\"OperationalState\">Enabled</Field>");
    std::string page = Render("tablero", ap, p);
    EXPECT_NE(page.find("<td>10.77.0.1</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<th>AP Name</th>"), std::string::npos) << page;
    page = Render("tablerowedit", ap, p);
    EXPECT_NE(page.find("<title>Edit AP Table</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<select name=\"LedMode\"><option value=\"Normal\">Normal</option>\n"
                        "<option value=\"NodeId\">NodeId</option>\n<option value=\"Blink\" "
                        "selected>Blink</option>\n<option value=\"Dark\">Dark</option></select>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<select name=\"ApRole\"><option value=\"9\" selected>9</option>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<span class=\"readonly\" id=\"ro-WncIpAddr\">10.77.0.1</span>"),
              std::string::npos)
        << page;
}

}  // namespace

// Operator scenarios against one running demo, driven through the demo's own wrappers:
// kivcli for cmdd, the XML CLI's socket, curl through nginx for the web, headless Chromium
// through nginx clicking the pages' own buttons, the discovery stand-in's control socket.  Each
// case says what the operator sees and is read back where the change lands: the database file
// (sqlite3), nms.log and system.log, the other interfaces, and the fleet's peerd log (what the APs
// received).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "operator_demo.h"

using namespace QuorTest;

namespace {

// The APs the demo's fleet has.
constexpr int kAps = 14;

// Placeholders of the command lines: {CTL} the controller's wrapper, {KIV} cmdd through
// kivcli at the user level, {XML} the XML CLI, {WEB} curl with the demo operator's session,
// {BROWSER} the DevTools client of the controller's headless Chromium, signed on as the
// demo operator (--url, and --until a script whose value ends the walk), {DB} sqlite3 on
// the database file, {LOGS} the system's log folder, {APS} the fleet's peerd log,
// {DISCOVERY} a command to the discovery stand-in.
const char kEssRates[] =
    "<Field name=\"SupportedTxRates\">15</Field><Field name=\"BaseTxRates\">3</Field>"
    "<Field name=\"ASupportedTxRates\">16368</Field><Field name=\"ABaseTxRates\">16</Field>"
    "<Field name=\"GSupportedTxRates\">16368</Field><Field name=\"GBaseTxRates\">16</Field>"
    "<Field name=\"ANSupportedTxRates\">16368</Field><Field name=\"ANBaseTxRates\">16</Field>"
    "<Field name=\"BGSupportedTxRates\">16383</Field><Field name=\"BGBaseTxRates\">3</Field>"
    "<Field name=\"BGNSupportedTxRates\">16383</Field><Field name=\"BGNBaseTxRates\">3</Field>";

const char kRule[] =
    "dstip = 10.1.1.9 dstmask = 255.255.255.255 srcip = 0.0.0.0 srcmask = 0.0.0.0 srcport = 0 "
    "netprotocol = udp qosprotocol = sip";

const char kCodec[] =
    "{KIV} 'qoscodec new 9 codec = g729 qp = sip tbr = 8000 tbs = 160 max_pkt = 200 "
    "min_unit = 20 sample = 8'";

const char kVlanPage[] =
    "{WEB} 'https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=vlan&start=1&tabstart=vlan'";
const char kVlanAddPage[] =
    "{WEB} -H 'Origin: https://127.0.0.1' "
    "'https://127.0.0.1/ems/ViewRow.jsp?xmlname=vlan&xmltype=table&_submit_add=Add'";

// The browser's walks, one step a page (each click loads a new page, so the step reached is
// kept in the tab's session storage): the VLAN table's Add, the add page filled and sent;
// AP 6's edit page, its location typed and sent.  Each ends on the page the refresh page
// leads to, its address the value.
const char kBrowserAddsStaff[] =
    "{BROWSER} --url 'https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=vlan&start=1"
    "&tabstart=vlan' --until '(function(){if(window.stepTaken)return \"\";"
    "var s=sessionStorage.getItem(\"add\")||\"0\";var t=document.title;var f=document.forms[0];"
    "function go(n,id){sessionStorage.setItem(\"add\",n);window.stepTaken=true;"
    "document.getElementById(id).click();return \"\";}"
    "if(s==\"0\"&&t==\"VLAN Configuration\")return go(\"1\",\"add\");"
    "if(s==\"1\"&&t==\"Add VLAN Configuration\"){f.Name.value=\"staff\";f.Tag.value=\"40\";"
    "f.IpAddress.value=\"10.40.0.1\";f.NetMask.value=\"255.255.255.0\";"
    "f.DefaultGateway.value=\"10.40.0.254\";return go(\"2\",\"add\");}"
    "if(s==\"2\"&&t!=\"\")return t+\" at \"+location.pathname+location.search;"
    "return \"\";})()'";
const char kBrowserEditsAp6[] =
    "{BROWSER} --url 'https://127.0.0.1/ems/ViewRow.jsp?xmlname=ats_entry&xmltype=table"
    "&rowselection=6&tableentry=%250ANodeId%250D6' --until '(function(){"
    "if(window.stepTaken)return \"\";var s=sessionStorage.getItem(\"edit\")||\"0\";"
    "var t=document.title;var f=document.forms[0];"
    "if(s==\"0\"&&t==\"Edit AP Table\"){"
    "if(f.UpTime||f.SerialNumber||f.OperationalState||f.AvailabilityStatus||f.AlarmState)"
    "return \"inputs for what the AP owns\";"
    "f.Location.value=\"Hall-B\";sessionStorage.setItem(\"edit\",\"1\");window.stepTaken=true;"
    "document.getElementById(\"update\").click();return \"\";}"
    "if(s==\"1\"&&t!=\"\")return t+\" at \"+location.pathname+location.search;"
    "return \"\";})()'";
const char kAp6Owned[] =
    "{DB} 'select upTime, adminState, operState, availStatus, alarmState, commNodeId, "
    "serialNumber, apHwType, runtimeVersion from NosAts where id = 6'";

// The AP table's first window as the menu links it, and the window its next link opens.
#define AP_MENU_LINK                                                        \
    "\"https://127.0.0.1$({WEB} https://127.0.0.1/ems/HTMLMenuTree.html | " \
    "grep -o '/ems/cgi?[^\"]*xml_mod=ats_entry[^\"]*' | sed 's/&amp;/\\&/g')\""
#define AP_NEXT_LINK                            \
    "\"https://127.0.0.1$({WEB} " AP_MENU_LINK  \
    " | grep -o 'id=\"next\" href=\"[^\"]*' | " \
    "sed 's/.*href=\"//; s/&amp;/\\&/g')\""
const char kSerials[] =
    " | grep -o '>00:0b:86:00:[0-9a-f:]*<' | tr -d '<>' | sort | xargs echo | sed "
    "'s/^/serials: /'";

const char kAddMap[] =
    "{XML} '<Session><Transaction id=\"10\"><Table name=\"ap2controller_map\" action=\"add\">"
    "<Entry><Field name=\"ApMac\">00:0a:0b:00:00:01</Field>"
    "<Field name=\"DestinationController\">10.1.2.3</Field></Entry></Table></Transaction>'";

const std::vector<Case>& Cases() {
    static const std::vector<Case> kCases = {
        {"cmdd sets an AP's location",
         "{KIV} 'ap set 3 location = Lobby-2'",
         "",
         0,
         {{"the XML CLI",
           "{XML} '<Session><Transaction id=\"1\"><Table name=\"ats_entry\" action=\"readentry\">"
           "<Entry><Field name=\"NodeId\">3</Field></Entry></Table></Transaction>'",
           "<Field name=\"Location\">Lobby-2</Field>"},
          {"the web's row page",
           "{WEB} 'https://127.0.0.1/ems/ViewRow.jsp?xmlname=ats_entry&xmltype=table"
           "&rowselection=1&tableentry=%250ANodeId%250D3'",
           "name=\"Location\" value=\"Lobby-2\""},
          {"NosAts", "{DB} 'select location from NosAts where id = 3'", "Lobby-2\n"},
          // The AP's SET carries the location, in the one record its header counts.
          {"the AP", "grep -F '\"at\": \"3:7:28\"' {APS} | grep -F '\"Location\": \"Lobby-2\"'",
           "\"Operation\": \"SET REQUEST\", \"OpStatus\": 0"},
          {"the AP's record count",
           "grep -F '\"at\": \"3:7:28\"' {APS} | grep -F '\"Location\": \"Lobby-2\"'",
           "\"NumOfRecords\": 1,"}}},
        {"the XML CLI sets an AP's contact",
         "{XML} '<Session><Transaction id=\"2\"><Table name=\"ats_entry\" action=\"update\">"
         "<Entry><Field name=\"NodeId\">5</Field><Field name=\"Contact\">noc</Field></Entry>"
         "</Table></Transaction>'",
         "<Body status=\"0\"",
         0,
         {{"cmdd", "{KIV} 'ap get 5'", "Contact               *: noc\n"},
          {"nms.log", "cat {LOGS}/nms.log", "[MODIFY:AP Table]<5>"}}},
        {"the web shows the empty VLAN table",
         kVlanPage,
         "</tr></table>\n<input type=\"submit\" id=\"add\" name=\"_submit_add\" value=\"Add\">",
         0,
         {{"NosVlan", "{DB} 'select count(*) from NosVlan'", "0\n"}},
         {"refused", "no entries", "Status 27"}},
        {"the web's add page of the empty VLAN table",
         kVlanAddPage,
         "<h2 id=\"title\">Add VLAN Configuration</h2>",
         0,
         {{"the module's name", kVlanAddPage, "name=\"xmlname\" value=\"vlan\""},
          {"the fields of class 24",
           std::string(kVlanAddPage) + " | grep -o 'name=\"[A-Za-z]*\" value=\"\"' | tr '\\n' ' '",
           "name=\"Name\" value=\"\" name=\"Tag\" value=\"\" name=\"IpAddress\" value=\"\" "
           "name=\"NetMask\" value=\"\" name=\"DefaultGateway\" value=\"\" "}}},
        {"the browser adds the first VLAN from the empty table's page",
         kBrowserAddsStaff,
         "{\"value\": \"VLAN Configuration at /ems/cgi?xml_mod=vlan&xmlt_ype=tablero\"}",
         0,
         {{"the XML CLI",
           "{XML} '<Session><Transaction id=\"11\"><Table name=\"vlan\" action=\"read\"/>"
           "</Transaction>'",
           "<Field name=\"Name\">staff</Field>\n<Field name=\"Index\">1</Field>\n"
           "<Field name=\"Tag\">40</Field>"},
          {"NosVlan", "{DB} 'select m_Name, m_Tag from NosVlan'", "staff|40\n"}}},
        {"the browser edits on-line AP 6's location",
         kBrowserEditsAp6,
         "{\"value\": \"AP Table at /ems/cgi?xml_mod=ats_entry&xmlt_ype=tablero\"}",
         0,
         {{"the XML CLI",
           "{XML} '<Session><Transaction id=\"12\"><Table name=\"ats_entry\" action=\"readentry\">"
           "<Entry><Field name=\"NodeId\">6</Field></Entry></Table></Transaction>'",
           "<Field name=\"Location\">Hall-B</Field>"},
          {"NosAts", "{DB} 'select location from NosAts where id = 6'", "Hall-B\n"},
          {"the AP", "grep -F '\"at\": \"3:10:28\"' {APS} | grep -F '\"Location\": \"Hall-B\"'",
           "\"Operation\": \"SET REQUEST\", \"OpStatus\": 0"},
          {"its up time, states and what else the AP reports", kAp6Owned, "{BEFORE}"}},
         {},
         kAp6Owned},
        {"the menu's AP table opens at its first ten rows",
         "{WEB} " AP_MENU_LINK,
         "<a id=\"next\" href=\"/ems/cgi?xml_mod=ats_entry&amp;xmlt_ype=tablero&amp;"
         "tabstart=ats_entry&amp;start=11\">Next (11-14)</a>",
         0,
         {{"its rows", std::string("{WEB} " AP_MENU_LINK) + kSerials,
           "serials: 00:0b:86:00:00:05 00:0b:86:00:00:06 00:0b:86:00:00:07 00:0b:86:00:00:08 "
           "00:0b:86:00:00:09 00:0b:86:00:00:0a 00:0b:86:00:00:0b 00:0b:86:00:00:0c "
           "00:0b:86:00:00:0d 00:0b:86:00:00:0e\n"},
          {"every AP through its next link",
           std::string("{ {WEB} " AP_MENU_LINK "; {WEB} " AP_NEXT_LINK "; }") + kSerials,
           "serials: 00:0b:86:00:00:05 00:0b:86:00:00:06 00:0b:86:00:00:07 00:0b:86:00:00:08 "
           "00:0b:86:00:00:09 00:0b:86:00:00:0a 00:0b:86:00:00:0b "
           "00:0b:86:00:00:0c 00:0b:86:00:00:0d 00:0b:86:00:00:0e 00:0b:86:00:00:0f "
           "00:0b:86:00:00:10 00:0b:86:00:00:11 00:0b:86:00:00:12\n"},
          {"the link back", "{WEB} " AP_NEXT_LINK,
           "<a id=\"previous\" href=\"/ems/cgi?xml_mod=ats_entry&amp;xmlt_ype=tablero&amp;"
           "tabstart=ats_entry&amp;start=1\">Previous (1-10)</a>"}}},
        {"the web adds a VLAN",
         "{WEB} -H 'Origin: https://127.0.0.1' --data 'xmlname=vlan&xmltype=table"
         "&_submit_add=Add&Name=guest&Tag=30&IpAddress=10.30.0.1&NetMask=255.255.255.0"
         "&DefaultGateway=10.30.0.254&refresh=vlan-added' https://127.0.0.1/ems/postAction",
         "vlan-added",
         0,
         {{"the XML CLI",
           "{XML} '<Session><Transaction id=\"3\"><Table name=\"vlan\" action=\"read\"/>"
           "</Transaction>'",
           "<Field name=\"Name\">guest</Field>\n<Field name=\"Index\">2</Field>\n"
           "<Field name=\"Tag\">30</Field>"},
          {"NosVlan", "{DB} \"select m_Name, m_Tag from NosVlan where m_Name = 'guest'\"",
           "guest|30\n"}}},
        {"cmdd creates a QoS rule",
         std::string("{KIV} 'qosrule new 12 ") + kRule + " dstport = 5060'",
         "Created QoS rule with ID 12.\n",
         0,
         {{"the XML CLI",
           "{XML} '<Session><Transaction id=\"4\"><Table name=\"qos_rule\" action=\"read\"/>"
           "</Transaction>'",
           "<Field name=\"Id\">12</Field>"},
          // The match flags of the address and port given, and of the protocol.
          {"NosQosRule",
           "{DB} 'select m_DstPort, m_DstIpFlag, m_DstPortFlag, m_SrcIpFlag, m_SrcPortFlag, "
           "m_L4ProtocolFlag from NosQosRule where m_Id = 12'",
           "5060|1|1|0|0|1\n"}}},
        {"cmdd creates a QoS rule on a reserved port",
         std::string("{KIV} 'qosrule new 13 ") + kRule + " dstport = 5000'",
         "Error: Specified parameters are in use, not allow to change.\n"
         "Error: Port 5000 is reserved, please select other port number for the destination "
         "port.\n",
         1,
         {{"NosQosRule", "{DB} 'select count(*) from NosQosRule where m_Id = 13'", "0\n"}}},
        {"cmdd makes an ESS of a security profile",
         "{KIV} 'ess new lab securityprofile = default'",
         "Created entry for ID lab.\n",
         0,
         {{"the XML CLI",
           "{XML} '<Session><Transaction id=\"13\"><Table name=\"ess\" action=\"readentry\">"
           "<Entry><Field name=\"EssId\">lab</Field></Entry></Table></Transaction>'",
           "<Field name=\"SecurityProfileName\">default</Field>"},
          {"NosEss", "{DB} \"select m_EssId from NosEss where m_EssId = 'lab'\"", "lab\n"}}},
        {"the XML CLI adds an ESS",
         std::string("{XML} '<Session><Transaction id=\"6\"><Table name=\"ess\" action=\"add\">"
                     "<Entry><Field name=\"EssId\">corp</Field>"
                     "<Field name=\"SecurityProfileName\">default</Field>") +
             kEssRates + "</Entry></Table></Transaction>'",
         "<Body status=\"0\"",
         0,
         {{"NosEss", "{DB} \"select m_EssId from NosEss where m_EssId = 'corp'\"", "corp\n"}}},
        {"cmdd joins an AP to the ESS",
         "{KIV} 'ap join 2 corp'",
         "",
         0,
         {{"NosEssAts",
           "{DB} \"select count(*) > 0 from NosEssAts a join NosEss e on a.m_EssidNum = "
           "e.m_EssIdNumber where e.m_EssId = 'corp' and a.m_AtsNodeId = 2\"",
           "1\n"},
          {"the AP's services",
           "grep -F '\"at\": \"3:6:28\"' {APS} | grep -F '\"Class\": \"SERVICE\"'",
           "\"Operation\": \"CREATE NOTIF\""}}},
        {"cmdd releases the AP from the ESS",
         "{KIV} 'ap release 2 corp'",
         "",
         0,
         {{"NosEssAts",
           "{DB} \"select count(*) from NosEssAts a join NosEss e on a.m_EssidNum = "
           "e.m_EssIdNumber where e.m_EssId = 'corp' and a.m_AtsNodeId = 2\"",
           "0\n"}}},
        {"the XML CLI assigns an AP to a controller",
         kAddMap,
         "<Body status=\"0\"",
         0,
         {{"GET-ALL",
           "{CTL} nmsmsg request --from 44 --to 0:0:29 ap2controller_map --op get_all_request",
           "\"records\": [{\"FieldMask\": 3, \"ApMac\": \"00:0a:0b:00:00:01\", "
           "\"DestinationController\": \"10.1.2.3\"}]"},
          {"NosAp2ControllerMap",
           "{DB} 'select count(*), m_DestinationController from NosAp2ControllerMap'",
           "1|10.1.2.3\n"},
          {"nms.log", "cat {LOGS}/nms.log",
           "[CREATE:Assignments of APs to Controllers]<00:0a:0b:00:00:01-10.1.2.3>"}}},
        {"the XML CLI assigns the same AP again",
         kAddMap,
         "<Body status=\"20\" statusdescription=\"Error: Entry already exists.\"",
         0,
         {{"NosAp2ControllerMap", "{DB} 'select count(*) from NosAp2ControllerMap'", "1\n"}}},
        {"the XML CLI deletes the assignment of an AP that has none",
         "{XML} '<Session><Transaction id=\"13\"><Table name=\"ap2controller_map\" "
         "action=\"delete\"><Entry><Field name=\"ApMac\">00:0a:0b:00:00:09</Field></Entry>"
         "</Table></Transaction>'",
         "<Body status=\"1\"",
         0,
         {{"NosAp2ControllerMap", "{DB} 'select count(*) from NosAp2ControllerMap'", "1\n"}}},
        {"the XML CLI assigns an AP subnet to a controller",
         "{XML} '<Session><Transaction id=\"14\"><Table name=\"apip2controller_map\" "
         "action=\"add\"><Entry><Field name=\"ApSubnetIp\">10.8.0.0</Field>"
         "<Field name=\"ApSubnetMask\">255.255.0.0</Field>"
         "<Field name=\"DestinationController\">ctl-b</Field></Entry></Table></Transaction>'",
         "<Body status=\"0\"",
         0,
         // 10.8.0.0 and 255.255.0.0 as the table keeps addresses.
         {{"NosApIp2ControllerMap",
           "{DB} 'select m_ApSubnetIp, m_ApSubnetMask, m_DestinationController from "
           "NosApIp2ControllerMap'",
           "168296448|-65536|ctl-b\n"},
          {"nms.log", "cat {LOGS}/nms.log",
           "[CREATE:Assignments of AP subnet to Controllers]<10.8.0.0>, AP Netmask:255.255.0.0, "
           "Destination Controller:ctl-b"}}},
        {"the web shows the AP assignments",
         "{WEB} 'https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=ap2controller_map&start=1"
         "&tabstart=ap2controller_map'",
         ">00:0a:0b:00:00:01</a>\n</td>\n<td>10.1.2.3</td>",
         0,
         {}},
        {"the web assigns an AP to a controller",
         "{WEB} -H 'Origin: https://127.0.0.1' --data 'xmlname=ap2controller_map&xmltype=table"
         "&_submit_add=Add&ApMac=00:0a:0b:00:00:02&DestinationController=ctl-c"
         "&refresh=map-added' https://127.0.0.1/ems/postAction",
         "map-added",
         0,
         {{"NosAp2ControllerMap",
           "{DB} 'select m_DestinationController from NosAp2ControllerMap order by 1'",
           "10.1.2.3\nctl-c\n"}}},
        {"discovery loses an AP",
         "{DISCOVERY} 'discovery delete 3 8 SERIAL_NUMBER=00:0b:86:00:00:08'",
         "ok",
         0,
         {{"cmdd's alarms", "{KIV} alarms", "AP    4 AP DOWN "},
          // The type column is as wide as the longest type listed.
          {"cmdd's alarm severity", "{KIV} alarms | grep -F 'AP    4 AP DOWN '",
           " CRITICAL   Access Point AP-4 (4)"},
          {"system.log", "cat {LOGS}/system.log", "ALR | AP DOWN CRITICAL Access Point AP-4 (4)"},
          {"the XML CLI",
           "{XML} '<Session><Transaction id=\"5\"><Table name=\"alarm_entry\" action=\"read\"/>"
           "</Transaction>'",
           "<Field name=\"AlarmType\">AtsDown</Field>"},
          {"the web's alarm table",
           "{WEB} 'https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=alarm_entry'",
           "Access Point AP-4 (4)"}}},
        {"cmdd shows an AP's Ethernet counters",
         "{KIV} 'ifstats get ap 1 100'",
         "Device Type              : AP\nDevice ID                : 1\nIndex                    : "
         "100\nDescription              : eth0\n",
         0,
         {{"the XML CLI",
           "{XML} '<Session><Transaction id=\"7\"><Table name=\"if_stats\" action=\"read\"/>"
           "</Transaction>'",
           "<Field name=\"IfIndex\">100</Field>\n<Field name=\"IfNodeId\">1</Field>"}}},
        {"the XML CLI updates a form with a value out of range",
         "{XML} '<Session><Transaction id=\"8\"><Form name=\"wnc_vars\" action=\"update\">"
         "<Field name=\"StatPollingPeriod\">70000</Field></Form></Transaction>'",
         "<Transaction id=\"8\">\n<Body status=\"6\" statusdescription=\"invalid parameter\">\n"
         "</Body>\n"
         "</Transaction>\n",
         0,
         {{"NosWncVars", "{DB} 'select m_StatPollingPeriod from NosWncVars'", "60\n"}}},
        {"cmdd creates a codec rule",
         kCodec,
         "Created codec translation rule for g.729 8kbps and SIP with ID 9.\n",
         0,
         {{"NosQosCtr", "{DB} 'select count(*) from NosQosCtr where m_Id = 9'", "1\n"}}},
        {"cmdd creates the same codec rule again",
         kCodec,
         "Error: An entry with the same CODEC type and protocol already exists.\n",
         1,
         {{"NosQosCtr", "{DB} 'select count(*) from NosQosCtr where m_Id = 9'", "1\n"}}},
    };
    return kCases;
}

class OperatorScenarios : public OperatorDemo {
  protected:
    OperatorScenarios() : OperatorDemo(kAps, true) {}
};

// The serial numbers an answer names, as the pattern shows them (before, after).
std::set<std::string> Serials(const std::string& text, const std::string& before,
                              const std::string& after) {
    std::set<std::string> out;
    for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        size_t from = at + before.size();
        out.insert(text.substr(from, text.find(after, from) - from));
    }
    return out;
}

TEST_F(OperatorScenarios, ChangesThroughEachInterfaceReachTheAgentItsTablesAndTheAps) {
    // The demo's printed web example lists the APs its nmsmsg example lists (after the
    // printed examples that open its web session).
    std::string nmsmsg, web;
    for (const std::string& e : demo_.Examples()) {
        int status = -1;
        if (e.find("ats_entry --op get_all_request") != std::string::npos)
            nmsmsg = Shell(e, &status);
        if (e.find("/ems/EMS.html") != std::string::npos ||
            e.find("/ems/Top.html") != std::string::npos)
            Shell(e, &status);
        if (e.find("xml_mod=ats_entry") != std::string::npos)
            web = Shell(e, &status);
    }
    std::set<std::string> listed = Serials(nmsmsg, "\"SerialNumber\": \"", "\"");
    EXPECT_EQ(listed.size(), static_cast<size_t>(kAps)) << nmsmsg;
    EXPECT_EQ(Serials(web, "<td>00:0b:86:", "<"),
              Serials(nmsmsg, "\"SerialNumber\": \"00:0b:86:", "\""))
        << web;

    for (const Case& c : Cases())
        RunCase(c);

    // Only the XML CLI's changes are written to nms.log: once a last one is there, none of
    // the changes made through cmdd or the web is.
    int status = -1;
    Run("{XML} '<Session><Transaction id=\"9\"><Table name=\"ats_entry\" action=\"update\">"
        "<Entry><Field name=\"NodeId\">6</Field><Field name=\"Location\">last</Field></Entry>"
        "</Table></Transaction>'",
        &status);
    std::string log;
    ASSERT_TRUE(WaitUntil(
        [&] {
            log = Run("cat {LOGS}/nms.log", &status);
            return log.find("[MODIFY:AP Table]<6>") != std::string::npos;
        },
        20000))
        << log;
    for (const char* trace : {"Lobby-2", "<3>", "guest", "10.1.1.9", "<2>", "<9>", "staff",
                              "00:0a:0b:00:00:02", "ctl-c"})
        EXPECT_EQ(log.find(trace), std::string::npos) << trace << "\n" << log;
    // The browser's edit of AP 6 left none either: the one line of AP 6 is the XML CLI's,
    // whose old location is the browser's.
    EXPECT_EQ(Occurrences(log, "[MODIFY:AP Table]<6>"), 1u) << log;
    EXPECT_NE(log.find("[MODIFY:AP Table]<6>, Loc:Hall-B->last"), std::string::npos) << log;
}

}  // namespace

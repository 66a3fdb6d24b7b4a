// Operator scenarios against one running demo, driven through the demo's own wrappers:
// kivcli for cmdd, the XML CLI's socket, curl through nginx for the web, the discovery
// stand-in's control socket.  Each case says what the operator sees and is read back where
// the change lands: the database file (sqlite3), nms.log and system.log, the other
// interfaces, and the fleet's peerd log (what the APs received).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "demo_runner.h"

using namespace QuorTest;

namespace {

// One read-back: a command line and a text its output comes to hold.
struct ReadBack {
    std::string what;
    std::string command;
    std::string holds;
};

struct Case {
    std::string name;
    std::string command;  // what the operator types
    std::string shows;    // a text its output holds ("" : the output is empty)
    int exit;
    std::vector<ReadBack> readBacks;
};

// Placeholders of the command lines: {CTL} the controller's wrapper, {KIV} cmdd through
// kivcli at the user level, {XML} the XML CLI, {WEB} curl with the demo operator's session,
// {DB} sqlite3 on the database file, {LOGS} the system's log folder, {APS} the fleet's
// peerd log, {DISCOVERY} a command to the discovery stand-in.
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
        {"the web adds a VLAN",
         "{WEB} -H 'Origin: https://127.0.0.1' --data 'xmlname=vlan&xmltype=table"
         "&_submit_add=Add&Name=guest&Tag=30&IpAddress=10.30.0.1&NetMask=255.255.255.0"
         "&DefaultGateway=10.30.0.254&refresh=vlan-added' https://127.0.0.1/ems/postAction",
         "vlan-added",
         0,
         {{"the XML CLI",
           "{XML} '<Session><Transaction id=\"3\"><Table name=\"vlan\" action=\"read\"/>"
           "</Transaction>'",
           "<Field name=\"Name\">guest</Field>\n<Field name=\"Index\">1</Field>\n"
           "<Field name=\"Tag\">30</Field>"},
          {"NosVlan", "{DB} 'select m_Name, m_Tag from NosVlan'", "guest|30\n"}}},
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
        {"discovery loses an AP",
         "{DISCOVERY} 'discovery delete 3 8 SERIAL_NUMBER=SER-8'",
         "ok",
         0,
         {{"cmdd's alarms", "{KIV} alarms", "AP    4 AP DOWN              CRITICAL"},
          {"system.log", "cat {LOGS}/system.log", "ALR | AP DOWN CRITICAL Access Point AP-4 (4)"},
          {"the XML CLI",
           "{XML} '<Session><Transaction id=\"5\"><Table name=\"alarm_entry\" action=\"read\"/>"
           "</Transaction>'",
           "<Field name=\"AlarmType\">7</Field>"},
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
         "<Transaction id=\"8\">\n<Body status=\"6\" statusdescription=\"\">\n</Body>\n"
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

class OperatorScenarios : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(demo_.Started(90000)) << demo_.Output();
        std::string out = demo_.Output();
        size_t at = out.find("(operator demo, password ");
        ASSERT_NE(at, std::string::npos) << out;
        at += strlen("(operator demo, password ");
        password_ = out.substr(at, out.find(')', at) - at);
        // The operator's web session, as a browser opens it.
        int status = -1;
        Run("{CTL} curl -k -s -c {ROOT}/e2e.jar -b {ROOT}/e2e.jar https://127.0.0.1/ems/EMS.html",
            &status);
        ASSERT_NE(Run("{WEB} https://127.0.0.1/ems/Top.html", &status).find("demo (level 15)"),
                  std::string::npos);
    }

    std::string Expand(std::string line) const {
        const std::string& root = demo_.root();
        const std::pair<std::string, std::string> kWords[] = {
            {"{KIV}", "PRV_LVL=2 {CTL} kivcli -c"},
            {"{WEB}", "{CTL} curl -k -s -c {ROOT}/e2e.jar -b {ROOT}/e2e.jar -u demo:" + password_},
            {"{XML}", root + "/xmlcli"},
            {"{DB}", "sqlite3 -cmd '.timeout 10000' " + root + "/opt/quor/db/quordb.dbs"},
            {"{LOGS}", root + "/opt/quor/var/log"},
            {"{APS}", root + "/node2/var/log/aps.jsonl"},
            {"{DISCOVERY}",
             "python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); "
             "s.connect(sys.argv[1]); s.sendall(sys.argv[2].encode() + b\"\\n\"); "
             "print(s.makefile().readline(), end=\"\")' " +
                 root + "/var/run/discovery.ctl"},
            {"{CTL}", root + "/ctl"},
            {"{ROOT}", root},
        };
        for (const auto& [word, text] : kWords)
            for (size_t at; (at = line.find(word)) != std::string::npos;)
                line.replace(at, word.size(), text);
        return line;
    }

    std::string Run(const std::string& line, int* status) const {
        return Shell(Expand(line), status);
    }

    Demo demo_;
    std::string password_;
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
    EXPECT_EQ(listed.size(), 20u) << nmsmsg;
    EXPECT_EQ(Serials(web, "<td>SER-", "<"), Serials(nmsmsg, "\"SerialNumber\": \"SER-", "\""))
        << web;

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        int status = -1;
        std::string out = Run(c.command, &status);
        EXPECT_EQ(status, c.exit) << out;
        if (c.shows.empty())
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find(c.shows), std::string::npos) << out;
        for (const ReadBack& r : c.readBacks) {
            // Logs and the APs' records arrive a moment after the answer.
            std::string got;
            bool holds = WaitUntil(
                [&] {
                    got = Run(r.command, &status);
                    return got.find(r.holds) != std::string::npos;
                },
                20000);
            EXPECT_TRUE(holds) << r.what << ": " << Expand(r.command) << "\n" << got;
        }
    }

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
    for (const char* trace : {"Lobby-2", "<3>", "guest", "10.1.1.9", "<2>", "<9>"})
        EXPECT_EQ(log.find(trace), std::string::npos) << trace << "\n" << log;
}

}  // namespace

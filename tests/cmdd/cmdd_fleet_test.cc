// cmdd against the agent and an AP of peerd's fleet that is on line: the upgrade action
// reaches the AP's mailbox 28 with its script and its answer (an ACTION_RESPONSE) reaches
// the command; the agent refuses to delete the AP while it is on line; an operator's radio
// settings and a channel's BSSID are stored and read back.
#include <fstream>
#include <string>
#include <vector>

#include "../ess/ess_rows.h"
#include "../harness/agent_fixture.h"

namespace QuorTest {
namespace {

class CmddFleet : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        {
            // One ESS, for the channel group's pairs.
            EssTest::Db db(node.Path("/db"));
            db.Profile("sp1", "wepsecret123");
            db.Ess(1, "corp", "CorpNet", "sp1");
        }
        StartAgent("mailbox 38 discovery\n");
        StartFleet("10.81.0", 5, 1,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
                   "on ap ats_entry set_request\nreply\n"
                   "on ap if_entry get_all_request\nreply status no_such_instance\n"
                   "on ap upgrade action\nreply op ACTION_RESPONSE\n"
                   "on ap if_802_11_entry set_request\nreply\n");
        if (HasFatalFailure())
            return;
        // Only the command's upgrade reaches the AP, no automatic one.
        std::string set;
        node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "71", "--to", "0:0:29",
                  "wnc_vars", "--op", "SET_REQUEST", "--field", "m_AutoApUpgrade=0"},
                 &set);
        ASSERT_NE(set.find("\"OpStatus\": 0,"), std::string::npos) << set;
        std::string pidfile = node.Path("/opt/wlan/var/run/cmdd.pid");
        ASSERT_TRUE(node.StartDaemon("cmdd", {BuildDir() + "/bin/cmdd"}, [=, this] {
            std::string pid = ReadFile(pidfile);
            return !pid.empty() && access(node.Path("/tmp/cli/" + pid).c_str(), F_OK) == 0;
        }));
        Peer(
            "discovery add 3 5 SERIAL_NUMBER=00:0a:0b:0c:0d:05 APHW=ATS4 NUMIF=2 IF1TYPE=RF3 "
            "IF2TYPE=RF3");
        ASSERT_TRUE(WaitUntil(
            [&] { return Kivcli("ap status").find(" ONLINE ") != std::string::npos; }, 10000))
            << Kivcli("ap status");
    }
    std::string Kivcli(const std::string& line) {
        std::string out;
        node.Run({BuildDir() + "/bin/kivcli", "-c", line}, &out, 30000, {"PRV_LVL=2"});
        return out;
    }
};

TEST_F(CmddFleet, UpgradeSendsTheScriptToTheOnlineApAndItsAnswerArrives) {
    std::string dir = node.Path("/opt/quor/images/quor-4.0/ppc/ats");
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/atssetup.cli") << "";
    std::string out = Kivcli("ap upgrade all quor-4.0");
    EXPECT_EQ(out,
              "Beginning upgrade...\n"
              "Starting upgrade on AP 1 (serial number '00:0a:0b:0c:0d:05').\n"
              "Upgrade started on 1 AP. It will take a few moments to complete.\n"
              "You should use the following command to monitor the upgrade:\nap status\n");
    auto got = Received("ap", "\"ClassType\": 48,", 1, 5000, &aps, "aps");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"Operation\": \"ACTION\""), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"Script\": \"file source /opt/quor/images/quor-4.0/ppc/ats/"
                          "atssetup.cli\\u000asys reboot\\u000a\""),
              std::string::npos)
        << got[0];
    EXPECT_NE(node.Output("cmdd").find("Got unexpected optype 9 on class 48.\n"), std::string::npos)
        << node.Output("cmdd");
}

// An operator's radio settings are stored, read back and passed to the AP at work.
TEST_F(CmddFleet, WirelessInterfaceSettingsReachTheRowAndTheAp) {
    const std::string before = Kivcli("wirelessif get 1");
    ASSERT_NE(before.find("Device ID"), std::string::npos) << before;
    struct Case {
        const char* command;
        const char* output;
        std::vector<std::string> stored;  // fields of the radio read back
    } cases[] = {
        {"wirelessif set 1 desc = roof-radio preamble = on antennaside = left",
         "Set on wireless interface for AP 1 successful.\n",
         {"\"IfDescr\": \"roof-radio\"", "\"IfShortPreambleFlag\": 1,", "\"IfAntenna\": 1,"}},
        {"wirelessif set 1 lowpower = 12 mediumpower = 15 highpower = 18",
         "Set on wireless interface for AP 1 successful.\n",
         {"\"IfTxPower\": \"0c0f12\""}},
        {"wirelessif set 1 lowpower = 20",
         "Error: Low (20), medium(15), and high(18) power levels not in ascending order.\n",
         {"\"IfTxPower\": \"0c0f12\""}},
    };
    size_t sets = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Kivcli(c.command), c.output) << c.command;
        std::string row =
            NmsRequest("if_802_11_entry", "GET_REQUEST", {"m_IfNodeId=1", "m_IfIndex=2"});
        for (const std::string& f : c.stored)
            EXPECT_NE(row.find(f), std::string::npos) << c.command << ": " << f << " in " << row;
        if (std::string(c.output).find("successful") != std::string::npos)
            ++sets;
    }
    auto atAp = Received("ap", "SET REQUEST", sets, 5000, &aps, "aps", "\"ClassType\": 30,");
    ASSERT_EQ(atAp.size(), sets);
    EXPECT_NE(atAp[0].find("\"IfDescr\": \"roof-radio\""), std::string::npos) << atAp[0];
    EXPECT_NE(atAp[1].find("\"IfTxPower\": \"0c0f12\""), std::string::npos) << atAp[1];
    // A change the XML CLI asks for is audited in the system log.
    std::string set = NmsRequest("if_802_11_entry", "SET_REQUEST",
                                 {"m_IfNodeId=1", "m_IfIndex=2", "m_IfDescr=lobby-radio"}, 71);
    EXPECT_NE(set.find("\"OpStatus\": 0,"), std::string::npos) << set;
    std::string line = node.WaitSyslog("lobby-radio");
    EXPECT_NE(line.find("[MODIFY:Wireless Interface Configuration]<1:2>"), std::string::npos)
        << line;
}

// A channel/ESS pair gets its BSSID through the channel group, and the agent keeps it.
TEST_F(CmddFleet, ChannelBssidIsAssignedAndReadBack) {
    struct Case {
        const char* command;
        const char* output;
        const char* stored;  // the pair's BSSID read back
    } cases[] = {
        {"channel set 6 corp bssid = 02:4b:9d:11:22:33", "", "02:4b:9d:11:22:33"},
        {"channel set 6 corp bssid = 00:00:00:00:00:00",
         "Error: BSS must be non-zero for an active channel.\n", "02:4b:9d:11:22:33"},
        {"channel set 36 corp bssid = 02:4b:9d:11:22:33",
         "Error: The BSS is being used by other channel, please choose different BSS id.\n",
         "02:4b:9d:11:22:33"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kivcli(c.command), c.output) << c.command;
        std::string row =
            NmsRequest("channel", "GET_REQUEST", {"m_EssidNum=1", "m_ChannelNumber=6"});
        EXPECT_NE(row.find(std::string("\"BssId\": \"") + c.stored + "\""), std::string::npos)
            << c.command << ": " << row;
    }
    std::string listed = Kivcli("channel all");
    EXPECT_NE(listed.find("02:4b:9d:11:22:33"), std::string::npos) << listed;
}

// The coordinator's topology is not among what the agent answers an operator.
TEST_F(CmddFleet, TopologyGroupsAnswerUnsupported) {
    for (const char* group : {"topostation", "topoap", "topoapap", "topostaap"})
        EXPECT_EQ(Kivcli(std::string(group) + " all"), "Error: Operation unsupported.\n") << group;
}

TEST_F(CmddFleet, AnOnlineApIsNotDeleted) {
    EXPECT_EQ(Kivcli("ap del 1"), "Error: AP 1 is on line. Delete is not permitted.\n");
    EXPECT_NE(Kivcli("ap ids"), "No entries.\n");
}

// Terminal escapes in an AP's own notification are stored with '?' in place of each control
// character; a text that holds control characters all the same (written into the database
// by other means) is printed with them shown as \xHH: neither reaches the terminal.
TEST_F(CmddFleet, ControlCharactersNeverReachTheOperatorsTerminal) {
    const std::string esc = "\x1b";
    // Versions (bits 20 and 21) that clear the screen and set the terminal's title.
    std::string sent =
        aps.Peer("aps",
                 "ap send 5 1:1:29 ats_entry avc_notif instance 1 record mask=3145729 "
                 "m_NodeId=1 m_RuntimeVersion=" +
                     esc + "[2J7.1 m_FPGAVersion=" + esc + "]0;pwned\x07");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    EXPECT_EQ(SqlUntil("select runtimeVersion, FPGAVersion from NosAts where id=1",
                       "?[2J7.1|?]0;pwned?\n"),
              "?[2J7.1|?]0;pwned?\n");
    EXPECT_NE(Kivcli("ap status").find("?[2J7.1\n"), std::string::npos) << Kivcli("ap status");
    // So are those of an AP's discovery list.
    Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS4 NUMIF=1 IF1TYPE=RF3 SWVERSION=" + esc +
         "[2J8.0 HWREV=" + esc + "[5m");
    EXPECT_EQ(SqlUntil("select runtimeVersion, apHwRev from NosAts where serialNumber='SER-6'",
                       "?[2J8.0|?[5m\n"),
              "?[2J8.0|?[5m\n");
    ASSERT_EQ(Sql("update NosAts set runtimeVersion='7.2'||char(27)||'[31m'||char(7) where id=1"),
              "");
    std::string out = Kivcli("ap status");
    EXPECT_NE(out.find("7.2\\x1b[31m\\x07\n"), std::string::npos) << out;
    EXPECT_EQ(out.find_first_of(esc + "\x07"), std::string::npos) << out;
}

}  // namespace
}  // namespace QuorTest

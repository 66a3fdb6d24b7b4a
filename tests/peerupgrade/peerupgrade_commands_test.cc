// The upgrade commands run once on one controller (running 4.1-61, images 4.2-7 and
// 4.1-61 stored), with peerd playing the agent's upgrade tables on mailbox 29.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "np1_db_file.h"
#include "np1_db_fixture.h"
#include "peerupgrade_fixture.h"

namespace QuorTest {
namespace {

constexpr const char* kAgent =
    "mailbox 29 agent\n"
    "on 29 upgrade_req *\nreply\n"
    "on 29 upgrade_status get_all_request\nreply status 27\n";

class UpgradeCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(node.Start());
        PrepareController(node, "10.0.0.2");
        ASSERT_TRUE(node.StartPeerd("agent", kAgent));
    }
    int Upgrade(const std::vector<std::string>& words, std::string* out) {
        return node.Run(PeerUpgradeCommand(words), out, 30000);
    }
    // The fields of the last upgrade request the agent got.
    std::string LastRequest() {
        std::string last;
        for (const std::string& l : node.PeerLog("agent"))
            if (l.find("\"ClassType\": 13,") != std::string::npos)
                last = l;
        return last;
    }
    size_t StatusReads() {
        size_t n = 0;
        for (const std::string& l : node.PeerLog("agent"))
            n += l.find("\"ClassType\": 47,") != std::string::npos ? 1 : 0;
        return n;
    }
    Node node;
};

// The input table of the controller and AP commands: the exit status, a text of the
// output, the programs run and the fields the agent got.
TEST_F(UpgradeCommands, ControllerAndApCommandsTakeTheirWordsAsTheOperatorMeantThem) {
    struct Case {
        std::vector<std::string> words;
        const char* running;  // the running version
        int status;
        const char* output;
        std::vector<std::string> programs;
        std::vector<std::string> fields;  // of the agent's upgrade request
    } cases[] = {
        {{"controller", "4.2-7"}, "4.2-7", 1, "Not upgrading....\n", {}, {}},
        {{"controller", "4.2-7", "force"},
         "4.2-7",
         0,
         "The same version 4.2-7 of controller is being force upgraded",
         {"restoredb.sh", "is_downgrade.pl", "setup.sh"},
         {}},
        {{"controller", "4.2-7", "now"},
         "4.2-7",
         1,
         "Something wrong. 4th param is not force",
         {},
         {}},
        {{"controller", "4.2-7;x"}, "4.1-61", 1, "Error: Invalid image version.", {}, {}},
        {{"controller", "../x"}, "4.1-61", 1, "Error: Invalid image version.", {}, {}},
        {{"controller", std::string(51, '1')}, "4.1-61", 1, "not found", {}, {}},
        {{"controller", "9.9"}, "4.1-61", 1, "Error: Image '9.9' not found.", {}, {}},
        {{"controller"}, "4.1-61", 1, "Must supply at least a version number.", {}, {}},
        {{"ap", "to-same"},
         "4.1-61",
         0,
         "No APs were found that needed to be upgraded.",
         {"is_downgrade.pl"},
         {"\"Version\": \"\"", "\"NodeId\": \"-1\"", "\"SystemUpgrade\": 0", "\"Reboot\": 1"}},
        {{"ap", "4.2-7", "boot-image", "NoReboot", "1-5,7", "x"},
         "4.1-61",
         0,
         "",
         {"is_downgrade.pl"},
         {"\"UpgradeBootImage\": 1", "\"Reboot\": 0", "\"NodeId\": \"1-5,7\"", "\"Force\": 0",
          "\"Version\": \"4.2-7\""}},
        {{"ap", "4.2-7", "FORCE", "<&>"},
         "4.1-61",
         0,
         "",
         {"is_downgrade.pl"},
         {"\"Force\": 1", "\"NodeId\": \"<&>\""}},
        {{"ap", "4.2-7;x"}, "4.1-61", 1, "Error: Invalid image version.", {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string what = ::testing::PrintToString(c.words);
        unlink(node.Path("/var/log/script-stubs.jsonl").c_str());
        PutFile(node, "/opt/quor/etc/version", std::string(c.running) + "\n");
        PutFile(node, "/opt/quor/etc/quordb.dbs", "the database\n");
        PutFile(node, "/opt/quor/images/quor-4.2-7/is_downgrade.pl.keep", "");
        ASSERT_TRUE(node.InstallScriptStubs({"/opt/quor/images/quor-4.2-7/is_downgrade.pl",
                                             "/opt/quor/images/quor-4.2-7/setup.sh"}));
        size_t before = node.PeerLog("agent").size();
        std::string out;
        EXPECT_EQ(Upgrade(c.words, &out), c.status) << what << "\n" << out;
        EXPECT_NE(out.find(c.output), std::string::npos) << what << "\n" << out;
        EXPECT_EQ(CallOrder(node), c.programs) << what;
        std::string request = node.PeerLog("agent").size() > before ? LastRequest() : "";
        for (const std::string& f : c.fields)
            EXPECT_NE(request.find(f), std::string::npos) << what << ": " << f << " in " << request;
        if (c.fields.empty()) {
            EXPECT_EQ(request, "") << what;
        }
        ++n;
    }
    // The AP upgrade to the running version is logged as such.
    EXPECT_NE(node.WaitSyslog("Upgrade AP(s) to:same"), "");
    EXPECT_NE(node.WaitSyslog("| upgrade | info | UPG | Upgrade AP(s) to:4.2-7"), "");
}

TEST_F(UpgradeCommands, TheSetupScriptDecidesAndAFailedRestoreKeepsTheDatabase) {
    node.SetScriptAnswer(std::string(kNewImage) + "/setup.sh", 3);
    node.SetScriptAnswer(kRestoreDb, 2);
    node.SetScriptAnswer(std::string(kNewImage) + "/is_downgrade.pl", 0);
    std::string out;
    EXPECT_EQ(Upgrade({"controller", "4.2-7"}, &out), 3) << out;
    EXPECT_NE(out.find("restoredb.sh Failed"), std::string::npos) << out;
    EXPECT_EQ(FileText(node, "/opt/quor/etc/quordb.dbs"), "the database\n");
    EXPECT_FALSE(Exists(node, "/opt/quor/etc/quordb.dbs.bak"));
    // is_downgrade.pl said "downgrade": setup.sh hears 0, the log says so.
    std::string setup = CallsOf(node, std::string(kNewImage) + "/setup.sh")[0];
    EXPECT_NE(setup.find("setup.sh\", \"0\"]"), std::string::npos) << setup;
    EXPECT_NE(node.WaitSyslog("| DWG | Downgrade Controller from:4.1-61 to:4.2-7"), "");
}

// The image's backup restored over a live database whose agent was killed inside a commit
// (its journal hot beside it): the restored file opens as the backup, the database kept
// aside opens with its own journal as it was; a failed restore puts both back, and so does
// a restore of a backup the agent would not start on (empty, without the configuration
// tables, its pages written over), which is said to have failed; a database that a
// process holds open is not replaced.
TEST_F(UpgradeCommands, TheRestoreReplacesTheDatabaseWithoutItsJournal) {
    const std::string db = node.Path("/opt/quor/etc/quordb.dbs");
    const std::string backup = node.Path("/opt/quor/etc/autobackup-v4.2-7.dbs");
    // The real restore: the named backup copied over the database's name.
    struct Case {
        const char* what;
        const char* backup;  // its kind (np1test::MakeInstallCandidate)
        const char* script;  // after the copy
        bool held;           // a process has the database open
        const char* values;  // the rows' value in the database afterwards
        bool aside;          // the old database kept as quordb.dbs.bak
    } cases[] = {
        {"restored", "sound", "exit 0", false, "backup", true},
        {"restore failed", "sound", "echo torn > \"$QUOR_ROOT/opt/quor/etc/quordb.dbs\"; exit 2",
         false, "live", false},
        {"held open", "sound", "exit 0", true, "live", false},
        {"empty backup", "empty", "exit 0", false, "live", false},
        {"table-less backup", "table-less", "exit 0", false, "live", false},
        {"written-over backup", "written over", "exit 0", false, "live", false},
    };
    for (const Case& c : cases) {
        for (const char* f : {"", "-journal", ".bak", ".bak-journal"})
            unlink((db + f).c_str());
        ASSERT_TRUE(np1test::MakeDatabase(db, 2000, "live")) << c.what;
        const std::string reason = np1test::MakeInstallCandidate(backup, c.backup, "backup");
        ASSERT_NE(reason, "(cannot make)") << c.what;
        ASSERT_EQ(np1test::KillInsideCommit(db), "") << c.what;
        ASSERT_GT(np1test::SizeOf(db + "-journal"), 0) << c.what;
        PutFile(node, kRestoreDb,
                std::string("#!/bin/sh\ncp -f \"$QUOR_ROOT/opt/quor/etc/$1.dbs\" "
                            "\"$QUOR_ROOT/opt/quor/etc/quordb.dbs\"\n") +
                    c.script + "\n",
                0755);
        pid_t holder = -1;
        if (c.held) {
            holder = node.Spawn("holder", {"/bin/sh", "-c", "exec 3<\"$0\"; exec sleep 60", db});
            ASSERT_TRUE(WaitUntil([&] {
                std::string who;
                return Quor::DatabaseInUse(db, &who);
            })) << c.what;
        }
        std::string out;
        EXPECT_EQ(Upgrade({"controller", "4.2-7"}, &out), 0) << c.what << "\n" << out;
        if (holder > 0)
            node.Stop("holder");
        EXPECT_EQ(
            np1test::Sql(db, "SELECT count(*) FROM t WHERE v = '" + std::string(c.values) + "'"),
            "2000")
            << c.what << "\n"
            << out;
        EXPECT_EQ(np1test::Sql(db, "SELECT count(*) FROM t"), "2000") << c.what;
        EXPECT_EQ(np1test::Sql(db, "PRAGMA integrity_check"), "ok") << c.what;
        EXPECT_EQ(Exists(node, "/opt/quor/etc/quordb.dbs.bak"), c.aside) << c.what;
        if (c.aside) {
            // The old file and its journal went aside together: it opens as it was.
            EXPECT_EQ(np1test::SizeOf(db + "-journal"), -1) << c.what;
            EXPECT_EQ(np1test::Sql(db + ".bak", "SELECT count(*) FROM t WHERE v = 'live'"), "2000")
                << c.what;
        }
        if (c.held) {
            EXPECT_NE(out.find("is open in process"), std::string::npos) << out;
        }
        if (!reason.empty()) {
            EXPECT_NE(
                out.find("restoredb.sh Failed: the database at " + db + ".restored " + reason),
                std::string::npos)
                << c.what << "\n"
                << out;
            EXPECT_NE(out.find("was put back from"), std::string::npos) << c.what << "\n" << out;
        }
    }
}

TEST_F(UpgradeCommands, ImagesAreListedAndRemovedOnlyInsideTheImagesFolder) {
    PutFile(node, "/opt/quor/images/kelvane-5.0/setup.sh", "");
    PutFile(node, "/opt/quor/images/quor-no-setup/readme", "");
    PutFile(node, "/opt/quor/images/quor-4.2-7.tar", "packed");
    PutFile(node, "/opt/quor/keep/precious", "precious");
    ASSERT_EQ(symlink(node.Path("/opt/quor/keep").c_str(),
                      node.Path("/opt/quor/images/quor-4.2-7/link").c_str()),
              0);
    std::string out;
    ASSERT_EQ(Upgrade({"images"}, &out), 0) << out;
    EXPECT_EQ(out, "4.1-61\n4.2-7\n5.0\n");
    for (const std::string& bad :
         std::vector<std::string>{"../keep", "4.2-7;x", std::string(51, '1'), "x y"})
        EXPECT_EQ(Upgrade({"images", "remove", bad}, &out), 1) << bad;
    EXPECT_EQ(Upgrade({"images", "remove", "9.9"}, &out), 1);
    EXPECT_NE(out.find("Error: Image '9.9' not found."), std::string::npos) << out;
    EXPECT_EQ(Upgrade({"images", "erase", "4.2-7"}, &out), 1);
    EXPECT_NE(out.find("Error:  upgrade images erase - invalid command."), std::string::npos);
    EXPECT_EQ(Upgrade({"images", "remove"}, &out), 1);
    EXPECT_NE(out.find("Error: Invalid number of arguments."), std::string::npos);
    ASSERT_TRUE(Exists(node, kNewImage));

    ASSERT_EQ(Upgrade({"images", "remove", "4.2-7"}, &out), 0) << out;
    EXPECT_FALSE(Exists(node, kNewImage));
    EXPECT_FALSE(Exists(node, "/opt/quor/images/quor-4.2-7.tar"));
    EXPECT_EQ(FileText(node, "/opt/quor/keep/precious"), "precious");  // the link's target
    EXPECT_TRUE(Exists(node, kRunningImage));
}

// Three APs that never progress: the 181st poll brings each to 180 idle polls.
TEST_F(UpgradeCommands, ApsThatStopMakingProgressEndTheStatusLoop) {
    ASSERT_EQ(node.Peer("agent", "on 29 upgrade_status get_all_request"), "ok");
    ASSERT_EQ(node.Peer("agent",
                        "reply record m_NodeId=1 m_NodeName=ap-one \"m_StateDesc=Writing Flash\" "
                        "m_ActivityCount=9 m_Progress=500 record m_NodeId=2 "
                        "\"m_StateDesc=Writing Flash\" m_ActivityCount=9 record m_NodeId=3 "
                        "\"m_StateDesc=Writing Flash\" m_ActivityCount=9"),
              "ok");
    std::string out;
    ASSERT_EQ(Upgrade({"status", "repeat", "0"}, &out), 0) << out.substr(0, 2000);
    EXPECT_EQ(StatusReads(), 181u);
    EXPECT_NE(out.find("  1 ap-one           |============             | Writing Flash"),
              std::string::npos)
        << out.substr(0, 2000);
    size_t last = out.rfind("\n", out.size() - 2);
    EXPECT_EQ(out.substr(last + 1),
              "AP(s) upgrade is timed out so exiting from the AP upgrade loop.\n");
    // Each AP's start and state are logged once, however many polls showed them.
    size_t starts = 0, states = 0;
    for (const std::string& l : node.Syslog(1000)) {
        starts += l.find("Upgrade AP 2 START") != std::string::npos ? 1 : 0;
        states += l.find("Upgrade AP 2 Writing Flash") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(states, 1u);
}

TEST_F(UpgradeCommands, TheLineDisplayShowsEachApInItsColumn) {
    ASSERT_EQ(node.Peer("agent", "on 29 upgrade_status get_all_request"), "ok");
    ASSERT_EQ(node.Peer("agent",
                        "reply record m_NodeId=1 m_StateDesc=Success record m_NodeId=2 "
                        "\"m_StateDesc=Failed: Not online\" record m_NodeId=13 "
                        "\"m_StateDesc=Writing Flash\" m_Progress=500"),
              "ok");
    std::string out;
    EXPECT_EQ(Upgrade({"status", "LINE"}, &out), 1) << out;
    // The seconds since the start, then each AP's column.
    const std::string head = "Upgrading APs\nTime  1  2 13 \n---- -- -- -- \n\r";
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    EXPECT_EQ(out.substr(head.size() + 4), " ok er 50") << out;
    EXPECT_NE(node.WaitSyslog("Upgrade AP 2 Failed: Not online"), "");
}

TEST_F(UpgradeCommands, AnAgentThatDoesNotAnswerEndsTheStatusAtOnce) {
    ASSERT_EQ(node.Peer("agent", "on 29 upgrade_status get_all_request"), "ok");
    ASSERT_EQ(node.Peer("agent", "silent"), "ok");
    std::string out;
    EXPECT_EQ(Upgrade({"status", "repeat", "0"}, &out), 1) << out;
    EXPECT_EQ(StatusReads(), 1u);
}

// The automatic AP upgrade is turned off through the CLI, whatever the CLI answers.
TEST_F(UpgradeCommands, AutoApUpgradeIsTurnedOffThroughTheCli) {
    node.SetScriptAnswer(kKivcli, 3);
    std::string out;
    EXPECT_EQ(Upgrade({"auto-ap-off"}, &out), 0) << out;
    auto calls = CallsOf(node, kKivcli);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("/opt/quor/bin/kivcli\", \"-c\", \"auto-ap-upgrade disable\"]"),
              std::string::npos)
        << calls[0];
}

TEST_F(UpgradeCommands, AShortClusterCommandIsAUsageError) {
    std::string out;
    EXPECT_EQ(Upgrade({"cluster", "controller", "tftp://h/quor-4.2-7"}, &out), 1);
    EXPECT_NE(out.find("upgrade cluster <mode> <remote image -location> <dest dir>"),
              std::string::npos)
        << out;
    EXPECT_EQ(CallOrder(node), std::vector<std::string>{});
    EXPECT_EQ(node.Run({BinPath("PeerUpgrade"), "upgrade", "reboot"}, &out), 2);
    // A command run once leaves no pid file.
    EXPECT_FALSE(Exists(node, "/opt/wlan/var/run/PeerUpgrade.pid"));
}

}  // namespace
}  // namespace QuorTest

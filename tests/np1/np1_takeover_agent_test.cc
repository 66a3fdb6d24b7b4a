/* The takeover beside the standby's running agent: a standby node with the kernel host,
 * peerd and the real configuration agent on its own database, and a master in a network
 * namespace of its own whose database holds other rows.  The agent answers the master's
 * rows once the standby serves, and only the master's rows and what changed while the
 * standby served go back to the master. */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../harness/agent_fixture.h"
#include "np1_standby_node.h"

namespace {

using np1test::PermitFirsts;

constexpr const char* kMac = "0c:00:00:00:00:01";  // added while the standby serves

class TakeoverBesideAgent : public QuorTest::AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pair.Lay());
        ASSERT_EQ(PermitFirsts(master() / "/opt/wlan/etc/quordb.dbs"), "0a:20");
        ASSERT_EQ(PermitFirsts(pair.StandbyDb()), "0b:300");
        StartAgent(
            "mailbox 38 discovery\nmailbox 6 wncreg\nmailbox 27 snmp\nmailbox 41 auth\n"
            "mailbox 43 clid\nmailbox 71 xshell\nmailbox 100 lumo\nmailbox 26 coord\n"
            "mailbox 73 smm\n",
            {"CFGAGENT_TICK_MS=10"}, "cfgagent", np1test::kStandbyDbDir);
    }

    void TearDown() override {
        AgentTest::TearDown();
        if (HasFailure()) {
            std::cerr << np1test::ReadFile(node.Path("/var/log/np1_scripts.log"));
            for (const std::string& l : node.Syslog())
                if (l.find("nplus1") != std::string::npos || l.find("np1") != std::string::npos)
                    std::cerr << "syslog: " << l << "\n";
        }
        pair.Stop();
    }

    np1test::Root& master() { return pair.master(); }
    std::string Role() { return pair.Role(); }

    // The agent's whole permit list (it may be starting again: asked until it answers);
    // the addresses, or empty.
    std::set<std::string> AgentList(size_t expected) {
        std::set<std::string> macs;
        // Asked only once the agent's mailbox is there again: a send to a mailbox that
        // nobody holds fails.
        if (!QuorTest::WaitUntil([&] { return node.HasMailbox(29); }, 30000))
            return macs;
        QuorTest::WaitUntil(
            [&] {
                macs.clear();
                for (const std::string& r :
                     AskAll("acl_access_allow", "get_all_request", "", "GET RESPONSE", expected))
                    macs.insert(QuorTest::Field(r, "Mac"));
                return macs.size() >= expected;
            },
            30000);
        return macs;
    }

    np1test::StandbyPair pair{node};
};

}  // namespace

TEST_F(TakeoverBesideAgent, TheAgentServesTheMastersRowsAndOnlyTheyGoBack) {
    ASSERT_TRUE(pair.StartServer({"NP1_SLAVE_LOG_LEVEL=3"})) << Role();
    pid_t advert = pair.Advertise();
    ASSERT_GT(advert, 0);
    ASSERT_TRUE(QuorTest::WaitUntil(
        [&] {
            return PermitFirsts(node.Path("/opt/wlan/np1/config/10.77.0.1/quordb.dbs")) == "0a:20";
        },
        15000));
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=passive\n"; }, 45000))
        << Role();

    // The master falls silent: the takeover stops the agent, installs the master's
    // database, and starts the agent again on it.
    pair.Silence();
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=active\n"; }, 15000)) << Role();
    EXPECT_NE(node.WaitSyslog("SUCCESS (status: 0)", 5000), "");
    std::set<std::string> macs = AgentList(20);
    ASSERT_EQ(macs.size(), 20u);
    for (const std::string& m : macs)
        EXPECT_EQ(m.substr(0, 3), "\"0a") << m;
    EXPECT_EQ(PermitFirsts(pair.StandbyDb()), "0a:20");
    EXPECT_EQ(np1test::Sql(pair.StandbyDb(), "PRAGMA integrity_check"), "ok");

    // A change made while serving lands in the master's store at a store check.
    std::string r =
        Ask("acl_access_allow", "create", std::string("Mac=") + kMac, "CREATE RESPONSE");
    ASSERT_EQ(QuorTest::Field(r, "OpStatus"), "0") << r;
    const std::string store = node.Path("/opt/wlan/np1/config/10.77.0.1/quordb.dbs");
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return PermitFirsts(store) == "0a:20 0c:1"; }, 25000))
        << PermitFirsts(store);

    // The master comes back: hand-back, then the copy-back carries the master's rows and
    // the change, and nothing of the standby's own.
    advert = pair.Advertise();
    ASSERT_GT(advert, 0);
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=passive\n"; }, 10000))
        << Role();
    const std::string saved = master() / "/opt/wlan/np1/config/save/quordb.dbs";
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return PermitFirsts(saved) == "0a:20 0c:1"; }, 10000))
        << PermitFirsts(saved);
    EXPECT_EQ(np1test::Sql(saved, "PRAGMA integrity_check"), "ok");
}

// Creates answered on the standby right up to the master's return all reach the master:
// the store is brought up to date when the active role ends, not only at its periodic
// checks.  The master, which committed rows of its own while it was away from the
// standby, gets the configuration served; its own database is kept beside it and logged.
TEST_F(TakeoverBesideAgent, EveryCreateAnsweredUntilTheMastersReturnReachesTheMaster) {
    np1test::Syslog master_log(master());
    ASSERT_TRUE(pair.StartServer()) << Role();
    ASSERT_GT(pair.Advertise(), 0);
    const std::string store = node.Path("/opt/wlan/np1/config/10.77.0.1/quordb.dbs");
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return PermitFirsts(store) == "0a:20"; }, 15000));
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=passive\n"; }, 45000))
        << Role();
    pair.Silence();
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=active\n"; }, 15000)) << Role();
    ASSERT_EQ(AgentList(20).size(), 20u);

    // Rows the master commits after its last mirror.
    const std::string master_db = master() / "/opt/wlan/etc/quordb.dbs";
    np1test::PermitList(master() / "/opt/wlan/etc", 0x0d, 24);
    ASSERT_EQ(PermitFirsts(master_db), "0a:20 0d:24");
    struct stat own;
    ASSERT_EQ(stat(master_db.c_str(), &own), 0);

    // Creates one after another; the master starts advertising after the first 20.  A
    // create counts as answered while serving when the role still says so after its
    // answer; the first one after is the last made.
    size_t answered = 0;
    for (int i = 0; i < 5000; ++i) {
        if (i == 20) {
            ASSERT_GT(pair.Advertise({"NP1_STAT_PERIOD_S=1"}), 0);
        }
        char mac[32];
        snprintf(mac, sizeof mac, "0c:00:00:00:%02x:%02x", i >> 8, i & 255);
        std::string r =
            Ask("acl_access_allow", "create", std::string("Mac=") + mac, "CREATE RESPONSE");
        ASSERT_EQ(QuorTest::Field(r, "OpStatus"), "0") << r;
        if (Role() != "NP1ROLE=active\n")
            break;
        answered = i + 1;
    }
    ASSERT_GE(answered, 20u);
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=passive\n"; }, 10000))
        << Role();

    // The copy-back is applied on the master by its advertiser.  Each copy is one committed
    // state of the agent's database, which took the creates in order: a copy with at least
    // as many of them as were answered holds every one.
    const std::string all = "0a:20 0c:" + std::to_string(answered);
    const std::string and_last = "0a:20 0c:" + std::to_string(answered + 1);
    std::string got;
    EXPECT_TRUE(QuorTest::WaitUntil(
        [&] {
            got = PermitFirsts(master_db);
            return got == all || got == and_last;
        },
        45000))
        << got << " (" << answered << " answered while serving)";
    EXPECT_EQ(np1test::Sql(master_db, "PRAGMA integrity_check"), "ok");

    // The master's own database is kept beside it, as it was, and said so with its time
    // and size.
    std::string kept;
    for (const auto& e : std::filesystem::directory_iterator(master() / "/opt/wlan/etc")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("quordb.dbs.replaced-", 0) == 0 &&
            name.find("-journal") == std::string::npos)
            kept = e.path().string();
    }
    ASSERT_NE(kept, "");
    EXPECT_EQ(PermitFirsts(kept), "0a:20 0d:24");
    char when[40];
    struct tm tm;
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", gmtime_r(&own.st_mtime, &tm));
    const std::string line = master_db + " (last changed " + when + ", " +
                             std::to_string(own.st_size) + " bytes) replaced by ";
    EXPECT_TRUE(master_log.WaitFor(line, 5)) << master_log.All();
    EXPECT_NE(master_log.All().find("; kept as " + kept), std::string::npos) << master_log.All();
}

// A takeover script that fails (here: at once, applying nothing, as when the agent could
// not be stopped) is reported as failed; the agent goes on with the standby's own rows,
// which never reach the master's store, and nothing is copied back to the master.
TEST_F(TakeoverBesideAgent, AFailedTakeoverKeepsTheStandbysRowsFromTheMaster) {
    np1test::WriteFile(node.Path("/opt/wlan/np1/scripts/np1s2m.sh.status"), "1\n");
    ASSERT_TRUE(pair.StartServer()) << Role();
    ASSERT_GT(pair.Advertise(), 0);
    const std::string store = node.Path("/opt/wlan/np1/config/10.77.0.1/quordb.dbs");
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return PermitFirsts(store) == "0a:20"; }, 15000));
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=passive\n"; }, 45000))
        << Role();

    pair.Silence();
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=active\n"; }, 15000)) << Role();
    EXPECT_NE(node.WaitSyslog("Failed (status: 1)", 5000), "");
    // The agent changes its own database while the standby is active; the store checks
    // that follow leave the master's store as it was.
    const std::string skipped = "not kept up to date";
    auto count = [&] {
        size_t n = 0;
        for (const std::string& l : node.Syslog())
            n += l.find(skipped) != std::string::npos;
        return n;
    };
    // The database's time (whole seconds) then differs from the one noted at the start.
    const time_t active = time(nullptr);
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return time(nullptr) > active; }, 3000));
    std::string r =
        Ask("acl_access_allow", "create", std::string("Mac=") + kMac, "CREATE RESPONSE");
    ASSERT_EQ(QuorTest::Field(r, "OpStatus"), "0") << r;
    size_t before = count();
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return count() > before; }, 25000));
    EXPECT_EQ(PermitFirsts(store), "0a:20");
    EXPECT_EQ(PermitFirsts(pair.StandbyDb()), "0b:300 0c:1");

    ASSERT_GT(pair.Advertise(), 0);
    ASSERT_TRUE(QuorTest::WaitUntil([&] { return Role() == "NP1ROLE=passive\n"; }, 10000))
        << Role();
    EXPECT_NE(node.WaitSyslog("No copy-back to 10.77.0.1", 5000), "");
    EXPECT_EQ(PermitFirsts(store), "0a:20");
    EXPECT_FALSE(std::filesystem::exists(master() / "/opt/wlan/np1/config/save/quordb.dbs"));
}

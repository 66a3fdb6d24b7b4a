/* Member table, state machine, mirroring and the persisted member file. */
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "np1_db_fixture.h"
#include "np1_role.h"
#include "np1_unit_fixture.h"

using np1test::ReadFile;
using np1test::WriteFile;

TEST_F(Np1Unit, TableHoldsFiveMastersAndRefusesDuplicates) {
    for (int i = 1; i <= 5; ++i) {
        std::string ip = "10.9.0." + std::to_string(i);
        EXPECT_EQ(np1ka_addMember(Ip(ip.c_str()), ("m" + std::to_string(i)).c_str(), true),
                  np1MemberOpSuccess);
    }
    EXPECT_EQ(np1ka_addMember(Ip("10.9.0.6"), "m6", true), np1MemberListFull);
    EXPECT_EQ(np1ka_delMember(Ip("10.9.0.5")), np1MemberOpSuccess);
    EXPECT_EQ(np1ka_addMember(Ip("10.9.0.7"), "m1", true), np1MemberExists);
    EXPECT_EQ(np1ka_addMember(Ip("10.9.0.1"), "other", true), np1MemberExists);
    EXPECT_EQ(np1ka_delMember(Ip("10.9.0.99")), np1MemberNoSuchMember);
    EXPECT_EQ(Member("10.9.0.1").status, np1OperStatusNoConfig);
}

TEST_F(Np1Unit, SilentUpMasterFailsOverAtTheSeventhTick) {
    SavedConfig("10.9.0.1");
    ASSERT_EQ(np1ka_addMember(Ip("10.9.0.1"), "mc1", true), np1MemberOpSuccess);
    ASSERT_EQ(Member("10.9.0.1").status, np1OperStatusUp);
    Feed(Advert("10.9.0.1"));
    NP1_MEM_INFO_t out[NP1_MAX_MEMBERS];
    uint16_t count = 0;
    for (int tick = 1; tick <= 6; ++tick) {
        np1ka_handleTimeout(&count, out);
        EXPECT_EQ(count, 0) << "tick " << tick;
    }
    np1ka_handleTimeout(&count, out);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(out[0].name, "mc1");
    EXPECT_EQ(Member("10.9.0.1").status, np1OperStatusUp);
}

TEST_F(Np1Unit, NoFailoverDuringTheThirtyStabilisationTicks) {
    SavedConfig("10.9.0.1");
    np1SystemStabilize = 30;
    np1ka_addMember(Ip("10.9.0.1"), "mc1", true);
    NP1_MEM_INFO_t out[NP1_MAX_MEMBERS];
    uint16_t count = 0;
    for (int tick = 1; tick <= 29; ++tick) {
        np1ka_handleTimeout(&count, out);
        ASSERT_EQ(count, 0);
    }
    EXPECT_EQ(np1_get_role(), NP1_INIT);
    np1ka_handleTimeout(&count, out);  // the 30th zeroes the counters and goes passive
    EXPECT_EQ(count, 0);
    EXPECT_EQ(np1_get_role(), NP1_SLAVE);
    EXPECT_EQ(ReadFile(P("/opt/wlan/np1/config/np1.role")), "NP1ROLE=passive\n");
    EXPECT_EQ(Member("10.9.0.1").num_timeouts, 1);
}

TEST_F(Np1Unit, VersionMismatchIsNeverFailedOver) {
    SavedConfig("10.9.0.1");
    np1ka_addMember(Ip("10.9.0.1"), "mc1", true);
    Feed(Advert("10.9.0.1", "4.2-1"));
    EXPECT_EQ(Member("10.9.0.1").status, np1OperStatusQuorSWVersionMismatch);
    NP1_MEM_INFO_t out[NP1_MAX_MEMBERS];
    uint16_t count = 0;
    for (int tick = 0; tick < 10; ++tick) {
        np1ka_handleTimeout(&count, out);
        EXPECT_EQ(count, 0);
    }
}

TEST_F(Np1Unit, UnknownAdvertiserChangesNothing) {
    np1ka_addMember(Ip("10.9.0.1"), "mc1", true);
    NP1MSG_t m = Advert("10.9.0.2");
    uint32_t r = 0;
    EXPECT_EQ(np1ka_handleAdvertisement(&m, 1, &r), 0);
    EXPECT_EQ(r, (uint32_t)np1MemberNoSuchMember);
    EXPECT_EQ(np1ka_handleAdvertisement(&m, 0, &r), np1MemberInvalidArgs);
    EXPECT_EQ(Member("10.9.0.1").nAdverts, 0u);
}

TEST_F(Np1Unit, WtrEndsAfterItsTicksOrOnClear) {
    SavedConfig("10.9.0.1");
    np1ka_addMember(Ip("10.9.0.1"), "mc1", true);
    np1_wtr_minutes = 1;
    np1ka_failback_set(Ip("10.9.0.1"));
    NP1_MEM_INFO_t m = Member("10.9.0.1");
    EXPECT_EQ(m.status, np1OperStatusWTRTimer);
    EXPECT_EQ(m.wtr_timer_s, 60);
    EXPECT_TRUE(m.copyback);
    EXPECT_EQ(np1ka_wtr_clear(Ip("10.9.0.2")), np1MemberNoSuchMember);
    EXPECT_EQ(np1ka_wtr_clear(Ip("10.9.0.1")), np1MemberOpSuccess);
    // The master cannot be reached (not a known host): suspected up, not up.
    NP1_MEM_INFO_t out[NP1_MAX_MEMBERS];
    uint16_t count = 0;
    np1ka_handleTimeout(&count, out);
    EXPECT_EQ(Member("10.9.0.1").status, np1OperStatusSuspectedUp);
    EXPECT_EQ(np1ka_wtr_clear(Ip("10.9.0.1")), np1MemberNotInState);
    EXPECT_EQ(np1ka_wtr_set(21), np1MemberArgOutOfRange);
    EXPECT_EQ(np1ka_wtr_set(20), np1MemberOpSuccess);
}

/* The copy-back keeps its flag until its script succeeded; a failed mirror does not
 * record the master's times, so the next advertisement tries again. */
TEST_F(Np1Unit, CopiesRecordTheirResultOnlyOnSuccess) {
    np1test::Root master;
    np1test::MakeMasterFiles(master, "mc1", "10.9.0.1");
    WriteFile(P("/root/.ssh/known_hosts"), "10.9.0.1 " + master.path() + "\n");
    WriteFile(master / "/opt/wlan/images/np1_ip_cmds.cli", "ip address 10.9.0.1/24\n");
    SavedConfig("10.9.0.1");
    WriteFile(P("/opt/wlan/np1/config/10.9.0.1/.copyback"), "");
    np1ka_addMember(Ip("10.9.0.1"), "mc1", true);
    ASSERT_TRUE(Member("10.9.0.1").copyback);

    const std::string scripts = P("/opt/wlan/np1/scripts/");
    WriteFile(scripts + "np1_cp_sc_slave_2_master.sh.status", "1\n");
    WriteFile(scripts + "np1scp_r2l.sh.status", "1\n");
    Feed(Advert("10.9.0.1", "4.1-61", 1234, 5678));
    NP1_MEM_INFO_t m = Member("10.9.0.1");
    EXPECT_TRUE(m.copyback);
    EXPECT_EQ(m.mtime, 0);
    EXPECT_EQ(m.db_mtime, 0);

    std::filesystem::remove(scripts + "np1_cp_sc_slave_2_master.sh.status");
    Feed(Advert("10.9.0.1", "4.1-61", 1234, 5678));
    m = Member("10.9.0.1");
    EXPECT_FALSE(m.copyback);
    EXPECT_TRUE(std::filesystem::exists(master / "/opt/wlan/np1/config/save/.copyback"));
    // The store still carries the copy-back marker's absence: mirroring starts.
    std::filesystem::remove(scripts + "np1scp_r2l.sh.status");
    Feed(Advert("10.9.0.1", "4.1-61", 1234, 5678));
    m = Member("10.9.0.1");
    EXPECT_EQ(m.mtime, 1234);
    EXPECT_EQ(m.db_mtime, 5678);
    EXPECT_EQ(np1test::Sql(P("/opt/wlan/np1/config/10.9.0.1/quordb.dbs"),
                           "SELECT count(*) FROM t WHERE v = 'mc1'"),
              "20");
    EXPECT_EQ(np1test::Sql(P("/opt/wlan/np1/config/10.9.0.1/quordb.dbs.np1"),
                           "SELECT count(*) FROM t WHERE v = 'mc1'"),
              "20");
    // The database is copied on the master first, and that copy fetched.
    const std::string log = root_->ScriptsLog();
    EXPECT_NE(log.find("np1sshcmd.sh root 10.9.0.1 /opt/wlan/np1/scripts/np1_db_snapshot.sh\n"
                       "np1scp_r2l.sh root 10.9.0.1 /opt/wlan/etc/quordb.dbs.mirror "
                       "/opt/wlan/np1/config/10.9.0.1/quordb.dbs.part\n"),
              std::string::npos)
        << log;
    EXPECT_NE(master.ScriptsLog().find("np1_db_snapshot.sh\n"), std::string::npos);
}

TEST_F(Np1Unit, FirstSyncOfAMasterWithoutConfigReachesUp) {
    np1test::Root master;
    np1test::MakeMasterFiles(master, "mc1", "10.9.0.1");
    WriteFile(master / "/opt/wlan/images/np1_ip_cmds.cli", "ip address 10.9.0.1/24\n");
    WriteFile(P("/root/.ssh/known_hosts"), "10.9.0.1 " + master.path() + "\n");
    np1ka_addMember(Ip("10.9.0.1"), "mc1", true);
    EXPECT_EQ(Member("10.9.0.1").status, np1OperStatusNoConfig);
    Feed(Advert("10.9.0.1", "4.1-61", 100, 200));
    EXPECT_EQ(Member("10.9.0.1").status, np1OperStatusSyncConfig);
    Feed(Advert("10.9.0.1", "4.1-61", 100, 200));
    EXPECT_EQ(Member("10.9.0.1").status, np1OperStatusUp);
    EXPECT_TRUE(np1_does_saved_config_exist("10.9.0.1"));
}

/* Each file of the startup configuration is copied on its own: a master without the
 * address-commands file still has its startup and operating-system configurations mirrored,
 * its time recorded, and reaches Up. */
TEST_F(Np1Unit, MasterWithoutAddressCommandsIsStillMirrored) {
    np1test::Root master;
    np1test::MakeMasterFiles(master, "mc1", "10.9.0.1");
    WriteFile(P("/root/.ssh/known_hosts"), "10.9.0.1 " + master.path() + "\n");
    np1ka_addMember(Ip("10.9.0.1"), "mc1", true);
    Feed(Advert("10.9.0.1", "4.1-61", 100, 200));
    EXPECT_EQ(Member("10.9.0.1").status, np1OperStatusSyncConfig);
    Feed(Advert("10.9.0.1", "4.1-61", 100, 200));
    NP1_MEM_INFO_t m = Member("10.9.0.1");
    EXPECT_EQ(m.status, np1OperStatusUp);
    EXPECT_EQ(m.mtime, 100);
    EXPECT_EQ(m.db_mtime, 200);
    EXPECT_TRUE(std::filesystem::exists(P("/opt/wlan/np1/config/10.9.0.1/startup-config")));
    EXPECT_FALSE(std::filesystem::exists(P("/opt/wlan/np1/config/10.9.0.1/np1_ip_cmds.cli")));
    const std::string log = root_->ScriptsLog();
    EXPECT_NE(log.find("np1sysbkup.sh 10.9.0.1\n"), std::string::npos) << log;
    // The address commands were asked for once, not again at every advertisement.
    size_t asks = 0;
    for (size_t at = log.find("/opt/wlan/images/np1_ip_cmds.cli"); at != std::string::npos;
         at = log.find("/opt/wlan/images/np1_ip_cmds.cli", at + 1))
        ++asks;
    EXPECT_EQ(asks, 1u) << log;
}

TEST_F(Np1Unit, StoreRemovalRefusesAnEmptyOrOddName) {
    WriteFile(P("/opt/wlan/np1/config/10.9.0.1/startup-config"), "x");
    WriteFile(P("/opt/wlan/np1/config/.np1_persist"), "Version=1.0\n");
    for (const char* bad : {"", "..", "10.9.0.1/..", "*"}) {
        EXPECT_FALSE(np1_remove_store(bad)) << bad;
        EXPECT_FALSE(np1_remove_saved_config(bad)) << bad;
    }
    EXPECT_TRUE(std::filesystem::exists(P("/opt/wlan/np1/config/.np1_persist")));
    EXPECT_TRUE(std::filesystem::exists(P("/opt/wlan/np1/config/10.9.0.1/startup-config")));
    EXPECT_TRUE(np1_remove_saved_config("10.9.0.1"));
    EXPECT_FALSE(std::filesystem::exists(P("/opt/wlan/np1/config/10.9.0.1/startup-config")));
    EXPECT_TRUE(std::filesystem::exists(P("/opt/wlan/np1/config/10.9.0.1")));
}

TEST_F(Np1Unit, PersistedFileIsReplacedWhole) {
    np1ka_addMember(Ip("10.9.0.1"), "mc1", true);
    np1ka_addMember(Ip("10.9.0.2"), "mc2", false);
    np1_set_timeout(7);
    const std::string file = P("/opt/wlan/np1/config/.np1_persist");
    EXPECT_EQ(
        ReadFile(file),
        "Version=1.0\nWTR_MINUTES=8\nTimeout=7\nmc1\t10.9.0.1\tenable\nmc2\t10.9.0.2\tdisable\n");
    // No temporary file is left beside it.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(P("/opt/wlan/np1/config")))
        files += e.path().filename().string().rfind(".np1_persist", 0) == 0;
    EXPECT_EQ(files, 1u);
    // A write that fails half-way (here: the file-size limit) leaves the old file in place.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    tiny.rlim_cur = 8;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool written = np1ka_make_persist();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_NE(ReadFile(file).find("mc2"), std::string::npos);
}

struct PersistCase {
    const char* text;
    bool result;
    int wtr;
    int timeout;
    std::vector<std::string> loaded;  // "ip:enable"
};

class Np1Persist : public Np1Unit, public ::testing::WithParamInterface<PersistCase> {};

TEST_P(Np1Persist, Loads) {
    const PersistCase& c = GetParam();
    WriteFile(P("/opt/wlan/np1/config/.np1_persist"), c.text);
    EXPECT_EQ(np1ka_load_from_persist(), c.result);
    EXPECT_EQ((int)np1_wtr_minutes, c.wtr);
    EXPECT_EQ((int)timeout_limit, c.timeout);
    SPARECLI_RESP_t resp{};
    np1ka_get_status(&resp);
    std::vector<std::string> got;
    for (auto& row : resp.opt.status.master) {
        if (!row.inUse)
            break;
        got.push_back(np1_ip_text(row.ip4) + (row.enable ? ":enable" : ":disable"));
    }
    EXPECT_EQ(got, c.loaded);
    // The table stays usable.
    EXPECT_EQ(np1ka_addMember(Ip("10.9.9.9"), "late", true), np1MemberOpSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Np1Persist,
    ::testing::Values(
        PersistCase{"Version=1.0\nWTR_MINUTES=10\n", false, 10, 5, {}},
        PersistCase{"Version=1.0\nWTR_MINUTES=3\nmc1\t10.9.0.1\tenable\nmc2\t10.9.0.2\tdisable\n",
                    true,
                    3,
                    5,
                    {"10.9.0.1:enable", "10.9.0.2:disable"}},
        PersistCase{"Version=1.0\nWTR_MINUTES=8\nTimeout=9\nmc1\t10.9.0.1\tenabled\n"
                    "mc2\t10.9.0.2\ton\nmc 3\t10.9.0.3\tenable\nmc4\t10.9.0.300\tenable\n",
                    true,
                    8,
                    9,
                    {"10.9.0.1:enable"}},
        // A threshold outside the command's range is not taken from the file.
        PersistCase{"Version=1.0\nWTR_MINUTES=8\nTimeout=0\nmc1\t10.9.0.1\tenable\n",
                    true,
                    8,
                    5,
                    {"10.9.0.1:enable"}},
        PersistCase{"Version=1.0\nWTR_MINUTES=8\nTimeout=61\nmc1\t10.9.0.1\tenable\n",
                    true,
                    8,
                    5,
                    {"10.9.0.1:enable"}}));

TEST_F(Np1Unit, StatusRowsAreCompactedAndEndMarked) {
    for (int i = 1; i <= 4; ++i)
        np1ka_addMember(Ip(("10.9.0." + std::to_string(i)).c_str()),
                        ("m" + std::to_string(i)).c_str(), true);
    np1ka_delMember(Ip("10.9.0.2"));
    np1ka_delMember(Ip("10.9.0.3"));
    SPARECLI_RESP_t resp;
    memset(&resp, 0xee, sizeof resp);
    np1ka_get_status(&resp);
    EXPECT_EQ(resp.opt.status.master[0].inUse, 1);
    EXPECT_EQ(np1_ip_text(resp.opt.status.master[1].ip4), "10.9.0.4");
    EXPECT_EQ(resp.opt.status.master[2].inUse, 0);
    EXPECT_EQ(resp.opt.status.timeout, 5u);
}

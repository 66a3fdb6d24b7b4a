/* A master and a standby in two network namespaces: advertisement, configuration,
 * stabilisation, takeover at the seventh silent tick, alarms and hand-back. */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "np1_db_fixture.h"
#include "np1_node.h"
#include "np1_types.h"

using namespace np1test;

namespace {

const std::string kBin = BuildDir() + "/bin/";

std::string Cli(const NetPair& net, const Root& root, std::vector<std::string> args,
                int* code = nullptr) {
    std::vector<std::string> argv = {kBin + "sparecli", "-i", "eth0", "-a", "10.77.0.2"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int rc = Run(net.standby(), root, argv, &out);
    if (code)
        *code = rc;
    return out;
}

/* Receives one advertisement in the standby's namespace. */
bool RecvAdvert(int fd, NP1MSG_t* msg, sockaddr_in* from, ssize_t* len, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return false;
    uint8_t buf[256];
    socklen_t fl = sizeof *from;
    *len = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(from), &fl);
    if (*len >= (ssize_t)sizeof *msg)
        memcpy(msg, buf, sizeof *msg);
    return *len > 0;
}

int AdvertListener(const NetPair& net) {
    int fd = SocketIn(net.standby(), AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9980);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

bool HasAddress(const std::string& ns, const std::string& dev, const std::string& addr) {
    return ShOut("ip -n " + ns + " -o -4 addr show dev " + dev + " 2>/dev/null")
               .find(" " + addr + "/") != std::string::npos;
}

}  // namespace

TEST(Np1Takeover, AdvertiseStabiliseTakeOverAndHandBack) {
    NetPair net;
    Root master, standby;
    MakeMasterFiles(master, "mc1", "10.77.0.1");
    MakeStandbyFiles(standby, "spare1", "10.77.0.2");
    WriteFile(standby / "/root/.ssh/known_hosts", "10.77.0.1 " + master.path() + "\n");
    // The standby's own database, whose writer was killed inside a large commit: its hot
    // journal lies beside it when the takeover comes.
    const std::string local_db = standby / "/opt/wlan/etc/quordb.dbs";
    ASSERT_TRUE(MakeDatabase(local_db, 3000, "spare1"));
    ASSERT_EQ(KillInsideCommit(local_db), "");
    Syslog slog(standby);

    // The agent the alarm bridge waits for.
    std::filesystem::copy_file("/bin/sleep", standby / "/opt/wlan/bin/cfgagent");
    Spawn(net.standby(), standby, {standby / "/opt/wlan/bin/cfgagent", "300"});

    Spawn(net.standby(), standby, {kBin + "sparesrv"});
    ASSERT_TRUE(WaitFor([&] { return standby.Role() == "NP1ROLE=init\n"; }, 5)) << standby.Role();
    auto started = std::chrono::steady_clock::now();

    // Adding the master, a full table and the persisted member file.
    int code = -1;
    Cli(net, standby, {"-c", "add", "-m", "10.77.0.1", "-n", "mc1"}, &code);
    EXPECT_EQ(code, 0);
    for (int i = 11; i <= 14; ++i)
        Cli(net, standby,
            {"-c", "add", "-m", "10.77.0." + std::to_string(i), "-n", "x" + std::to_string(i)});
    EXPECT_EQ(Cli(net, standby, {"-c", "add", "-m", "10.77.0.15", "-n", "x15"}),
              "ERROR: Maximum number of controllers (5) already provisioned\n");
    std::string persist = ReadFile(standby / "/opt/wlan/np1/config/.np1_persist");
    EXPECT_EQ(persist.substr(0, 44), "Version=1.0\nWTR_MINUTES=8\nTimeout=5\nmc1\t10.7");
    EXPECT_NE(persist.find("x14\t10.77.0.14\tenable\n"), std::string::npos);
    for (int i = 11; i <= 14; ++i)
        Cli(net, standby, {"-c", "delete", "-m", "10.77.0." + std::to_string(i)});
    EXPECT_EQ(ReadFile(standby / "/opt/wlan/np1/config/.np1_persist"),
              "Version=1.0\nWTR_MINUTES=8\nTimeout=5\nmc1\t10.77.0.1\tenable\n");
    EXPECT_FALSE(std::filesystem::exists(standby / "/opt/wlan/np1/config/10.77.0.11"));

    // The master's advertisements: 64 bytes, once a second, from the master's address.
    int lfd = AdvertListener(net);
    ASSERT_GE(lfd, 0);
    Spawn(net.master(), master, {kBin + "spareadvert"});
    NP1MSG_t adv{};
    sockaddr_in from{};
    ssize_t len = 0;
    ASSERT_TRUE(RecvAdvert(lfd, &adv, &from, &len, 3000));
    auto first = std::chrono::steady_clock::now();
    EXPECT_EQ(len, 64);
    EXPECT_EQ(adv.magic, 0x12345678u);
    EXPECT_EQ(adv.seq, 0u);
    EXPECT_EQ(adv.op, 1u);
    EXPECT_STREQ(adv.swver, "4.1-61");
    EXPECT_EQ(adv.np1ver[0], '\0');
    struct stat sc, db;
    stat((master / "/opt/wlan/images/startup-config").c_str(), &sc);
    stat((master / "/opt/wlan/etc/quordb.dbs").c_str(), &db);
    EXPECT_EQ(adv.msg.adv.mtime, (int32_t)sc.st_mtime);
    EXPECT_EQ(adv.msg.adv.db_mtime, (int32_t)db.st_mtime);
    EXPECT_EQ(adv.msg.adv.size, (uint32_t)sc.st_size);
    EXPECT_EQ(std::string(inet_ntoa(adv.msg.adv.ip4)), "10.77.0.1");
    EXPECT_EQ(std::string(inet_ntoa(from.sin_addr)), "10.77.0.1");
    ASSERT_TRUE(RecvAdvert(lfd, &adv, &from, &len, 3000));
    ASSERT_TRUE(RecvAdvert(lfd, &adv, &from, &len, 3000));
    double two = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    EXPECT_EQ(adv.seq, 2u);
    EXPECT_NEAR(two, 2.0, 0.5);
    close(lfd);

    // The mirror brings the master to Up; the status shows it.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Cli(net, standby, {"-c", "status"}).find("mc1") != std::string::npos &&
                   std::filesystem::exists(standby / "/opt/wlan/np1/config/10.77.0.1/quordb.dbs");
        },
        10));
    EXPECT_EQ(ReadFile(standby / "/opt/wlan/np1/config/10.77.0.1/startup-config"),
              "hostname mc1\n");

    std::string scripts = standby.ScriptsLog();
    EXPECT_NE(scripts.find("np1scp_r2l.sh root 10.77.0.1 /opt/wlan/images/startup-config "
                           "/opt/wlan/np1/config/10.77.0.1/startup-config\n"),
              std::string::npos)
        << scripts;
    EXPECT_NE(scripts.find("np1sysbkup.sh 10.77.0.1\n"), std::string::npos);

    // Thirty ticks of stabilisation, then passive.
    EXPECT_EQ(standby.Role(), "NP1ROLE=init\n");
    ASSERT_TRUE(WaitFor([&] { return standby.Role() == "NP1ROLE=passive\n"; }, 40));
    double stab = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(stab, 27.0);
    std::string status = Cli(net, standby, {"-c", "status"});
    EXPECT_NE(status.find("            Current State : Passive\n"), std::string::npos) << status;
    EXPECT_NE(
        status.find("                 mc1        10.77.0.1  Enable   Yes     -                0"),
        std::string::npos)
        << status;

    // The master falls silent: takeover at the seventh tick.
    kill(master.PidOf("spareadvert.pid"), SIGKILL);
    auto silent = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return HasAddress(net.standby(), "quor", "10.77.0.1"); }, 12));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - silent).count();
    EXPECT_GT(took, 5.5);
    EXPECT_LT(took, 9.0);
    EXPECT_NE(standby.ScriptsLog().find("np1s2m.sh eth0 10.77.0.1\n"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return standby.Role() == "NP1ROLE=active\n"; }, 3));
    EXPECT_EQ(ReadFile(standby / "/opt/wlan/images/startup-config"), "hostname mc1\n");
    // The database taken over opens as exactly the master's rows: the old file's journal
    // went with it.
    EXPECT_EQ(SizeOf(local_db + "-journal"), -1);
    EXPECT_EQ(Sql(local_db, "SELECT count(*) FROM t"), "20");
    EXPECT_EQ(Sql(local_db, "SELECT count(*) FROM t WHERE v = 'mc1'"), "20");
    EXPECT_EQ(Sql(local_db, "PRAGMA integrity_check"), "ok");
    ASSERT_TRUE(WaitFor(
        [&] { return standby.Alarms().find("Master Controller Down") != std::string::npos; }, 5));
    std::string alarms = standby.Alarms();
    EXPECT_NE(alarms.find("\"from_mailbox\":92,\"to_mailbox\":31,\"operation\":6,\"version\":4101,"
                          "\"platform_type\":1,\"platform_number\":1,\"class\":125,\"instance\":1,"
                          "\"records\":1,\"alarm_type\":36,\"severity\":3,"
                          "\"description\":\"Master Controller Down\","
                          "\"content\":\"HostName=mc1, IP Address=10.77.0.1\""),
              std::string::npos)
        << alarms;
    EXPECT_TRUE(slog.WaitFor("nplus1_Slave[", 1));
    EXPECT_NE(slog.All().find("<141>"), std::string::npos);  // local1.notice
    EXPECT_NE(
        slog.All().find(
            "NOTICE: Passive Slave Controller (spare1 10.77.0.2) -> Active Slave  (mc1 10.77.0.1)"),
        std::string::npos);

    // A change made while active lands in the master's store at the first store check.
    const std::string changed = "hostname mc1\nchanged while active\n";
    WriteFile(standby / "/opt/wlan/images/startup-config", changed);
    ASSERT_TRUE(WaitFor(
        [&] {
            return ReadFile(standby / "/opt/wlan/np1/config/10.77.0.1/startup-config") == changed;
        },
        8));

    // The master's advertiser comes back: hand-back, passive, master up.
    Spawn(net.master(), master, {kBin + "spareadvert"});
    ASSERT_TRUE(WaitFor([&] { return standby.Role() == "NP1ROLE=passive\n"; }, 8))
        << standby.Role();
    EXPECT_FALSE(HasAddress(net.standby(), "quor", "10.77.0.1"));
    EXPECT_NE(standby.ScriptsLog().find("np1m2s.sh eth0 10.77.0.2\n"), std::string::npos);
    EXPECT_TRUE(slog.WaitFor("Slave State: Active->Passive", 1));
    ASSERT_TRUE(WaitFor(
        [&] { return standby.Alarms().find("Master Controller Up") != std::string::npos; }, 5));
    EXPECT_NE(
        standby.Alarms().find("\"alarm_type\":37,\"severity\":3,\"description\":\"Master "
                              "Controller Up\",\"content\":\"HostName=mc1, IP Address=10.77.0.1\""),
        std::string::npos);
    EXPECT_NE(Cli(net, standby, {"-c", "status"}).find("WTR - "), std::string::npos);
    // The configuration kept while active is copied back to the master.
    EXPECT_TRUE(WaitFor(
        [&] { return ReadFile(master / "/opt/wlan/np1/config/save/startup-config") == changed; },
        5));
    EXPECT_NE(standby.ScriptsLog().find("np1_cp_sc_slave_2_master.sh 10.77.0.1\n"),
              std::string::npos);
}

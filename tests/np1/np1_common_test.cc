/* Settings, debug levels, command processing, duplicate-address detection, the alarm
 * bridge's command line and content, and small utilities. */
#include <fcntl.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "np1_advert.h"
#include "np1_alarm.h"
#include "np1_error.h"
#include "np1_role.h"
#include "np1_unit_fixture.h"
#include "np1srv_active.h"
#include "np1srv_cli.h"
#include "sparecli_print.h"

using np1test::ReadFile;
using np1test::WriteFile;

struct EnvCase {
    const char* var;
    const char* value;
    int mask;
    const char* setting;
    long expected;
};

class Np1Env : public Np1Unit, public ::testing::WithParamInterface<EnvCase> {};

long SettingValue(const std::string& s) {
    if (s == "port")
        return np1_udp_serv_port;
    if (s == "cli")
        return sparecli_svr_port;
    if (s == "stat")
        return np1_stat_period_s;
    if (s == "period")
        return np1_adv_period_ms;
    if (s == "miss")
        return np1_adv_miss_fail;
    if (s == "wtr")
        return np1_wtr_minutes;
    if (s == "arp")
        return np1_arp_pkt_snd_period_s;
    if (s == "if")
        return strcmp(np1_slave_if, "eth12") == 0 ? 12 : strcmp(np1_slave_if, "eth0") == 0 ? 0 : -1;
    return -99;
}

TEST_P(Np1Env, AppliesOrRefuses) {
    const EnvCase& c = GetParam();
    setenv(c.var, c.value, 1);
    np1_parse_env(c.mask);
    unsetenv(c.var);
    EXPECT_EQ(SettingValue(c.setting), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Np1Env,
                         ::testing::Values(EnvCase{"NP1_SLAVE_IF", "wlan0", 2, "if", 0},
                                           EnvCase{"NP1_SLAVE_IF", "eth12", 2, "if", 12},
                                           EnvCase{"NP1_UDP_SERV_PORT", "1023", 2, "port", 9980},
                                           EnvCase{"NP1_UDP_SERV_PORT", "49151", 2, "port", 49151},
                                           EnvCase{"NP1_UDP_SERV_PORT", "75516", 1, "port", 9980},
                                           EnvCase{"NP1_UDP_SERV_PORT", "10000", 4, "port", 9980},
                                           EnvCase{"SPARECLI_SVR_PORT", "20000", 4, "cli", 20000},
                                           EnvCase{"NP1_STAT_PERIOD_S", "0", 2, "stat", 15},
                                           EnvCase{"NP1_STAT_PERIOD_S", "30", 1, "stat", 30},
                                           EnvCase{"NP1_ADV_PERIOD_MS", "500", 1, "period", 500},
                                           EnvCase{"NP1_ADV_PERIOD_MS", "0", 2, "period", 1000},
                                           EnvCase{"NP1_ADV_PERIOD_MS", "12x", 2, "period", 1000},
                                           EnvCase{"NP1_ADV_MISS_FAIL", "-3", 2, "miss", 5},
                                           EnvCase{"NP1_WTR_MINUTES", "0", 2, "wtr", 8},
                                           EnvCase{"NP1_WTR_MINUTES", "3", 2, "wtr", 3},
                                           EnvCase{"NP1_ARP_PKT_SND_PERIOD_S", "0", 2, "arp", 5}));

TEST_F(Np1Unit, DebugLevelsAndTheirFile) {
    EXPECT_FALSE(np1_dbg_set(4));
    EXPECT_FALSE(std::filesystem::exists(P("/opt/wlan/np1/config/np1_log.def")));
    EXPECT_TRUE(np1_dbg_set(2));
    EXPECT_EQ(ReadFile(P("/opt/wlan/np1/config/np1_log.def")),
              "NP1_LOG_GEN=2\nNP1_LOG_ADV=2\nNP1_LOG_KA=2\nNP1_LOG_ARP=2\nNP1_LOG_SCRIPT=2\n"
              "NP1_LOG_XFER=2\n");
    EXPECT_EQ(np1_dbg_get(), 2);
    np1_dbg_register(6, 1);
    np1_dbg_register(NP1_DBG_KA, 0);
    EXPECT_EQ(np1_dbg_module_level(NP1_DBG_KA), 0);
    testing::internal::CaptureStderr();
    np1_dbg_log(NP1_DBG_GENERAL, 3, "dropped");
    np1_dbg_log(NP1_DBG_GENERAL, 1, "kept %d", 7);
    np1_dbg_log(NP1_DBG_KA, 1, "off");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Mod(GEN) Lvl(1): kept 7\n");
}

TEST_F(Np1Unit, ReportsReachTheSystemLogAsDatagrams) {
    np1test::Syslog slog(*root_);
    np1_daemon_proc = 1;
    np1_log_open("nplus1_Slave");
    np1_err_alert_loghost("ALERT: %s", "100% sure");
    np1_err_info("Slave State: %s", "Passive");
    EXPECT_TRUE(slog.WaitFor("Slave State: Passive", 2));
    std::string all = slog.All();
    EXPECT_NE(all.find("<137>"), std::string::npos);  // local1.alert
    EXPECT_NE(all.find("nplus1_Slave[" + std::to_string(getpid()) + "]: ALERT: 100% sure"),
              std::string::npos);
    EXPECT_NE(all.find("<174>"), std::string::npos);  // local5.info
}

TEST_F(Np1Unit, CommandRequestsValidatedAndAnswered) {
    for (uint32_t cmd : {0u, 2u, 3u, 12u, 15u, 17u, 99u}) {
        SPARECLI_t req{};
        req.cmd = cmd;
        SPARECLI_RESP_t resp;
        sparecli_process_msg(&req, &resp);
        EXPECT_EQ(resp.cmd, cmd);
        EXPECT_EQ(resp.code, (uint32_t)SPARECLIERR_UNKNOWN_CMD) << cmd;
    }
    SPARECLI_t req{};
    SPARECLI_RESP_t resp;
    req.cmd = SPARECLICMD_ADD_MASTER;
    req.opt.master.ip4 = Ip("10.9.0.1");
    sparecli_process_msg(&req, &resp);
    EXPECT_EQ(resp.code, (uint32_t)SPARECLIERR_HOSTNAME_MISSING);
    strcpy(req.opt.master.name, "mc1");
    sparecli_process_msg(&req, &resp);
    EXPECT_EQ(resp.code, (uint32_t)SPARECLIERR_SUCCESS);
    sparecli_process_msg(&req, &resp);
    EXPECT_EQ(resp.code, (uint32_t)SPARECLIERR_DUPLICATE);

    SPARECLI_t del{};
    del.cmd = SPARECLICMD_DELETE_MASTER;
    sparecli_process_msg(&del, &resp);
    EXPECT_EQ(resp.code, (uint32_t)SPARECLIERR_HOST_IP_MISSING);
    del.opt.ip4 = Ip("10.9.0.2");
    sparecli_process_msg(&del, &resp);
    EXPECT_EQ(resp.code, (uint32_t)SPARECLIERR_HOST_IP_NOT_EXIST);

    SPARECLI_t lvl{};
    lvl.cmd = SPARECLICMD_SET_LOG_LVL;
    lvl.opt.lvl = 5;
    sparecli_process_msg(&lvl, &resp);
    EXPECT_EQ(resp.code, (uint32_t)SPARECLIERR_OUT_OF_RANGE);
    EXPECT_EQ(resp.opt.level, 5);

    SPARECLI_t st{};
    st.cmd = SPARECLICMD_STATUS;
    strcpy(np1_svr_slave.hname, "spare1");
    sparecli_process_msg(&st, &resp);
    EXPECT_EQ(resp.opt.status.max_masters, 6);
    EXPECT_STREQ(resp.opt.status.version, "main-devel");
    EXPECT_STREQ(resp.opt.status.name_slave, "spare1");
    EXPECT_EQ(resp.opt.status.master[0].inUse, 1);
    EXPECT_EQ(resp.opt.status.master[1].inUse, 0);
}

// The server takes a failover threshold only in the range the command client gives;
// outside it the answer says so, echoes the value, and the threshold and its file stay.
TEST_F(Np1Unit, TimeoutsOutsideTheCommandsRangeAreRefused) {
    const std::string file = P("/opt/wlan/np1/config/.np1_persist");
    const struct {
        int32_t value;
        uint32_t code;
        int limit;  // the threshold afterwards
    } cases[] = {
        {4, SPARECLIERR_OUT_OF_RANGE, 5},     {61, SPARECLIERR_OUT_OF_RANGE, 5},
        {0, SPARECLIERR_OUT_OF_RANGE, 5},     {-1, SPARECLIERR_OUT_OF_RANGE, 5},
        {65541, SPARECLIERR_OUT_OF_RANGE, 5}, {60, SPARECLIERR_SUCCESS, 60},
        {5, SPARECLIERR_SUCCESS, 5},          {70000, SPARECLIERR_OUT_OF_RANGE, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string before = ReadFile(file);
        SPARECLI_t req{};
        req.cmd = SPARECLICMD_SET_TIMEOUT;
        req.opt.seconds = c.value;
        SPARECLI_RESP_t resp{};
        sparecli_process_msg(&req, &resp);
        EXPECT_EQ(resp.code, c.code);
        EXPECT_EQ(resp.opt.seconds, c.value);
        EXPECT_EQ((int)timeout_limit, c.limit);
        if (c.code != SPARECLIERR_SUCCESS)
            EXPECT_EQ(ReadFile(file), before);
        else
            EXPECT_NE(ReadFile(file).find("Timeout=" + std::to_string(c.value) + "\n"),
                      std::string::npos);
    }
}

TEST_F(Np1Unit, StatusDisplayOfAPassiveStandby) {
    SPARECLI_RESP_t resp{};
    resp.cmd = SPARECLICMD_STATUS;
    resp.opt.status.state = NP1_SLAVE;
    resp.opt.status.wtr_timer_minutes = 8;
    resp.opt.status.timeout = 5;
    resp.opt.status.ip4_slave = Ip("10.9.0.9");
    strcpy(resp.opt.status.name_slave, "spare1");
    auto& r = resp.opt.status.master[0];
    r.inUse = 1;
    r.ip4 = Ip("10.9.0.1");
    strcpy(r.name, "mc1");
    r.enable = 1;
    r.oper = np1OperStatusUp;
    r.miss_adverts = 1;
    strcpy(r.quor_sw_version, "4.1-61");
    auto& w = resp.opt.status.master[1];
    w.inUse = 1;
    w.ip4 = Ip("10.9.0.2");
    strcpy(w.name, "mc2");
    w.enable = 1;
    w.oper = np1OperStatusWTRTimer;
    w.wtr_timer_s = 42;
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    sparecli_print_response(&resp, f);
    fclose(f);
    std::string out(buf, len);
    free(buf);
    EXPECT_NE(out.find("            Current State : Passive\n"), std::string::npos);
    EXPECT_NE(out.find("                 mc1         10.9.0.1  Enable   Yes     -                0 "
                       "       4.1-61          \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("WTR - 42 s"), std::string::npos);
}

namespace {
NP1IF OwnIf() {
    NP1IF i{};
    uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x02};
    memcpy(i.mac, mac, 6);
    return i;
}

std::vector<uint8_t> Arp(uint16_t op, const uint8_t* sha, const char* sip, const uint8_t* tha,
                         const char* tip) {
    std::vector<uint8_t> b(28);
    b[1] = 1;
    b[2] = 8;
    b[4] = 6;
    b[5] = 4;
    b[7] = (uint8_t)op;
    memcpy(&b[8], sha, 6);
    in_addr s, t;
    inet_pton(AF_INET, sip, &s);
    inet_pton(AF_INET, tip, &t);
    memcpy(&b[14], &s, 4);
    memcpy(&b[18], tha, 6);
    memcpy(&b[24], &t, 4);
    return b;
}
}  // namespace

TEST_F(Np1Unit, DuplicateAddressDetection) {
    const NP1IF own = OwnIf();
    const uint8_t other[6] = {0x02, 0, 0, 0, 0, 0x01};
    const uint8_t ffs[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const uint8_t zero[6] = {0};
    sockaddr_ll bcast{};
    bcast.sll_pkttype = PACKET_BROADCAST;
    sockaddr_ll outgoing{};
    outgoing.sll_pkttype = PACKET_OUTGOING;
    const in_addr taken = Ip("10.9.0.1");
    struct Case {
        std::vector<uint8_t> pkt;
        const sockaddr_ll* from;
        bool dup;
    } cases[] = {
        {Arp(1, other, "10.9.0.1", other, "10.9.0.1"), &bcast, true},       // announcement
        {Arp(1, own.mac, "10.9.0.1", own.mac, "10.9.0.1"), &bcast, false},  // our own
        {Arp(1, other, "0.0.0.0", ffs, "10.9.0.1"), &bcast, true},          // probe by another
        {Arp(1, own.mac, "0.0.0.0", ffs, "10.9.0.1"), &bcast, false},       // our own probe
        {Arp(1, other, "0.0.0.0", zero, "10.9.0.1"), &bcast, false},
        {Arp(2, other, "10.9.0.5", other, "10.9.0.1"), &bcast, false},
        {Arp(1, other, "0.0.0.0", ffs, "10.9.0.1"), &outgoing, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(np1_is_it_duplicate_ip(cases[i].pkt.data(), cases[i].pkt.size(), cases[i].from,
                                         &own, taken),
                  cases[i].dup)
            << i;
    uint8_t probe[64];
    ASSERT_EQ(np1_build_arp_probe(probe, sizeof probe, &own, taken), 28u);
    EXPECT_EQ(std::vector<uint8_t>(probe, probe + 28), Arp(1, own.mac, "0.0.0.0", ffs, "10.9.0.1"));
}

TEST_F(Np1Unit, AdvertisementsAcceptedOnlyFromTheirOwnAddress) {
    NP1MSG_t m = Advert("10.9.0.1");
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr = Ip("10.9.0.1");
    in_addr who;
    EXPECT_TRUE(np1_is_advert_from(reinterpret_cast<uint8_t*>(&m), sizeof m, &from, &who));
    from.sin_addr = Ip("10.9.0.66");
    EXPECT_FALSE(np1_is_advert_from(reinterpret_cast<uint8_t*>(&m), sizeof m, &from, &who));
    from.sin_addr = Ip("10.9.0.1");
    m.op = NP1OP_CLI;
    EXPECT_FALSE(np1_is_advert_from(reinterpret_cast<uint8_t*>(&m), sizeof m, &from, &who));
}

TEST_F(Np1Unit, AdvertiserFillsAndChecksFiles) {
    WriteFile(P("/opt/wlan/images/startup-config"), "abc\n");
    WriteFile(P("/opt/wlan/np1/config/save/.copyback"), "");
    np1_advert_reset();
    NP1MSG_t m;
    np1_setup_adv(&m, true, Ip("10.9.0.1"));
    EXPECT_EQ(m.seq, 0u);
    EXPECT_EQ(m.msg.adv.size, 4u);
    EXPECT_NE(m.msg.adv.mtime, 0);
    EXPECT_TRUE(np1test::WaitFor(
        [&] {
            return root_->ScriptsLog().find("np1_source_rm_startup_config.sh") != std::string::npos;
        },
        3));
    EXPECT_NE(root_->ScriptsLog().find("np1_create_ip_cmds.sh\n"), std::string::npos);
    np1_setup_adv(&m, false, Ip("10.9.0.1"));
    EXPECT_EQ(m.seq, 1u);
    // Without the startup configuration, the script recreates it.
    std::filesystem::remove(P("/opt/wlan/images/startup-config"));
    np1_advert_reset();
    np1_setup_adv(&m, true, Ip("10.9.0.1"));
    EXPECT_EQ(m.msg.adv.mtime, 0);
    EXPECT_TRUE(std::filesystem::exists(P("/opt/wlan/images/startup-config")));
}

TEST_F(Np1Unit, AlarmBridgeCommandLineAndContent) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{"sparealarm", "-a", "1", "mc1", "10.0.0.1"}, true},
        {{"sparealarm", "-a", "2", " ", "10.0.0.1"}, true},
        {{"sparealarm", "-a", "3", "h", "10.0.0.1"}, false},
        {{"sparealarm", "-a", "1", "mc1"}, false},
        {{"sparealarm", "-h", "x", "y", "z"}, false},
        {{"sparealarm", "-a", "1", "mc1;reboot", "10.0.0.1"}, false},
        {{"sparealarm", "-a", "1", "$(id)", "10.0.0.1"}, false},
        {{"sparealarm", "-a", "1", "mc1", "10.0.0.1 x"}, false},
        {{"sparealarm", "-a", "1", std::string(128, 'a'), "10.0.0.1"}, false},
    };
    for (const Case& c : cases) {
        Np1AlarmArgs a = np1_alarm_parse_args(c.args);
        EXPECT_EQ(a.ok, c.ok) << c.args[1] << " " << (c.args.size() > 3 ? c.args[3] : "");
        if (!c.ok) {
            EXPECT_EQ(a.exit_status, 1);
        }
    }
    Np1AlarmIndication d = np1_alarm_build(1, "mc1", "10.0.0.1");
    EXPECT_EQ(d.content, "HostName=mc1, IP Address=10.0.0.1");
    EXPECT_EQ(d.description, "Master Controller Down");
    EXPECT_EQ(d.alarm_type, 36u);
    EXPECT_EQ(d.severity, 3u);
    EXPECT_EQ(d.instance_id, 1);
    EXPECT_EQ(np1_alarm_build(2, "mc1", "10.0.0.1").description, "Master Controller Up");
}

TEST_F(Np1Unit, ExactReadsAndTimeArithmetic) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(write(sv[0], "0123456789", 10), 10);
    close(sv[0]);
    char buf[72];
    EXPECT_EQ(np1readn(sv[1], buf, sizeof buf), 10);
    close(sv[1]);
    timeval later{5, 100}, earlier{3, 200}, r;
    EXPECT_FALSE(np1_timeval_subtract(&r, &later, &earlier));
    EXPECT_EQ(r.tv_sec, 1);
    EXPECT_EQ(r.tv_usec, 999900);
    EXPECT_TRUE(np1_timeval_subtract(&r, &earlier, &later));
    for (const char* ok : {"eth0", "eth10", "lo"})
        EXPECT_TRUE(np1_eth_if_validate(ok)) << ok;
    for (const char* bad : {"ethx", "wlan0", "eth"})
        EXPECT_FALSE(np1_eth_if_validate(bad)) << bad;
}

TEST_F(Np1Unit, AccessCheckSkipsSixtyAfterAFailure) {
    int32_t counter = 0;
    EXPECT_FALSE(np1_check_access_to_master("10.9.0.1", &counter));
    EXPECT_EQ(counter, 60);
    WriteFile(P("/root/.ssh/known_hosts"), "10.9.0.1 /nonexistent\n");
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(np1_check_access_to_master("10.9.0.1", &counter));
    EXPECT_TRUE(np1_check_access_to_master("10.9.0.1", &counter));
    size_t runs = 0;
    std::string log = root_->ScriptsLog();
    for (size_t p = 0;
         (p = log.find("np1sshcmd.sh root 10.9.0.1 /bin/true", p)) != std::string::npos; ++p)
        ++runs;
    EXPECT_EQ(runs, 2u);
}

// A forked command is reported as it starts, and so is a program that cannot be run.
TEST_F(Np1Unit, ForkedCommandReportsItsStartAndAFailedExec) {
    ASSERT_TRUE(np1_dbg_set(1));
    const std::string out = P("/forked.err");
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    close(fd);
    bool started = np1_fork_shell_cmd("/opt/wlan/np1/bin/missing-program");
    const std::string want =
        "Mod(GEN) Lvl(1): Forking command: /opt/wlan/np1/bin/missing-program\n"
        "Could not exec process with /opt/wlan/np1/bin/missing-program. errno: 2(No such file "
        "or directory)\n";
    std::string got;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        got = ReadFile(out);
        if (got.find(want) != std::string::npos)
            break;
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_TRUE(started);
    EXPECT_NE(
        got.find("Mod(GEN) Lvl(1): Forking Shell Command: /opt/wlan/np1/bin/missing-program\n"),
        std::string::npos)
        << got;
    EXPECT_NE(got.find(want), std::string::npos) << got;
}

TEST_F(Np1Unit, VersionFiles) {
    WriteFile(P("/opt/wlan/np1/config/quor_sw_version"), "4.1-61\nmore\n");
    EXPECT_STREQ(np1_get_sw_version("h", "1.2.3.4"), "4.1-61");
    WriteFile(P("/opt/wlan/np1/config/quor_sw_version"), "12345678901234567890\n");
    EXPECT_STREQ(np1_get_sw_version("h", "1.2.3.4"), "123456789012345");
    WriteFile(P("/opt/wlan/np1/config/10.9.0.1/hosts"), "");
    EXPECT_FALSE(np1_does_saved_config_exist("10.9.0.1"));
}

TEST_F(Np1Unit, TcpPeerOwnerFromTheSocketTable) {
    const std::string table = P("/tmp/tcp");
    WriteFile(table,
              "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
              "timeout inode\n"
              "   0: 0100007F:26FD 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0   "
              "     0 1\n"
              "   1: 0100007F:A000 0100007F:26FD 01 00000000:00000000 00:00000000 00000000  1000   "
              "     0 2\n"
              "   2: 0100007F:A001 0100007F:26FD 01 00000000:00000000 00:00000000 00000000     0   "
              "     0 3\n");
    EXPECT_EQ(np1_tcp_peer_uid(table.c_str(), 0xA000, 9981), 1000);
    EXPECT_EQ(np1_tcp_peer_uid(table.c_str(), 0xA001, 9981), 0);
    EXPECT_EQ(np1_tcp_peer_uid(table.c_str(), 0xA002, 9981), -1);
}

TEST_F(Np1Unit, LocalDisplayOfThePersistedMasters) {
    WriteFile(P("/opt/wlan/np1/config/.np1_persist"),
              "Version=1.0\nWTR_MINUTES=8\nTimeout=5\nmc1\t10.9.0.1\tenable\nbad line\n"
              "mc2\t10.9.0.2\tdisable\n");
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    EXPECT_TRUE(sparecli_print_status_locally(f));
    fclose(f);
    std::string out(buf, len);
    free(buf);
    EXPECT_NE(out.find("                 mc1         10.9.0.1  Enable "), std::string::npos) << out;
    EXPECT_NE(out.find("                 mc2         10.9.0.2  Disable"), std::string::npos) << out;
}

/* sparesrv: the N+1 standby server. */
#include <arpa/inet.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "np1_error.h"
#include "np1_exec.h"
#include "np1_mirror.h"
#include "np1_role.h"
#include "np1common.h"
#include "np1config.h"
#include "np1ka.h"
#include "np1srv_active.h"
#include "np1srv_cli.h"
#include "util/daemon_start.h"
#include "util/detach.h"
#include "util/quor_root.h"
#include "util/startup_error.h"

namespace {

int np1_setup_slave_svr_socket(int* fd_out, sockaddr_in* addr) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        np1_err_sys("Could not open advertisement socket");
    set_cloexec_flag(fd, true);
    bool from_file = np1_get_if_details(fd, np1_slave_if, &np1_svr_slave, false);
    NP1IF& i = np1_svr_slave;
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Config: %s", from_file ? "true" : "false");
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "ifname: %s ifindex: %d\n", i.name, i.ifindex);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Local IP: %s (0x%08x) Name: %s\n", i.ip4_str,
                ntohl(i.ip4.s_addr), i.hname);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Bcast IP: %s (0x%08x)\n", i.bcast_str,
                ntohl(i.bcast.s_addr));
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Netmask: %s (0x%08x)\n", i.netmask_str,
                ntohl(i.netmask.s_addr));
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Mac: %s\n", i.mac_str);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Flags: 0x%04x\n", (unsigned)(uint16_t)i.flags);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    memset(addr, 0, sizeof *addr);
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_ANY);
    addr->sin_port = htons(np1_udp_serv_port);
    if (bind(fd, reinterpret_cast<sockaddr*>(addr), sizeof *addr) < 0)
        np1_err_sys("Could not bind the advertisement socket to port %d", np1_udp_serv_port);
    np1_err_info("Svr: %s for rcv of adverts on port: %d using addr: %s", i.ip4_str,
                 np1_udp_serv_port, "0.0.0.0");
    *fd_out = fd;
    return 0;
}

/* The tick in whole seconds; below one second it would busy-loop, so it is one second. */
time_t tick_seconds() {
    time_t t = np1_adv_period_ms / 1000;
    return t < 1 ? 1 : t;
}

int np1_start_slave_svr(int sock, NP1_MASTER_ID_t* out) {
    const time_t T = tick_seconds();
    struct timeval remaining {
        T, 0
    };
    for (;;) {
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(sock, &rd);
        struct timeval t0, t1, copy = remaining;
        gettimeofday(&t0, nullptr);
        int rc = select(sock + 1, &rd, nullptr, nullptr, &remaining);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            np1_err_msg("np1svr: select error");
        }
        if (rc > 0 && FD_ISSET(sock, &rd)) {
            uint8_t buf[sizeof(NP1MSG_t)];
            memset(buf, 0, sizeof buf);
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            struct in_addr who;
            if (n > 0 && np1_is_advert_from(buf, (size_t)n, &from, &who)) {
                NP1MSG_t adv;
                memcpy(&adv, buf, sizeof adv);
                uint32_t result;
                np1ka_handleAdvertisement(&adv, 1, &result);
            }
        }
        gettimeofday(&t1, nullptr);
        struct timeval spent;
        bool expired = false;
        if (np1_timeval_subtract(&spent, &t1, &t0)) {
            np1_err_msg("Time is moving backwards\n");
            expired = true;
        } else if (np1_timeval_subtract(&remaining, &copy, &spent)) {
            expired = true;
        }
        if (rc == 0 || expired) {
            remaining = {T, 0};
            uint16_t count = 0;
            NP1_MEM_INFO_t failed[NP1_MAX_MEMBERS];
            np1ka_handleTimeout(&count, failed);
            if (count > 0) {
                out->ip4 = failed[0].member;
                snprintf(out->name, sizeof out->name, "%.*s", NP1_NAME_LEN - 1, failed[0].name);
                return NP1_SLAVE_2_MASTER;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    np1_log_open(np1_slave_syslog_ident);
    np1_parse_env(NP1ENV_SLAVE);
    // The starter waits for the start-up's result and ends with it.  A second server finds
    // the first one's pid file held and leaves it naming the first.
    if (Quor::StartDaemon("/opt/wlan/var/run/sparesrv.pid",
                          Quor::kDaemonDetach | Quor::kDaemonSession,
                          {SIGHUP, SIGINT, SIGQUIT, SIGTTIN, SIGTERM, SIGPIPE}) != 0) {
        np1_err_alert("NP1 not active: the start failed");
        exit(2);
    }
    np1_log_open(np1_slave_syslog_ident);
    const std::string home = Quor::QuorPath("/opt/wlan/np1");
    if (chdir(home.c_str()) < 0) {
        int err = errno;
        np1_err_alert("Could not change directory to %s", home.c_str());
        Quor::StartupFailed("change directory to", home, err);
        exit(2);
    }
    np1_dbg_init();
    for (int m : {NP1_DBG_GENERAL, NP1_DBG_KA, NP1_DBG_ADVERT, NP1_DBG_ARP})
        np1_dbg_register(m, np1_slave_log_level);
    np1_set_role(NP1_INIT);
    np1ka_initialize();
    int sock = -1;
    sockaddr_in svr{};
    np1_setup_slave_svr_socket(&sock, &svr);
    np1_get_sw_version(np1_svr_slave.hname, np1_svr_slave.ip4_str);
    np1ka_load_from_persist();
    np1_mirror_start();
    np1_start_cli_thread();
    Quor::DetachStarted();
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                "sparesrv process will start with argc = %d, argv[1] = %s", argc,
                argc > 1 ? argv[1] : "(null)");

    struct in_addr master {};
    char master_name[NP1_NAME_LEN] = "";
    if (argc == 2) {
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "sparesrv process will start in ACTIVE for %s",
                    argv[1]);
        np1_set_role(NP1_MASTER);
        inet_pton(AF_INET, argv[1], &master);
        np1ka_member2Name(master, master_name, sizeof master_name);
        np1ka_set_last_failover();
        memset(&np1activeslave, 0, sizeof np1activeslave);
        memcpy(np1activeslave.name, master_name, sizeof master_name);
        np1activeslave.ip4 = master;
    }

    for (;;) {
        while (np1_get_role() == NP1_SLAVE_2_MASTER || np1_get_role() == NP1_MASTER) {
            const std::string mip = np1_ip_text(np1activeslave.ip4);
            np1_err_notice_loghost(
                "NOTICE: Passive Slave Controller (%s %s) -> Active Slave  (%.64s %s)",
                np1_svr_slave.hname, np1_svr_slave.ip4_str, np1activeslave.name, mip.c_str());
            np1_err_notice("NOTICE: Passive Slave Controller (%s %s) -> Active Slave  (%.64s %s)",
                           np1_svr_slave.hname, np1_svr_slave.ip4_str, np1activeslave.name,
                           mip.c_str());
            np1_send_ucomm(SPARE_ALARM_SEND_M_DOWN_ALARM);
            np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                        "sending SPARE_ALARM_SEND_M_DOWN_ALARM in np1srv ");
            int next = np1_start_slave_as_master(sock, np1_get_role(), np1activeslave.ip4);
            np1_record_role(next);
            memset(&master, 0, sizeof master);
            master_name[0] = '\0';
        }
        int role = np1_get_role();
        if (role != NP1_INIT && role != NP1_SLAVE && role != NP1_MASTER_2_SLAVE) {
            np1_err_msg("This role %d has no role. Exiting", role);
            exit(0);
        }
        np1_record_role(role);
        if (sock < 0)
            np1_setup_slave_svr_socket(&sock, &svr);
        if (np1activeslave.ip4.s_addr != 0) {
            np1_record_role(NP1_SLAVE);
            np1ka_set_last_failback();
            np1ka_udpate_timers_on_failback();
            np1ka_failback_set(np1activeslave.ip4, np1_serving_master_config);
            const std::string mip = np1_ip_text(np1activeslave.ip4);
            if (!np1_serving_master_config)
                np1_err_msg("No copy-back to %s: its configuration was not taken over",
                            mip.c_str());
            np1_err_notice_loghost(
                "NOTICE: Active Slave Controller (%.64s %s) -> Passive Slave  (%s %s)",
                np1activeslave.name, mip.c_str(), np1_svr_slave.hname, np1_svr_slave.ip4_str);
            np1_err_notice("NOTICE: Active Slave Controller (%.64s %s) -> Passive Slave  (%s %s)",
                           np1activeslave.name, mip.c_str(), np1_svr_slave.hname,
                           np1_svr_slave.ip4_str);
        }
        NP1_MASTER_ID_t to;
        memset(&to, 0, sizeof to);
        np1_start_slave_svr(sock, &to);
        np1ka_set_last_failover();
        const std::string tip = np1_ip_text(to.ip4);
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                    "One of the master controllers has timed out: %s (0x%08x)\n", tip.c_str(),
                    ntohl(to.ip4.s_addr));
        np1_record_role(NP1_SLAVE_2_MASTER);
        np1_unset_revert_active_to_passive();
        np1activeslave = to;
        std::vector<std::string> cmd = {np1_cmd_slave_to_master, np1_slave_if, tip};
        np1_err_msg("sparesrv: No response from %s on %s. Taking over as master controller ...",
                    tip.c_str(), np1_slave_if);
        np1_err_msg("Executing: %s", np1_cmd_text(cmd).c_str());
        int status = np1_run(cmd);
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                    "Executed system command:%s: status:%d: role now is: %d (%s)",
                    np1_cmd_text(cmd).c_str(), status, np1_get_role(),
                    np1_role_2_str(np1_get_role()));
        if (status < 0)
            np1_err_msg("system() error: %d errno(%d)", status, errno);
        // An exit code other than 0 is a takeover that did not apply the master's
        // configuration (the script logged why): the standby goes on watching for the
        // master's return, but keeps its files out of the master's store.
        np1_serving_master_config = status >= 0 && np1_exit_code(status) == 0;
        np1_err_msg("%s (status: %d)\n", np1_serving_master_config ? "SUCCESS" : "Failed",
                    (status >> 8) & 0xff);
    }
}

/* spareadvert: the master's advertiser. */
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

#include "np1_advert.h"
#include "np1_error.h"
#include "np1_exec.h"
#include "np1common.h"
#include "np1config.h"
#include "util/daemon_start.h"
#include "util/detach.h"
#include "util/quor_root.h"
#include "util/startup_error.h"

namespace {

NP1IF np1_master;

void np1_setup_master_clt_socket(int* fd_out, sockaddr_in* dst) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        np1_err_sys("Could not open advertisement socket");
    set_cloexec_flag(fd, true);
    bool ok = np1_get_if_details(fd, np1_master_if, &np1_master, true);
    np1_get_sw_version(np1_master.hname[0] ? np1_master.hname : " ", np1_master.ip4_str);
    np1_write_software_version();
    const NP1IF& i = np1_master;
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Config: %s", ok ? "true" : "false");
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "ifindex: %d", i.ifindex);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Local IP: %s (0x%08x) Name: %s\n", i.ip4_str,
                ntohl(i.ip4.s_addr), i.hname[0] ? i.hname : " ");
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Bcast IP: %s (0x%08x)", i.bcast_str,
                ntohl(i.bcast.s_addr));
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Netmask: %s (0x%08x)", i.netmask_str,
                ntohl(i.netmask.s_addr));
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Mac: %s", i.mac_str);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Flags: 0x%04x", (unsigned)(uint16_t)i.flags);
    memset(dst, 0, sizeof *dst);
    dst->sin_family = AF_INET;
    dst->sin_port = htons(np1_udp_serv_port);
    dst->sin_addr = (np1_bcast == NP1_BCAST_ALL_ONES) ? in_addr{INADDR_BROADCAST} : i.bcast;
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                "Client: %s setting up advertisements to serv-addr: %s on port: %d", i.ip4_str,
                np1_ip_text(dst->sin_addr).c_str(), np1_udp_serv_port);
    *fd_out = fd;
}

void np1_send_master_up_alarm() {
    const char* name = np1_master.hname[0] ? np1_master.hname : " ";
    if (!np1_hostname_validate(name)) {
        np1_err_msg("Host name %s is not usable in an alarm", np1_master.hname);
        name = " ";
    }
    std::vector<std::string> argv = {np1_sparealarm_path, "-a",
                                     std::to_string(SPARE_ALARM_SEND_M_UP_ALARM), name,
                                     np1_master.ip4_str};
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "executing cmd in sparecli: %s",
                np1_cmd_text(argv).c_str());
    if (!np1_spawn(argv))
        np1_err_msg("system() error: %d errno(%d)", -1, errno);
}

[[noreturn]] void np1_adv_presence(int fd, const sockaddr_in* dst) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    const struct timeval P {
        (time_t)(np1_adv_period_ms / 1000), (suseconds_t)((np1_adv_period_ms % 1000) * 1000)
    };
    struct timeval E = P;
    for (uint32_t k = 0;; ++k) {
        struct timeval sleep_for;
        if (np1_timeval_subtract(&sleep_for, &P, &E))
            sleep_for = {0, 0};
        select(0, nullptr, nullptr, nullptr, &sleep_for);
        struct timeval t1, t2;
        gettimeofday(&t1, nullptr);
        NP1MSG_t msg;
        bool force = ((uint32_t)(k * np1_adv_period_ms / 1000) % np1_stat_period_s) == 0;
        np1_setup_adv(&msg, force, np1_master.ip4);
        if (sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<const sockaddr*>(dst), sizeof *dst) <
            0) {
            np1_err_msg("spareadvert: Error in sendto %s (%d)", strerror(errno), errno);
        } else if (++np1_num_adverts % 900 == 0) {
            char text[512];
            np1_snprintf_advert(&msg, "Tx", text, sizeof text);
            np1_dbg_log(NP1_DBG_ADVERT, NP1_DBG_LVL_3, "%s", text);
        }
        gettimeofday(&t2, nullptr);
        if (np1_timeval_subtract(&E, &t2, &t1)) {
            np1_err_msg("Time is moving backwards");
            E = {0, 0};
        }
    }
}

}  // namespace

int main() {
    // The starter waits for the start-up's result and ends with it.
    if (Quor::StartDaemon("/opt/wlan/var/run/spareadvert.pid",
                          Quor::kDaemonDetach | Quor::kDaemonSession,
                          {SIGINT, SIGQUIT, SIGTERM}) != 0)
        exit(2);
    np1_log_open(np1_master_syslog_ident);
    const std::string home = Quor::QuorPath("/opt/wlan/np1");
    if (chdir(home.c_str()) < 0) {
        int err = errno;
        np1_err_alert("Could not change directory to %s", home.c_str());
        Quor::StartupFailed("change directory to", home, err);
        exit(2);
    }
    np1_dbg_init();
    np1_parse_env(NP1ENV_MASTER);
    np1_dbg_set(np1_master_log_level);
    int fd;
    sockaddr_in dst;
    np1_setup_master_clt_socket(&fd, &dst);
    np1_send_master_up_alarm();
    Quor::DetachStarted();
    np1_adv_presence(fd, &dst);
}

#include "np1config.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "np1_error.h"
#include "util/quor_root.h"

uint16_t np1_udp_serv_port = 9980;
uint16_t sparecli_svr_port = 9981;
uint32_t np1_adv_period_ms = 1000;
uint32_t np1_adv_miss_fail = 5;
uint32_t np1_adv_miss_print = 3;
uint32_t np1_stat_period_s = 15;
uint32_t np1_arp_pkt_snd_period_s = 5;
uint32_t np1_wtr_minutes = 8;
int32_t np1_master_log_level = 1;
int32_t np1_slave_log_level = 0;
char np1_master_if[16] = "quor";
char np1_slave_if[16] = "eth0";
NP1BCAST np1_bcast = NP1_BCAST_SUBNET;
int32_t np1_daemon_proc = 1;

const char* const np1_user = "root";
const char* const np1_startup_config_loc = "/opt/wlan/images";
const char* const np1_startup_config_name = "startup-config";
const char* const np1_startup_config_save_loc = "save";
const char* const np1_persist_db_dir = "/opt/wlan/etc";
const char* const np1_db_fname = "quordb.dbs";
const char* const np1_ip_cli_cmds = "np1_ip_cmds.cli";
const char* const np1_config_dir = "/opt/wlan/np1/config";
const char* const np1_cmd_slave_to_master = "/opt/wlan/np1/scripts/np1s2m.sh";
const char* const np1_cmd_master_to_slave = "/opt/wlan/np1/scripts/np1m2s.sh";
const char* const np1_cmd_cp_sc_slave_2_master =
    "/opt/wlan/np1/scripts/np1_cp_sc_slave_2_master.sh";
const char* const np1_cmd_create_startup_config =
    "/opt/wlan/np1/scripts/np1_create_startup_config.sh";
const char* const np1_cmd_source_rm_startup_config =
    "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh";
const char* const np1_cmd_create_ip_commands = "/opt/wlan/np1/scripts/np1_create_ip_cmds.sh";
const char* const np1_cmd_noarp = "/opt/wlan/np1/scripts/np1noarp.sh";
const char* const np1_cmd_source_rc = "/opt/wlan/np1/scripts/np1mc_new_rc.sh";
const char* const np1_cmd_sysbkup = "/opt/wlan/np1/scripts/np1sysbkup.sh";
const char* const np1_cmd_sshcmd = "/opt/wlan/np1/scripts/np1sshcmd.sh";
const char* const np1_cmd_scp_r2l = "/opt/wlan/np1/scripts/np1scp_r2l.sh";
const char* const np1_cmd_db_snapshot = "/opt/wlan/np1/scripts/np1_db_snapshot.sh";
const char* const np1_db_snapshot_file = "/opt/wlan/etc/quordb.dbs.mirror";
const char* const np1_sparealarm_path = "/opt/wlan/bin/sparealarm";
const char* const np1_master_syslog_ident = "nplus1_Master";
const char* const np1_slave_syslog_ident = "nplus1_Slave";
const char* const np1_role_file = "/opt/wlan/np1/config/np1.role";
const char* const np1_persist_file = "/opt/wlan/np1/config/.np1_persist";
const char* const np1_log_def_file = "/opt/wlan/np1/config/np1_log.def";
const char* const np1_copy_marker = "/tmp/slave_is_copying_files";
/* Root-only command socket beside the loopback TCP port; the client uses it. */
const char* const sparecli_unix_path = "/opt/wlan/var/run/sparesrv.cli";

std::string np1_path(const std::string& sys_path) {
    return Quor::QuorPath(sys_path);
}

namespace {

/* Reads a decimal integer; false (and nothing stored) when the text is not one. */
bool env_long(const char* var, long* out) {
    const char* v = getenv(var);
    if (!v || !*v)
        return false;
    char* end = nullptr;
    errno = 0;
    long n = strtol(v, &end, 10);
    if (errno != 0 || *end != '\0') {
        np1_err_msg("Ignoring %s: \"%s\" is not a number", var, v);
        return false;
    }
    *out = n;
    return true;
}

/* Periods, counts and minutes: a value outside lo..hi is refused with a report and the
 * setting keeps its value (a zero statistics period would divide by zero, a zero period
 * would busy-loop). */
void np1_set_env_time(const char* var, uint32_t* setting, long lo, long hi) {
    long n;
    if (!env_long(var, &n))
        return;
    if (n < lo || n > hi) {
        np1_err_msg("Ignoring %s: %ld (range %ld..%ld)", var, n, lo, hi);
        return;
    }
    *setting = (uint32_t)n;
    np1_err_info("%s: %d", var, (int)n);
}

void np1_set_np1_slave_if(const char* var) {
    const char* v = getenv(var);
    if (v && strncmp(v, "eth", 3) == 0) {
        memset(np1_slave_if, 0, sizeof np1_slave_if);
        strncpy(np1_slave_if, v, 5);
    }
    np1_err_info("%s: %s", var, np1_slave_if);
}

void np1_set_np1_udp_serv_port(const char* var) {
    long n;
    if (env_long(var, &n)) {
        uint16_t port = (uint16_t)n;
        if (port < 1024 || port > 49151) {
            np1_err_info("Ignoring %s:%d", var, port);
        } else {
            np1_udp_serv_port = port;
            np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_2, "%s:%d", var, port);
        }
    }
    np1_err_info("%s: %d", var, np1_udp_serv_port);
}

void np1_set_sparecli_svr_port(const char* var) {
    long n;
    if (!env_long(var, &n))
        return;
    uint16_t port = (uint16_t)n;
    if (port < 1024 || port > 49151) {
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Ignoring %s:%d", var, port);
    } else {
        sparecli_svr_port = port;
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_2, "%s:%d", var, port);
    }
}

void np1_set_np1_adv_period_ms(const char* var) {
    np1_set_env_time(var, &np1_adv_period_ms, 1, 3600000);
    np1_err_info("%s: %d ms", var, np1_adv_period_ms);
}

void np1_set_np1_stat_period_s(const char* var) {
    np1_set_env_time(var, &np1_stat_period_s, 1, 86400);
    np1_err_info("%s: %d s", var, np1_stat_period_s);
}

void np1_set_np1_adv_miss_fail(const char* var) {
    np1_set_env_time(var, &np1_adv_miss_fail, 1, 65535);
    np1_err_info("%s: %d", var, np1_adv_miss_fail);
}

void np1_set_np1_arp_pkt_snd_period_s(const char* var) {
    np1_set_env_time(var, &np1_arp_pkt_snd_period_s, 1, 3600);
    np1_err_info("%s: %d s", var, np1_arp_pkt_snd_period_s);
}

void np1_set_np1_wtr_minutes(const char* var) {
    np1_set_env_time(var, &np1_wtr_minutes, 1, 20);
    np1_err_info("%s: %d minutes", var, np1_wtr_minutes);
}

void set_log_level(const char* var, int32_t* setting) {
    long n;
    if (env_long(var, &n)) {
        if (n < NP1_DBG_LVL_0 || n > NP1_DBG_LVL_3)
            np1_err_msg("Ignoring %s: %ld (range %d..%d)", var, n, NP1_DBG_LVL_0, NP1_DBG_LVL_3);
        else
            *setting = (int32_t)n;
    }
    np1_err_info("%s: %d", var, *setting);
}

void np1_set_np1_master_log_level(const char* var) {
    set_log_level(var, &np1_master_log_level);
}
void np1_set_np1_slave_log_level(const char* var) {
    set_log_level(var, &np1_slave_log_level);
}

struct NP1ENV_t {
    const char* var;
    void (*fn)(const char*);
    int mask;
};

const NP1ENV_t np1env_list[] = {
    {"NP1_SLAVE_IF", np1_set_np1_slave_if, 2},
    {"NP1_UDP_SERV_PORT", np1_set_np1_udp_serv_port, 3},
    {"SPARECLI_SVR_PORT", np1_set_sparecli_svr_port, 6},
    {"NP1_ADV_PERIOD_MS", np1_set_np1_adv_period_ms, 3},
    {"NP1_STAT_PERIOD_S", np1_set_np1_stat_period_s, 3},
    {"NP1_ADV_MISS_FAIL", np1_set_np1_adv_miss_fail, 2},
    {"NP1_ARP_PKT_SND_PERIOD_S", np1_set_np1_arp_pkt_snd_period_s, 2},
    {"NP1_WTR_MINUTES", np1_set_np1_wtr_minutes, 2},
    {"NP1_MASTER_LOG_LEVEL", np1_set_np1_master_log_level, 1},
    {"NP1_SLAVE_LOG_LEVEL", np1_set_np1_slave_log_level, 2},
};

}  // namespace

void np1_parse_env(int mask) {
    for (const NP1ENV_t& row : np1env_list)
        if (row.mask & mask)
            row.fn(row.var);
}

void np1_config_reset_defaults() {
    np1_udp_serv_port = 9980;
    sparecli_svr_port = 9981;
    np1_adv_period_ms = 1000;
    np1_adv_miss_fail = 5;
    np1_adv_miss_print = 3;
    np1_stat_period_s = 15;
    np1_arp_pkt_snd_period_s = 5;
    np1_wtr_minutes = 8;
    np1_master_log_level = 1;
    np1_slave_log_level = 0;
    strcpy(np1_master_if, "quor");
    strcpy(np1_slave_if, "eth0");
    np1_bcast = NP1_BCAST_SUBNET;
}

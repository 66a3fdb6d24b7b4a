/*
 * Process-wide settings of the N+1 programs, their compiled defaults and the
 * environment variables that override some of them per program.
 */
#ifndef QUOR_WNC_NP1_NP1CONFIG_H
#define QUOR_WNC_NP1_NP1CONFIG_H

#include <stdint.h>

#include <string>

#include "np1_types.h"

/* Program masks of the environment table. */
#define NP1ENV_MASTER 1
#define NP1ENV_SLAVE 2
#define NP1ENV_CLI 4

extern uint16_t np1_udp_serv_port;
extern uint16_t sparecli_svr_port;
extern uint32_t np1_adv_period_ms;
extern uint32_t np1_adv_miss_fail;
extern uint32_t np1_adv_miss_print;
extern uint32_t np1_stat_period_s;
extern uint32_t np1_arp_pkt_snd_period_s;
extern uint32_t np1_wtr_minutes;
extern int32_t np1_master_log_level;
extern int32_t np1_slave_log_level;
extern char np1_master_if[16];
extern char np1_slave_if[16];
extern NP1BCAST np1_bcast;
extern int32_t np1_daemon_proc;

extern const char* const np1_user;
extern const char* const np1_startup_config_loc;
extern const char* const np1_startup_config_name;
extern const char* const np1_startup_config_save_loc;
extern const char* const np1_persist_db_dir;
extern const char* const np1_db_fname;
extern const char* const np1_ip_cli_cmds;
extern const char* const np1_config_dir;
extern const char* const np1_cmd_slave_to_master;
extern const char* const np1_cmd_master_to_slave;
extern const char* const np1_cmd_cp_sc_slave_2_master;
extern const char* const np1_cmd_create_startup_config;
extern const char* const np1_cmd_source_rm_startup_config;
extern const char* const np1_cmd_create_ip_commands;
extern const char* const np1_cmd_noarp;
extern const char* const np1_cmd_source_rc;
extern const char* const np1_cmd_sysbkup;
extern const char* const np1_cmd_sshcmd;
extern const char* const np1_cmd_scp_r2l;
/* Run on a master for the mirror: a consistent copy of its live database as
 * np1_db_snapshot_file, which the standby then fetches. */
extern const char* const np1_cmd_db_snapshot;
extern const char* const np1_db_snapshot_file;
extern const char* const np1_sparealarm_path;
extern const char* const np1_master_syslog_ident;
extern const char* const np1_slave_syslog_ident;
extern const char* const np1_role_file;
extern const char* const np1_persist_file;
extern const char* const np1_log_def_file;
extern const char* const np1_copy_marker;
extern const char* const sparecli_unix_path;

/* Applies every environment row whose program mask shares a bit with mask. */
void np1_parse_env(int mask);

/* Resets every setting to its compiled default (for tests). */
void np1_config_reset_defaults();

/* The real location of a system path (through the root prefix). */
std::string np1_path(const std::string& sys_path);

#endif

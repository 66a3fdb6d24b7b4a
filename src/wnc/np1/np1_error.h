/*
 * Reporting and debug logging of the N+1 programs.  Reports go to the system log
 * (local5, and local1 for the copies meant for the remote log host) while the
 * program runs as a daemon, otherwise to standard error.
 */
#ifndef QUOR_WNC_NP1_NP1_ERROR_H
#define QUOR_WNC_NP1_NP1_ERROR_H

typedef enum {
    NP1_DBG_GENERAL = 0,
    NP1_DBG_ADVERT = 1,
    NP1_DBG_KA = 2,
    NP1_DBG_ARP = 3,
    NP1_DBG_SCRIPT = 4,
    NP1_DBG_XFER = 5,
    NP1_DBG_MODULE_MAX = 6,
} NP1DBGMODULE;

typedef enum {
    NP1_DBG_LVL_0 = 0,
    NP1_DBG_LVL_1 = 1,
    NP1_DBG_LVL_2 = 2,
    NP1_DBG_LVL_3 = 3,
    NP1_DBG_LVL_MAX = 4,
} NP1DBGLVL;

#define NP1_PRINTF(a, b) __attribute__((format(printf, a, b)))

/* Sets the identity used for system-log lines ("nplus1_Slave", "nplus1_Master"). */
void np1_log_open(const char* ident);

void np1_err_msg(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_info(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_notice(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_warn(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_alert(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_ret(const char* fmt, ...) NP1_PRINTF(1, 2);
[[noreturn]] void np1_err_quit(const char* fmt, ...) NP1_PRINTF(1, 2);
/* A fatal failure that is not a system call's: the message alone, then the same pause
 * and exit status as np1_err_sys. */
[[noreturn]] void np1_err_fatal(const char* fmt, ...) NP1_PRINTF(1, 2);
[[noreturn]] void np1_err_sys(const char* fmt, ...) NP1_PRINTF(1, 2);
[[noreturn]] void np1_err_dump(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_info_loghost(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_notice_loghost(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_warn_loghost(const char* fmt, ...) NP1_PRINTF(1, 2);
void np1_err_alert_loghost(const char* fmt, ...) NP1_PRINTF(1, 2);

void np1_dbg_init();
void np1_dbg_register(int module, int lvl);
void np1_dbg_log(int module, int lvl, const char* fmt, ...) NP1_PRINTF(3, 4);
bool np1_dbg_set(int lvl);
int np1_dbg_get();
int np1_dbg_module_level(int module);

#endif

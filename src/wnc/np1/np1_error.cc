#include "np1_error.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "np1common.h"
#include "np1config.h"
#include "util/quor_root.h"
#include "util/quor_syslog.h"

namespace {

const char* g_ident = "nplus1";
int np1debugcfg[NP1_DBG_MODULE_MAX];
int np1_dbg_log_level = 0;
const char* const np1dbgmod2str[NP1_DBG_MODULE_MAX] = {"GEN", "ADV", "KA", "ARP", "SCRIPT", "XFER"};

std::once_flag g_log_opened;

// The system log under this program's identity, with its pid; a program that never
// named its identity reports as "nplus1".
void np1_log_connect() {
    std::call_once(g_log_opened, [] { quor_openlog(g_ident, LOG_PID, LOG_LOCAL5); });
}

void np1_emit(int priority, const char* text) {
    if (np1_daemon_proc) {
        np1_log_connect();
        // The line end belongs to the terminal form; a system-log line carries none.
        size_t n = strlen(text);
        while (n > 0 && text[n - 1] == '\n')
            --n;
        quor_syslog(priority, "%.*s", (int)n, text);
    } else {
        fflush(stdout);
        fputs(text, stderr);
        fflush(stderr);
    }
}

void np1_err_doit(bool errnoflag, int priority, const char* fmt, va_list ap) {
    int saved = errno;
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    size_t n = strlen(buf);
    if (errnoflag)
        snprintf(buf + n, sizeof buf - n, ": %s", strerror(saved));
    n = strlen(buf);
    // A message that ends in its own line end gets no second one.
    if (n == 0 || buf[n - 1] != '\n') {
        if (n + 1 < sizeof buf) {
            buf[n] = '\n';
            buf[n + 1] = '\0';
        } else {
            buf[sizeof buf - 2] = '\n';
        }
    }
    np1_emit(priority, buf);
    errno = saved;
}

}  // namespace

void np1_log_open(const char* ident) {
    g_ident = ident;
    std::call_once(g_log_opened, [] {});
    quor_openlog(g_ident, LOG_PID, LOG_LOCAL5);
}

#define NP1_REPORT(name, errflag, prio)       \
    void name(const char* fmt, ...) {         \
        va_list ap;                           \
        va_start(ap, fmt);                    \
        np1_err_doit(errflag, prio, fmt, ap); \
        va_end(ap);                           \
    }

NP1_REPORT(np1_err_msg, false, LOG_LOCAL5 | LOG_ERR)
NP1_REPORT(np1_err_info, false, LOG_LOCAL5 | LOG_INFO)
NP1_REPORT(np1_err_notice, false, LOG_LOCAL5 | LOG_NOTICE)
NP1_REPORT(np1_err_warn, false, LOG_LOCAL5 | LOG_WARNING)
NP1_REPORT(np1_err_alert, false, LOG_LOCAL5 | LOG_ALERT)
NP1_REPORT(np1_err_ret, true, LOG_LOCAL5 | LOG_INFO)
NP1_REPORT(np1_err_info_loghost, false, LOG_LOCAL1 | LOG_INFO)
NP1_REPORT(np1_err_notice_loghost, false, LOG_LOCAL1 | LOG_NOTICE)
NP1_REPORT(np1_err_warn_loghost, false, LOG_LOCAL1 | LOG_WARNING)
NP1_REPORT(np1_err_alert_loghost, false, LOG_LOCAL1 | LOG_ALERT)

// The fatal reports end the program with status 1, after a pause of pause_s seconds.
#define NP1_FATAL(name, errflag, pause_s)                      \
    void name(const char* fmt, ...) {                          \
        va_list ap;                                            \
        va_start(ap, fmt);                                     \
        np1_err_doit(errflag, LOG_LOCAL5 | LOG_CRIT, fmt, ap); \
        va_end(ap);                                            \
        if (pause_s > 0)                                       \
            sleep(pause_s);                                    \
        exit(1);                                               \
    }

NP1_FATAL(np1_err_quit, false, 0)
NP1_FATAL(np1_err_sys, true, 5)
NP1_FATAL(np1_err_fatal, false, 5)

void np1_err_dump(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    np1_err_doit(true, LOG_LOCAL5 | LOG_ERR, fmt, ap);
    va_end(ap);
    abort();
}

namespace {
bool validate_module_lvl(int module, int lvl) {
    if (lvl > NP1_DBG_LVL_MAX || lvl < 0) {
        np1_err_msg("np1_dbg_register: lvl: %d exceeded max: %d\n", lvl, NP1_DBG_LVL_MAX);
        return false;
    }
    if (module >= NP1_DBG_MODULE_MAX || module < 0) {
        np1_err_msg("np1_dbg_register: module: %d exceeded max: %d\n", module, NP1_DBG_MODULE_MAX);
        return false;
    }
    return true;
}
}  // namespace

void np1_dbg_init() {
    for (int& l : np1debugcfg)
        l = 0;
}

void np1_dbg_register(int module, int lvl) {
    if (validate_module_lvl(module, lvl))
        np1debugcfg[module] = lvl;
}

void np1_dbg_log(int module, int lvl, const char* fmt, ...) {
    if (module < 0 || module >= NP1_DBG_MODULE_MAX || lvl < 0 || lvl > NP1_DBG_LVL_MAX)
        return;
    if (np1debugcfg[module] == 0 || lvl > np1debugcfg[module])
        return;
    char body[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(body, sizeof body, fmt, ap);
    va_end(ap);
    char line[1100];
    snprintf(line, sizeof line, "Mod(%s) Lvl(%d): %s\n", np1dbgmod2str[module], lvl, body);
    np1_emit(LOG_LOCAL5 | LOG_DEBUG, line);
}

bool np1_dbg_set(int lvl) {
    if (lvl < NP1_DBG_LVL_0 || lvl > NP1_DBG_LVL_3)
        return false;
    std::string text;
    for (int m = 0; m < NP1_DBG_MODULE_MAX; ++m) {
        np1debugcfg[m] = lvl;
        text += std::string("NP1_LOG_") + np1dbgmod2str[m] + "=" + std::to_string(lvl) + "\n";
    }
    np1_dbg_log_level = lvl;
    // The level holds from now on; a file that could not be written is reported.
    np1_write_state_file(np1_log_def_file, text);
    return true;
}

int np1_dbg_get() {
    return np1_dbg_log_level;
}

int np1_dbg_module_level(int module) {
    return (module >= 0 && module < NP1_DBG_MODULE_MAX) ? np1debugcfg[module] : 0;
}

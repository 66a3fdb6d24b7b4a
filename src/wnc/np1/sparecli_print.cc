#include "sparecli_print.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "np1_error.h"
#include "np1common.h"
#include "np1config.h"

namespace {

void dashes(FILE* out, int n) {
    for (int i = 0; i < n; ++i)
        fputc('-', out);
    fputc('\n', out);
}

/* The environment value when it differs from mine in the first 16 characters, else " ". */
std::string differing_env(const char* var, const char* mine) {
    const char* v = getenv(var);
    if (!v || strncmp(v, mine, 16) == 0)
        return " ";
    return v;
}

}  // namespace

void sparecli_print_show_status(const SPARECLI_RESP_t* resp, FILE* out) {
    const SPARECLI_OUT_SYS_STATUS_t& s = resp->opt.status;
    const std::string slave_ip = np1_ip_text(s.ip4_slave);
    char slave_name[NP1_NAME_LEN + 1];
    snprintf(slave_name, sizeof slave_name, "%.*s", NP1_NAME_LEN, s.name_slave);
    const bool passive = s.state == NP1_INIT || s.state == NP1_SLAVE;
    if (passive) {
        dashes(out, 98);
        fprintf(out, "            Current State : %s\n", np1_role_2_str(s.state));
    } else {
        dashes(out, 49);
        fprintf(out, "            Current State : %s Slave\n", np1_role_2_str(s.state));
    }
    fprintf(out, "    Wait to Restore (WTR) : %d minutes\n", (int)s.wtr_timer_minutes);
    fprintf(out, "           Master Timeout : %d keepalives\n", (int)s.timeout);
    if (!passive) {
        fprintf(out, "                Master IP : %s\n",
                differing_env("IPADDR", slave_ip.c_str()).c_str());
        fprintf(out, "          Master Hostname : %s\n",
                differing_env("HOSTNAME", slave_name).c_str());
    }
    fprintf(out, "                 Slave IP : %s\n", slave_ip.c_str());
    fprintf(out, "           Slave Hostname : %s\n", slave_name);
    dashes(out, passive ? 98 : 49);
    if (passive) {
        fprintf(out, "                       Master Controllers \n");
        fprintf(out,
                "                                                                         Missed   "
                "                \n");
        fprintf(out,
                "            Hostname       IP Address  Admin    Switch  Reason           Adverts  "
                "SW Version      \n");
        dashes(out, 98);
    } else {
        fprintf(out, "              Master Controllers \n\n");
        fprintf(out, "            Hostname       IP Address  Admin     \n");
        dashes(out, 49);
    }
    for (int r = 0; r < NP1_MAX_MEMBERS; ++r) {
        const SPARECLI_STATUS_PER_SYSTEM_t& m = s.master[r];
        if (!m.inUse)
            break;
        char name[NP1_NAME_LEN + 1], ver[NP1_VER_LEN + 1];
        snprintf(name, sizeof name, "%.*s", NP1_NAME_LEN, m.name);
        snprintf(ver, sizeof ver, "%.*s", NP1_VER_LEN, m.quor_sw_version);
        const std::string ip = np1_ip_text(m.ip4);
        const char* admin = m.enable ? "Enable " : "Disable";
        const char* swv = (m.enable && ver[0]) ? ver : "-";
        char reason[64];
        if (s.state == NP1_INIT)
            snprintf(reason, sizeof reason, "System Init");
        else if (m.oper == np1OperStatusUp)
            snprintf(reason, sizeof reason, "-");
        else if (m.oper == np1OperStatusWTRTimer)
            snprintf(reason, sizeof reason, "%-s - %d s", np1OperToStr(m.oper), m.wtr_timer_s);
        else
            snprintf(reason, sizeof reason, "%s", np1OperToStr(m.oper));
        if (!passive) {
            fprintf(out, "%20s  %15s  %7s\n", name, ip.c_str(), admin);
        } else if (s.state == NP1_SLAVE && m.oper == np1OperStatusUp) {
            fprintf(out, "%20s  %15s  %7s  %6s  %-15s  %-7d  %-16s\n", name, ip.c_str(), admin,
                    "Yes   ", reason, m.miss_adverts > 0 ? m.miss_adverts - 1 : 0, swv);
        } else {
            fprintf(out, "%20s  %15s  %7s  %6s  %-15s  %-7s  %-16s\n", name, ip.c_str(), admin,
                    "No    ", reason, "-", swv);
        }
    }
}

void sparecli_print_response(const SPARECLI_RESP_t* resp, FILE* out) {
    switch (resp->cmd) {
        case SPARECLICMD_STATUS:
            sparecli_print_show_status(resp, out);
            break;
        case SPARECLICMD_ADD_MASTER:
        case SPARECLICMD_DELETE_MASTER:
        case SPARECLICMD_ENABLE_MASTER:
        case SPARECLICMD_DISABLE_MASTER:
            switch (resp->code) {
                case SPARECLIERR_SUCCESS:
                    break;
                case SPARECLIERR_DUPLICATE:
                    fprintf(out, "ERROR: Master Controller already provisioned\n");
                    break;
                case SPARECLIERR_HOST_IP_NOT_EXIST:
                    fprintf(out, "ERROR: Master Controller not provisioned\n");
                    break;
                case SPARECLIERR_SYSTEM_BUSY:
                    fprintf(out, "ERROR: System Busy, Please try again after sometime\n");
                    break;
                case SPARECLIERR_MAX_LIMIT:
                    fprintf(out, "ERROR: Maximum number of controllers (%d) already provisioned\n",
                            (int)resp->ret_val);
                    break;
                default:
                    fprintf(out, "ERROR: Could not perform operation\n");
            }
            break;
        case SPARECLICMD_WTR_SET:
            if (resp->code == SPARECLIERR_OUT_OF_RANGE)
                fprintf(out,
                        "ERROR: Cannot set Global Wait to Restore (WTR) timer to a value out of "
                        "range %d..%d\n",
                        1, 20);
            break;
        case SPARECLICMD_WTR_CLEAR:
            if (resp->code == SPARECLIERR_HOST_IP_NOT_EXIST)
                fprintf(out, "ERROR: Master Controller not provisioned\n");
            else if (resp->code == SPARECLIERR_WRONG_STATE)
                fprintf(out, "ERROR: Master Controller is not in WTR Timer state\n");
            break;
        case SPARECLICMD_SYSTEM_ACCESS:
        case SPARECLICMD_REVERT:
            break;
        case SPARECLICMD_SET_LOG_LVL:
            if (resp->code == SPARECLIERR_SUCCESS)
                fprintf(out, "nplus1 Debug Logging Level Set: %d\n", resp->opt.level);
            else
                fprintf(out, "ERROR: nplus1 Debug Logging Level NOT Set: %d (Range %d..%d)\n",
                        resp->opt.level, 0, 3);
            break;
        case SPARECLICMD_SET_TIMEOUT:
            if (resp->code == SPARECLIERR_SUCCESS)
                fprintf(out, "nplus1 timeout set: %d keepalives\n", resp->opt.seconds);
            else
                fprintf(out, "ERROR: nplus1 timeout NOT set: %d (Range %d..%d)\n",
                        resp->opt.seconds, NP1_TIMEOUT_MIN, NP1_TIMEOUT_MAX);
            break;
        case SPARECLICMD_SHOW_LOG_LVL:
            fprintf(out, "nplus1 Debug Logging Level: %d\n", resp->opt.level);
            break;
        default:
            np1_err_fatal("Unknown command: %d", (int)resp->cmd);
    }
}

bool sparecli_print_status_locally(FILE* out) {
    const std::string path = np1_path(np1_persist_file);
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        np1_err_msg("Could not open %s for displaying master controller configuration",
                    path.c_str());
        return false;
    }
    SPARECLI_RESP_t resp;
    memset(&resp, 0, sizeof resp);
    resp.cmd = SPARECLICMD_STATUS;
    resp.opt.status.state = NP1_SLAVE;
    char fmt[64];
    snprintf(fmt, sizeof fmt, "%%%ds\t%%d.%%d.%%d.%%d\t%%8s", NP1_NAME_LEN);
    char line[512];
    int tried = 0, loaded = 0;
    while (tried < NP1_MAX_MEMBERS && fgets(line, sizeof line, f)) {
        if (strncmp(line, "Version=", 8) == 0 || strncmp(line, "WTR_MINUTES=", 12) == 0 ||
            strncmp(line, "Timeout=", 8) == 0)
            continue;
        char name[NP1_NAME_LEN + 1] = "", admin[9] = "";
        int b[4];
        int n = sscanf(line, fmt, name, &b[0], &b[1], &b[2], &b[3], admin);
        if (n != 6) {
            np1_err_msg("Rejecting record %d due to parsing issues (%d)", tried++, n);
            continue;
        }
        bool enable = strncmp(admin, "enable", 6) == 0;
        if (!enable && strncmp(admin, "disable", 7) != 0) {
            np1_err_msg("Rejecting record %d due to parsing issues (%d) of admin (%s)", tried++, n,
                        admin);
            continue;
        }
        ++tried;
        char ip[32];
        snprintf(ip, sizeof ip, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        SPARECLI_STATUS_PER_SYSTEM_t& row = resp.opt.status.master[loaded];
        if (inet_pton(AF_INET, ip, &row.ip4) != 1)
            continue;
        memcpy(row.name, name, strnlen(name, NP1_NAME_LEN));
        row.enable = enable ? 1 : 0;
        row.inUse = 1;
        ++loaded;
    }
    fclose(f);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Loaded %d of %d records from persistence", loaded,
                tried);
    sparecli_print_show_status(&resp, out);
    return true;
}

void sparecliclt_print_version_detail(FILE* out) {
    fprintf(out, "%s\n", NP1_FEATURE_VERSION_DETAIL);
}

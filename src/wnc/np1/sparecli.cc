/* sparecli: the command client of the N+1 standby. */
#include <arpa/inet.h>
#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "np1_error.h"
#include "np1common.h"
#include "np1config.h"
#include "sparecli_print.h"
#include "util/quor_root.h"

namespace {

struct Word {
    const char* word;
    SPARECLICMD_t cmd;
};
const Word kWords[] = {
    {"status", SPARECLICMD_STATUS},          {"add", SPARECLICMD_ADD_MASTER},
    {"delete", SPARECLICMD_DELETE_MASTER},   {"enable", SPARECLICMD_ENABLE_MASTER},
    {"disable", SPARECLICMD_DISABLE_MASTER}, {"wtrset", SPARECLICMD_WTR_SET},
    {"wtrclear", SPARECLICMD_WTR_CLEAR},     {"access", SPARECLICMD_SYSTEM_ACCESS},
    {"revert", SPARECLICMD_REVERT},          {"setlog", SPARECLICMD_SET_LOG_LVL},
    {"settimeout", SPARECLICMD_SET_TIMEOUT}, {"showloglvl", SPARECLICMD_SHOW_LOG_LVL},
};

int np1_local_role = NP1_SLAVE;

bool parse_int(const char* s, int* out) {
    char* end = nullptr;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (errno || end == s || *end)
        return false;
    *out = (int)v;
    return true;
}

/* How long one connection attempt may wait for a standby that does not take it. */
constexpr int kConnectWaitS = 1;
/* How long the reply may take: longer than the standby's slowest request (a delete
 * waits up to 30 s for a configuration copy to end). */
constexpr int kReplyWaitS = 35;

void set_wait(int fd, int seconds) {
    struct timeval tv {
        seconds, 0
    };
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

/* Connects to the standby's root-only command socket; every later read and write on it
 * gives up after kReplyWaitS. */
int connect_server() {
    const std::string path = Quor::QuorPath(sparecli_unix_path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        np1_err_quit("ERROR: path too long: %s", path.c_str());
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            np1_err_sys("ERROR: Could not open socket. errno (%d \"%s\")", errno, strerror(errno));
        set_wait(fd, kConnectWaitS);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            set_wait(fd, kReplyWaitS);
            return fd;
        }
        close(fd);
        if (attempt < 7)
            sleep(1);
    }
    printf("ERROR: nplus1 not ready.  Please wait and try again ...\n");
    exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    np1_daemon_proc = 0;
    np1_parse_env(NP1ENV_CLI);
    SPARECLI_RESP_t resp;
    memset(&resp, 0, sizeof resp);
    std::string ifname, slave_ip, master_ip, master_name;
    int cmd = 0, level = 0, timeout = 0, wtr = 0;
    bool have_if = false, have_slave = false, have_master = false, have_name = false;
    int c;
    opterr = 0;
    while ((c = getopt(argc, argv, "+i:a:c:m:n:l:r:s:w:t:")) != -1) {
        switch (c) {
            case 'i':
                if (!np1_eth_if_validate(optarg))
                    np1_err_fatal("Unknown type for ethernet interface \"%s\"; ", optarg);
                ifname = std::string(optarg).substr(0, 32);
                have_if = true;
                break;
            case 'a':
                if (!np1_ip4_validate(optarg))
                    np1_err_fatal("Invalid IPv4 address: %s", optarg);
                slave_ip = optarg;
                have_slave = true;
                break;
            case 'c': {
                bool found = false;
                for (const Word& w : kWords) {
                    if (strncmp(optarg, w.word, 32) == 0) {
                        cmd = w.cmd;
                        found = true;
                    }
                }
                if (!found)
                    np1_err_fatal("Invalid command: %s", optarg);
                break;
            }
            case 'm':
                if (!np1_ip4_validate(optarg))
                    np1_err_fatal("Invalid IPv4 address: %s", optarg);
                master_ip = optarg;
                have_master = true;
                break;
            case 'n':
                master_name = std::string(optarg).substr(0, NP1_NAME_LEN);
                have_name = true;
                break;
            case 'l':
                if (!parse_int(optarg, &level) || level < 0 || level > 3) {
                    printf("ERROR: Log level range is %d..%d\n", 0, 3);
                    return 1;
                }
                cmd = SPARECLICMD_SET_LOG_LVL;
                break;
            case 't':
                if (!parse_int(optarg, &timeout) || timeout < NP1_TIMEOUT_MIN ||
                    timeout > NP1_TIMEOUT_MAX) {
                    printf("ERROR: Timeout range is %d..%d keepalives\n", NP1_TIMEOUT_MIN,
                           NP1_TIMEOUT_MAX);
                    return 1;
                }
                cmd = SPARECLICMD_SET_TIMEOUT;
                break;
            case 'w':
                if (!parse_int(optarg, &wtr) || wtr < 1 || wtr > 20) {
                    printf("ERROR: Global WTR Timer range is %d..%d. Input: %d\n", 1, 20, wtr);
                    return 1;
                }
                break;
            case 'r':
                np1_local_role = strcmp(optarg, "active") == 0 ? NP1_MASTER : NP1_SLAVE;
                break;
            case 's':
                break;
            default:
                printf("Unknown option: -%c\n", optopt);
                return 2;
        }
    }
    (void)np1_local_role;
    if (!have_slave)
        np1_err_fatal("ERROR: Slave IP not specified\n");
    if (!have_if)
        np1_err_fatal("ERROR: Ethernet interface not specified\n");

    SPARECLI_t req;
    memset(&req, 0, sizeof req);
    req.cmd = (uint32_t)cmd;
    switch (cmd) {
        case SPARECLICMD_STATUS:
        case SPARECLICMD_REVERT:
        case SPARECLICMD_SHOW_LOG_LVL:
            break;
        case SPARECLICMD_WTR_SET:
            // Without -w the request carries no valid minutes and the server refuses it.
            req.opt.wtr_timer_minutes = wtr;
            break;
        case SPARECLICMD_SET_LOG_LVL:
            req.opt.lvl = level;
            break;
        case SPARECLICMD_SET_TIMEOUT:
            if (timeout == 0) {
                printf("ERROR: Timeout range is %d..%d keepalives\n", 5, 60);
                return 1;
            }
            req.opt.seconds = timeout;
            break;
        case SPARECLICMD_ADD_MASTER:
            if (!have_master)
                np1_err_fatal("ERROR: IP address of Master Controller not specified");
            if (!have_name)
                np1_err_fatal("ERROR: Hostname of Master Controller not specified");
            memcpy(req.opt.master.name, master_name.data(), master_name.size());
            inet_pton(AF_INET, master_ip.c_str(), &req.opt.master.ip4);
            break;
        case SPARECLICMD_DELETE_MASTER:
        case SPARECLICMD_ENABLE_MASTER:
        case SPARECLICMD_DISABLE_MASTER:
        case SPARECLICMD_WTR_CLEAR:
        case SPARECLICMD_SYSTEM_ACCESS:
            if (!have_master)
                np1_err_fatal("ERROR: IP address of Master Controller not specified");
            inet_pton(AF_INET, master_ip.c_str(), &req.opt.ip4);
            break;
        default:
            np1_err_fatal("Unknown command: %d", cmd);
    }

    int fd = connect_server();
    // Without a whole reply the outcome of the request is unknown: that is a failure.
    int status = 1;
    ssize_t n = -1;
    if (np1writen(fd, &req, sizeof req) == (ssize_t)sizeof req)
        n = np1readn(fd, &resp, sizeof resp);
    if (n < 0) {
        printf("No response from server: %d\n", (int)n);
    } else if (n != (ssize_t)sizeof resp) {
        printf("Bad response. Packet size: %d\n", (int)n);
    } else {
        sparecli_print_response(&resp);
        status = 0;
    }
    close(fd);
    return status;
}

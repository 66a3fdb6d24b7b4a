#include "np1srv_cli.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "np1_error.h"
#include "np1_role.h"
#include "np1common.h"
#include "np1config.h"
#include "np1ka.h"
#include "util/quor_root.h"
#include "util/unix_listener.h"

namespace {

/* A request must arrive within this time, or the connection is dropped. */
constexpr int kReadTimeoutS = 5;

bool needs_ip(uint32_t cmd) {
    return cmd == SPARECLICMD_DELETE_MASTER || cmd == SPARECLICMD_ENABLE_MASTER ||
           cmd == SPARECLICMD_DISABLE_MASTER || cmd == SPARECLICMD_WTR_CLEAR ||
           cmd == SPARECLICMD_SYSTEM_ACCESS;
}

SPARECLI_ERR_CODE_t validate(const SPARECLI_t* req) {
    switch (req->cmd) {
        case SPARECLICMD_STATUS:
        case SPARECLICMD_WTR_SET:
        case SPARECLICMD_REVERT:
        case SPARECLICMD_SET_LOG_LVL:
        case SPARECLICMD_SET_TIMEOUT:
        case SPARECLICMD_SHOW_LOG_LVL:
            return SPARECLIERR_SUCCESS;
        case SPARECLICMD_ADD_MASTER:
            if (req->opt.master.ip4.s_addr == 0)
                return SPARECLIERR_HOST_IP_MISSING;
            if (req->opt.master.name[0] == '\0')
                return SPARECLIERR_HOSTNAME_MISSING;
            return SPARECLIERR_SUCCESS;
        default:
            if (needs_ip(req->cmd))
                return req->opt.ip4.s_addr == 0 ? SPARECLIERR_HOST_IP_MISSING : SPARECLIERR_SUCCESS;
            return SPARECLIERR_UNKNOWN_CMD;
    }
}

uint32_t delete_master(struct in_addr a) {
    NP1_MEMBER_ERR_t r = np1MemberAddFail;
    bool done = false;
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (!np1_fs_file_exists(np1_copy_marker)) {
            r = np1ka_delMember(a);
            done = true;
            break;
        }
        if (attempt == 1)
            np1_err_info(
                "INFO: Copying of files from master is in progress, So waiting to delete master "
                "IP\n");
        sleep(1);
    }
    if (!done) {
        np1_err_msg(
            "Deleting of Master IP Failed, as copy of files from master is still in progress");
        return SPARECLIERR_SYSTEM_BUSY;
    }
    if (r == np1MemberOpSuccess)
        return SPARECLIERR_SUCCESS;
    if (r == np1MemberListEmpty || r == np1MemberNoSuchMember)
        return SPARECLIERR_HOST_IP_NOT_EXIST;
    return SPARECLIERR_UNKNOWN;
}

void serve(int fd) {
    SPARECLI_t req;
    memset(&req, 0, sizeof req);
    ssize_t n = np1readn(fd, &req, sizeof req);
    if (n == (ssize_t)sizeof req) {
        SPARECLI_RESP_t resp;
        sparecli_process_msg(&req, &resp);
        np1writen(fd, &resp, sizeof resp);
    } else if (n >= 0) {
        np1_err_msg("Received incorrect msg of len: %d on cli port", (int)n);
    }
    close(fd);
}

void set_read_timeout(int fd) {
    struct timeval tv {
        kReadTimeoutS, 0
    };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int open_tcp() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        np1_err_msg("Could not open socket for cli server. errno (%d \"%s\"). Will restart", errno,
                    strerror(errno));
        exit(0);
    }
    set_cloexec_flag(fd, true);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(sparecli_svr_port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            np1_err_info("Bind succeeded on %d - IP: %s port: %d", attempt, "127.0.0.1",
                         sparecli_svr_port);
            listen(fd, 5);
            return fd;
        }
        if (attempt == 59) {
            np1_err_msg("cli server: Bind (%d) error (errno: %d \"%s\") for server ip: %s port: %d",
                        attempt, errno, strerror(errno), "127.0.0.1", sparecli_svr_port);
            break;
        }
        sleep(1);
    }
    close(fd);
    return -1;
}

int open_unix() {
    const std::string path = Quor::QuorPath(sparecli_unix_path);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Only root's mode, and the path appears once the socket listens.
    Quor::UnixListenerOptions options;
    options.mode = 0600;
    const char* step = "";
    int fd = Quor::ListenUnix(path, options, &step);
    if (fd < 0)
        np1_err_msg("cli server: could not listen on %s (%s): %s", path.c_str(), step,
                    strerror(errno));
    return fd;
}

/* Only root may command the standby. */
bool peer_is_root_unix(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == 0;
}

bool peer_is_root_tcp(int fd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) < 0)
        return false;
    return np1_tcp_peer_uid(Quor::HostProcPath("/proc/net/tcp").c_str(), ntohs(peer.sin_port),
                            sparecli_svr_port) == 0;
}

void* sparecli_thr_process_msg(void*) {
    np1_err_info("INFO: Starting nplus1 cli server on TCP port: %d \n", sparecli_svr_port);
    int unix_fd = open_unix();
    int tcp_fd = open_tcp();
    if (tcp_fd < 0 && unix_fd < 0)
        return nullptr;
    for (;;) {
        pollfd fds[2] = {{unix_fd, POLLIN, 0}, {tcp_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno != EINTR)
                sleep(1);
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & POLLIN))
                continue;
            int c = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                np1_err_msg("cli server: connfd is in error. errno (%d \"%s\")", errno,
                            strerror(errno));
                continue;
            }
            set_read_timeout(c);
            bool root = (i == 0) ? peer_is_root_unix(c) : peer_is_root_tcp(c);
            if (!root) {
                np1_err_warn("cli server: refused a connection from a user other than root");
                close(c);
                continue;
            }
            serve(c);
        }
    }
    return nullptr;
}

}  // namespace

long np1_tcp_peer_uid(const char* tcp_table_path, uint16_t peer_port, uint16_t server_port) {
    std::ifstream in(tcp_table_path);
    std::string line;
    std::getline(in, line);  // column titles
    char want_local[32], want_remote[32];
    snprintf(want_local, sizeof want_local, "0100007F:%04X", peer_port);
    snprintf(want_remote, sizeof want_remote, "0100007F:%04X", server_port);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, st, queues, timer, retr;
        long uid;
        if (!(f >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid))
            continue;
        if (local == want_local && remote == want_remote)
            return uid;
    }
    return -1;
}

const char* np1_get_version() {
    return NP1_FEATURE_VERSION;
}
const char* np1_get_version_detail() {
    return NP1_FEATURE_VERSION_DETAIL;
}

void sparecli_process_msg(const SPARECLI_t* req, SPARECLI_RESP_t* resp) {
    memset(resp, 0, sizeof *resp);
    resp->cmd = req->cmd;
    resp->code = validate(req);
    if (resp->code != SPARECLIERR_SUCCESS)
        return;
    switch (req->cmd) {
        case SPARECLICMD_STATUS: {
            SPARECLI_OUT_SYS_STATUS_t& s = resp->opt.status;
            s.ip4_slave = np1_svr_slave.ip4;
            memcpy(s.name_slave, np1_svr_slave.hname, NP1_NAME_LEN);
            s.state = np1_get_role();
            s.wtr_timer_minutes = np1_wtr_minutes;
            s.max_masters = NP1_MAX_MEMBERS;
            memcpy(s.version, np1_get_version(), strlen(np1_get_version()));
            np1ka_get_status(resp);
            break;
        }
        case SPARECLICMD_ADD_MASTER: {
            char name[NP1_NAME_LEN + 1];
            memcpy(name, req->opt.master.name, NP1_NAME_LEN);
            name[NP1_NAME_LEN] = '\0';
            NP1_MEMBER_ERR_t r = np1ka_addMember(req->opt.master.ip4, name, true);
            if (r == np1MemberOpSuccess) {
                resp->code = SPARECLIERR_SUCCESS;
            } else if (r == np1MemberListFull) {
                resp->code = SPARECLIERR_MAX_LIMIT;
                resp->ret_val = np1ka_get_max_members() - 1;
            } else if (r == np1MemberExists) {
                resp->code = SPARECLIERR_DUPLICATE;
            } else {
                resp->code = SPARECLIERR_UNKNOWN;
            }
            break;
        }
        case SPARECLICMD_DELETE_MASTER:
            resp->code = delete_master(req->opt.ip4);
            break;
        case SPARECLICMD_ENABLE_MASTER:
        case SPARECLICMD_DISABLE_MASTER: {
            NP1_MEMBER_ERR_t r =
                np1ka_updateMember(req->opt.ip4, req->cmd == SPARECLICMD_ENABLE_MASTER);
            resp->code = r == np1MemberOpSuccess      ? SPARECLIERR_SUCCESS
                         : r == np1MemberNoSuchMember ? SPARECLIERR_HOST_IP_NOT_EXIST
                                                      : SPARECLIERR_UNKNOWN;
            break;
        }
        case SPARECLICMD_WTR_SET:
            resp->code = np1ka_wtr_set(req->opt.wtr_timer_minutes) == np1MemberArgOutOfRange
                             ? SPARECLIERR_OUT_OF_RANGE
                             : SPARECLIERR_SUCCESS;
            break;
        case SPARECLICMD_WTR_CLEAR: {
            NP1_MEMBER_ERR_t r = np1ka_wtr_clear(req->opt.ip4);
            resp->code = r == np1MemberNoSuchMember ? SPARECLIERR_HOST_IP_NOT_EXIST
                         : r == np1MemberNotInState ? SPARECLIERR_WRONG_STATE
                                                    : SPARECLIERR_SUCCESS;
            break;
        }
        case SPARECLICMD_SYSTEM_ACCESS:
            np1ka_system_access(req->opt.ip4);
            break;
        case SPARECLICMD_REVERT:
            np1_set_revert_active_to_passive();
            break;
        case SPARECLICMD_SET_LOG_LVL:
            resp->opt.level = req->opt.lvl;
            if (!np1_dbg_set(req->opt.lvl))
                resp->code = SPARECLIERR_OUT_OF_RANGE;
            break;
        case SPARECLICMD_SET_TIMEOUT:
            resp->opt.seconds = req->opt.seconds;
            if (np1_set_timeout(req->opt.seconds) == np1MemberArgOutOfRange)
                resp->code = SPARECLIERR_OUT_OF_RANGE;
            break;
        case SPARECLICMD_SHOW_LOG_LVL:
            resp->opt.level = np1_dbg_get();
            break;
        default:
            break;
    }
}

pthread_t np1_start_cli_thread() {
    pthread_t t;
    pthread_create(&t, nullptr, sparecli_thr_process_msg, nullptr);
    pthread_detach(t);
    return t;
}

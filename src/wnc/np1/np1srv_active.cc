#include "np1srv_active.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "np1_db_file.h"
#include "np1_error.h"
#include "np1_exec.h"
#include "np1_role.h"
#include "np1common.h"
#include "np1config.h"
#include "util/quor_root.h"

NP1IF np1_slave_master;
NP1_MASTER_ID_t np1activeslave;
bool np1_serving_master_config = true;

namespace {

struct timespec np1_slave_sc_last_mtime {};
struct timespec np1_slave_db_last_mtime {};
uint32_t np1_num_arps_sent = 0;

std::string local_sc() {
    return std::string(np1_startup_config_loc) + "/" + np1_startup_config_name;
}
std::string local_db() {
    return std::string(np1_persist_db_dir) + "/" + np1_db_fname;
}

void log_if(const NP1IF& i, bool from_file) {
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Config: %s", from_file ? "true" : "false");
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "ifname: %s ifindex: %d", i.name, i.ifindex);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Local IP: %s (0x%08x)", i.ip4_str,
                ntohl(i.ip4.s_addr));
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Bcast IP: %s (0x%08x)", i.bcast_str,
                ntohl(i.bcast.s_addr));
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Netmask: %s (0x%08x)", i.netmask_str,
                ntohl(i.netmask.s_addr));
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Mac: %s", i.mac_str);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Flags: 0x%04x", (unsigned)(uint16_t)i.flags);
}

int np1_create_slave_arp_sock() {
    int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP));
    if (fd < 0) {
        np1_err_msg("Could not open ARP socket: %s", strerror(errno));
        return -1;
    }
    np1_get_if_details(fd, np1_master_if, &np1_slave_master, true);
    log_if(np1_slave_master, false);
    if (!(np1_slave_master.flags & IFF_UP))
        np1_err_msg("Interface \"%s\" is down", np1_master_if);
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(ETH_P_ARP);
    ll.sll_ifindex = np1_slave_master.ifindex;
    if (bind(fd, reinterpret_cast<sockaddr*>(&ll), sizeof ll) < 0)
        np1_err_msg("Bind to socket %d failed for protocol AF_PACKET", fd);
    socklen_t len = sizeof ll;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ll), &len) < 0)
        np1_err_msg("getsockname for socket %d failed for protocol AF_PACKET", fd);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                "pf socket: fam: %d  Prot: %d  ifidx: %d  hatype:%d pkttype: %d halen: %d\n",
                ll.sll_family, ntohs(ll.sll_protocol), ll.sll_ifindex, ll.sll_hatype,
                ll.sll_pkttype, ll.sll_halen);
    if (ll.sll_halen == 0)
        printf("Interface \"%s\" is not ARPable (no ll address)\n", np1_master_if);
    return fd;
}

void np1_send_arp_for_dup_ip(int fd, struct in_addr target) {
    ++np1_num_arps_sent;
    if (np1_num_arps_sent % 900 == 0)
        np1_dbg_log(NP1_DBG_ARP, NP1_DBG_LVL_3, "Sending arp from %s (0x%08x) to %s (0x%08x)",
                    "0.0.0.0", 0, np1_ip_text(target).c_str(), ntohl(target.s_addr));
    uint8_t buf[64];
    size_t n = np1_build_arp_probe(buf, sizeof buf, &np1_slave_master, target);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = np1_slave_master.ifindex;
    to.sll_halen = 6;
    memset(to.sll_addr, 0xff, 6);
    if (sendto(fd, buf, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        np1_err_msg("Error in sending out ARP packet: %s (%d)", strerror(errno), errno);
}

// A file's modification time to the nanosecond, so that a change within the same second
// as the last one seen (the agent's first commit after the takeover put the master's
// database in place, say) is still a change.  False, reported, when it cannot be read.
bool mtime_of(const std::string& sys_path, struct timespec* t) {
    struct stat st;
    if (stat(Quor::QuorPath(sys_path).c_str(), &st) != 0) {
        np1_err_msg("ERROR: Stat of %s", sys_path.c_str());
        return false;
    }
    *t = st.st_mtim;
    return true;
}

bool is_zero(const struct timespec& t) {
    return t.tv_sec == 0 && t.tv_nsec == 0;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void np1_as_set_sc_mdb() {
    struct timespec t;
    np1_dbg_log(NP1_DBG_ARP, NP1_DBG_LVL_3, "Calling np1_as_set_sc_mdb for %s", local_sc().c_str());
    if (mtime_of(local_sc(), &t) && !is_zero(t)) {
        np1_slave_sc_last_mtime = t;
        np1_dbg_log(NP1_DBG_ARP, NP1_DBG_LVL_3, "Mtime: 0x%08x  set for %s", (unsigned)t.tv_sec,
                    local_sc().c_str());
    }
    if (mtime_of(local_db(), &t) && !is_zero(t) && !same_time(t, np1_slave_db_last_mtime)) {
        np1_slave_db_last_mtime = t;
        np1_dbg_log(NP1_DBG_ARP, NP1_DBG_LVL_3, "Mtime: 0x%08x set for %s", (unsigned)t.tv_sec,
                    local_db().c_str());
    }
}

// Copies src to dst when its modification time changed since the last copy; the database
// through SQLite's online backup, so that a copy taken while the agent commits is one
// committed state of it.
void sync_one(const std::string& src, const std::string& dst, struct timespec* last,
              bool database) {
    struct timespec t;
    if (!mtime_of(src, &t) || is_zero(t) || same_time(t, *last))
        return;
    np1_err_info("Old Mtime: 0x%08x  New: 0x%08x: copy %s %s", (unsigned)last->tv_sec,
                 (unsigned)t.tv_sec, src.c_str(), dst.c_str());
    if (database) {
        std::string error;
        if (!Quor::SnapshotDatabase(Quor::QuorPath(src), Quor::QuorPath(dst), &error)) {
            np1_err_msg("Could not copy %s to %s: %s", src.c_str(), dst.c_str(), error.c_str());
            return;  // retried at the next check
        }
        *last = t;
        return;
    }
    std::error_code ec;
    std::filesystem::copy_file(Quor::QuorPath(src), Quor::QuorPath(dst),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        np1_err_msg("Could not copy %s to %s: %s", src.c_str(), dst.c_str(), ec.message().c_str());
        return;  // retried at the next check
    }
    *last = t;
}

// The master whose store still waits for its last copy of the configuration served (the
// copy at the end of the active role failed); its copy-back waits for it.
std::mutex g_final_mutex;
std::string g_final_pending;

// The last copy of the configuration served into the master's store: the live database
// through SQLite's online backup (one committed state, with every change the agent has
// answered), whatever its modification time says.
bool final_copy(const std::string& ip) {
    const std::string store = np1_store_dir(ip.c_str());
    if (store.empty())
        return false;
    std::string error;
    const std::string db = store + "/" + np1_db_fname;
    std::error_code ec;
    if (!std::filesystem::exists(Quor::QuorPath(local_db()), ec) && !ec) {
        // Nothing was served from a database here: the store keeps what it has.
        np1_err_msg("No %s to copy into the store of %s", local_db().c_str(), ip.c_str());
        return true;
    }
    if (!Quor::SnapshotDatabase(Quor::QuorPath(local_db()), Quor::QuorPath(db), &error)) {
        np1_err_msg("Could not copy %s to %s: %s", local_db().c_str(), db.c_str(), error.c_str());
        return false;
    }
    const std::string sc = store + "/" + np1_startup_config_name;
    if (std::filesystem::exists(Quor::QuorPath(local_sc()), ec) &&
        !std::filesystem::copy_file(Quor::QuorPath(local_sc()), Quor::QuorPath(sc),
                                    std::filesystem::copy_options::overwrite_existing, ec)) {
        np1_err_msg("Could not copy %s to %s: %s", local_sc().c_str(), sc.c_str(),
                    ec.message().c_str());
        return false;
    }
    np1_err_info("Store of %s holds the configuration served until the end of the active role",
                 ip.c_str());
    return true;
}

void np1_as_sync_sc_mdb(const char* ip_str) {
    const std::string store = np1_store_dir(ip_str);
    if (store.empty())
        return;
    if (!np1_serving_master_config) {
        np1_err_info("Store of %s not kept up to date: the standby does not run its configuration",
                     ip_str);
        return;
    }
    sync_one(local_sc(), store + "/" + np1_startup_config_name, &np1_slave_sc_last_mtime, false);
    sync_one(local_db(), store + "/" + np1_db_fname, &np1_slave_db_last_mtime, true);
}

void report_status(const char* cmd, int status) {
    if (status < 0)
        np1_err_msg("system() error: %d errno(%d)", status, errno);
    np1_err_msg("%s (status: %d)\n", status < 0 ? "Failed" : "SUCCESS", status);
    (void)cmd;
}

}  // namespace

size_t np1_build_arp_probe(uint8_t* buf, size_t len, const NP1IF* own, struct in_addr addr) {
    const size_t hln = 6;
    const size_t n = 8 + 2 * hln + 8;
    if (len < n)
        return 0;
    memset(buf, 0, n);
    buf[0] = 0;
    buf[1] = 1;  // Ethernet
    buf[2] = 0x08;
    buf[3] = 0x00;
    buf[4] = (uint8_t)hln;
    buf[5] = 4;
    buf[6] = 0;
    buf[7] = 1;  // request
    memcpy(buf + 8, own->mac, hln);
    // sender protocol address 0.0.0.0
    memset(buf + 12 + hln, 0xff, hln);
    memcpy(buf + 12 + 2 * hln, &addr.s_addr, 4);
    return n;
}

bool np1_is_it_duplicate_ip(const uint8_t* buf, size_t len, const struct sockaddr_ll* from,
                            const NP1IF* own, struct in_addr taken) {
    if (from->sll_pkttype != PACKET_HOST && from->sll_pkttype != PACKET_BROADCAST &&
        from->sll_pkttype != PACKET_MULTICAST)
        return false;
    const size_t hln = 6;
    if (len < 8 + 2 * hln + 8)
        return false;
    uint16_t op = (uint16_t)(buf[6] << 8 | buf[7]);
    uint16_t pro = (uint16_t)(buf[2] << 8 | buf[3]);
    if ((op != 1 && op != 2) || pro != 0x0800 || buf[5] != 4 || buf[4] != hln)
        return false;
    const uint8_t* sha = buf + 8;
    uint32_t sip, tip;
    memcpy(&sip, buf + 8 + hln, 4);
    const uint8_t* tha = buf + 12 + hln;
    memcpy(&tip, buf + 12 + 2 * hln, 4);
    char smac[18], tmac[18];
    np1_snprintf_mac_addr(smac, sha);
    np1_snprintf_mac_addr(tmac, tha);
    struct in_addr s {
        sip
    }, t{tip};
    if (sip == taken.s_addr && tip == taken.s_addr && memcmp(tha, sha, hln) == 0 &&
        memcmp(sha, own->mac, hln) != 0) {
        np1_dbg_log(NP1_DBG_ARP, NP1_DBG_LVL_1,
                    "Detected dup ARP for request: sip: %s smac: %s tip: %s tmac: %s",
                    np1_ip_text(s).c_str(), smac, np1_ip_text(t).c_str(), tmac);
        return true;
    }
    if (tip == taken.s_addr && sip == 0 && memcmp(sha, own->mac, hln) != 0 &&
        np1_is_mac_all_ffs(tha)) {
        np1_dbg_log(NP1_DBG_ARP, NP1_DBG_LVL_1,
                    "Detected dup ARP sent by other: sip: %s smac: %s tip: %s tmac: %s",
                    np1_ip_text(s).c_str(), smac, np1_ip_text(t).c_str(), tmac);
        return true;
    }
    return false;
}

bool np1_is_advert_from(const uint8_t* buf, size_t len, const struct sockaddr_in* from,
                        struct in_addr* master_out) {
    if (len < sizeof(NP1MSG_t))
        return false;
    NP1MSG_t m;
    memcpy(&m, buf, sizeof m);
    if (m.magic != NP1_MAGIC || m.op != NP1OP_ADV)
        return false;
    // The advertised address is the member key: only its owner may speak for it.
    if (from->sin_family != AF_INET || from->sin_addr.s_addr != m.msg.adv.ip4.s_addr)
        return false;
    *master_out = m.msg.adv.ip4;
    return true;
}

void np1_send_ucomm(int kind) {
    const std::string ip = np1_ip_text(np1activeslave.ip4);
    char name[NP1_NAME_LEN + 1];
    snprintf(name, sizeof name, "%.*s", NP1_NAME_LEN, np1activeslave.name);
    // The bridge takes only host-name characters; a master without a usable name is
    // still alarmed, by its address, with the blank that stands for no name.
    if (name[0] == '\0' || !np1_hostname_validate(name)) {
        if (name[0] != '\0')
            np1_err_msg("Host name of master %s is not usable in an alarm", ip.c_str());
        snprintf(name, sizeof name, " ");
    }
    std::vector<std::string> argv = {np1_sparealarm_path, "-a", std::to_string(kind), name, ip};
    bool ok = np1_spawn(argv);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Executed system command:%s: status:%d",
                np1_cmd_text(argv).c_str(), ok ? 0 : -1);
    if (!ok)
        np1_err_msg("system() error: %d errno(%d)", -1, errno);
}

bool np1_is_np1_active_slave(struct in_addr addr) {
    return np1activeslave.ip4.s_addr != 0 && np1activeslave.ip4.s_addr == addr.s_addr;
}

void np1_reset_np1_active_slave() {
    memset(&np1activeslave, 0, sizeof np1activeslave);
}

int np1_start_master_detection(int adv_sock, struct in_addr master) {
    int arp = np1_create_slave_arp_sock();
    const int A = (int)np1_arp_pkt_snd_period_s;
    struct timeval remaining {
        A, 0
    };
    np1_record_role(NP1_MASTER);
    np1_as_set_sc_mdb();
    const std::string ip = np1_ip_text(master);
    for (uint32_t n = 0;;) {
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(adv_sock, &rd);
        if (arp >= 0)
            FD_SET(arp, &rd);
        int maxfd = std::max(adv_sock, arp);
        struct timeval t0, t1, copy = remaining;
        gettimeofday(&t0, nullptr);
        int rc = select(maxfd + 1, &rd, nullptr, nullptr, &remaining);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            np1_err_sys("select error");
        }
        if (np1_revert_active_to_passive()) {
            np1_err_info_loghost("INFO: Reverting from Active -> Passive on User Request");
            np1_err_info("INFO: Reverting from Active -> Passive on User Request");
            if (arp >= 0)
                close(arp);
            return NP1_MASTER_2_SLAVE;
        }
        if (rc > 0 && arp >= 0 && FD_ISSET(arp, &rd)) {
            uint8_t buf[4096];
            sockaddr_ll from{};
            socklen_t fl = sizeof from;
            ssize_t len =
                recvfrom(arp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (len > 0 &&
                np1_is_it_duplicate_ip(buf, (size_t)len, &from, &np1_slave_master, master)) {
                int status = np1_run({np1_cmd_noarp, ip});
                np1_err_msg("system(%s) %s set %s (status: %d)\n", np1_cmd_noarp, ip.c_str(),
                            status < 0 ? "Failed" : "SUCCESS", np1_exit_code(status));
                np1_err_msg("*** Detected duplicate IP. Switch back to slave IP\n");
                close(arp);
                return NP1_MASTER_2_SLAVE;
            }
        }
        if (rc > 0 && FD_ISSET(adv_sock, &rd)) {
            uint8_t buf[4096];
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t len =
                recvfrom(adv_sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            struct in_addr who;
            if (len > 0 && np1_is_advert_from(buf, (size_t)len, &from, &who) &&
                who.s_addr == master.s_addr) {
                np1_err_msg("*** Detected duplicate IP. Switch back to slave IP\n");
                if (arp >= 0)
                    close(arp);
                return NP1_MASTER_2_SLAVE;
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
            if (arp >= 0)
                np1_send_arp_for_dup_ip(arp, master);
            remaining = {A, 0};
            if ((n * (uint32_t)A) % np1_stat_period_s == 0)
                np1_as_sync_sc_mdb(ip.c_str());
            ++n;
        }
    }
}

void np1_as_final_sync(struct in_addr master) {
    const std::string ip = np1_ip_text(master);
    if (!np1_serving_master_config)
        return;
    std::lock_guard<std::mutex> l(g_final_mutex);
    g_final_pending = final_copy(ip) ? "" : ip;
    if (!g_final_pending.empty())
        np1_err_msg("Store of %s not brought up to date: taken again before its copy-back",
                    ip.c_str());
}

bool np1_as_final_sync_done(const char* ip_str) {
    std::lock_guard<std::mutex> l(g_final_mutex);
    if (g_final_pending.empty() || g_final_pending != ip_str)
        return true;
    if (!final_copy(ip_str))
        return false;
    g_final_pending.clear();
    return true;
}

int np1_start_slave_as_master(int adv_sock, int role, struct in_addr master) {
    (void)role;
    int next = np1_start_master_detection(adv_sock, master);
    np1_record_role(next);
    // The store is refreshed only every few probes while serving: the last changes
    // answered are copied now, before the identity is given back and before any
    // copy-back can take the store to the master.
    np1_as_final_sync(master);
    if (next == NP1_SLAVE || next == NP1_MASTER_2_SLAVE) {
        np1_send_ucomm(SPARE_ALARM_SEND_M_UP_ALARM);
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                    "sending SPARE_ALARM_SEND_M_UP_ALARM in np1srvarp");
        sleep(1);
        std::vector<std::string> argv = {np1_cmd_master_to_slave, np1_slave_if,
                                         np1_svr_slave.ip4_str};
        const std::string ip = np1_ip_text(master);
        np1_err_msg("sparesrv: Detected Duplicate IP %s (0x%08x) from returning Master", ip.c_str(),
                    ntohl(master.s_addr));
        np1_err_msg("sparesrv: Going back to being Slave with IP: %s (0x%08x)",
                    np1_svr_slave.ip4_str, ntohl(np1_svr_slave.ip4.s_addr));
        np1_err_msg("Executing: %s", np1_cmd_text(argv).c_str());
        int status = np1_run(argv);
        report_status(argv[0].c_str(), status);
        return next;
    }
    return NP1_MASTER_2_SLAVE;
}

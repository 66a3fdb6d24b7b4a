#include "np1common.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "np1_error.h"
#include "np1_exec.h"
#include "np1config.h"
#include "util/atomic_file.h"
#include "util/quor_root.h"

char np1_sw_version[NP1_VER_LEN];

void np1_snprintf_mac_addr(char* buf, const uint8_t* mac) {
    snprintf(buf, 18, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
             mac[5]);
}

const char* np1OperToStr(int status) {
    switch (status) {
        case np1OperStatusUp:
            return "Up";
        case np1OperStatusDown:
            return "Down";
        case np1OperStatusQuorSWVersionMismatch:
            return "SW Mismatch";
        case np1OperStatusNP1SWVersionMismatch:
            return "NP1 SW Mismatch";
        case np1OperStatusNoConfig:
            return "No Config";
        case np1OperStatusNoAccess:
            return "No Access";
        case np1OperStatusWTRSet:
            return "WTR Set";
        case np1OperStatusWTRTimer:
            return "WTR";
        case np1OperStatusSuspectedUp:
            return "SuspectedUp";
        case np1OperStatusSyncConfig:
            return "Syncing Config";
        default:
            return "Unknown        ";
    }
}

const char* np1_role_2_str(int role) {
    switch (role) {
        case NP1_INIT:
            return "Initializing";
        case NP1_SLAVE:
            return "Passive";
        case NP1_SLAVE_2_MASTER:
            return "Passive->Active";
        case NP1_MASTER:
            return "Active";
        case NP1_MASTER_2_SLAVE:
            return "Active->Passive";
        default:
            return "unknown";
    }
}

const char* np1_role_2_word(int role) {
    switch (role) {
        case NP1_INIT:
            return "init";
        case NP1_SLAVE:
            return "passive";
        case NP1_SLAVE_2_MASTER:
            return "p2a";
        case NP1_MASTER:
            return "active";
        case NP1_MASTER_2_SLAVE:
            return "a2p";
        default:
            return "unknown";
    }
}

std::string np1_ip_text(struct in_addr a) {
    char buf[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

bool np1_ip4_validate(const char* text) {
    struct in_addr a;
    return text && inet_pton(AF_INET, text, &a) == 1;
}

bool np1_eth_if_validate(const char* name) {
    if (!name)
        return false;
    size_t n = strlen(name);
    if (strncmp(name, "lo", 2) == 0)
        return true;
    return n > 3 && strncmp(name, "eth", 3) == 0 && name[n - 1] >= '0' && name[n - 1] <= '9';
}

bool np1_hostname_validate(const char* name) {
    // A single blank stands for "no host name" (the advertiser passes it so).
    if (!name)
        return false;
    if (strcmp(name, " ") == 0)
        return true;
    size_t n = strlen(name);
    if (n == 0 || n > 127)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return name[0] != '-';
}

std::string np1_store_dir(const char* ip_str) {
    // Only a dotted address names a store: an empty or odd text must never widen a
    // removal to the whole configuration directory.
    if (!ip_str || !*ip_str || !np1_ip4_validate(ip_str))
        return "";
    return std::string(np1_config_dir) + "/" + ip_str;
}

bool np1_fs_file_exists(const std::string& sys_path) {
    struct stat st;
    return stat(Quor::QuorPath(sys_path).c_str(), &st) == 0;
}

bool np1_fs_mtime_size(const std::string& sys_path, time_t* mtime, off_t* size, int* err) {
    errno = 0;
    struct stat st;
    const std::string real = Quor::QuorPath(sys_path);
    if (stat(real.c_str(), &st) == 0) {
        *mtime = st.st_mtime;
        *size = st.st_size;
        *err = 0;
        return true;
    }
    *err = errno;
    if (errno != 0)
        np1_err_msg("Could not read file <%s> for stat-ing it. Error %d <%s>\n", real.c_str(),
                    errno, strerror(errno));
    else
        np1_err_msg("Unknown error: %d\n", errno);
    return false;
}

bool np1_execute_shell_cmd(const std::vector<std::string>& argv, int* exit_code) {
    int status = np1_run(argv);
    const std::string text = np1_cmd_text(argv);
    if (status == -1) {
        *exit_code = -1;
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                    "Executed system command:%s: returns sh_status:%d", text.c_str(), status);
        return false;
    }
    *exit_code = np1_exit_code(status);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Executed system command:%s: sh_status:%d",
                text.c_str(), *exit_code);
    return true;
}

bool np1_create_ip_commands() {
    int code = 0;
    return np1_execute_shell_cmd({np1_cmd_create_ip_commands}, &code) && code == 0;
}

bool np1_fork_shell_cmd(const char* program) {
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Forking Shell Command: %s", program);
    if (!np1_spawn({program}, true)) {
        np1_err_msg("Error in forking shell command: %s status: %d", program, -1);
        return false;
    }
    return true;
}

bool np1_check_access_to_master(const char* ip_str, int32_t* no_access_timer) {
    if (!ip_str || !*ip_str) {
        np1_err_msg("Checking Access IP Address is not readable");
        return false;
    }
    if (*no_access_timer != 0) {
        --*no_access_timer;
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_3,
                    "Delaying Access to host: %s   No Access Count: %d", ip_str, *no_access_timer);
        return false;
    }
    int code = -1;
    if (np1_execute_shell_cmd({np1_cmd_sshcmd, "root", ip_str, "/bin/true"}, &code) && code == 0) {
        *no_access_timer = 0;
        return true;
    }
    *no_access_timer = 60;
    np1_err_msg("Could not access host: %s. Setting No Access Count to: %d", ip_str, 60);
    return false;
}

bool np1_scp(const char* src_user, const char* src_host, const std::string& src_path,
             const char* dst_user, const char* dst_host, const std::string& dst_path) {
    // The standby copies only from a master to itself; the other directions are not
    // offered (they would copy without host-key checking).
    if (!src_user || dst_user || !src_host || !np1_ip4_validate(src_host)) {
        np1_err_msg("Copy from %s to %s is not supported", src_path.c_str(), dst_path.c_str());
        return false;
    }
    (void)dst_host;
    std::vector<std::string> argv = {np1_cmd_scp_r2l, src_user, src_host, src_path, dst_path};
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Copying file over:\n%s",
                np1_cmd_text(argv).c_str());
    int code = -1;
    return np1_execute_shell_cmd(argv, &code) && code == 0;
}

namespace {
/* First line of a file, cut to 15 characters, without its line end. */
bool read_version_file(const std::string& sys_path, char* out, bool* empty) {
    memset(out, 0, NP1_VER_LEN);
    FILE* f = fopen(Quor::QuorPath(sys_path).c_str(), "r");
    if (!f)
        return false;
    char buf[NP1_VER_LEN + 1] = "";
    size_t n = fread(buf, 1, NP1_VER_LEN, f);
    fclose(f);
    buf[n] = '\0';
    char* nl = strchr(buf, '\n');
    if (nl)
        *nl = '\0';
    buf[NP1_VER_LEN - 1] = '\0';
    *empty = buf[0] == '\0';
    memcpy(out, buf, strlen(buf));
    return true;
}
}  // namespace

const char* np1_get_sw_version(const char* hname, const char* ip_str) {
    const std::string path = std::string(np1_config_dir) + "/quor_sw_version";
    bool empty = false;
    if (!read_version_file(path, np1_sw_version, &empty)) {
        np1_err_msg("ERROR: Could not get software version from file: %s", path.c_str());
    } else if (empty) {
        np1_err_msg("ERROR: Could not obtain software version from file: %s", path.c_str());
    }
    np1_err_info_loghost("INFO: Host: %s IP: %s SW Version: \"%s\"", hname, ip_str, np1_sw_version);
    np1_err_info("INFO: Host: %s IP: %s SW Version: \"%s\"", hname, ip_str, np1_sw_version);
    return np1_sw_version;
}

void np1_get_master_sw_version(const char* ip_str, char* out) {
    bool empty = false;
    const std::string dir = np1_store_dir(ip_str);
    if (dir.empty() || !read_version_file(dir + "/quor_sw_version", out, &empty))
        memset(out, 0, NP1_VER_LEN);
}

bool np1_write_state_file(const std::string& sys_path, const std::string& text) {
    const std::string path = Quor::QuorPath(sys_path);
    if (Quor::WriteFileAtomic(path, text, 0644))
        return true;
    np1_err_msg("ERROR: Could not write %s: %s", path.c_str(), strerror(errno));
    return false;
}

bool np1_write_master_sw_version(const char* ip_str, const char* version) {
    const std::string dir = np1_store_dir(ip_str);
    if (dir.empty())
        return false;
    return np1_write_state_file(dir + "/quor_sw_version",
                                std::string(version, strnlen(version, NP1_VER_LEN)) + "\n");
}

bool np1_is_slave_sw_version_same_as_master(const char* ip_str, char* out) {
    char v[NP1_VER_LEN];
    np1_get_master_sw_version(ip_str, v);
    if (out)
        memcpy(out, v, NP1_VER_LEN);
    return strncmp(v, np1_sw_version, NP1_VER_LEN) == 0;
}

bool np1_write_software_version() {
    return np1_write_state_file(std::string(np1_config_dir) + "/np1_sw_version",
                                std::string("NP1_SW_VERSION=") + NP1_FEATURE_VERSION +
                                    "\nNP1_DET_SW_VERSION=\"" + NP1_FEATURE_VERSION_DETAIL +
                                    "\"\n");
}

bool np1_is_mac_all_ffs(const uint8_t* mac) {
    for (int i = 0; i < 6; ++i)
        if (mac[i] != 0xff)
            return false;
    return true;
}

namespace {
bool set_addr_field(const char* line, const char* pattern, struct in_addr* a, char* text) {
    int b[4];
    if (sscanf(line, pattern, &b[0], &b[1], &b[2], &b[3]) != 4)
        return false;
    snprintf(text, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return inet_pton(AF_INET, text, a) == 1;
}

/* Reverse lookup in the hosts file (the program is linked statically, so no resolver
 * library is loaded at run time). */
bool hosts_lookup(struct in_addr a, char* out, size_t len) {
    std::ifstream in(Quor::QuorPath("/etc/hosts"));
    std::string line;
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream fields(line);
        std::string addr, name;
        if (!(fields >> addr >> name))
            continue;
        struct in_addr b;
        if (inet_pton(AF_INET, addr.c_str(), &b) == 1 && b.s_addr == a.s_addr) {
            snprintf(out, len, "%s", name.c_str());
            return true;
        }
    }
    return false;
}
}  // namespace

bool np1_get_if_details_frm_slaveconf(NP1IF* ifp) {
    FILE* f = fopen(Quor::QuorPath(std::string(np1_config_dir) + "/slave.conf").c_str(), "r");
    if (!f)
        return false;
    char line[256];
    int got = 0;
    if (fgets(line, sizeof line, f) &&
        set_addr_field(line, "SLAVE_IP=%d.%d.%d.%d", &ifp->ip4, ifp->ip4_str))
        ++got;
    if (fgets(line, sizeof line, f) &&
        set_addr_field(line, "SLAVE_NETMASK=%d.%d.%d.%d", &ifp->netmask, ifp->netmask_str))
        ++got;
    if (fgets(line, sizeof line, f) &&
        set_addr_field(line, "SLAVE_BROADCAST=%d.%d.%d.%d", &ifp->bcast, ifp->bcast_str))
        ++got;
    char name[NP1_NAME_LEN] = "";
    if (fgets(line, sizeof line, f) && sscanf(line, "SLAVE_HOSTNAME=%63s", name) == 1) {
        snprintf(ifp->hname, sizeof ifp->hname, "%s", name);
        ++got;
    }
    fclose(f);
    return got == 4;
}

bool np1_get_ip_for_device(int sock, const char* ifname, struct in_addr* out) {
    struct ifreq ifr {};
    snprintf(ifr.ifr_name, IFNAMSIZ, "%s", ifname);
    if (ioctl(sock, SIOCGIFADDR, &ifr) < 0)
        return false;
    *out = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr)->sin_addr;
    return true;
}

bool np1_get_if_details(int sock, const char* ifname, NP1IF* ifp, bool no_file) {
    memset(ifp, 0, sizeof *ifp);
    bool from_file = !no_file && np1_get_if_details_frm_slaveconf(ifp);
    snprintf(ifp->name, sizeof ifp->name, "%s", ifname);
    struct ifreq ifr {};
    snprintf(ifr.ifr_name, IFNAMSIZ, "%s", ifname);
    if (ioctl(sock, SIOCGIFINDEX, &ifr) < 0)
        return false;
    ifp->ifindex = ifr.ifr_ifindex;
    bool ok = true;
    if (ioctl(sock, SIOCGIFFLAGS, &ifr) == 0)
        ifp->flags = ifr.ifr_flags;
    if (ioctl(sock, SIOCGIFHWADDR, &ifr) == 0) {
        memcpy(ifp->mac, ifr.ifr_hwaddr.sa_data, 6);
        np1_snprintf_mac_addr(ifp->mac_str, ifp->mac);
    } else {
        ok = false;
    }
    if (!from_file) {
        if (!np1_get_ip_for_device(sock, ifname, &ifp->ip4))
            return false;
        inet_ntop(AF_INET, &ifp->ip4, ifp->ip4_str, sizeof ifp->ip4_str);
        if (ioctl(sock, SIOCGIFNETMASK, &ifr) < 0)
            return false;
        ifp->netmask = reinterpret_cast<sockaddr_in*>(&ifr.ifr_netmask)->sin_addr;
        inet_ntop(AF_INET, &ifp->netmask, ifp->netmask_str, sizeof ifp->netmask_str);
        ifp->bcast.s_addr = (ifp->ip4.s_addr & ifp->netmask.s_addr) | ~ifp->netmask.s_addr;
        inet_ntop(AF_INET, &ifp->bcast, ifp->bcast_str, sizeof ifp->bcast_str);
        if (!hosts_lookup(ifp->ip4, ifp->hname, sizeof ifp->hname)) {
            np1_err_msg("Could not get hostname: ip4: (%s) 0x%08x h_errno: %d", ifp->ip4_str,
                        ntohl(ifp->ip4.s_addr), 1);
            const char* h = getenv("HOSTNAME");
            if (h) {
                snprintf(ifp->hname, sizeof ifp->hname, "%s", h);
            } else {
                np1_err_info("INFO: nplus1: Could not get hostname using HOSTNAME");
                ifp->hname[0] = '\0';
                ok = false;
            }
        }
    } else {
        np1_err_info("Local IP: %s (0x%08x) Name: %s\n", ifp->ip4_str, ntohl(ifp->ip4.s_addr),
                     ifp->hname);
    }
    return ok;
}

int np1_snprintf_advert(const NP1MSG_t* msg, const char* prefix, char* buf, size_t len) {
    char ver[NP1_VER_LEN + 1];
    memcpy(ver, msg->swver, NP1_VER_LEN);
    ver[NP1_VER_LEN] = '\0';
    return snprintf(buf, len,
                    "%s Adv: magic: 0x%08x seq: %d op: %d sw ver: \"%s\"\n%s Adv: mtime: 0x%08x "
                    "db_mtime: 0x%08x size: %d ip4: cltip: %s",
                    prefix, msg->magic, (int)msg->seq, (int)msg->op, ver, prefix,
                    (unsigned)msg->msg.adv.mtime, (unsigned)msg->msg.adv.db_mtime,
                    (int)msg->msg.adv.size, np1_ip_text(msg->msg.adv.ip4).c_str());
}

bool np1_timeval_subtract(struct timeval* result, const struct timeval* later,
                          const struct timeval* earlier) {
    long sec = later->tv_sec - earlier->tv_sec;
    long usec = later->tv_usec - earlier->tv_usec;
    if (usec < 0) {
        usec += 1000000;
        --sec;
    }
    result->tv_sec = sec;
    result->tv_usec = usec;
    return sec < 0;
}

bool np1_does_saved_config_exist(const char* ip_str) {
    const std::string dir = np1_store_dir(ip_str);
    if (dir.empty())
        return false;
    const std::string files[] = {"hosts", "network", std::string("ifcfg-") + np1_slave_if,
                                 "startup-config", "quordb.dbs"};
    for (const std::string& f : files)
        if (!np1_fs_file_exists(dir + "/" + f))
            return false;
    return true;
}

namespace {
/* Removes the plain files of a directory that a "*" pattern names (not the hidden
 * ones), or the directory with everything in it when whole is set. */
bool remove_tree(const std::string& sys_dir, bool whole) {
    std::error_code ec;
    const std::filesystem::path real = Quor::QuorPath(sys_dir);
    if (whole) {
        std::filesystem::remove_all(real, ec);
        return !ec;
    }
    for (auto it = std::filesystem::directory_iterator(real, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().front() == '.')
            continue;
        std::error_code ec2;
        if (!it->is_directory(ec2))
            std::filesystem::remove(it->path(), ec2);
    }
    return !ec;
}
}  // namespace

bool np1_remove_saved_config(const char* ip_str) {
    const std::string dir = np1_store_dir(ip_str);
    if (dir.empty()) {
        np1_err_msg("Refusing to remove the store of an unnamed master");
        return false;
    }
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Executing: remove %s/*", dir.c_str());
    bool ok = remove_tree(dir, false);
    if (np1_is_copyback_required(ip_str))
        np1_delete_copyback(ip_str);
    return ok;
}

bool np1_remove_store(const char* ip_str) {
    const std::string dir = np1_store_dir(ip_str);
    if (dir.empty()) {
        np1_err_msg("Refusing to remove the store of an unnamed master");
        return false;
    }
    return remove_tree(dir, true);
}

bool np1_is_copyback_required(const char* ip_str) {
    const std::string dir = np1_store_dir(ip_str);
    return !dir.empty() && np1_fs_file_exists(dir + "/.copyback");
}

bool np1_delete_copyback(const char* ip_str) {
    const std::string dir = np1_store_dir(ip_str);
    return !dir.empty() && unlink(Quor::QuorPath(dir + "/.copyback").c_str()) == 0;
}

int set_cloexec_flag(int fd, bool on) {
    int flags = fcntl(fd, F_GETFD, 0);
    if (flags < 0)
        return flags;
    flags = on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC);
    return fcntl(fd, F_SETFD, flags);
}

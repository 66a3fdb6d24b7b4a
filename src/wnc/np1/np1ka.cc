#include "np1ka.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "np1_error.h"
#include "np1_mirror.h"
#include "np1_role.h"
#include "np1common.h"
#include "np1config.h"
#include "util/atomic_file.h"
#include "util/quor_root.h"

std::recursive_mutex np1_data_mutex;
uint16_t timeout_limit = 5;
uint32_t np1SystemStabilize = 30;
int32_t persist_maj_version = 1;
int32_t persist_min_version = 0;
bool load_from_persist = false;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

NP1_MEM_INFO_t memList[NP1_MAX_MEMBERS];
uint16_t freeIndicesInMemList[NP1_MAX_MEMBERS];
uint16_t headOfFreeList = 0;
uint16_t tailOfFreeList = 0;
const uint16_t np1_max_members = NP1_MAX_MEMBERS;
uint16_t np1_cur_num_members = 0;
time_t last_failover = 0;
time_t last_failback = 0;

bool ring_full() {
    return (headOfFreeList + 1) % np1_max_members == tailOfFreeList;
}
bool ring_empty() {
    return headOfFreeList == tailOfFreeList;
}

std::string ip_text(struct in_addr a) {
    return np1_ip_text(a);
}

bool version_matches(const NP1_MEM_INFO_t& m) {
    return strncmp(m.quor_sw_version, np1_sw_version, NP1_VER_LEN) == 0;
}

void state_line(const std::string& ip, int from, int to, const char* suffix) {
    np1_err_info("For MC: %s State: %s->%s%s%s", ip.c_str(), np1OperToStr(from), np1OperToStr(to),
                 *suffix ? " " : "", suffix);
}

/* Start state of an enabled master. */
NP1_OPER_STATUS_t np1ka_state_add_enable_member(const char* ip, char* version) {
    if (!np1_does_saved_config_exist(ip)) {
        np1_err_info("No saved config for master %s", ip);
        return np1OperStatusNoConfig;
    }
    if (!np1_is_slave_sw_version_same_as_master(ip, version)) {
        np1_err_info("Mismatch in versions for master %s: Master: \"%.16s\"  Slave: \"%.16s\"", ip,
                     version, np1_sw_version);
        np1_remove_saved_config(ip);
        np1_write_master_sw_version(ip, np1_sw_version);
        return np1OperStatusNoConfig;
    }
    return np1OperStatusUp;
}

void clear_run_state(NP1_MEM_INFO_t& m) {
    m.mtime = m.db_mtime = 0;
    m.nAdverts = 0;
    m.num_timeouts = 0;
    m.no_access_timer = 0;
    m.wtr_timer_s = 0;
}

void sw_mismatch_alert(const std::string& ip, const NP1_MEM_INFO_t& m) {
    np1_err_alert("ALERT: Software Mismatch: Master (%s): %.16s Slave (%s): %.16s", ip.c_str(),
                  m.quor_sw_version, np1_svr_slave.ip4_str, np1_sw_version);
}

void copyback_step(NP1_MEM_INFO_t& m) {
    if (m.copyback)
        np1_mirror_request(m.member, NP1_MIRROR_COPYBACK, 0);
}

/* Mirror step: queue the copies whose advertised times differ from the stored ones. */
void mirror_step(NP1_MEM_INFO_t& m, const std::string& ip, const NP1MSG_t& adv, bool wtr) {
    if (np1_is_copyback_required(ip.c_str()))
        return;
    if (adv.msg.adv.mtime != m.mtime &&
        np1_mirror_request(m.member, NP1_MIRROR_SC, adv.msg.adv.mtime)) {
        if (wtr)
            state_line(ip, m.status, m.status, "- Copy Config");
        else
            np1_err_info("For MC: %s State: %s->%s - Old mtime: 0x%08x New Mtime: 0x%08x",
                         ip.c_str(), "Up", "Up", (unsigned)m.mtime, (unsigned)adv.msg.adv.mtime);
    }
    if (adv.msg.adv.db_mtime != m.db_mtime &&
        np1_mirror_request(m.member, NP1_MIRROR_DB, adv.msg.adv.db_mtime)) {
        if (wtr)
            state_line(ip, m.status, m.status, "- Copy DB Config");
        else
            np1_err_info("For MC: %s State: %s->%s - Old db_mtime: 0x%08x New db_mtime: 0x%08x",
                         ip.c_str(), "Up", "Up", (unsigned)m.db_mtime,
                         (unsigned)adv.msg.adv.db_mtime);
    }
}

void cur_mtime_line(const std::string& ip, int from, const NP1MSG_t& adv) {
    np1_err_info("For MC: %s State: %s->%s - Cur Mtime: 0x%08x Cur DB Mtime: 0x%08x", ip.c_str(),
                 np1OperToStr(from), "Up", (unsigned)adv.msg.adv.mtime,
                 (unsigned)adv.msg.adv.db_mtime);
}

void set_state(NP1_MEM_INFO_t& m, NP1_OPER_STATUS_t to) {
    m.status = to;
}

void handle_one(NP1_MEM_INFO_t& m, const NP1MSG_t& adv) {
    const std::string ip = ip_text(m.member);
    const bool match = version_matches(m);
    const int from = m.status;
    switch (m.status) {
        case np1OperStatusUp:
            if (!match) {
                char sfx[80];
                snprintf(sfx, sizeof sfx, "- Adv ver: \"%.16s\" Slave ver: \"%.16s\"\n",
                         m.quor_sw_version, np1_sw_version);
                state_line(ip, from, np1OperStatusQuorSWVersionMismatch, sfx);
                sw_mismatch_alert(ip, m);
                set_state(m, np1OperStatusQuorSWVersionMismatch);
                break;
            }
            if (m.copyback && np1_check_access_to_master(ip.c_str(), &m.no_access_timer))
                copyback_step(m);
            mirror_step(m, ip, adv, false);
            break;
        case np1OperStatusDown:
            break;
        case np1OperStatusQuorSWVersionMismatch:
            if (!match)
                break;
            if (np1_check_access_to_master(ip.c_str(), &m.no_access_timer)) {
                if (np1_does_saved_config_exist(ip.c_str())) {
                    state_line(ip, from, np1OperStatusUp, "- Saved Config exists");
                    set_state(m, np1OperStatusUp);
                    copyback_step(m);
                } else {
                    state_line(ip, from, np1OperStatusNoConfig, "- Saved Config does not exist");
                    set_state(m, np1OperStatusNoConfig);
                }
            } else {
                state_line(ip, from, np1OperStatusNoAccess, "- No access");
                set_state(m, np1OperStatusNoAccess);
            }
            break;
        case np1OperStatusNoConfig:
        case np1OperStatusSyncConfig:
            if (!match) {
                char sfx[80];
                snprintf(sfx, sizeof sfx, "- Adv ver: \"%.16s\" np1 ver: \"%.16s\"\n",
                         m.quor_sw_version, np1_sw_version);
                state_line(ip, from, np1OperStatusQuorSWVersionMismatch, sfx);
                sw_mismatch_alert(ip, m);
                set_state(m, np1OperStatusQuorSWVersionMismatch);
                break;
            }
            if (!np1_check_access_to_master(ip.c_str(), &m.no_access_timer)) {
                state_line(ip, from, np1OperStatusNoAccess, "- No access");
                np1_err_alert("ALERT: Slave has no access to %s", ip.c_str());
                set_state(m, np1OperStatusNoAccess);
                break;
            }
            cur_mtime_line(ip, from, adv);
            if (m.status == np1OperStatusNoConfig) {
                // The times are recorded by the worker once each copy has succeeded.
                np1_mirror_request(m.member, NP1_MIRROR_SC, adv.msg.adv.mtime);
                np1_mirror_request(m.member, NP1_MIRROR_DB, adv.msg.adv.db_mtime);
                set_state(m, np1OperStatusSyncConfig);
            } else {
                mirror_step(m, ip, adv, false);
                if (np1_does_saved_config_exist(ip.c_str()))
                    set_state(m, np1OperStatusUp);
            }
            break;
        case np1OperStatusNoAccess: {
            if (!match)
                break;
            bool access = np1_check_access_to_master(ip.c_str(), &m.no_access_timer);
            if (!access)
                break;
            if (np1_does_saved_config_exist(ip.c_str())) {
                state_line(ip, from, np1OperStatusUp, "");
                set_state(m, np1OperStatusUp);
                copyback_step(m);
            } else {
                state_line(ip, from, np1OperStatusNoConfig, "");
                set_state(m, np1OperStatusNoConfig);
            }
            break;
        }
        case np1OperStatusWTRTimer: {
            if (!match)
                break;
            bool tested = false, access = false;
            if (m.copyback) {
                access = np1_check_access_to_master(ip.c_str(), &m.no_access_timer);
                tested = true;
                if (access)
                    copyback_step(m);
            }
            if (!tested)
                access = np1_check_access_to_master(ip.c_str(), &m.no_access_timer);
            if (access)
                mirror_step(m, ip, adv, true);
            break;
        }
        case np1OperStatusSuspectedUp:
            state_line(ip, from, np1OperStatusUp, "- Suspected failback confirmed");
            set_state(m, np1OperStatusUp);
            break;
        default:
            break;
    }
}

}  // namespace

void np1ka_initialize() {
    Lock l(np1_data_mutex);
    headOfFreeList = tailOfFreeList = 0;
    for (uint16_t i = 0; i < np1_max_members; ++i) {
        freeIndicesInMemList[i] = i;
        memset(&memList[i], 0, sizeof memList[i]);
    }
    np1_cur_num_members = 0;
    timeout_limit = (uint16_t)np1_adv_miss_fail;
}

bool np1ka_searchMember(struct in_addr member, uint16_t* slot) {
    Lock l(np1_data_mutex);
    *slot = 0;
    for (uint16_t i = 0; i < np1_max_members; ++i) {
        if (memList[i].inUse && memList[i].member.s_addr == member.s_addr) {
            *slot = i;
            return true;
        }
    }
    return false;
}

bool np1ka_searchMemberByName(const char* name, uint16_t* slot) {
    Lock l(np1_data_mutex);
    *slot = 0;
    for (uint16_t i = 0; i < np1_max_members; ++i) {
        if (memList[i].inUse && strncmp(memList[i].name, name, NP1_NAME_LEN) == 0) {
            *slot = i;
            return true;
        }
    }
    return false;
}

bool np1ka_member2Name(struct in_addr member, char* name, size_t len) {
    Lock l(np1_data_mutex);
    uint16_t slot;
    if (len)
        name[0] = '\0';
    if (!np1ka_searchMember(member, &slot))
        return false;
    snprintf(name, len, "%.*s", NP1_NAME_LEN, memList[slot].name);
    return true;
}

bool np1ka_get_member(struct in_addr member, NP1_MEM_INFO_t* out) {
    Lock l(np1_data_mutex);
    uint16_t slot;
    if (!np1ka_searchMember(member, &slot))
        return false;
    *out = memList[slot];
    return true;
}

NP1_MEMBER_ERR_t np1ka_addMember(struct in_addr member, const char* name, bool enable) {
    Lock l(np1_data_mutex);
    if (ring_full())
        return np1MemberListFull;
    uint16_t slot;
    if (np1ka_searchMember(member, &slot) || np1ka_searchMemberByName(name, &slot))
        return np1MemberExists;
    char ip[INET_ADDRSTRLEN] = "";
    if (!inet_ntop(AF_INET, &member, ip, sizeof ip))
        np1_err_msg("Could not convert IP addres: %d to dot format", (int)member.s_addr);
    slot = freeIndicesInMemList[headOfFreeList];
    NP1_MEM_INFO_t& m = memList[slot];
    memset(&m, 0, sizeof m);
    strncpy(m.name, name, NP1_NAME_LEN);
    m.member = member;
    m.enable = enable ? 1 : 0;
    m.inUse = true;
    m.status = enable ? np1ka_state_add_enable_member(ip, m.quor_sw_version) : np1OperStatusDown;
    m.copyback = np1_is_copyback_required(ip);
    ++np1_cur_num_members;
    headOfFreeList = (headOfFreeList + 1) % np1_max_members;
    if (!load_from_persist)
        np1ka_make_persist();
    const std::string dir = np1_store_dir(ip);
    if (!dir.empty())
        mkdir(Quor::QuorPath(dir).c_str(), 0755);
    np1_err_info_loghost("INFO: Added Master Controller: Hostname: %.64s  IP: %s Enable: %s",
                         m.name, ip, enable ? "true" : "false");
    np1_err_info("INFO: Added Master Controller: Hostname: %.64s  IP: %s Enable: %s", m.name, ip,
                 enable ? "true" : "false");
    np1_err_info("For MC: %s Start State: %s", ip, np1OperToStr(m.status));
    return np1MemberOpSuccess;
}

NP1_MEMBER_ERR_t np1ka_delMember(struct in_addr member) {
    std::string ip;
    {
        Lock l(np1_data_mutex);
        if (ring_empty())
            return np1MemberListEmpty;
        uint16_t slot;
        if (!np1ka_searchMember(member, &slot))
            return np1MemberNoSuchMember;
        NP1_MEM_INFO_t& m = memList[slot];
        ip = ip_text(member);
        np1_dbg_log(NP1_DBG_KA, NP1_DBG_LVL_1, "Deleting Master Controller: %s (0x%08x)",
                    ip.c_str(), ntohl(member.s_addr));
        np1_err_info_loghost("INFO: Deleted Master Controller: Hostname: %.64s IP: %s", m.name,
                             ip.c_str());
        np1_err_info("INFO: Deleted Master Controller: Hostname: %.64s IP: %s", m.name, ip.c_str());
        m.inUse = false;
        freeIndicesInMemList[tailOfFreeList] = slot;
        tailOfFreeList = (tailOfFreeList + 1) % np1_max_members;
        --np1_cur_num_members;
        np1ka_make_persist();
    }
    np1_remove_store(ip.c_str());
    return np1MemberOpSuccess;
}

NP1_MEMBER_ERR_t np1ka_updateMember(struct in_addr member, bool enable) {
    std::string ip;
    int from, to;
    char name[NP1_NAME_LEN + 1] = "";
    {
        Lock l(np1_data_mutex);
        uint16_t slot;
        if (!np1ka_searchMember(member, &slot))
            return np1MemberNoSuchMember;
        NP1_MEM_INFO_t& m = memList[slot];
        ip = ip_text(member);
        np1_dbg_log(NP1_DBG_KA, NP1_DBG_LVL_1, "%s Master Controller: %s (0x%08x)",
                    enable ? "Enabling" : "Disabling", ip.c_str(), ntohl(member.s_addr));
        m.enable = enable ? 1 : 0;
        from = m.status;
        if (enable) {
            m.status = np1ka_state_add_enable_member(ip.c_str(), m.quor_sw_version);
        } else {
            m.status = np1OperStatusDown;
            clear_run_state(m);
            memset(m.quor_sw_version, 0, sizeof m.quor_sw_version);
        }
        to = m.status;
        memcpy(name, m.name, NP1_NAME_LEN);
        np1ka_make_persist();
    }
    np1_err_info_loghost("INFO: %s Master Controller: Hostname: %s IP: %s",
                         enable ? "Enabled" : "Disabled", name, ip.c_str());
    np1_err_info("INFO: %s Master Controller: Hostname: %s IP: %s", enable ? "Enabled" : "Disabled",
                 name, ip.c_str());
    np1_err_info("For MC: %s State: %s->%s when %s Master Controller", ip.c_str(),
                 np1OperToStr(from), np1OperToStr(to), enable ? "enabling" : "disabling");
    return np1MemberOpSuccess;
}

void np1ka_system_access(struct in_addr member) {
    Lock l(np1_data_mutex);
    uint16_t slot;
    if (!np1ka_searchMember(member, &slot))
        return;
    NP1_MEM_INFO_t& m = memList[slot];
    const std::string ip = ip_text(member);
    np1_err_info("Enabling nplus1 access to system: %s", ip.c_str());
    if (m.status != np1OperStatusNoAccess)
        return;
    m.no_access_timer = 0;
    bool exists = np1_does_saved_config_exist(ip.c_str());
    if (version_matches(m) && exists) {
        np1_err_info("For MC: %s State: %s->%s - Adv ver: \"%.16s\" Slave ver: \"%.16s\"\n",
                     ip.c_str(), np1OperToStr(m.status), "Up", m.quor_sw_version, np1_sw_version);
        m.status = np1OperStatusUp;
        copyback_step(m);
    } else if (!exists) {
        np1_err_info("For MC: %s State: %s->%s - Adv ver: \"%.16s\" Slave ver: \"%.16s\"\n",
                     ip.c_str(), np1OperToStr(m.status), "No Config", m.quor_sw_version,
                     np1_sw_version);
        m.status = np1OperStatusNoConfig;
    }
}

NP1_MEMBER_ERR_t np1ka_wtr_set(int minutes) {
    Lock l(np1_data_mutex);
    if (minutes < 1 || minutes > 20)
        return np1MemberArgOutOfRange;
    np1_wtr_minutes = (uint32_t)minutes;
    np1ka_make_persist();
    return np1MemberOpSuccess;
}

NP1_MEMBER_ERR_t np1ka_wtr_clear(struct in_addr member) {
    Lock l(np1_data_mutex);
    uint16_t slot;
    if (!np1ka_searchMember(member, &slot))
        return np1MemberNoSuchMember;
    NP1_MEM_INFO_t& m = memList[slot];
    if (m.status != np1OperStatusWTRTimer)
        return np1MemberNotInState;
    m.wtr_timer_s = 0;
    np1_err_info("For MC: %s Clearing WTR Timer on user request", ip_text(member).c_str());
    return np1MemberOpSuccess;
}

NP1_MEMBER_ERR_t np1_set_timeout(int ticks) {
    if (ticks < NP1_TIMEOUT_MIN || ticks > NP1_TIMEOUT_MAX)
        return np1MemberArgOutOfRange;
    Lock l(np1_data_mutex);
    timeout_limit = (uint16_t)ticks;
    np1ka_make_persist();
    return np1MemberOpSuccess;
}

void np1ka_failback_set(struct in_addr member, bool copyback) {
    Lock l(np1_data_mutex);
    uint16_t slot;
    if (!np1ka_searchMember(member, &slot))
        return;
    NP1_MEM_INFO_t& m = memList[slot];
    if (m.enable) {
        m.status = np1OperStatusWTRTimer;
        m.wtr_timer_s = (int32_t)(np1_wtr_minutes * 60);
    } else {
        m.status = np1OperStatusDown;
    }
    m.mtime = m.db_mtime = 0;
    m.nAdverts = 0;
    m.num_timeouts = 0;
    m.no_access_timer = 0;
    memset(m.quor_sw_version, 0, sizeof m.quor_sw_version);
    m.copyback = copyback;
    const std::string ip = ip_text(member);
    np1_err_info("For MC: %s New State: %s - Failback for Master Controller: %s (0x%08x)  %s",
                 ip.c_str(), np1OperToStr(m.status), ip.c_str(), ntohl(member.s_addr),
                 m.enable ? "Enable" : "Disable");
}

time_t np1ka_set_last_failover() {
    Lock l(np1_data_mutex);
    return last_failover = time(nullptr);
}

time_t np1ka_set_last_failback() {
    Lock l(np1_data_mutex);
    return last_failback = time(nullptr);
}

time_t np1ka_diff_last_failback_failover() {
    Lock l(np1_data_mutex);
    return last_failback - last_failover;
}

void np1ka_udpate_timers_on_failback() {
    Lock l(np1_data_mutex);
    time_t d = np1ka_diff_last_failback_failover();
    for (NP1_MEM_INFO_t& m : memList) {
        if (!m.inUse || m.status != np1OperStatusWTRTimer)
            continue;
        m.wtr_timer_s = (m.wtr_timer_s > d) ? (int32_t)(m.wtr_timer_s - d) : 0;
    }
}

void np1ka_reset_counters_member(struct in_addr member) {
    Lock l(np1_data_mutex);
    uint16_t slot;
    if (np1ka_searchMember(member, &slot))
        clear_run_state(memList[slot]);
}

void np1ka_reset_counters() {
    Lock l(np1_data_mutex);
    for (NP1_MEM_INFO_t& m : memList) {
        if (!m.inUse)
            continue;
        clear_run_state(m);
        m.copyback = false;
    }
}

void np1ka_reset_timeout_counter_all() {
    Lock l(np1_data_mutex);
    for (NP1_MEM_INFO_t& m : memList) {
        if (!m.inUse)
            continue;
        m.num_timeouts = 0;
        m.no_access_timer = 0;
    }
}

int np1ka_handleAdvertisement(const NP1MSG_t* adv, int count, uint32_t* results) {
    if (count == 0 || !adv || !results)
        return np1MemberInvalidArgs;
    for (int i = 0; i < count; ++i) {
        Lock l(np1_data_mutex);
        uint16_t slot;
        if (!np1ka_searchMember(adv[i].msg.adv.ip4, &slot)) {
            results[i] = np1MemberNoSuchMember;
            continue;
        }
        NP1_MEM_INFO_t& m = memList[slot];
        if (m.nAdverts % 900 == 0) {
            char text[512];
            np1_snprintf_advert(&adv[i], "Rx", text, sizeof text);
            np1_dbg_log(NP1_DBG_ADVERT, NP1_DBG_LVL_3, "%s", text);
        }
        ++m.nAdverts;
        memcpy(m.quor_sw_version, adv[i].swver, NP1_VER_LEN);
        handle_one(m, adv[i]);
        m.num_timeouts = 0;
        results[i] = 0;
    }
    return 0;
}

int np1ka_handleTimeout(uint16_t* count, NP1_MEM_INFO_t* out) {
    Lock l(np1_data_mutex);
    if (np1SystemStabilize == 1) {
        np1ka_reset_timeout_counter_all();
        np1SystemStabilize = 0;
        np1_record_role(NP1_SLAVE);
    } else if (np1SystemStabilize > 1) {
        --np1SystemStabilize;
    }
    const bool stable = np1SystemStabilize == 0;
    *count = 0;
    for (NP1_MEM_INFO_t& m : memList) {
        if (!m.inUse)
            continue;
        const std::string ip = ip_text(m.member);
        if (m.status == np1OperStatusWTRTimer) {
            if (m.wtr_timer_s != 0) {
                --m.wtr_timer_s;
                continue;
            }
            bool match = version_matches(m);
            bool access = np1_check_access_to_master(ip.c_str(), &m.no_access_timer);
            if (access && match) {
                state_line(ip, m.status, np1OperStatusUp, "");
                m.status = np1OperStatusUp;
            } else if (!access || m.quor_sw_version[0] == '\0') {
                state_line(ip, m.status, np1OperStatusSuspectedUp, "");
                m.status = np1OperStatusSuspectedUp;
            } else {
                np1_err_info("For MC: %s  State: %s->%s Adv ver: \"%.16s\" np1 ver: \"%.16s\"\n",
                             ip.c_str(), "WTR", "SW Mismatch", m.quor_sw_version, np1_sw_version);
                m.status = np1OperStatusQuorSWVersionMismatch;
            }
            m.mtime = m.db_mtime = 0;
            m.num_timeouts = 0;
            continue;
        }
        const uint16_t before = m.num_timeouts;
        if (before > np1_adv_miss_print && m.status == np1OperStatusUp)
            np1_dbg_log(NP1_DBG_KA, NP1_DBG_LVL_1, "Missed %d advertisement from: %s (0x%08x)",
                        before - 1, ip.c_str(), ntohl(m.member.s_addr));
        if (before > timeout_limit && stable && m.status == np1OperStatusSyncConfig) {
            if (!np1_does_saved_config_exist(ip.c_str())) {
                m.status = np1OperStatusNoConfig;
                np1_err_info(
                    "Missed %d advertisement from: %s (0x%08x). Incomplete Sync Config. Will not "
                    "failover.",
                    before, ip.c_str(), ntohl(m.member.s_addr));
            } else {
                m.status = np1OperStatusUp;
                np1_err_info(
                    "Missed %d advertisement from: %s (0x%08x). Completed Sync Config. Will "
                    "failover.",
                    before, ip.c_str(), ntohl(m.member.s_addr));
            }
        }
        if (before > timeout_limit && stable && m.status == np1OperStatusUp) {
            np1_err_alert_loghost("ALERT: Master Controller has timed out: %.64s %s", m.name,
                                  ip.c_str());
            np1_err_alert("ALERT: Master Controller has timed out: %.64s %s", m.name, ip.c_str());
            out[(*count)++] = m;
        } else if (before > timeout_limit && stable && m.status == np1OperStatusSuspectedUp) {
            np1_err_alert_loghost(
                "ALERT: Master Controller has timed out again after WTR period: %.64s %s", m.name,
                ip.c_str());
            np1_err_alert("ALERT: Master Controller has timed out again after WTR period: %.64s %s",
                          m.name, ip.c_str());
            out[(*count)++] = m;
        }
        if (m.num_timeouts < 0xffff)
            ++m.num_timeouts;
    }
    return 0;
}

void np1ka_mirror_done(struct in_addr member, int kind, int32_t copied_time, bool ok) {
    Lock l(np1_data_mutex);
    uint16_t slot;
    if (!ok || !np1ka_searchMember(member, &slot))
        return;
    NP1_MEM_INFO_t& m = memList[slot];
    switch (kind) {
        case NP1_MIRROR_SC:
            m.mtime = copied_time;
            break;
        case NP1_MIRROR_DB:
            m.db_mtime = copied_time;
            break;
        case NP1_MIRROR_COPYBACK:
            m.copyback = false;
            break;
        default:
            break;
    }
}

void np1ka_get_status(SPARECLI_RESP_t* resp) {
    Lock l(np1_data_mutex);
    int row = 0;
    for (const NP1_MEM_INFO_t& m : memList) {
        if (!m.inUse)
            continue;
        SPARECLI_STATUS_PER_SYSTEM_t& r = resp->opt.status.master[row++];
        r.inUse = 1;
        r.ip4 = m.member;
        memcpy(r.name, m.name, NP1_NAME_LEN);
        r.enable = (int16_t)m.enable;
        r.oper = (int16_t)m.status;
        memcpy(r.quor_sw_version, m.quor_sw_version, NP1_VER_LEN);
        r.wtr_timer_s = (uint16_t)m.wtr_timer_s;
        r.miss_adverts = (int16_t)m.num_timeouts;
    }
    resp->opt.status.timeout = timeout_limit;
    if (row < NP1_MAX_MEMBERS)
        resp->opt.status.master[row].inUse = 0;
}

uint16_t np1ka_get_max_members() {
    return np1_max_members;
}

void np1printMembers() {
    Lock l(np1_data_mutex);
    for (uint16_t i = 0; i < np1_max_members; ++i) {
        const NP1_MEM_INFO_t& m = memList[i];
        if (!m.inUse)
            continue;
        printf("%u: %-20.64s %-15s %s %s adverts %u timeouts %u\n", i, m.name,
               ip_text(m.member).c_str(), m.enable ? "enable" : "disable", np1OperToStr(m.status),
               m.nAdverts, m.num_timeouts);
    }
}

bool np1ka_make_persist() {
    Lock l(np1_data_mutex);
    std::string text;
    char line[160];
    snprintf(line, sizeof line, "Version=%d.%d\n", 1, 0);
    text += line;
    snprintf(line, sizeof line, "WTR_MINUTES=%d\n", (int)np1_wtr_minutes);
    text += line;
    snprintf(line, sizeof line, "Timeout=%d\n", (int)timeout_limit);
    text += line;
    for (const NP1_MEM_INFO_t& m : memList) {
        if (!m.inUse)
            continue;
        snprintf(line, sizeof line, "%.64s\t%s\t%s\n", m.name, ip_text(m.member).c_str(),
                 m.enable ? "enable" : "disable");
        text += line;
    }
    return np1_write_state_file(np1_persist_file, text);
}

bool np1ka_load_from_persist() {
    Lock l(np1_data_mutex);
    const std::string path = Quor::QuorPath(np1_persist_file);
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        np1_err_info("INFO: No persistent database. Using defaults with no configuration");
        return false;
    }
    load_from_persist = true;
    char line[512];
    auto finish = [&](bool result) {
        load_from_persist = false;
        fclose(f);
        return result;
    };
    if (!fgets(line, sizeof line, f))
        return finish(false);
    int maj, min;
    if (sscanf(line, "Version=%d.%d", &maj, &min) == 2) {
        persist_maj_version = maj;
        persist_min_version = min;
        np1_err_info("Persistent Database Version=%d.%d", maj, min);
    }
    if (!fgets(line, sizeof line, f))
        return finish(false);
    int wtr;
    if (sscanf(line, "WTR_MINUTES=%d", &wtr) == 1) {
        if (wtr >= 1 && wtr <= 20) {
            np1_wtr_minutes = (uint32_t)wtr;
            np1_err_info("Persistent Database: WTR_MINUTES=%d", wtr);
        } else {
            np1_err_msg("Ignoring persistent WTR_MINUTES=%d (range 1..20)", wtr);
        }
    }
    if (!fgets(line, sizeof line, f))
        return finish(false);
    bool have_line = true;
    int to;
    if (sscanf(line, "Timeout=%d", &to) == 1) {
        if (to >= NP1_TIMEOUT_MIN && to <= NP1_TIMEOUT_MAX) {
            timeout_limit = (uint16_t)to;
            np1_err_info("Persistent Database: Timeout=%d", to);
        } else {
            np1_err_msg("Ignoring persistent Timeout=%d (range %d..%d)", to, NP1_TIMEOUT_MIN,
                        NP1_TIMEOUT_MAX);
        }
        have_line = fgets(line, sizeof line, f) != nullptr;
    }
    char fmt[64];
    snprintf(fmt, sizeof fmt, "%%%ds\t%%d.%%d.%%d.%%d\t%%8s", NP1_NAME_LEN);
    int tried = 0, added = 0;
    for (; have_line && tried < NP1_MAX_MEMBERS; ++tried) {
        char name[NP1_NAME_LEN + 1] = "", admin[9] = "";
        int b[4];
        int n = sscanf(line, fmt, name, &b[0], &b[1], &b[2], &b[3], admin);
        if (n != 6) {
            np1_err_msg("Rejecting record %d due to parsing issues (%d)", tried, n);
        } else {
            bool enable;
            if (strncmp(admin, "enable", 6) == 0) {
                enable = true;
            } else if (strncmp(admin, "disable", 7) == 0) {
                enable = false;
            } else {
                np1_err_msg("Rejecting record %d due to parsing issues (%d) of admin (%s)", tried,
                            n, admin);
                have_line = fgets(line, sizeof line, f) != nullptr;
                continue;
            }
            char ip[32];
            snprintf(ip, sizeof ip, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
            struct in_addr a;
            if (inet_pton(AF_INET, ip, &a) == 1) {
                if (np1ka_addMember(a, name, enable) == np1MemberOpSuccess)
                    ++added;
            } else {
                np1_err_msg("Rejecting record %d due to parsing issues (%d)", tried, n);
            }
        }
        have_line = fgets(line, sizeof line, f) != nullptr;
    }
    np1_dbg_log(NP1_DBG_KA, NP1_DBG_LVL_1, "Loaded %d of %d records from persistence", added,
                tried);
    return finish(true);
}

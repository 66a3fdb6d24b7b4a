#include "np1_mirror.h"

#include <errno.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "np1_db_file.h"
#include "np1_error.h"
#include "np1_exec.h"
#include "np1common.h"
#include "np1config.h"
#include "np1ka.h"
#include "np1srv_active.h"

namespace {

/* Copies a file of the master into its store and keeps a backup copy beside it. */
bool copy_into_store(const char* ip_str, const char* src_dir, const char* file) {
    const std::string store = np1_store_dir(ip_str);
    if (store.empty())
        return false;
    const std::string src = std::string(src_dir) + "/" + file;
    const std::string dst = store + "/" + file;
    if (!np1_scp(np1_user, ip_str, src, nullptr, nullptr, dst))
        return false;
    const std::string real = np1_path(dst);
    np1_dbg_log(NP1_DBG_XFER, NP1_DBG_LVL_1, "Making backup by: copy %s %s.np1", real.c_str(),
                real.c_str());
    std::error_code ec;
    std::filesystem::copy_file(real, real + ".np1",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        np1_err_msg("Backup of %s failed: %s", real.c_str(), ec.message().c_str());
    return true;
}

/* Mirrors the master's database into its store.  The live file is written by the master's
 * agent while it is copied, so it is never fetched as it is: a consistent copy is taken on
 * the master first (the snapshot script, run there), that copy is fetched into a part
 * file beside the store's, checked and renamed into place, and only then backed up. */
bool copy_db_into_store(const char* ip_str) {
    const std::string store = np1_store_dir(ip_str);
    if (store.empty())
        return false;
    int code = -1;
    if (!np1_execute_shell_cmd({np1_cmd_sshcmd, np1_user, ip_str, np1_cmd_db_snapshot}, &code) ||
        code != 0) {
        np1_err_msg("Error (%d) in taking a copy of the database on master %s", code, ip_str);
        return false;
    }
    const std::string dst = store + "/" + np1_db_fname;
    const std::string part = dst + ".part";
    if (!np1_scp(np1_user, ip_str, np1_db_snapshot_file, nullptr, nullptr, part)) {
        np1_err_msg("Copy of %s from master %s failed", np1_db_snapshot_file, ip_str);
        std::error_code ec;
        std::filesystem::remove(np1_path(part), ec);
        return false;
    }
    const std::string real = np1_path(dst);
    std::string error;
    if (!Quor::AdoptDatabase(np1_path(part), real, &error)) {
        np1_err_msg("Database of master %s not taken: %s", ip_str, error.c_str());
        return false;
    }
    np1_dbg_log(NP1_DBG_XFER, NP1_DBG_LVL_1, "Making backup by: copy %s %s.np1", real.c_str(),
                real.c_str());
    if (!Quor::SnapshotDatabase(real, real + ".np1", &error))
        np1_err_msg("Backup of %s failed: %s", real.c_str(), error.c_str());
    return true;
}

bool run_script(const std::vector<std::string>& argv, const char* error_fmt, const char* ip_str,
                int module) {
    np1_dbg_log(module, NP1_DBG_LVL_1, "Executing: %s", np1_cmd_text(argv).c_str());
    int status = np1_run(argv);
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Executed system command:%s: status:%d",
                np1_cmd_text(argv).c_str(), status);
    if (status < 0) {
        np1_err_msg("system() error: %d errno(%d)", status, errno);
        return false;
    }
    int code = np1_exit_code(status);
    if (code != 0) {
        np1_err_msg(error_fmt, code, ip_str);
        return false;
    }
    return true;
}

struct Job {
    struct in_addr member;
    Np1MirrorKind kind;
    int32_t new_time;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<Job> g_queue;
bool g_busy = false;
Job g_running{};
bool g_inline = false;
bool g_started = false;

bool same(const Job& a, const Job& b) {
    return a.member.s_addr == b.member.s_addr && a.kind == b.kind;
}

void run_job(const Job& j) {
    const std::string ip = np1_ip_text(j.member);
    bool ok = false;
    switch (j.kind) {
        case NP1_MIRROR_SC:
            // Both run whatever the other gave; the startup configuration's copy is what
            // records the master's time (a failed script has reported itself).
            ok = np1_copy_sc_master_to_slave(ip.c_str());
            np1_copy_linux_config(ip.c_str());
            break;
        case NP1_MIRROR_DB:
            ok = np1_copy_db_master_to_slave(ip.c_str());
            break;
        case NP1_MIRROR_COPYBACK:
            ok = np1_copy_sc_slave_to_master(ip.c_str());
            if (!ok)
                np1_err_msg("Copyback failed for master controller: %s", ip.c_str());
            break;
    }
    np1ka_mirror_done(j.member, j.kind, j.new_time, ok);
}

void worker() {
    std::unique_lock<std::mutex> l(g_mutex);
    for (;;) {
        g_cv.wait(l, [] { return !g_queue.empty(); });
        g_running = g_queue.front();
        g_queue.pop_front();
        g_busy = true;
        l.unlock();
        run_job(g_running);
        l.lock();
        g_busy = false;
        g_cv.notify_all();
    }
}

}  // namespace

bool np1_copy_sc_master_to_slave(const char* ip_str) {
    // Each file is copied on its own: a master without address commands still has its
    // startup configuration mirrored.
    if (!copy_into_store(ip_str, np1_startup_config_loc, np1_ip_cli_cmds))
        np1_err_msg("Copy of %s/%s from master %s failed", np1_startup_config_loc, np1_ip_cli_cmds,
                    ip_str);
    return copy_into_store(ip_str, np1_startup_config_loc, np1_startup_config_name);
}

bool np1_copy_db_master_to_slave(const char* ip_str) {
    return copy_db_into_store(ip_str);
}

bool np1_copy_linux_config(const char* ip_str) {
    return run_script({np1_cmd_sysbkup, ip_str}, "Error (%d) in copying OS config for host: %s",
                      ip_str, NP1_DBG_GENERAL);
}

bool np1_copy_sc_slave_to_master(const char* ip_str) {
    // A store that missed its last copy at the end of the active role would give the
    // master back an older configuration than the one served.
    if (!np1_as_final_sync_done(ip_str)) {
        np1_err_msg("No copy-back to %s yet: its store lacks the last changes served", ip_str);
        return false;
    }
    return run_script({np1_cmd_cp_sc_slave_2_master, ip_str},
                      "Error (%d) in copying config from slave to master for host: %s", ip_str,
                      NP1_DBG_XFER);
}

void np1_clean_mc_on_slave(const char* ip_str, const char* state) {
    np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                "Removing all stored configuration for %s due to %s", ip_str, state);
    np1_remove_saved_config(ip_str);
}

void np1_mirror_start() {
    std::lock_guard<std::mutex> l(g_mutex);
    if (g_started || g_inline)
        return;
    g_started = true;
    std::thread(worker).detach();
}

void np1_mirror_set_inline(bool on) {
    g_inline = on;
}

bool np1_mirror_request(struct in_addr member, Np1MirrorKind kind, int32_t new_time) {
    Job j{member, kind, new_time};
    if (g_inline) {
        run_job(j);
        return true;
    }
    std::lock_guard<std::mutex> l(g_mutex);
    if (g_busy && same(g_running, j))
        return false;
    for (const Job& q : g_queue)
        if (same(q, j))
            return false;
    g_queue.push_back(j);
    g_cv.notify_all();
    return true;
}

void np1_mirror_drain() {
    std::unique_lock<std::mutex> l(g_mutex);
    g_cv.wait(l, [] { return g_queue.empty() && !g_busy; });
}

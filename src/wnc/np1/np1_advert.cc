#include "np1_advert.h"

#include <errno.h>
#include <string.h>

#include <string>

#include "np1_error.h"
#include "np1_exec.h"
#include "np1common.h"
#include "np1config.h"

uint32_t np1_seq = 0;
uint32_t np1_num_adverts = 0;

namespace {
time_t np1_cur_mtime = 0, np1_last_mtime = 0;
off_t np1_cur_size = 0, np1_last_size = 0;
time_t np1_db_cur_mtime = 0, np1_db_last_mtime = 0;
off_t np1_db_cur_size = 0, np1_db_last_size = 0;
bool np1_source_sc_first = true;
}  // namespace

void np1_advert_reset() {
    np1_seq = 0;
    np1_num_adverts = 0;
    np1_cur_mtime = np1_last_mtime = 0;
    np1_cur_size = np1_last_size = 0;
    np1_db_cur_mtime = np1_db_last_mtime = 0;
    np1_db_cur_size = np1_db_last_size = 0;
    np1_source_sc_first = true;
}

void np1_source_startup_config() {
    const std::string marker =
        std::string(np1_config_dir) + "/" + np1_startup_config_save_loc + "/.copyback";
    if (np1_fs_file_exists(marker))
        np1_spawn({np1_cmd_source_rm_startup_config});
}

void np1_setup_adv(NP1MSG_t* msg, bool force, struct in_addr own) {
    memset(msg, 0, sizeof *msg);
    msg->magic = NP1_MAGIC;
    msg->seq = np1_seq++;
    msg->op = NP1OP_ADV;
    if (msg->seq <= 1)
        np1_dbg_log(NP1_DBG_ADVERT, NP1_DBG_LVL_1, "Initial Adverts software version: %.16s",
                    np1_sw_version);
    strncpy(msg->swver, np1_sw_version, NP1_VER_LEN);
    msg->np1ver[0] = '\0';
    if (force || np1_source_sc_first) {
        np1_source_startup_config();
        np1_source_sc_first = false;
    }
    if (force || np1_cur_mtime == 0) {
        const std::string sc = std::string(np1_startup_config_loc) + "/" + np1_startup_config_name;
        time_t t;
        off_t size;
        int err = 0;
        if (!np1_fs_mtime_size(sc, &t, &size, &err)) {
            np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1,
                        "Error code for startup-config is: %s (%d) ENOENT(%d)", strerror(err), err,
                        ENOENT);
            if (err == ENOENT) {
                int code = 0;
                np1_execute_shell_cmd({np1_cmd_create_startup_config}, &code);
            }
        } else if (t != np1_cur_mtime) {
            int code = 0;
            np1_execute_shell_cmd({np1_cmd_create_ip_commands}, &code);
            np1_last_mtime = np1_cur_mtime;
            np1_last_size = np1_cur_size;
            np1_cur_mtime = t;
            np1_cur_size = size;
        }
    }
    if (force || np1_db_cur_mtime == 0) {
        const std::string db = std::string(np1_persist_db_dir) + "/" + np1_db_fname;
        time_t t;
        off_t size;
        int err = 0;
        if (np1_fs_mtime_size(db, &t, &size, &err) && t != np1_db_cur_mtime) {
            np1_db_last_mtime = np1_db_cur_mtime;
            np1_db_last_size = np1_db_cur_size;
            np1_db_cur_mtime = t;
            np1_db_cur_size = size;
        }
    }
    msg->msg.adv.mtime = (int32_t)np1_cur_mtime;
    msg->msg.adv.db_mtime = (int32_t)np1_db_cur_mtime;
    msg->msg.adv.size = (uint32_t)np1_cur_size;
    msg->msg.adv.ip4 = own;
    if (msg->seq <= 1) {
        char text[512];
        np1_snprintf_advert(msg, "Tx", text, sizeof text);
        np1_dbg_log(NP1_DBG_ADVERT, NP1_DBG_LVL_1, "Initial Advert: %s", text);
    }
}

/*
 * Utilities shared by the N+1 programs: interface details, software-version files,
 * the per-master store, the access check, remote copies, text forms, time arithmetic
 * and exact socket I/O.
 */
#ifndef QUOR_WNC_NP1_NP1COMMON_H
#define QUOR_WNC_NP1_NP1COMMON_H

#include <stddef.h>
#include <sys/time.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "np1_types.h"
#include "util/exact_io.h"

extern char np1_sw_version[NP1_VER_LEN];

void np1_snprintf_mac_addr(char* buf, const uint8_t* mac);
const char* np1OperToStr(int status);
const char* np1_role_2_str(int role);
const char* np1_role_2_word(int role);

bool np1_check_access_to_master(const char* ip_str, int32_t* no_access_timer);
const char* np1_get_sw_version(const char* hname, const char* ip_str);
void np1_get_master_sw_version(const char* ip_str, char* out);
bool np1_write_master_sw_version(const char* ip_str, const char* version);
bool np1_is_slave_sw_version_same_as_master(const char* ip_str, char* out);
bool np1_is_mac_all_ffs(const uint8_t* mac);
bool np1_get_if_details_frm_slaveconf(NP1IF* ifp);
bool np1_get_if_details(int sock, const char* ifname, NP1IF* ifp, bool no_file);
bool np1_get_ip_for_device(int sock, const char* ifname, struct in_addr* out);
bool np1_fs_file_exists(const std::string& sys_path);
// Replaces the state file at sys_path (under the root prefix) with text, mode 0644, whole
// (a temporary beside it, synced and renamed): a failed write leaves the old file as it
// was and is reported with its reason; false then.
bool np1_write_state_file(const std::string& sys_path, const std::string& text);
bool np1_fs_mtime_size(const std::string& sys_path, time_t* mtime, off_t* size, int* err);
bool np1_execute_shell_cmd(const std::vector<std::string>& argv, int* exit_code);
bool np1_create_ip_commands();
bool np1_fork_shell_cmd(const char* program);
bool np1_scp(const char* src_user, const char* src_host, const std::string& src_path,
             const char* dst_user, const char* dst_host, const std::string& dst_path);
int np1_snprintf_advert(const NP1MSG_t* msg, const char* prefix, char* buf, size_t len);
bool np1_timeval_subtract(struct timeval* result, const struct timeval* later,
                          const struct timeval* earlier);
bool np1_eth_if_validate(const char* name);
bool np1_ip4_validate(const char* text);
bool np1_hostname_validate(const char* name);
bool np1_write_software_version();
bool np1_does_saved_config_exist(const char* ip_str);
bool np1_remove_saved_config(const char* ip_str);
bool np1_remove_store(const char* ip_str);
bool np1_is_copyback_required(const char* ip_str);
bool np1_delete_copyback(const char* ip_str);
int set_cloexec_flag(int fd, bool on);

/* The system path of a master's store directory, "" for an unusable IP text. */
std::string np1_store_dir(const char* ip_str);
/* Dotted text of an address. */
std::string np1_ip_text(struct in_addr a);

#endif

/*
 * The standby's member table (one record per protected master) and the per-master
 * state machine driven by advertisements and by the one-second tick.
 */
#ifndef QUOR_WNC_NP1_NP1KA_H
#define QUOR_WNC_NP1_NP1KA_H

#include <stdint.h>

#include <mutex>

#include "np1_types.h"

extern std::recursive_mutex np1_data_mutex;
extern uint16_t timeout_limit;
extern uint32_t np1SystemStabilize;
extern int32_t persist_maj_version;
extern int32_t persist_min_version;

void np1ka_initialize();
NP1_MEMBER_ERR_t np1ka_addMember(struct in_addr member, const char* name, bool enable);
NP1_MEMBER_ERR_t np1ka_delMember(struct in_addr member);
NP1_MEMBER_ERR_t np1ka_updateMember(struct in_addr member, bool enable);
void np1ka_system_access(struct in_addr member);
NP1_MEMBER_ERR_t np1ka_wtr_set(int minutes);
NP1_MEMBER_ERR_t np1ka_wtr_clear(struct in_addr member);
/* The failover threshold in advertisement periods, NP1_TIMEOUT_MIN..NP1_TIMEOUT_MAX (the
 * range sparecli gives); out of it, np1MemberArgOutOfRange and nothing changes. */
NP1_MEMBER_ERR_t np1_set_timeout(int ticks);
/* copyback: whether the store is to be copied back to the master once it is reachable
 * (not when the standby did not serve with the master's configuration). */
void np1ka_failback_set(struct in_addr member, bool copyback = true);
int np1ka_handleAdvertisement(const NP1MSG_t* adv, int count, uint32_t* results);
int np1ka_handleTimeout(uint16_t* count, NP1_MEM_INFO_t* out);
bool np1ka_searchMember(struct in_addr member, uint16_t* slot);
bool np1ka_searchMemberByName(const char* name, uint16_t* slot);
bool np1ka_member2Name(struct in_addr member, char* name, size_t len);
time_t np1ka_set_last_failover();
time_t np1ka_set_last_failback();
time_t np1ka_diff_last_failback_failover();
void np1ka_udpate_timers_on_failback();
void np1ka_reset_counters_member(struct in_addr member);
void np1ka_reset_counters();
void np1ka_reset_timeout_counter_all();
void np1ka_get_status(SPARECLI_RESP_t* resp);
uint16_t np1ka_get_max_members();
void np1printMembers();
bool np1ka_make_persist();
bool np1ka_load_from_persist();

/* A copy of one slot (for tests and the status display). */
bool np1ka_get_member(struct in_addr member, NP1_MEM_INFO_t* out);

/* Called by the mirror worker when a copy ended: records the copied time or clears the
 * copy-back flag, only on success and only while the slot still holds that master. */
void np1ka_mirror_done(struct in_addr member, int kind, int32_t copied_time, bool ok);

#endif

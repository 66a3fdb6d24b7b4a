/*
 * Configuration mirroring between a master and the standby: the copies of the
 * master's startup configuration, database and operating-system configuration into
 * its store, and the copy-back to the master.  The copies run in one worker thread and
 * report their exit status back to the member table.
 */
#ifndef QUOR_WNC_NP1_NP1_MIRROR_H
#define QUOR_WNC_NP1_NP1_MIRROR_H

#include <netinet/in.h>
#include <stdint.h>

enum Np1MirrorKind {
    NP1_MIRROR_SC = 1,       /* startup configuration, address commands and OS files */
    NP1_MIRROR_DB = 2,       /* configuration database */
    NP1_MIRROR_COPYBACK = 3, /* the store back to the master */
};

bool np1_copy_sc_master_to_slave(const char* ip_str);
bool np1_copy_db_master_to_slave(const char* ip_str);
bool np1_copy_linux_config(const char* ip_str);
bool np1_copy_sc_slave_to_master(const char* ip_str);
void np1_clean_mc_on_slave(const char* ip_str, const char* state);

/* Starts the worker thread (once). */
void np1_mirror_start();
/* Runs every job at once in the caller's thread (for tests). */
void np1_mirror_set_inline(bool on);
/* Queues a job unless the same job for that master is queued or running; true when
 * it was queued. */
bool np1_mirror_request(struct in_addr member, Np1MirrorKind kind, int32_t new_time);
/* Waits until no job is queued or running (for tests and the hand-back). */
void np1_mirror_drain();

#endif

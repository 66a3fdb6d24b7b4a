/* The standby's active role: serving a taken-over master and handing it back. */
#ifndef QUOR_WNC_NP1_NP1SRV_ACTIVE_H
#define QUOR_WNC_NP1_NP1SRV_ACTIVE_H

#include <linux/if_packet.h>
#include <stddef.h>
#include <stdint.h>

#include "np1_types.h"

extern NP1IF np1_slave_master;

int np1_start_slave_as_master(int adv_sock, int role, struct in_addr master);
int np1_start_master_detection(int adv_sock, struct in_addr master);
bool np1_is_it_duplicate_ip(const uint8_t* buf, size_t len, const struct sockaddr_ll* from,
                            const NP1IF* own, struct in_addr taken);
/* Builds the ARP probe for addr from the interface; returns its length. */
size_t np1_build_arp_probe(uint8_t* buf, size_t len, const NP1IF* own, struct in_addr addr);
/* Whether a received datagram is an advertisement of master sent from master itself. */
bool np1_is_advert_from(const uint8_t* buf, size_t len, const struct sockaddr_in* from,
                        struct in_addr* master_out);
void np1_send_ucomm(int kind);
bool np1_is_np1_active_slave(struct in_addr addr);
void np1_reset_np1_active_slave();

extern NP1_MASTER_ID_t np1activeslave;

/* The last copy of the configuration served (the live database through SQLite's online
 * backup, and the startup configuration) into the store of master, taken when the active
 * role ends: the store is otherwise refreshed only every few probes.  A copy that fails
 * stays pending, and np1_as_final_sync_done takes it again before the copy-back: true
 * when the store of ip_str holds it (or none was pending for that master). */
void np1_as_final_sync(struct in_addr master);
bool np1_as_final_sync_done(const char* ip_str);

/* Whether the configuration the standby runs is the master's (the takeover script put the
 * master's database and startup configuration in place, or the server started already
 * carrying the master's identity).  Only then does the active role keep the master's
 * store up to date with the local files and is the store copied back after the hand-back:
 * the standby's own configuration never lands in a master's store. */
extern bool np1_serving_master_config;

#endif

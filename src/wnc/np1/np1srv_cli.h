/* The standby's command server: requests from sparecli, executed on the member table. */
#ifndef QUOR_WNC_NP1_NP1SRV_CLI_H
#define QUOR_WNC_NP1_NP1SRV_CLI_H

#include <pthread.h>
#include <sys/types.h>

#include "np1_types.h"

pthread_t np1_start_cli_thread();
void sparecli_process_msg(const SPARECLI_t* req, SPARECLI_RESP_t* resp);
const char* np1_get_version();
const char* np1_get_version_detail();

/* The owner of the peer of a loopback TCP connection, from the kernel's socket table;
 * -1 when it cannot be found. */
long np1_tcp_peer_uid(const char* tcp_table_path, uint16_t peer_port, uint16_t server_port);

#endif

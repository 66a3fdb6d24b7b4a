// The operations of the station and AP statistics families that the worker threads and
// the dispatcher call.
#ifndef QUOR_WNC_DIAG_DIAG_FAMILIES_H
#define QUOR_WNC_DIAG_DIAG_FAMILIES_H

#include <stdint.h>

#include "comm/UcommMailBox.h"
#include "nms/nms_mib.h"

namespace Quor {

// The station table.
void diag_append_station_db(const _mib_station_all_t& station);
void diag_create_station_db(const _mib_station_all_t& station);
void diag_delete_station_db(const _mib_station_all_t& station);
void diag_reset_station_db(const _mib_station_all_t& station);
void diag_clear_station_db();
void diag_get_event();
void Diag_inferStations();

// AP statistics: requests, the replies of mailboxes 113 and 114, the AP interface table.
void Diag_requestApStats(uint32_t classType, int16_t mailbox);
void Diag_recvApStats(int16_t node, int16_t instance, int16_t mailbox, UcommMailBoxMsg* msg);
void Diag_recvApIfStats(int16_t node, int16_t instance, int16_t mailbox, UcommMailBoxMsg* msg);
void Diag_clearApIfTable();

}  // namespace Quor

#endif

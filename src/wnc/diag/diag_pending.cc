// The station table and AP statistics operations: the framework runs them on their
// intervals and the dispatcher hands them their messages; until their families sample
// anything they leave every table as it is.
#include "diag_pending.h"

namespace Quor {

void diag_append_station_db(const _mib_station_all_t& /*station*/) {}
void diag_create_station_db(const _mib_station_all_t& /*station*/) {}
void diag_delete_station_db(const _mib_station_all_t& /*station*/) {}
void diag_reset_station_db(const _mib_station_all_t& /*station*/) {}
void diag_clear_station_db() {}
void diag_get_event() {}
void Diag_inferStations() {}

void Diag_requestApStats(uint32_t /*classType*/, int16_t /*mailbox*/) {}
void Diag_recvApStats(int16_t /*node*/, int16_t /*instance*/, int16_t /*mailbox*/,
                      UcommMailBoxMsg* /*msg*/) {}
void Diag_recvApIfStats(int16_t /*node*/, int16_t /*instance*/, int16_t /*mailbox*/,
                        UcommMailBoxMsg* /*msg*/) {}
void Diag_clearApIfTable() {}

}  // namespace Quor

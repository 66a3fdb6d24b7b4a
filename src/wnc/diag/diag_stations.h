// The station table (3,000 slots, open addressing from a MAC hash) and the station
// inference: the agent's station records, kept as the newest and the previous pass's
// copy, whose fourteen counters' growth is tested against the inference rules.
#ifndef QUOR_WNC_DIAG_DIAG_STATIONS_H
#define QUOR_WNC_DIAG_DIAG_STATIONS_H

#include <stdint.h>

#include "nms/nms_buffer.h"

namespace Quor {

constexpr int kDiagStationSlots = 3000;

// The home slot of a MAC (0-1023).
uint32_t Diag_stationHome(const uint8_t mac[6]);
// The station query: a GET_ALL_REQUEST of class 109 asking for the records changed since
// the last query.
void Diag_buildStationQuery(_nms_buffer_t* buf, int32_t since);

}  // namespace Quor

#endif

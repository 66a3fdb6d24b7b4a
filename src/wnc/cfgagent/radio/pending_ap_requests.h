// The requests a radio module sent to its APs and still waits on (WncCmBase's outstanding
// requests, by transaction id): which AP an answer is for and whether it came from that AP.
#ifndef QUOR_WNC_CFGAGENT_RADIO_PENDING_AP_REQUESTS_H
#define QUOR_WNC_CFGAGENT_RADIO_PENDING_AP_REQUESTS_H

#include <pthread.h>
#include <stdint.h>

#include <map>

#include "comm/NmsMailboxMsg.h"

namespace Quor::PendingAp {

using Requests = std::map<uint16_t, NmsMailboxMsg*>;

// The AP (node id) that the outstanding request txid went to; false when there is no such
// request.  nodeId is 0 when the request's header cannot be read.
bool RequestedAp(Requests& requests, pthread_mutex_t& lock, uint16_t txid, uint16_t& nodeId);

// Whether msg came from the AP nodeId over that AP's own transport id.  A refusal is traced
// as module::fn.
bool FromRequestedAp(const NmsMailboxMsg& msg, uint16_t nodeId, const char* module, const char* fn);

}  // namespace Quor::PendingAp

#endif

// Whether the transport's route to a node has a session key, from the transport's route
// listing /proc/quor/kpost/rt_table (readable by root only: it holds the keys).
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_ROUTE_KEYS_H
#define QUOR_WNC_CFGAGENT_NODES_AP_ROUTE_KEYS_H

#include <stdint.h>

#include <string>

namespace Quor {

// True when the listing has a route of its own for (node, instance) with a key of non-zero
// length.  The key itself is never kept.
bool RouteHasSessionKey(int16_t node, int16_t instance);
// The same over a listing's text (for tests).
bool RouteListingHasSessionKey(const std::string& listing, int16_t node, int16_t instance);

}  // namespace Quor

#endif

// Route session keys as the transport lists them: each route line "node:instance ..." is
// followed by "Session key (length): ...".
#include "ap_route_keys.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

#include "util/quor_root.h"

namespace Quor {

bool RouteListingHasSessionKey(const std::string& listing, int16_t node, int16_t instance) {
    std::istringstream in(listing);
    std::string line;
    bool ours = false;
    while (std::getline(in, line)) {
        int n = 0, i = 0, len = 0;
        char colon = 0;
        if (sscanf(line.c_str(), "Session key (%d)", &len) == 1) {
            if (ours)
                return len > 0;
            continue;
        }
        ours = sscanf(line.c_str(), "%d %c%d", &n, &colon, &i) == 3 && colon == ':' && n == node &&
               i == instance;
    }
    return false;
}

bool RouteHasSessionKey(int16_t node, int16_t instance) {
    std::ifstream f(QuorPath("/proc/quor/kpost/rt_table"));
    if (!f)
        return false;
    std::stringstream text;
    text << f.rdbuf();
    return RouteListingHasSessionKey(text.str(), node, instance);
}

}  // namespace Quor

// Session keys of routes as the transport lists them.
#include <gtest/gtest.h>

#include "nodes/ap_route_keys.h"

using Quor::RouteListingHasSessionKey;

TEST(RouteKeys, OnlyTheRouteOfItsOwnWithAKeyCounts) {
    const std::string listing =
        "Stats\n-----------------------------------\n"
        "routing_lumo_node                                 0\n"
        "\nDest Address       Next-Hop      Next-Hop Transport       Next-Hop Port\n"
        "Node Node Instance Transport     Address (from printaddr)              \n"
        "---- ------------- ------------- -----------------------  -------------\n"
        "default            0 :udp        10.0.0.9                  5000\n"
        "3   :5             0 :udp        10.79.0.2                 5000\n"
        "Session key (24): 3031323334 (0)\n"
        "3   :6             0 :udp        10.79.0.2                 5000\n"
        "Session key (0):  (1)\n"
        "3   :56            0 :udp        10.79.0.3                 5000\n"
        "Session key (24): 4142 (1)\n";
    EXPECT_TRUE(RouteListingHasSessionKey(listing, 3, 5));
    EXPECT_FALSE(RouteListingHasSessionKey(listing, 3, 6));  // marked secure, but no key
    EXPECT_TRUE(RouteListingHasSessionKey(listing, 3, 56));
    EXPECT_FALSE(RouteListingHasSessionKey(listing, 3, 7));  // the default route's is unknown
    EXPECT_FALSE(RouteListingHasSessionKey(listing, 2, 5));
    EXPECT_FALSE(RouteListingHasSessionKey("", 3, 5));
}

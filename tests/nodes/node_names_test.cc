#include <gtest/gtest.h>

#include "node_names.h"

using namespace Quor;

TEST(NodeNames, InterfaceNamesThatReachFilePaths) {
    for (const char* ok : {"eth0", "quor2", "br-0", "eth0.100", "a_b"})
        EXPECT_TRUE(IsSafeIfName(ok)) << ok;
    for (const char* bad :
         {"", ".", "..", "../etc", "a/b", "eth0:1", "eth 0", "a..b", "sixteen-chars-xx", "x\n"})
        EXPECT_FALSE(IsSafeIfName(bad)) << bad;
    EXPECT_EQ(IfCfgFileName("eth0"), "ifcfg-eth0");
    EXPECT_EQ(IfCfgFileName("../x"), "");
}

// An AP upgrade through the real agent: peerd's fleet of tests/system/upgrade_fixture.h,
// AP 1 taken off line, then "upgrade ap 5.0 1" follows its refusal to its end.
#include <gtest/gtest.h>

#include <string>

#include "../system/upgrade_fixture.h"
#include "peerupgrade_fixture.h"

namespace QuorTest {
namespace {

class PeerUpgradeFleet : public UpgradeFleet {};

TEST_F(PeerUpgradeFleet, AnApOffLineIsShownFailedAndTheCommandEnds) {
    PutFile(node, "/opt/quor/etc/version", "4.1-61\n");
    ASSERT_TRUE(node.InstallScriptStubs({std::string(kRunningImage) + "/is_downgrade.pl"}));
    node.SetScriptAnswer(std::string(kRunningImage) + "/is_downgrade.pl", 1);
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-5");
    ASSERT_EQ(SqlUntil("select availStatus from NosAts where id=1", "2\n"), "2\n");
    std::string out;
    ASSERT_EQ(node.Run(PeerUpgradeCommand({"ap", "5.0", "1"}), &out, 60000), 0) << out;
    EXPECT_NE(out.find("Failed: Not online"), std::string::npos) << out;
    EXPECT_NE(out.find("Upgrading APs\n 1 \n"), std::string::npos) << out;
    EXPECT_NE(node.WaitSyslog("Upgrade AP 1 Failed: Not online"), "");
    EXPECT_EQ(CallOrder(node), std::vector<std::string>{"is_downgrade.pl"});
}

}  // namespace
}  // namespace QuorTest

// diagd beside the agent while thousands of APs come on line or go at once: it takes
// every notification the agent sends it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "ap_diagd_fixture.h"

using namespace QuorTest;

namespace {

// diagd beside the agent while a fleet comes on line in one burst and then goes, with its
// AP categories on (it follows the APs) or off (it takes the notifications and leaves
// them).
class ApDiagdFleet : public ApDiagd, public ::testing::WithParamInterface<bool> {
  protected:
    static constexpr int kAps = 2000;
    int FleetSize() const override { return kAps; }
    bool ApCategoriesOn() const override { return GetParam(); }
    // Announces every AP of the fleet, back to back (kind: add or delete).
    void AnnounceAll(const char* kind) {
        for (int ap = 5; ap < 5 + kAps; ++ap) {
            char serial[32];
            snprintf(serial, sizeof serial, "00:0b:86:00:%02x:%02x", ap >> 8, ap & 0xff);
            Peer(std::string("discovery ") + kind + " 3 " + std::to_string(ap) +
                 " SERIAL_NUMBER=" + serial + " APHW=ATS2 NUMIF=1");
            ASSERT_FALSE(HasFatalFailure());
        }
    }
};

// Every AP-record notification the agent sends diagd while the fleet comes and goes
// reaches it: its mailbox refuses none, at least as many come as the registrar got, and
// diagd reads them all.
TEST_P(ApDiagdFleet, TakesEveryApNotificationOfABurst) {
    const unsigned long before = node.CountsOf(113).rx;
    ASSERT_NO_FATAL_FAILURE(AnnounceAll("add"));
    // AP 7 reports itself disabled; the others come on line.
    const std::string online = std::to_string(kAps - 1) + "\n";
    ASSERT_EQ(SqlUntil("select count(*) from NosAts where operState=1", online, 120000), online);
    ASSERT_NO_FATAL_FAILURE(AnnounceAll("delete"));
    const std::string gone = std::to_string(kAps) + "\n";
    ASSERT_EQ(SqlUntil("select count(*) from NosAts where availStatus=2", gone, 120000), gone);
    // The same notifications go to the registrar (played by peerd, which takes all) and
    // to diagd.
    const size_t sent = ApNotices("wncreg", 2 * kAps, 0).size();
    ASSERT_GE(sent, static_cast<size_t>(kAps - 1));
    Node::MailboxCounts got;
    EXPECT_TRUE(WaitUntil(
        [&] {
            got = node.CountsOf(113);
            return got.rx - before >= sent && got.queued == 0;
        },
        30000))
        << "delivered " << got.rx - before << " of " << sent << ", " << got.queued
        << " bytes unread";
    EXPECT_EQ(got.rxErrors, 0ul) << "of " << got.rx - before << " delivered, refused by diagd";
    EXPECT_EQ(DiagLog().find("ConvertSerialNumberToBinary"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Categories, ApDiagdFleet, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "On" : "Off";
                         });

}  // namespace

// Thousands of APs arriving or leaving at once: none is lost, and an operator's request is
// answered while their events are worked through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ap_fixture.h"

using namespace QuorTest;

namespace {

// A fleet of kAps APs (transport ids 5 on) behind the second node, announced by discovery
// without waiting for the manager.
class ApBurst : public ApNode {
  protected:
    static constexpr int kFirst = 5;
    static constexpr int kAps = 6000;

    void SetUp() override {
        ApNode::SetUp();
        if (HasFatalFailure())
            return;
        StartFleet("10.79.0", kFirst, kAps,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
                   "on ap ats_entry set_request\nreply\n"
                   "on ap if_entry get_all_request\nreply status no_such_instance\n"
                   "on ap if_802_11_entry get_all_request\nreply status no_such_instance\n"
                   "on ap ipaddr_entry get_all_request\nreply status no_such_instance\n");
    }
    // Announces APs first..last, one discovery message each, back to back: peerd sends
    // each as its command comes, far faster than the manager takes them.
    void Announce(const char* kind, int first, int last) {
        for (int ap = first; ap <= last; ++ap) {
            std::string id = std::to_string(ap);
            Peer(std::string("discovery ") + kind + " 3 " + id + " SERIAL_NUMBER=SER-" + id +
                 " APHW=ATS2 NUMIF=1");
            if (HasFatalFailure())
                return;
        }
    }
};

// Every AP of the burst comes on line from its first upload (the periodic audit, which
// would upload again an AP whose first upload failed, is off), none of its messages is
// discarded, and an operator's request asked as the burst arrives is answered before the
// AP events queued ahead of it are worked through.
TEST_F(ApBurst, EveryApOfABurstComesOnLineAndAnOperatorIsAnsweredMeanwhile) {
    std::string off = Ask("wnc_vars", "set_request", "m_AuditPeriod=0", "SET RESPONSE");
    ASSERT_NE(off.find("\"OpStatus\": 0,"), std::string::npos) << off;
    Announce("add", kFirst, kFirst + kAps - 1);
    ASSERT_FALSE(HasFatalFailure());
    std::string answer = Ask("wnc_vars", "get_request", "mask=1", "GET RESPONSE");
    EXPECT_NE(answer.find("\"OpStatus\": 0,"), std::string::npos) << answer;
    int rows = std::atoi(Sql("select count(*) from NosAts where operState=1").c_str());
    EXPECT_LT(rows, kAps / 2) << "answered only once most APs were on line";

    const std::string all = std::to_string(kAps) + "\n";
    EXPECT_EQ(SqlUntil("select count(*) from NosAts", all, 900000), all);
    EXPECT_EQ(SqlUntil("select count(*) from NosAts where operState=1", all, 900000), all);
    std::string out = ReadFile(node.Path("/var/log/harness/cfgagent.out"));
    EXPECT_EQ(out.find("exceeded threshold"), std::string::npos);
    EXPECT_EQ(out.find("Unable to send get request"), std::string::npos);
}

}  // namespace

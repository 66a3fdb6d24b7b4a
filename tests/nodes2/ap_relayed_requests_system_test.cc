// Requests that the agent passes on to an AP: whoever asked gets one answer, the AP's or,
// when the AP never answers, TIMEOUT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ap_fixture.h"

using namespace QuorTest;

namespace {

// APs 5 and 6 report their wired interface up; AP 5 answers a change of it, AP 6 never
// does.  The XML CLI (mailbox 71) asks beside the CLI daemon.
class ApFleetWiredInterfaces : public ApFleet {
  protected:
    std::string MoreDaemons() override { return "mailbox 71 xml\n"; }
    std::string ApRules() override {
        return ApFleet::ApRules() +
               "on ap if_entry get_all_request\n"
               "reply record mask=2192 m_IfIndex=100 m_IfSpeedMbps=100 m_IfOperStatus=1\n"
               "on ap:5 if_entry set_request\n"
               "reply\n";
    }
};

}  // namespace

TEST_F(ApFleetWiredInterfaces, AChangePassedOnToAnApIsAnsweredOnceToWhoeverAskedForIt) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS2 NUMIF=1");
    // Their interfaces up, the changes go to the APs.
    ASSERT_EQ(SqlUntil("select m_PlatformNumber, m_IfOperStatus from NosIf where m_PlatformType=3 "
                       "order by 1",
                       "1|1\n2|1\n"),
              "1|1\n2|1\n");
    struct Case {
        int from;
        const char* peer;
        int nodeId;
        const char* status;  // of the one answer
    } cases[] = {
        {43, "clid", 1, "0"},
        {71, "xml", 1, "0"},
        {43, "clid", 2, "2"},
        {71, "xml", 2, "2"},
    };
    int tx = 500;
    for (const Case& c : cases)
        Peer("send " + std::to_string(c.from) + " 0:0:29 if_entry set_request transaction " +
             std::to_string(++tx) + " record mask=83 m_IfPlatformType=3 m_IfPlatformNumber=" +
             std::to_string(c.nodeId) + " m_IfIndex=100 m_IfMtu=1400");
    auto answers = [&](const Case& c, int id, size_t count, int ms) {
        return Received(c.peer, "SET RESPONSE", count, ms, nullptr, "peerd",
                        "\"TransactionId\": " + std::to_string(id) + ",");
    };
    tx = 500;
    for (const Case& c : cases) {
        auto got = answers(c, ++tx, 1, 10000);
        ASSERT_EQ(got.size(), 1u) << c.peer << " about AP " << c.nodeId;
        EXPECT_EQ(Field(got[0], "OpStatus"), c.status) << got[0];
    }
    // The silent AP's changes have timed out: no answer comes a second time.
    tx = 500;
    for (const Case& c : cases)
        EXPECT_EQ(answers(c, ++tx, 2, 0).size(), 1u) << c.peer << " about AP " << c.nodeId;
}

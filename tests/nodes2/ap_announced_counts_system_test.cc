// The counts of an AP's discovery announcement in a running agent: an announcement whose
// radio or antenna count is past what an AP has is refused with the reason in the agent's
// error output and makes no row; one within the bounds is taken.
#include <gtest/gtest.h>

#include <string>

#include "ap_fixture.h"

using namespace QuorTest;

TEST_F(ApNode, AnnouncementsWithCountsPastTheBoundsAreRefused) {
    struct Case {
        const char* pairs;
        const char* reason;
    } cases[] = {
        {"NUMIF=9", "NUMIF=9 is not a radio count from 0 to 4"},
        {"NUMIF=-1", "NUMIF=-1 is not a radio count from 0 to 4"},
        {"NUMIF=1x", "NUMIF=1x is not a radio count from 0 to 4"},
        {"NUMIF=2 IF1TYPE=RF2 IF2TYPE=RF2 IF2NUMANT=9",
         "IF2NUMANT=9 is not an antenna count from 0 to 8"},
        {"NUMIF=1 IF1TYPE=RF2 IF1NUMANT=-2", "IF1NUMANT=-2 is not an antenna count from 0 to 8"},
        {"NUMIF=1 IF1TYPE=RF2 IF1NUMANT=100000",
         "IF1NUMANT=100000 is not an antenna count from 0 to 8"},
    };
    int ap = 10;
    for (const Case& c : cases) {
        std::string serial = "SER-" + std::to_string(++ap);
        Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=" + serial + " APHW=ATS2 " +
             c.pairs);
        std::string line = "Announcement of AP " + serial + " refused: " + c.reason;
        EXPECT_TRUE(WaitUntil(
            [&] {
                return ReadFile(node.Path("/var/log/harness/cfgagent.out")).find(line) !=
                       std::string::npos;
            },
            5000))
            << line;
        EXPECT_EQ(Sql("select count(*) from NosAts where serialNumber='" + serial + "'"), "0\n")
            << c.pairs;
    }
    // The bounds themselves are taken: four radios, eight antennas on radio 1.
    Peer(
        "discovery add 3 30 SERIAL_NUMBER=SER-30 APHW=RN20 NUMIF=4 IF1TYPE=RF2 IF2TYPE=RF2 "
        "IF3TYPE=RF2 IF4TYPE=RF2 IF1NUMANT=8 IF1ANT1LOCATION=1");
    EXPECT_EQ(SqlUntil("select count(*) from NosIf80211Cap where m_IfIndex=1", "8\n"), "8\n");
    EXPECT_EQ(Sql("select count(*) from NosAts"), "1\n");
}

// The IGMP snooping settings (class 102) in a running agent: the IGMP daemon (peerd on
// mailbox 97) told at start and after each change, the age time's range, the answers to
// GET, GET-ALL and create-or-update, and a changed state sent to the online APs of a fleet.
#include <gtest/gtest.h>
#include <stdio.h>

#include <future>
#include <string>
#include <vector>

#include "../nodes2/ap_fixture.h"
#include "system_fixture.h"

using namespace QuorTest;

namespace {

class IgmpSettings : public SystemNode {
  protected:
    void SetUp() override { StartNode("mailbox 38 discovery\nmailbox 43 clid\nmailbox 97 igmp\n"); }
    // The settings notices the IGMP daemon got, waiting up to ms for count.
    std::vector<std::string> Notices(size_t count, int ms = 5000) {
        return Received("igmp", "AVC NOTIF", count, ms, nullptr, "peerd", "\"ClassType\": 102,");
    }
    static void ExpectAll(const std::string& line, const std::vector<std::string>& parts) {
        for (const std::string& p : parts)
            EXPECT_TRUE(Has(line, p)) << p << " in " << line;
    }
};

}  // namespace

TEST_F(IgmpSettings, DefaultsAtFirstStartAgeRangeAndAnswers) {
    auto n = Notices(1);
    ASSERT_EQ(n.size(), 1u);
    ExpectAll(n[0], {"\"FieldMask\": 3,", "\"IgmpSnoop\": 0,", "\"IgmpSnoopAgeTime\": 300"});
    EXPECT_EQ(Sql("select m_IgmpSnoop, m_IgmpSnoopAgeTime from NosIgmpSnoop"), "0|300\n");

    // The age time's range, only when its bit is set.
    for (const char* age : {"0", "301"}) {
        auto r = Request("igmp_snoop", "SET_REQUEST", {std::string("m_IgmpSnoopAgeTime=") + age});
        ASSERT_EQ(Status(r), "INVALID_PARAMETER") << age;
        EXPECT_TRUE(Has(r[0], "Error: Wrong range for IGMP Snoop Age Time.")) << r[0];
    }
    EXPECT_EQ(Sql("select m_IgmpSnoopAgeTime from NosIgmpSnoop"), "300\n");
    EXPECT_EQ(Status(Request("igmp_snoop", "SET_REQUEST", {"m_IgmpSnoopAgeTime=1"})), "SUCCESS");
    EXPECT_EQ(Sql("select m_IgmpSnoopAgeTime from NosIgmpSnoop"), "1\n");
    n = Notices(2);
    ASSERT_EQ(n.size(), 2u);
    ExpectAll(n[1], {"\"FieldMask\": 2,", "\"IgmpSnoopAgeTime\": 1"});
    EXPECT_EQ(Status(Request("igmp_snoop", "SET_REQUEST", {"m_IgmpSnoopAgeTime=300"})), "SUCCESS");
    EXPECT_EQ(Status(Request("igmp_snoop", "SET_REQUEST",
                             {"--mask", "1", "m_IgmpSnoop=1", "m_IgmpSnoopAgeTime=0"})),
              "SUCCESS");
    EXPECT_EQ(Sql("select m_IgmpSnoop, m_IgmpSnoopAgeTime from NosIgmpSnoop"), "1|300\n");
    EXPECT_EQ(Notices(4).size(), 4u);
    EXPECT_TRUE(Has(node.WaitSyslog("[MODIFY:IGMP Snoop]"), "[MODIFY:IGMP Snoop]"));

    // GET and GET-ALL: the one record with both fields marked.
    for (const char* op : {"GET_REQUEST", "GET_ALL_REQUEST"}) {
        auto r = Request("igmp_snoop", op, {"--mask", "0"});
        ASSERT_EQ(Status(r), "SUCCESS") << op;
        ExpectAll(r[0], {"\"FieldMask\": 3,", "\"IgmpSnoop\": 1,", "\"IgmpSnoopAgeTime\": 300"});
    }
    // A create-or-update is a SET answered as such; DELETE is not served.
    auto r = Request("igmp_snoop", "CREATE_UPDATE_REQ", {"m_IgmpSnoop=0"});
    ASSERT_EQ(Status(r), "SUCCESS");
    EXPECT_TRUE(Has(r[0], "\"Operation\": \"CREATE UPDATE RESPONSE\"")) << r[0];
    EXPECT_EQ(Sql("select m_IgmpSnoop from NosIgmpSnoop"), "0\n");
    EXPECT_EQ(Status(Request("igmp_snoop", "DELETE", {"--mask", "0"})), "UNSUPPORTED");
    // An AP's SET-RESPONSE gets no answer.
    Peer("send 43 0:0:29 igmp_snoop set_response record mask=1 m_IgmpSnoop=1");
    EXPECT_EQ(Received("clid", "ClassType", 1, 300).size(), 0u);
}

TEST_F(IgmpSettings, StoredRowAtStartAndALostRowMadeAgain) {
    ASSERT_EQ(Notices(1).size(), 1u);
    ASSERT_EQ(
        Status(Request("igmp_snoop", "SET_REQUEST", {"m_IgmpSnoop=1", "m_IgmpSnoopAgeTime=120"})),
        "SUCCESS");
    RestartAgent();
    auto n = Notices(3);
    ASSERT_EQ(n.size(), 3u);
    ExpectAll(n[2], {"\"FieldMask\": 3,", "\"IgmpSnoop\": 1,", "\"IgmpSnoopAgeTime\": 120"});

    // Without a row, GET says so; a SET makes it with the defaults and applies itself.
    ASSERT_EQ(Sql("delete from NosIgmpSnoop"), "");
    auto r = Request("igmp_snoop", "GET_REQUEST", {"--mask", "0"});
    ASSERT_EQ(Status(r), "NO_SUCH_INSTANCE");
    EXPECT_TRUE(Has(r[0], "Error: Failed to retrieve igmpSnoop global data from database")) << r[0];
    EXPECT_EQ(Status(Request("igmp_snoop", "SET_REQUEST", {"m_IgmpSnoopAgeTime=60"})), "SUCCESS");
    EXPECT_EQ(Sql("select m_IgmpSnoop, m_IgmpSnoopAgeTime from NosIgmpSnoop"), "0|60\n");
}

// A SET is answered once its change is stored: while another process holds a read
// transaction on the database the commit waits, and so does the answer; when the reader
// ends, the answer says SUCCESS and the change is in the table.
TEST_F(IgmpSettings, ASetIsAnsweredOnlyOnceItsChangeIsStored) {
    ASSERT_EQ(Notices(1).size(), 1u);
    std::string marker = node.Path("/tmp/reader-holds");
    std::string command = "sqlite3 -batch '" + node.Path("/db/quordb.dbs") + "'";
    FILE* reader = popen(command.c_str(), "w");
    ASSERT_NE(reader, nullptr);
    // The agent may be writing at that moment: the reader waits for its turn, and a reader
    // that got no read lock stops before it says it holds one.
    fprintf(reader,
            ".timeout 5000\n.bail on\nBEGIN;\nSELECT count(*) FROM NosIgmpSnoop;\n.output %s\n"
            "SELECT 'held';\n",
            marker.c_str());
    fflush(reader);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(marker) == "held\n"; }, 5000));

    auto answer = std::async(std::launch::async, [&] {
        return Status(Request("igmp_snoop", "SET_REQUEST", {"m_IgmpSnoopAgeTime=77"}));
    });
    // Not answered while the change cannot be stored.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    fprintf(reader, "COMMIT;\n");
    pclose(reader);
    EXPECT_EQ(answer.get(), "SUCCESS");
    EXPECT_EQ(Sql("select m_IgmpSnoopAgeTime from NosIgmpSnoop"), "77\n");
}

namespace {

class IgmpFleet : public ApFleet {
  protected:
    std::string MoreDaemons() override { return "mailbox 97 igmp\n"; }
};

}  // namespace

TEST_F(IgmpFleet, AChangedStateReachesTheOnlineApsAndAnAgeTimeNone) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS4 NUMIF=2");
    Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS4 NUMIF=2");
    ASSERT_EQ(ApNotices("wncreg", 2).size(), 2u);  // both ENABLED
    const std::string cls = "\"ClassType\": 102,";
    auto set = [&](const std::string& field) {
        std::string out;
        node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "71", "--to", "0:0:29",
                  "igmp_snoop", "--op", "SET_REQUEST", "--field", field},
                 &out);
        EXPECT_TRUE(Has(out, "\"OpStatus\": 0,")) << out;
    };
    set("m_IgmpSnoopAgeTime=200");
    set("m_IgmpSnoop=1");
    // One message of class 102 at each: the state's; the age time alone went nowhere.
    for (int ap : {5, 6}) {
        auto got = AtAp(ap, cls, 1, 5000);
        ASSERT_EQ(got.size(), 1u) << ap;
        EXPECT_TRUE(Has(got[0], "SET REQUEST")) << got[0];
        EXPECT_TRUE(Has(got[0], "\"IgmpSnoop\": 1")) << got[0];
        EXPECT_EQ(AtAp(ap, cls, 2, 300).size(), 1u) << ap;
    }
}

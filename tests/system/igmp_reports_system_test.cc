// The IGMP snooping reports (classes 103 and 104) in a running agent: peerd plays the IGMP
// daemon on mailbox 97, answering the agent's start-up GET-ALLs and sending notifications;
// the tables' packed GET-ALL answers, their order, replacement, deletion and flushes, and
// reports from other mailboxes left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system_fixture.h"

using namespace QuorTest;

namespace {

const char kSub[] = "igmp_snoop_subscription_table";
const char kFwd[] = "igmp_snoop_forwarding_table";

class IgmpReports : public SystemNode {
  protected:
    void SetUp() override {
        // The daemon answers the start-up GET-ALL of the forwarding table with one entry.
        StartNode(
            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 97 igmp\n"
            "on 97 igmp_snoop_forwarding_table get_all_request\n"
            "reply more 0 record m_EssId=3 m_MulticastGroup=239.1.1.1 "
            "m_ApMac=00:0a:00:00:00:05 m_SourceList=10.0.0.1\n");
    }
    // A report of the daemon (or of mailbox from).
    void Report(const std::string& cls, const std::string& op, const std::string& fields,
                int from = 97) {
        Peer("send " + std::to_string(from) + " 0:0:29 " + cls + " " + op + " record " + fields);
    }
    std::vector<std::string> All(const std::string& cls) { return Request(cls, "GET_ALL_REQUEST"); }
    // GET-ALL answers until their total records reach total.
    std::vector<std::string> AllOf(const std::string& cls, int total) {
        std::vector<std::string> r;
        WaitUntil(
            [&] {
                r = All(cls);
                return !r.empty() && Field(r[0], "TotalRecords") == std::to_string(total);
            },
            5000);
        return r;
    }
    static size_t Count(const std::string& line, const std::string& part) {
        size_t n = 0;
        for (size_t at = line.find(part); at != std::string::npos; at = line.find(part, at + 1))
            ++n;
        return n;
    }
    static std::string Mac(int n) {
        char b[32];
        std::snprintf(b, sizeof b, "00:00:00:00:%02x:%02x", n >> 8, n & 0xff);
        return b;
    }
};

}  // namespace

TEST_F(IgmpReports, StartUpAnswerAndPackedAnswersOfBothTables) {
    // The forwarding entry of the start-up answer, its source list kept, no ESS name (ESS 3
    // is unknown).
    auto r = AllOf(kFwd, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Field(r[0], "MoreFlag"), "0");
    EXPECT_TRUE(Has(r[0], "\"SourceList\": \"10.0.0.1\"")) << r[0];
    EXPECT_TRUE(Has(r[0], "\"MulticastGroup\": \"239.1.1.1\"")) << r[0];

    // 42 more forwarding entries: 43 go as 42 and 1 (32 bytes each, 1,344 per message).
    for (int i = 1; i <= 42; ++i)
        Report(kFwd, "create_notif", "m_EssId=1 m_MulticastGroup=224.0.1.1 m_ApMac=" + Mac(i));
    r = AllOf(kFwd, 43);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Field(r[0], "NumOfRecords"), "42");
    EXPECT_EQ(Field(r[0], "MoreFlag"), "1");
    EXPECT_EQ(Field(r[1], "NumOfRecords"), "1");
    EXPECT_EQ(Field(r[1], "MoreFlag"), "0");
    for (const std::string& l : r) {
        EXPECT_EQ(Field(l, "StartRecord"), "1");
        EXPECT_EQ(Field(l, "EndRecord"), "43");
        EXPECT_EQ(Count(l, "\"FieldMask\""),
                  static_cast<size_t>(std::stoi(Field(l, "NumOfRecords"))));
    }
    // ESS 1 sorts before ESS 3: the start-up entry is the last.
    EXPECT_TRUE(Has(r[1], "\"EssId\": 3,")) << r[1];

    // 30 subscriptions without texts: 29 (46 bytes each) and 1.
    for (int i = 1; i <= 30; ++i)
        Report(kSub, "avc_notif",
               "m_EssId=1 m_MulticastGroup=224.0.0.5 m_ApMac=00:0a:00:00:00:05 m_AgeTime=120 "
               "m_ClientMac=" +
                   Mac(i));
    r = AllOf(kSub, 30);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Field(r[0], "NumOfRecords"), "29");
    EXPECT_EQ(Field(r[0], "MoreFlag"), "1");
    EXPECT_EQ(Field(r[1], "NumOfRecords"), "1");
    EXPECT_EQ(Field(r[1], "MoreFlag"), "0");
    EXPECT_EQ(Field(r[1], "TotalRecords"), "30");
    // The age reads as the seconds left of 120.
    int age = std::stoi(Field(r[0], "AgeTime"));
    EXPECT_TRUE(age >= 110 && age <= 120) << r[0];

    // A FLUSH of the subscriptions leaves the forwarding table.
    Report(kSub, "flush", "m_EssId=0");
    WaitUntil([&] { return Status(r = All(kSub)) == "NO_SUCH_INSTANCE"; }, 5000);
    ASSERT_EQ(Status(r), "NO_SUCH_INSTANCE");
    EXPECT_EQ(Field(r[0], "Operation"), "\"GET RESPONSE\"");
    EXPECT_EQ(Field(r[0], "NumOfRecords"), "0");
    EXPECT_EQ(Field(r[0], "MoreFlag"), "0");
    EXPECT_EQ(Field(All(kFwd)[0], "TotalRecords"), "43");
}

TEST_F(IgmpReports, KeyOrderReplacementDeletionAndOtherSenders) {
    // Inserted out of order; the groups order by their last octet first.
    for (const char* group : {"224.0.0.10", "224.0.0.2", "225.0.0.1", "224.0.0.9"})
        Report(kSub, "create_notif",
               std::string("m_EssId=2 m_ClientMac=00:00:00:00:00:01 m_MulticastGroup=") + group);
    // The same key again: one entry, the second's values.
    Report(kSub, "create_notif",
           "m_EssId=2 m_ClientMac=00:00:00:00:00:01 m_MulticastGroup=224.0.0.9 m_FilterMode=1 "
           "m_SourceList=10.1.1.1");
    // Reports from another mailbox than the daemon's are not taken.
    Report(kSub, "create_notif",
           "m_EssId=2 m_ClientMac=00:00:00:00:00:02 m_MulticastGroup=224.0.0.3", 43);
    Report(kSub, "delete_notif",
           "m_EssId=2 m_ClientMac=00:00:00:00:00:01 m_MulticastGroup=224.0.0.2", 43);
    // A marker the daemon sends last: once it is listed, everything before was handled.
    Report(kSub, "create_notif", "m_EssId=9 m_ClientMac=00:00:00:00:00:09");
    auto r = AllOf(kSub, 5);
    ASSERT_EQ(r.size(), 1u);
    const std::string& l = r[0];
    size_t at9 = l.find("224.0.0.9"), at10 = l.find("224.0.0.10"), at2 = l.find("224.0.0.2"),
           at225 = l.find("225.0.0.1");
    ASSERT_NE(at9, std::string::npos) << l;
    ASSERT_NE(at10, std::string::npos) << l;
    EXPECT_LT(at225, at2) << l;  // last octets 1, 2, 9, 10
    EXPECT_LT(at2, at9) << l;
    EXPECT_LT(at9, at10) << l;
    EXPECT_FALSE(Has(l, "224.0.0.3")) << l;
    EXPECT_EQ(Count(l, "224.0.0.9"), 1u);
    EXPECT_TRUE(Has(l.substr(at9), "\"FilterMode\": 1")) << l;
    EXPECT_TRUE(Has(l, "\"SourceList\": \"10.1.1.1\"")) << l;

    // The daemon's delete removes; a delete of a key not kept changes nothing.
    Report(kSub, "delete_notif",
           "m_EssId=2 m_ClientMac=00:00:00:00:00:01 m_MulticastGroup=224.0.0.2");
    Report(kSub, "delete_notif", "m_EssId=7 m_ClientMac=00:00:00:00:00:07");
    Report(kSub, "delete_notif", "m_EssId=9 m_ClientMac=00:00:00:00:00:09");
    r = AllOf(kSub, 3);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FALSE(Has(r[0], "224.0.0.2\"")) << r[0];

    // Operations not served are answered UNSUPPORTED, a FLUSH from elsewhere too.
    for (const char* op : {"SET_REQUEST", "DELETE", "GET_REQUEST", "FLUSH"})
        EXPECT_EQ(Status(Request(kSub, op, {"m_EssId=2"})), "UNSUPPORTED") << op;
    EXPECT_EQ(Field(All(kSub)[0], "TotalRecords"), "3");
}

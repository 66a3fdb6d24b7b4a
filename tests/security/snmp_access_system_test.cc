// SNMP communities (class 49) and trap receivers (class 50) in a running agent: the table
// road's keys, duplicates, creation by SET, deletion of an absent row, the length limit of
// community strings, GET-ALL, and the notifications to the SNMP agent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security_fixture.h"

using namespace SecurityTest;

namespace {

class Snmp : public SecurityNode {};

const std::string kCommunity = "CommunityStr=public ClientIpAddress=10.0.0.9 Priviledge=1";

}  // namespace

TEST_F(Snmp, CommunityKeysDuplicatesAndCreationBySet) {
    std::string r = Ask("wnc_snmp_community", "create", kCommunity, "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(
        Received("snmp", "CREATE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 49,").size(),
        1u);
    r = Ask("wnc_snmp_community", "create", kCommunity, "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "18") << r;
    // SET of an absent community creates it, and is notified as a change.
    r = Ask("wnc_snmp_community", "set_request",
            "CommunityStr=private ClientIpAddress=10.0.0.9 Priviledge=2", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto avc = Received("snmp", "AVC NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 49,");
    ASSERT_EQ(avc.size(), 1u);
    EXPECT_EQ(Field(avc[0], "CommunityStr"), "\"private\"") << avc[0];
    r = Ask("wnc_snmp_community", "get_request", "CommunityStr=private ClientIpAddress=10.0.0.9",
            "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "Priviledge"), "2") << r;
    // A GET needs both key parts.
    r = Ask("wnc_snmp_community", "get_request", "CommunityStr=private", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    auto all = AskAll("wnc_snmp_community", "get_all_request", "", "GET RESPONSE", 2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Field(all[0], "MoreFlag"), "1") << all[0];
    EXPECT_EQ(Field(all[1], "MoreFlag"), "0") << all[1];
    EXPECT_EQ(Field(all[1], "TotalRecords"), "2") << all[1];
}

// A GET-ALL of a range of rows answers those rows, under the count of all, as a range page
// of the web asks for them.
TEST_F(Snmp, CommunitiesAreListedByTheRangeAskedFor) {
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(Field(Ask("wnc_snmp_community", "create",
                            "CommunityStr=c" + std::to_string(i) + " ClientIpAddress=10.0.0." +
                                std::to_string(i) + " Priviledge=1",
                            "CREATE RESPONSE"),
                        "OpStatus"),
                  "0");
    struct Case {
        const char* words;
        std::vector<std::string> names;  // empty: one answer of status 1
    } cases[] = {
        {"start 2 end 3", {"c2", "c3"}}, {"start 4 end 0", {"c4", "c5"}}, {"start 5 end 9", {"c5"}},
        {"start 0 end 1", {"c1"}},       {"start 6 end 8", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        size_t want = c.names.empty() ? 1 : c.names.size();
        auto all = AskAll("wnc_snmp_community", "get_all_request", c.words, "GET RESPONSE", want);
        ASSERT_EQ(all.size(), want);
        // Nothing more comes after the last.
        EXPECT_EQ(Field(all.back(), "MoreFlag"), "0") << all.back();
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(Field(all[i], "CommunityStr"), "\"" + c.names[i] + "\"") << all[i];
            EXPECT_EQ(Field(all[i], "TotalRecords"), "5") << all[i];
        }
        if (c.names.empty()) {
            EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];
        }
    }
}

TEST_F(Snmp, DeletingAnAbsentCommunitySucceedsWithoutAnAuditLine) {
    std::string r = Ask("wnc_snmp_community", "delete",
                        "CommunityStr=nothere ClientIpAddress=10.0.0.1", "DELETE RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Received("snmp", "DELETE NOTIF", 1).size(), 1u);
    r = Ask("wnc_snmp_community", "create", kCommunity, "CREATE RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    std::string line = node.WaitSyslog("CONFIG");
    EXPECT_NE(line.find("CREATE"), std::string::npos) << line;
    size_t lines = 0;
    for (const auto& l : node.Syslog(200))
        lines += l.find("CONFIG") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    // From the CLI: stored, no line.
    r = Ask("wnc_snmp_community", "delete", kCommunity, "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto empty = AskAll("wnc_snmp_community", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(Field(empty[0], "OpStatus"), "1") << empty[0];
    lines = 0;
    for (const auto& l : node.Syslog(200))
        lines += l.find("CONFIG") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

TEST_F(Snmp, CommunityStringsOfMoreThan32CharactersAreRefused) {
    std::string s32(32, 'c'), s33(33, 'c');
    for (const char* cls : {"wnc_snmp_community", "wnc_trap_community"}) {
        std::string field =
            std::string(cls) == "wnc_snmp_community" ? "CommunityStr" : "pCommunityStr";
        std::string r =
            Ask(cls, "create", field + "=" + s33 + " ClientIpAddress=10.0.0.7", "CREATE RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), "6") << cls << ": " << r;
        r = Ask(cls, "create", field + "=" + s32 + " ClientIpAddress=10.0.0.7", "CREATE RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), "0") << cls << ": " << r;
    }
}

TEST_F(Snmp, TrapReceiversAreFoundByAddressAndTheirCreateUpdateIsNotNotified) {
    std::string r = Ask("wnc_trap_community", "create_update_req",
                        "pCommunityStr=traps ClientIpAddress=10.0.0.8", "CREATE UPDATE RESP");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("wnc_trap_community", "create", "pCommunityStr=traps ClientIpAddress=10.0.0.8",
            "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "18") << r;
    r = Ask("wnc_trap_community", "delete", "pCommunityStr=traps ClientIpAddress=10.0.0.8",
            "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(
        Received("snmp", "DELETE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 50,").size(),
        1u);
    // The notifications come in order: the deletion's is the first of the class.
    EXPECT_EQ(Count("snmp", "NOTIF", "\"ClassType\": 50,"), 1u);
    // A change asked by the SNMP agent itself is answered and not notified back.
    r = Ask("wnc_trap_community", "create", "pCommunityStr=t2 ClientIpAddress=10.0.0.8",
            "CREATE RESPONSE", 27);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("wnc_trap_community", "get_request", "pCommunityStr=t2 ClientIpAddress=10.0.0.8",
            "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("wnc_trap_community", "create", "pCommunityStr=t3 ClientIpAddress=10.0.0.8",
            "CREATE RESPONSE");
    auto created =
        Received("snmp", "CREATE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 50,");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(Field(created[0], "pCommunityStr"), "\"t3\"") << created[0];
}

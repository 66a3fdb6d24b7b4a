// The MAC permit and deny lists in a running agent: the limit of 1000 addresses, the
// cross-list and duplicate checks, deleting one address or the whole list, GET and GET-ALL,
// and the notifications to the security management module (73), which changes the SNMP
// agent asked for do not reach.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "wlan_fixture.h"

using namespace WlanTest;

namespace {

const char kMac[] = "02:1a:3b:04:05:06";

class MacListNode : public WlanNode {
  protected:
    std::string MoreMailboxes() override { return "mailbox 26 coord\nmailbox 73 smm\n"; }

    std::string Create(const std::string& list, const std::string& fields, int from = 43) {
        return Ask(list, "create", fields, "CREATE RESPONSE", from);
    }
    std::string Delete(const std::string& list, const std::string& fields) {
        return Ask(list, "delete", fields, "DELETE RESPONSE");
    }
    // What the security management module got of class cls with that operation.
    std::vector<std::string> Notes(int cls, const std::string& op, size_t count) {
        return Received("smm", op, count, 5000, nullptr, "peerd",
                        "\"ClassType\": " + std::to_string(cls) + ",");
    }
};

// The permit list holds 999 addresses before the agent starts.
class FullPermitList : public MacListNode {
  protected:
    void Prepare() override {
        Rows rows(node.Path("/db"));
        for (int i = 0; i < 999; ++i) {
            _mib_acl_access_allow_t a{};
            a.m_Mac.data[0] = 0x0a;
            a.m_Mac.data[4] = static_cast<uint8_t>(i >> 8);
            a.m_Mac.data[5] = static_cast<uint8_t>(i);
            rows.Add<NosAclAccessAllowAction>(a);
        }
    }
};

}  // namespace

TEST_F(FullPermitList, TheThousandthAddressIsTheLast) {
    std::string r = Create("acl_access_allow", "Mac=0a:00:00:00:ff:01");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Create("acl_access_allow", "Mac=0a:00:00:00:ff:02");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: Maximum of 1000 MAC addresses can be configured in Permit List.\"")
        << r;
    EXPECT_EQ(Sql("select count(*) from NosAclAccessAllow"), "1000\n");
    auto all = AskAll("acl_access_allow", "get_all_request", "", "GET RESPONSE", 1000);
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(Field(all[0], "Mac"), "\"0a:00:00:00:00:00\"") << all[0];
    EXPECT_EQ(Field(all[0], "TotalRecords"), "1000") << all[0];
    EXPECT_EQ(Field(all[998], "MoreFlag"), "1") << all[998];
    EXPECT_EQ(Field(all[999], "MoreFlag"), "0") << all[999];
    EXPECT_EQ(Field(all[999], "Mac"), "\"0a:00:00:00:ff:01\"") << all[999];
    // Only the accepted one reached the security module.
    EXPECT_EQ(Notes(52, "CREATE NOTIF", 1).size(), 1u);
}

TEST_F(MacListNode, AnAddressStandsInOneListOnce) {
    std::string r = Create("acl_access_deny", std::string("Mac=") + kMac + " MacMaskLen=48");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    auto n = Notes(53, "CREATE NOTIF", 1);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(Field(n[0], "Mac"), std::string("\"") + kMac + "\"") << n[0];
    EXPECT_EQ(Field(n[0], "MacMaskLen"), "48") << n[0];
    r = Create("acl_access_allow", std::string("Mac=") + kMac);
    EXPECT_EQ(Field(r, "OpStatus"), "5") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: Mac 2:1a:3b:4:5:6 cannot be configured for both deny and permit access "
              "list.\"")
        << r;
    ASSERT_EQ(Field(Create("acl_access_allow", "Mac=0a:0b:0c:0d:0e:0f"), "OpStatus"), "0");
    r = Create("acl_access_deny", "Mac=0a:0b:0c:0d:0e:0f");
    EXPECT_EQ(Field(r, "OpStatus"), "5") << r;
    // Twice in one list, whatever the mask length.
    for (const char* len : {"48", "24"}) {
        r = Create("acl_access_deny", std::string("Mac=") + kMac + " MacMaskLen=" + len);
        EXPECT_EQ(Field(r, "OpStatus"), "5") << len << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), "\"Error: Entry already exists.\"") << r;
    }
    EXPECT_EQ(Sql("select count(*) from NosAclAccessDeny"), "1\n");
    r = Ask("acl_access_deny", "get_request", std::string("Mac=") + kMac, "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "MacMaskLen"), "48") << r;
    r = Ask("acl_access_deny", "get_request", "Mac=0a:00:00:00:00:01", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    EXPECT_EQ(Field(r, "NumOfRecords"), "0") << r;
}

TEST_F(MacListNode, DeletesOfOneAddressOrTheWholeList) {
    for (const char* mac : {"0a:00:00:00:00:01", "0a:00:00:00:00:02", "0a:00:00:00:00:03"})
        ASSERT_EQ(Field(Create("acl_access_allow", std::string("Mac=") + mac), "OpStatus"), "0");
    // A create the SNMP agent asked for is stored but not passed on.
    std::string r = Create("acl_access_allow", "Mac=0a:00:00:00:00:04", 27);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    ASSERT_EQ(Notes(52, "CREATE NOTIF", 3).size(), 3u);
    r = Delete("acl_access_allow", "Mac=0a:00:00:00:00:09");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    r = Delete("acl_access_allow", "Mac=0a:00:00:00:00:02");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto gone = Notes(52, "DELETE NOTIF", 1);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(Field(gone[0], "Mac"), "\"0a:00:00:00:00:02\"") << gone[0];
    EXPECT_EQ(Sql("select count(*) from NosAclAccessAllow"), "3\n");
    // Without the address bit the whole list goes, and the notice carries no address.
    r = Delete("acl_access_allow", "MacMaskLen=0");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    gone = Notes(52, "DELETE NOTIF", 2);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(Field(gone[1], "FieldMask"), "2") << gone[1];
    EXPECT_EQ(Sql("select count(*) from NosAclAccessAllow"), "0\n");
    // The absent address and the empty list reached nobody: the SNMP agent's create and
    // the failed delete are not among the notices.
    EXPECT_EQ(Notes(52, "NOTIF", 0).size(), 5u);
    r = Delete("acl_access_allow", "MacMaskLen=0");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    auto all = AskAll("acl_access_allow", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];
    EXPECT_EQ(Field(all[0], "NumOfRecords"), "0") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];
}

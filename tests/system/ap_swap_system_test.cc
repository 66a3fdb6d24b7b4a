// AP replacements (class 80): the rows an operator enters, their checks against the AP
// table and the discovery of the new unit taking over the old AP's node id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../nodes2/ap_fixture.h"

using namespace QuorTest;

namespace {

class ApSwap : public ApFleet {
  protected:
    std::string Swap(const std::string& op, const std::string& fields, const std::string& answer) {
        return Ask("ap_swap", op, fields, answer);
    }
    std::string Rows() { return Sql("select m_OldApMac, m_NewApMac from NosApSwap"); }
};

}  // namespace

TEST_F(ApSwap, RowsAreCheckedStoredCanonicallyAndTakenByTheNewUnit) {
    Peer("discovery add 3 5 SERIAL_NUMBER=0a:1b:2c:3d:4e:5f APHW=ATS4 NUMIF=2");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);
    Peer("discovery add 3 7 SERIAL_NUMBER=0a:1b:2c:3d:4e:60 APHW=ATS4 NUMIF=2");
    ASSERT_EQ(SqlUntil("select id from NosAts where serialNumber='0a:1b:2c:3d:4e:60'", "2\n"),
              "2\n");
    // An empty table: one answer, NO_SUCH_INSTANCE.
    auto all = AskAll("ap_swap", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];

    std::string r = Swap("create", "m_CurrentApMac=0A1B2C3D4E5F m_NewApMac=00:11:22:33:44:55",
                         "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Rows(), "0a:1b:2c:3d:4e:5f|00:11:22:33:44:55\n");
    r = Swap("get_request", "m_CurrentApMac=0a1b2c3d4e5f", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "NewApMac"), "\"00:11:22:33:44:55\"") << r;

    struct Case {
        const char* op;
        const char* fields;
        const char* answer;
        const char* status;
        const char* error;  // the header's error text, or null for none
    } cases[] = {
        {"create", "m_CurrentApMac=0A1B2C3D4E5F m_NewApMac=001122334455", "CREATE RESPONSE", "18",
         nullptr},
        {"create", "m_CurrentApMac=0a:1b:2c:3d:4e:60 m_NewApMac=00:11:22:33:44:55",
         "CREATE RESPONSE", "20", "\"Error: AP 00:11:22:33:44:55 has already been replaced.\""},
        {"create", "m_CurrentApMac=0a:1b:2c:3d:4e:5f m_NewApMac=0A:1B:2C:3D:4E:60",
         "CREATE RESPONSE", "20",
         "\"Error: AP 0A:1B:2C:3D:4E:60 has already been discovered as a different node.\""},
        {"create", "m_CurrentApMac=0a:1b:2c:3d:4e:61 m_NewApMac=00:11:22:33:44:66",
         "CREATE RESPONSE", "6", "\"Error: AP 0a:1b:2c:3d:4e:61 does not exist.\""},
        {"create", "m_CurrentApMac=0a:1b:2c:3d:4e:5f", "CREATE RESPONSE", "6", nullptr},
        {"set_request", "m_CurrentApMac=0a:1b:2c:3d:4e:60 m_NewApMac=00:11:22:33:44:66",
         "SET RESPONSE", "1", nullptr},
        {"delete", "m_CurrentApMac=0a:1b:2c:3d:4e:60", "DELETE RESPONSE", "1", nullptr},
        {"get_request", "m_CurrentApMac=0a:1b:2c:3d:4e:60", "GET RESPONSE", "1", nullptr},
        {"get_request", "m_CurrentApMac=nonsense", "GET RESPONSE", "6", nullptr},
    };
    for (const Case& c : cases) {
        r = Swap(c.op, c.fields, c.answer);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << ": " << r;
        if (c.error != nullptr) {
            EXPECT_EQ(Field(r, "ErrorDescr"), c.error) << r;
        }
    }
    // A MAC text longer than the rows' lookups take is refused by its length, and stored
    // nowhere.
    std::string longMac(300, 'f');
    r = Swap("create", "m_CurrentApMac=" + longMac + " m_NewApMac=00:11:22:33:44:66",
             "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"CurrentApMac: text longer than 18 characters\"") << r;
    EXPECT_EQ(Rows(), "0a:1b:2c:3d:4e:5f|00:11:22:33:44:55\n");

    all = AskAll("ap_swap", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "0") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];
    EXPECT_EQ(Field(all[0], "TotalRecords"), "1") << all[0];

    // The new unit, discovered, is AP 1 and the row is gone.
    Peer("discovery add 3 6 SERIAL_NUMBER=00:11:22:33:44:55 APHW=ATS4 NUMIF=2");
    EXPECT_EQ(SqlUntil("select id from NosAts where serialNumber='00:11:22:33:44:55'", "1\n"),
              "1\n");
    EXPECT_EQ(Rows(), "");
    EXPECT_EQ(Sql("select count(*) from NosAts"), "2\n");
}

TEST_F(ApSwap, SetAndDeleteChangeTheRow) {
    Peer("discovery add 3 5 SERIAL_NUMBER=0a:1b:2c:3d:4e:5f APHW=ATS4 NUMIF=2");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);
    std::string r =
        Swap("create", "m_CurrentApMac=0a1b2c3d4e5f m_NewApMac=001122334455", "CREATE RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Swap("set_request", "m_CurrentApMac=0A1B2C3D4E5F m_NewApMac=00AABBCCDDEE", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Rows(), "0a:1b:2c:3d:4e:5f|00:aa:bb:cc:dd:ee\n");
    r = Swap("delete", "m_CurrentApMac=0a1b2c3d4e5f", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "NewApMac"), "\"00:aa:bb:cc:dd:ee\"") << r;
    EXPECT_EQ(Rows(), "");
}

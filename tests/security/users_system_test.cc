// Local administrators (class 124) and guest users (class 100) in a running agent: the
// checks and limits, reads without the administrators' passwords, the guest-user file and
// its rewrites, and the messages to the security management module and the SNMP agent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "security_fixture.h"

using namespace SecurityTest;

namespace {

class LocalUsers : public SecurityNode {
  protected:
    std::string Create(const std::string& fields) {
        return Ask("local_user_mgmt", "create", fields, "CREATE RESPONSE");
    }
};

std::string User(const std::string& name, const std::string& password = "secret77", int level = 5) {
    return "UserName=" + name + " Password=" + password + " PrivLevel=" + std::to_string(level);
}

class Guests : public SecurityNode {
  protected:
    // The guest-user file before the agent starts ("" for none).
    virtual std::string Initial() { return ""; }
    void Prepare() override {
        std::string text = Initial();
        if (text.empty())
            return;
        std::string dir = node.Path("/opt/quor/etc/cli");
        ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/guestusers.conf") << text;
        // Readable by all, as an older agent left it.
        ASSERT_EQ(chmod((dir + "/guestusers.conf").c_str(), 0644), 0);
    }
    std::string File() {
        return QuorTest::ReadFile(node.Path("/opt/quor/etc/cli/guestusers.conf"));
    }
    // The file's permission bits, -1 when it does not exist.
    int Mode() {
        struct stat st;
        if (stat(node.Path("/opt/quor/etc/cli/guestusers.conf").c_str(), &st) != 0)
            return -1;
        return static_cast<int>(st.st_mode & 07777);
    }
    std::string Guest(const std::string& op, const std::string& fields, const std::string& answer) {
        return Ask("guest_user", op, fields, answer);
    }
};

class FortyGuests : public Guests {
  protected:
    std::string Initial() override {
        std::string t = "# guests\n\n";
        for (int i = 0; i < 40; ++i)
            t += "g" + std::to_string(i) + " pw" + std::to_string(i) + " 1 2\n";
        return t;
    }
};

class CommentedGuests : public Guests {
  protected:
    std::string Initial() override {
        return "# kept until a rewrite\nann pw1 5 6\n\nbob old 1 2\n";
    }
};

}  // namespace

TEST_F(LocalUsers, ChecksOfNamesPasswordsAndLevels) {
    struct Case {
        std::string fields;
        std::string status;
        std::string text;
    } cases[] = {
        {User("admin"), "6", "Error: User Name cannot be admin."},
        {User("guest"), "6", "Error: User Name cannot be guest."},
        {User("Admin"), "0", ""},
        {User("u6", "abcdef"), "6", "Error: Password should be [7-64] chars length."},
        {User("u65", std::string(65, 'p')), "6", "Error: Password should be [7-64] chars length."},
        {User("u64", std::string(64, 'p')), "0", ""},
        {User("l0", "secret77", 0), "6", "Error: PrivLevel out of range [1-15]."},
        {User("l16", "secret77", 16), "6", "Error: PrivLevel out of range [1-15]."},
        {"PrivLevel=3", "6", "Error: Password must be entered."},
        {User("Admin"), "5", "Error: Local Admin already exists in DB"},
    };
    for (const auto& c : cases) {
        std::string r = Create(c.fields);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << ": " << r;
        if (!c.text.empty()) {
            EXPECT_EQ(Field(r, "ErrorDescr"), "\"" + c.text + "\"") << c.fields << ": " << r;
        }
    }
}

TEST_F(LocalUsers, TenAtMostAndReadsCarryNoPassword) {
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Field(Create(User("user" + std::to_string(i))), "OpStatus"), "0") << i;
    std::string r = Create(User("user10"));
    EXPECT_EQ(Field(r, "OpStatus"), "3") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: Maximum Number (10) of Local Admins already configured.\"")
        << r;
    r = Ask("local_user_mgmt", "get_request", "UserName=user3", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "Password"), "\"\"") << r;
    EXPECT_EQ(Field(r, "PrivLevel"), "5") << r;
    EXPECT_EQ(r.find("secret77"), std::string::npos) << r;
    // Each creation went to the security management module, with its password; none to
    // the SNMP agent.
    auto created =
        Received("smm", "CREATE NOTIF", 10, 5000, nullptr, "peerd", "\"ClassType\": 124,");
    ASSERT_EQ(created.size(), 10u);
    EXPECT_NE(created[0].find("secret77"), std::string::npos) << created[0];
    EXPECT_EQ(Count("snmp", "NOTIF", "\"ClassType\": 124,"), 0u);
}

TEST_F(LocalUsers, GetAllSetAndDelete) {
    for (const char* n : {"carol", "alice", "bob"})
        ASSERT_EQ(Field(Create(User(n)), "OpStatus"), "0") << n;
    auto all = AskAll("local_user_mgmt", "get_all_request", "", "GET RESPONSE", 3);
    ASSERT_EQ(all.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Field(all[i], "MoreFlag"), i < 2 ? "1" : "0") << all[i];
        EXPECT_EQ(Field(all[i], "TotalRecords"), "3") << all[i];
        EXPECT_EQ(all[i].find("secret77"), std::string::npos) << all[i];
    }
    std::string r =
        Ask("local_user_mgmt", "set_request", "UserName=bob PrivLevel=9", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "records"), "[]") << r;
    r = Ask("local_user_mgmt", "delete", "UserName=carol", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("local_user_mgmt", "set_request", "UserName=carol PrivLevel=2", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    // One message each: 3 creations, one change, one deletion.
    auto smm = Received("smm", "\"ClassType\": 124,", 5);
    ASSERT_EQ(smm.size(), 5u);
    EXPECT_EQ(Field(smm[3], "OperationType"), "17") << smm[3];
    EXPECT_EQ(Field(smm[4], "OperationType"), "15") << smm[4];
    // A creation without a level stores none.
    r = Create("UserName=dave Password=secret88");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("local_user_mgmt", "get_request", "UserName=dave", "GET RESPONSE");
    EXPECT_EQ(Field(r, "PrivLevel"), "0") << r;
}

TEST_F(Guests, CreateSetDeleteRewriteTheFile) {
    std::string r =
        Guest("create", "GuestName=bob GuestPasswd=b0bpass StartTimestamp=1000 EndTimestamp=2000",
              "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(File(), "bob b0bpass 1000 2000\n");
    EXPECT_EQ(
        Received("smm", "CREATE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 100,").size(),
        1u);
    EXPECT_EQ(
        Received("snmp", "CREATE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 100,").size(),
        1u);
    r = Guest("create", "GuestName=bob GuestPasswd=other", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "20") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Entry Exists\"") << r;
    r = Guest("set_request", "GuestName=bob GuestPasswd= StartTimestamp=0 EndTimestamp=3000",
              "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(File(), "bob b0bpass 1000 3000\n");
    r = Guest("get_request", "GuestName=bob", "GET RESPONSE");
    EXPECT_EQ(Field(r, "EndTimestamp"), "3000") << r;
    r = Guest("delete", "GuestName=bob", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(File(), "");
    r = Guest("get_request", "GuestName=bob", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
}

TEST_F(Guests, NamesAndPasswordsThatWouldBreakTheFileAreRefused) {
    // nmsmsg takes each field as one argument, blanks and newlines included.
    for (const char* field :
         {"GuestName=a b", "GuestName=a\nb", "GuestPasswd=p w", "GuestPasswd=p\rw"}) {
        std::string name = std::string(field).starts_with("GuestName") ? field : "GuestName=ok";
        std::string pass = std::string(field).starts_with("GuestPasswd") ? field : "GuestPasswd=pw";
        std::string out;
        node.Run({QuorTest::BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--to", "0:0:29",
                  "guest_user", "--op", "create", "--field", name, "--field", pass},
                 &out);
        EXPECT_EQ(Field(out, "OpStatus"), "6") << field << ": " << out;
    }
    std::string r =
        Guest("create", "GuestName=" + std::string(65, 'n') + " GuestPasswd=x", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    r = Guest("create", "GuestName=ok", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"GuestPassword Missing\"") << r;
    EXPECT_EQ(File(), "");
}

TEST_F(CommentedGuests, GetAllInNameOrderAndDeleteDropsCommentsAndEmptyLines) {
    auto all = AskAll("guest_user", "get_all_request", "", "GET RESPONSE", 2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Field(all[0], "GuestName"), "\"ann\"") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "1") << all[0];
    EXPECT_EQ(Field(all[1], "MoreFlag"), "0") << all[1];
    EXPECT_EQ(Field(all[1], "TotalRecords"), "2") << all[1];
    std::string r;
    r = Guest("delete", "GuestName=ann", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(File(), "bob old 1 2\n");
}

// The guests' passwords are the agent's alone to read: the file it makes at start, a file
// it finds readable by others, and the file after each change are of mode 0600.
TEST_F(Guests, TheFileIsReadableByTheAgentOnly) {
    EXPECT_TRUE(QuorTest::WaitUntil([&] { return Mode() == 0600; }, 10000)) << Mode();
    const struct {
        const char* op;
        const char* fields;
        const char* answer;
    } changes[] = {
        {"create", "GuestName=bob GuestPasswd=b0bpass", "CREATE RESPONSE"},
        {"create", "GuestName=ann GuestPasswd=annpass", "CREATE RESPONSE"},
        {"set_request", "GuestName=bob GuestPasswd=newpass", "SET RESPONSE"},
        {"delete", "GuestName=ann", "DELETE RESPONSE"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(std::string(c.op) + " " + c.fields);
        std::string r = Guest(c.op, c.fields, c.answer);
        EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
        EXPECT_EQ(Mode(), 0600);
    }
    EXPECT_EQ(File(), "bob newpass 0 0\n");
}

TEST_F(CommentedGuests, AFileOthersCanReadIsMadeTheAgentsAtStart) {
    EXPECT_TRUE(QuorTest::WaitUntil([&] { return Mode() == 0600; }, 10000)) << Mode();
    EXPECT_EQ(File(), "# kept until a rewrite\nann pw1 5 6\n\nbob old 1 2\n");
}

TEST_F(FortyGuests, AllLoadAndNoneMayBeAdded) {
    auto all = AskAll("guest_user", "get_all_request", "", "GET RESPONSE", 40);
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(Field(all[39], "TotalRecords"), "40") << all[39];
    std::string r = Guest("create", "GuestName=new GuestPasswd=pw", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "11") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"More than 32 Guest Users not Allowed\"") << r;
}

// The login authentication mode (class 101) and the remote password check (class 94) in a
// running agent: the default row, the server checks, single-command and batch mode, the
// announcements to the security management module and the SNMP agent, the audit line, and
// the password check against the node's own passwd and shadow files.
#include <crypt.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "security_fixture.h"

using namespace SecurityTest;

namespace {

const char kSingle[] =
    "Error: RADIUS details can be configured only for Radius Authentication type.";

class AuthMode : public SecurityNode {};

std::string Hash(const std::string& how, const std::string& password) {
    std::string out;
    if (FILE* p = popen(("openssl passwd " + how + " '" + password + "'").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string Yescrypt(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr)
        return "";
    crypt_data data{};
    const char* h = crypt_r(password.c_str(), salt, &data);
    return h != nullptr ? h : "";
}

// Accounts: one per hash kind with the password "Pa55w0rd", one without a shadow line,
// one locked.
class RemAuth : public SecurityNode {
  protected:
    void Prepare() override {
        std::string passwd, shadow;
        int uid = 2000;
        auto add = [&](const std::string& name, const std::string& hash, bool withShadow = true) {
            passwd += name + ":x:" + std::to_string(uid) + ":" + std::to_string(uid) +
                      "::/nonexistent:/usr/sbin/nologin\n";
            ++uid;
            if (withShadow)
                shadow += name + ":" + hash + ":19000:0:99999:7:::\n";
        };
        add("sha512", Hash("-6", kPassword));
        add("sha256", Hash("-5", kPassword));
        add("md5", Hash("-1", kPassword));
        add("yes", Yescrypt(kPassword));
        add("noshadow", "", false);
        add("locked", "!" + Hash("-6", kPassword));
        ASSERT_NE(shadow.find("$y$"), std::string::npos) << shadow;
        ASSERT_NE(shadow.find("$6$"), std::string::npos) << shadow;
        ASSERT_TRUE(node.BindAccounts(passwd, shadow));
    }
    std::string Check(const std::string& user, const std::string& password) {
        return Ask("rem_auth", "get_request", "username=" + user + " password=" + password,
                   "GET RESPONSE");
    }
    static constexpr const char* kPassword = "Pa55w0rd";
};

}  // namespace

TEST_F(AuthMode, FreshDatabaseHoldsTheLocalDefaultAndAnnouncesIt) {
    std::string r = Ask("auth_mode", "get_request", "AuthId=1", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "NumOfRecords"), "1") << r;
    EXPECT_EQ(Field(r, "AuthType"), "1") << r;
    EXPECT_EQ(Field(r, "PrimaryRadiusPort"), "1812") << r;
    EXPECT_EQ(Field(r, "SecondaryRadiusPort"), "1812") << r;
    EXPECT_EQ(Field(r, "PrimaryTacacsPort"), "49") << r;
    EXPECT_EQ(Field(r, "SecondaryTacacsPort"), "49") << r;
    // The announcement carries the record behind a header that counts none.
    auto start = Received("smm", "AVC NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 101,");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(Field(start[0], "ClassType"), "101") << start[0];
    EXPECT_EQ(Field(start[0], "trailing"), "64") << start[0];
}

TEST_F(AuthMode, RadiusTypeNeedsAPrimaryServerAndTakesTheDefaultPort) {
    std::string r = Ask("auth_mode", "set_request", "AuthType=2", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: Primary RADIUS Server should be configured for RADIUS Authentication "
              "type.\"")
        << r;
    r = Ask("auth_mode", "set_request",
            "AuthType=2 PrimaryRadiusIp=10.1.1.5 PrimaryRadiusPort=0 PrimaryRadiusSecret=s3cret",
            "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("auth_mode", "get_request", "AuthId=1", "GET RESPONSE");
    EXPECT_EQ(Field(r, "AuthType"), "2") << r;
    EXPECT_EQ(Field(r, "PrimaryRadiusPort"), "1812") << r;
    EXPECT_EQ(Field(r, "PrimaryRadiusIp"), "\"10.1.1.5\"") << r;
    // The accepted change went to both, the refused one to neither.
    auto smm = Received("smm", "AVC NOTIF", 2, 5000, nullptr, "peerd", "\"ClassType\": 101,");
    ASSERT_EQ(smm.size(), 2u);
    EXPECT_EQ(Field(smm[1], "ClassType"), "101") << smm[1];
    auto snmp = Received("snmp", "AVC NOTIF", 1);
    ASSERT_EQ(snmp.size(), 1u);
    EXPECT_EQ(Field(snmp[0], "ClassType"), "101") << snmp[0];
    EXPECT_EQ(Field(snmp[0], "trailing"), Field(smm[1], "trailing")) << snmp[0];
    // The secondary may not be the primary.
    r = Ask("auth_mode", "set_request", "SecondaryRadiusIp=10.1.1.5 SecondaryRadiusSecret=x",
            "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "15") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Error: Both Primary and Secondary Radius cannot be same\"")
        << r;
}

TEST_F(AuthMode, RadiusDetailsNeedTheRadiusTypeExceptInBatchMode) {
    std::string fields = "PrimaryRadiusIp=10.1.1.5 PrimaryRadiusSecret=s3cret";
    std::string r = Ask("auth_mode", "set_request", fields, "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"" + std::string(kSingle) + "\"") << r;
    r = AskBatch("auth_mode", "set_request", fields, "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("auth_mode", "get_request", "AuthId=1", "GET RESPONSE");
    EXPECT_EQ(Field(r, "AuthType"), "1") << r;
    EXPECT_EQ(Field(r, "PrimaryRadiusIp"), "\"10.1.1.5\"") << r;
}

TEST_F(AuthMode, PortRangesDifferByKind) {
    std::string r = Ask("auth_mode", "set_request",
                        "AuthType=2 PrimaryRadiusIp=10.1.1.5 PrimaryRadiusPort=1023 "
                        "PrimaryRadiusSecret=s3cret",
                        "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: Primary Radius Port must be between 1024 and 65535\"")
        << r;
    r = Ask("auth_mode", "set_request",
            "AuthType=3 PrimaryTacacsIp=10.1.1.6 PrimaryTacacsPort=49 PrimaryTacacsSecret=t4c",
            "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("auth_mode", "set_request", "PrimaryTacacsIp=10.1.1.255", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Error: Primary Tacacs IP Address not valid\"") << r;
}

TEST_F(AuthMode, AChangeFromTheXmlCliLeavesOneAuditLineWithoutItsSecret) {
    std::string r =
        Ask("auth_mode", "set_request",
            "AuthType=2 PrimaryRadiusIp=10.1.1.5 PrimaryRadiusSecret=s3cret", "SET RESPONSE", 43);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("auth_mode", "set_request", "PrimaryRadiusSecret=other1", "SET RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    std::string line = node.WaitSyslog("CONFIG");
    EXPECT_NE(line.find("****"), std::string::npos) << line;
    EXPECT_EQ(line.find("other1"), std::string::npos) << line;
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    size_t lines = 0;
    for (const auto& l : node.Syslog(200))
        lines += l.find("CONFIG") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

TEST_F(AuthMode, OtherOperationsAreUnsupported) {
    std::string r = Ask("auth_mode", "create", "AuthId=2", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "8") << r;
}

TEST_F(RemAuth, EachHashKindChecksThePassword) {
    for (const char* user : {"sha512", "sha256", "md5", "yes"}) {
        std::string r = Check(user, kPassword);
        EXPECT_EQ(Field(r, "OpStatus"), "0") << user << ": " << r;
        EXPECT_EQ(Field(r, "reply"), "\"Access OK\"") << user << ": " << r;
        r = Check(user, "wrong");
        EXPECT_EQ(Field(r, "OpStatus"), "27") << user << ": " << r;
        EXPECT_EQ(Field(r, "reply"), "\"Access Denied\"") << user << ": " << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), "\"Error: Access Denied\"") << user << ": " << r;
    }
}

TEST_F(RemAuth, UnknownShadowlessAndLockedAccountsAreDenied) {
    for (const char* user : {"nobody-here", "noshadow", "locked"}) {
        std::string r = Check(user, kPassword);
        EXPECT_EQ(Field(r, "OpStatus"), "27") << user << ": " << r;
        EXPECT_EQ(Field(r, "reply"), "\"Access Denied\"") << user << ": " << r;
    }
}

TEST_F(RemAuth, FiveFailuresCloseTheNameButNotOthers) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Field(Check("sha512", "wrong"), "OpStatus"), "27");
    std::string r = Check("sha512", kPassword);
    EXPECT_EQ(Field(r, "OpStatus"), "27") << r;
    r = Check("md5", kPassword);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    // The failures are logged by name, never with the password.
    std::string log = QuorTest::ReadFile(node.Path("/opt/quor/var/log/cfgagent.log")) +
                      QuorTest::ReadFile(node.Path("/var/log/harness/cfgagent.out"));
    EXPECT_NE(log.find("password check for sha512"), std::string::npos);
    EXPECT_EQ(log.find("Pa55"), std::string::npos);
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

TEST_F(RemAuth, ASetIsAnsweredUnsupported) {
    std::string r = Ask("rem_auth", "set_request", "username=md5 password=x", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "8") << r;
}

// Secrets below the change level: a read-only operator (level 1) reads every class that
// holds a secret field through its table page, its row page and the raw answer, and sees
// none of the secrets, which the administrator (level 15) still reads; downloads need the
// change level.
#include "ws_actions_fixture.h"

namespace WsTest {
namespace {

struct SecretClass {
    const char* module;
    const char* key;  // the row's key field and value, for its row page
    const char* keyValue;
    const char* record;  // peerd's record of the one row
    std::vector<const char*> secrets;
};

const std::vector<SecretClass>& Classes() {
    static const std::vector<SecretClass> classes = {
        {"wnc_snmp_v3_user",
         "SnmpV3UserName",
         "u1",
         "SnmpV3UserName=u1 UsmUserAuthKey=authkey-771 UsmUserPrivKey=privkey-772",
         {"authkey-771", "privkey-772"}},
        {"wnc_snmp_community",
         "CommunityStr",
         "rwcomm-773",
         "CommunityStr=rwcomm-773 ClientIpAddress=10.0.0.9 Priviledge=2",
         {"rwcomm-773"}},
        {"wnc_trap_community",
         "pCommunityStr",
         "trapcomm-774",
         "pCommunityStr=trapcomm-774 ClientIpAddress=10.0.0.9",
         {"trapcomm-774"}},
        {"guest_user", "GuestName", "g1", "GuestName=g1 GuestPasswd=guestpw-775", {"guestpw-775"}},
        {"radius_profile", "Name", "r1", "Name=r1 RadiusSecret=radius-776", {"radius-776"}},
        {"security_profile",
         "Name",
         "s1",
         "Name=s1 PrimaryRadiusSecret=prisecret-777 SecondaryRadiusSecret=secsecret-779",
         {"prisecret-777", "secsecret-779"}},
        {"acl",
         nullptr,
         nullptr,
         "RadiusSecret=aclsecret-780 SecondaryRadiusSecret=aclsecret-781",
         {"aclsecret-780", "aclsecret-781"}},
        {"ess",
         "EssId",
         "corp",
         "EssId=corp PrimaryAccountingRadiusSecret=acct-782 "
         "SecondaryAccountingRadiusSecret=acct-783",
         {"acct-782", "acct-783"}},
        {"rem_auth", nullptr, nullptr, "username=ru password=rempw-784", {"rempw-784"}},
        {"file_transfer", nullptr, nullptr, "Password=ftpw-785", {"ftpw-785"}},
        {"local_user_mgmt", "UserName", "l1", "UserName=l1 Password=localpw-778", {"localpw-778"}},
        {"auth_mode",
         nullptr,
         nullptr,
         "PrimaryRadiusSecret=authpri-786 PrimaryTacacsSecret=tac-787",
         {"authpri-786", "tac-787"}},
    };
    return classes;
}

class WsSecrets : public WsActions {
  protected:
    // viewer/pw1 at level 1, and each class's one row.
    std::string ExtraScript() override {
        std::string s = "on 73 raw *\nmatch 0=14000000 8=06000300 24=" + Hex("viewerpw1") +
                        "\nrawecho 18=0100 20=0100 delay 300\n";
        for (const SecretClass& c : Classes())
            for (const char* op : {"get_all_request", "get_request"})
                s += std::string("on 29 ") + c.module + " " + op + "\nreply\nrecord " + c.record +
                     "\n";
        return s;
    }
    std::string As(const std::string& cookie, const std::string& creds, const std::string& path) {
        return Curl(kSsl, path, {"-u", creds, "-b", "WSSESSION=" + cookie});
    }
};

TEST_F(WsSecrets, ALevelOneOperatorReadsNoSecretOfAnyClass) {
    std::string viewer = SignOn("viewer", "pw1");
    ASSERT_FALSE(viewer.empty());
    for (const SecretClass& c : Classes()) {
        std::string m = c.module;
        std::vector<std::string> pages;
        if (c.key != nullptr) {
            pages = {"/ems/cgi?xmlt_ype=tablero&xml_mod=" + m,
                     "/ems/cgi?xmlt_ype=tablero&xml_mod=" + m + "&getxml=tag",
                     "/ems/ViewRow.jsp?xmlname=" + m +
                         "&xmltype=table&rowselection=1&tableentry=%250A" + c.key + "%250D" +
                         c.keyValue};
        } else {
            pages = {"/ems/cgi?xmlt_ype=formview&xml_mod=" + m,
                     "/ems/cgi?xmlt_ype=formview&xml_mod=" + m + "&getxml=tag"};
        }
        for (const std::string& page : pages) {
            std::string low = As(viewer, "viewer:pw1", page);
            std::string high = As(session, "admin:secret", page);
            EXPECT_EQ(Status(low).substr(0, 12), "HTTP/1.1 200") << page << "\n" << low;
            for (const char* secret : c.secrets)
                EXPECT_EQ(low.find(secret), std::string::npos) << page << ": " << secret << "\n"
                                                               << low;
            // The raw answer shows what the administrator reads.
            if (page.find("getxml=tag") != std::string::npos) {
                for (const char* secret : c.secrets)
                    EXPECT_NE(high.find(secret), std::string::npos) << page << ": " << secret;
            }
        }
    }
}

TEST_F(WsSecrets, DownloadsNeedTheChangeLevel) {
    MakeDirs(node, {"/opt/quor/var/log"});
    Put("/opt/quor/var/log/nms.log", "audit <rwcomm-773:10.0.0.9>\n");
    std::string viewer = SignOn("viewer", "pw1");
    const std::string path = "/ems/dwnload?file=/opt/quor/var/log/nms.log&fname=nms.log";
    std::string a = As(viewer, "viewer:pw1", path);
    EXPECT_EQ(a.find("rwcomm-773"), std::string::npos) << a;
    EXPECT_NE(a.find("Authorization denied"), std::string::npos) << a;
    a = As(session, "admin:secret", path);
    EXPECT_NE(Body(a).find("rwcomm-773"), std::string::npos) << a;
}

}  // namespace
}  // namespace WsTest

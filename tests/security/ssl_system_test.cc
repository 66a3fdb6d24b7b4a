// The SSL server and captive-portal settings in a running agent: the row of the first
// start and its announcements, the checks of a SET, a port change told to the daemons and
// to every online AP, the activation of a server certificate from .pfx and .pem files
// made by openssl, and the audit's certificate alarm.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../wlan/wlan_fixture.h"
#include "ssl_fixture.h"

using namespace SslTest;

namespace {

// A security profile whose captive portal authenticates on an external portal.
class ExternalPortalNode : public SslNode {
  protected:
    void Prepare() override {
        WlanTest::Rows rows(node.Path("/db"));
        _mib_security_profile_t sp{};
        sp.m_Name = "guest";
        sp.m_CaptivePortalAuthenticationMethod = CAPTIVE_PORTAL_AUTH_METHOD_EXTERNAL;
        rows.Add<NosSecurityProfileAction>(sp);
    }
};

// Holds a TCP port in the node's network namespace.
class HeldPort {
  public:
    HeldPort(QuorTest::Node& node, uint16_t port) {
        fd_ = node.NetSocket(AF_INET, SOCK_STREAM);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
              listen(fd_, 1) == 0;
    }
    ~HeldPort() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return ok_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
};

const char kRow[] =
    "select m_SslServerPortNumber, m_SslLifeTime, m_SslCertificateFileName, m_RadiusProfileName, "
    "m_SecondaryRadiusProfileName from NosSslVars";

}  // namespace

TEST_F(SslNode, FirstStartMakesTheRowAndAnnouncesIt) {
    std::string r = Settings();
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "NumOfRecords"), "1") << r;
    EXPECT_EQ(Field(r, "SslServerId"), "1") << r;
    EXPECT_EQ(Field(r, "SslServerName"), "\"Captive Portal\"") << r;
    EXPECT_EQ(Field(r, "SslServerPort"), "10101") << r;
    EXPECT_EQ(Field(r, "SslLifeTime"), "100") << r;
    EXPECT_EQ(Field(r, "AccountingInterimInterval"), "600") << r;
    EXPECT_EQ(Field(r, "MaxConnsPerUser"), "1") << r;
    EXPECT_EQ(Field(r, "CertificateFileName"), "\"controller.pem\"") << r;
    EXPECT_EQ(Field(r, "RadiusProfileName"), "\"default\"") << r;
    EXPECT_EQ(Field(r, "RadiusServerIp"), "\"10.5.5.5\"") << r;
    EXPECT_EQ(Field(r, "RadiusServerPort"), "1812") << r;
    EXPECT_EQ(Field(r, "RadiusSecretKey"), "\"topsecret\"") << r;
    // The address is the south-bound one the AP entries carry too.
    std::string ip = Field(r, "WncIpAddr");
    EXPECT_NE(ip, "") << r;
    // Only the management clients see the secrets.
    std::string snmp = Settings(27);
    EXPECT_EQ(Field(snmp, "OpStatus"), "0") << snmp;
    EXPECT_EQ(Field(snmp, "RadiusSecretKey"), "\"\"") << snmp;
    EXPECT_EQ(Field(snmp, "RadiusServerIp"), "\"10.5.5.5\"") << snmp;
    // At start: the raw settings message to the security management module, the record
    // to the web server and to the registrar.
    auto smm = Received("smm", "\"len\": 520", 1);
    ASSERT_EQ(smm.size(), 1u);
    EXPECT_EQ(Field(smm[0], "ClassType"), "57") << smm[0];
    EXPECT_EQ(Field(smm[0], "Operation"), "\"AVC NOTIF\"") << smm[0];
    EXPECT_EQ(Field(smm[0], "SslServerPort"), "10101") << smm[0];
    EXPECT_EQ(Field(smm[0], "RadiusSecretKey"), "\"topsecret\"") << smm[0];
    EXPECT_EQ(Field(smm[0], "RadiusProfileName"), "\"\"") << smm[0];
    EXPECT_EQ(Received("webmgr", "\"ClassType\": 57", 1).size(), 1u);
    EXPECT_EQ(Received("wncreg", "\"ClassType\": 57", 1).size(), 1u);
    EXPECT_EQ(Sql("select m_SslServerId, m_SslServerName, m_RadiusProfileName from NosSslVars"),
              "1|Captive Portal|default\n");
    // GET-ALL answers the one row; GET of the certificate input class is not served.
    auto all = AskAll("ssl_vars", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "SslServerPort"), "10101") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];
    r = Ask("ssl_cert_input", "get_request", "CertificateName=x.pem", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "8") << r;
}

TEST_F(SslNode, ASetIsCheckedBeforeTheRowChanges) {
    HeldPort held(node, 20443);
    ASSERT_TRUE(held.ok());
    ASSERT_EQ(Field(Ask("radius_profile", "create",
                        "Name=r2 RadiusIp=10.1.2.3 RadiusPort=1812 RadiusSecret=s3cret",
                        "CREATE RESPONSE"),
                    "OpStatus"),
              "0");
    std::string before = Sql(kRow);
    ASSERT_EQ(before, "10101|100|controller.pem|default|\n");
    struct Case {
        std::string fields, status, text, mask;
    } cases[] = {
        {"SslServerPort=1023", "6",
         "\"Error: Port 1023 is a well-known TCP port and cannot be used\"", "4"},
        {"SslServerPort=20443", "16", "\"Error: Port 20443 has already been registered\"", "4"},
        {"SslLifeTime=99", "6", "null", ""},
        {"SslLifeTime=201", "6", "null", ""},
        {"CertificateFileName=x.pem", "6", "\"Cannot set the certificate in SSL global data\"", ""},
        {"SecondaryRadiusProfileName=default", "6",
         "\"Error: Primary and Secondary RADIUS profiles cannot be same.\"", ""},
        {"RadiusProfileName= SecondaryRadiusProfileName=r2", "6",
         "\"Error: Primary RADIUS profile is not configured.\"", ""},
        {"SecondaryAccountingRadiusServer=r2", "6",
         "\"Error: Primary Accounting Radius server is not configured.\"", ""},
        {"RadiusProfileName=nosuch", "1", "null", ""},
        {"PrimaryAccountingRadiusServer=nosuch", "1", "null", ""},
    };
    for (const auto& c : cases) {
        std::string r = SetSettings(c.fields);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << c.fields << "\n" << r;
        if (!c.mask.empty()) {
            EXPECT_EQ(Field(r, "FieldMask"), c.mask) << c.fields << "\n" << r;
        }
    }
    EXPECT_EQ(Sql(kRow), before);
    // The stored port passes whatever it is; the edges of the lifetime pass.
    for (const char* f : {"SslServerPort=10101", "SslLifeTime=100", "SslLifeTime=200"}) {
        std::string r = SetSettings(f);
        EXPECT_EQ(Field(r, "OpStatus"), "0") << f << "\n" << r;
    }
    // A secondary profile and the accounting servers: the reply carries their servers.
    std::string r = SetSettings(
        "SecondaryRadiusProfileName=r2 PrimaryAccountingRadiusServer=r2 "
        "AccountingInterimInterval=900");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "SecondaryRadiusServerIp"), "\"10.1.2.3\"") << r;
    EXPECT_EQ(Field(r, "PrimaryAccountingRadiusSecretKey"), "\"s3cret\"") << r;
    EXPECT_EQ(Sql("select m_SslLifeTime, m_SecondaryRadiusProfileName, "
                  "m_PrimaryAccountingRadiusServer, m_AccountingInterimInterval from NosSslVars"),
              "200|r2|r2|900\n");
    // A changed secret of the accounting server's profile reaches 73, the row stays.
    // Each accepted SET is told to 73 after its answer: the count starts once the last
    // one's message is there.
    size_t smm = Received("smm", "\"len\": 520", 1, 5000, nullptr, "peerd",
                          "\"AccountingInterimInterval\": 900,")
                     .size();
    ASSERT_EQ(smm, 1u);
    smm = Received("smm", "\"len\": 520", 1).size();
    r = Ask("radius_profile", "set_request", "Name=r2 RadiusSecret=n3w", "SET RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    auto got = Received("smm", "\"len\": 520", smm + 1);
    ASSERT_EQ(got.size(), smm + 1);
    // r2 is the secondary authentication profile first: that role is announced.
    EXPECT_EQ(Field(got.back(), "SecondaryRadiusSecretKey"), "\"n3w\"") << got.back();
    EXPECT_EQ(Field(got.back(), "FieldMask"), std::to_string(0x2000)) << got.back();
    // The profiles in use cannot go.
    r = Ask("radius_profile", "delete", "Name=r2", "DELETE RESPONSE");
    EXPECT_NE(Field(r, "OpStatus"), "0") << r;
}

TEST_F(ExternalPortalNode, TheExternalUrlStaysWhileAProfileUsesIt) {
    std::string r = SetSettings("ExternalCPURL=http://portal.example/login");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    // The web server hears of the URL.
    EXPECT_EQ(Received("webmgr", "\"ExternalCPURL\": \"http://portal.example/login\"", 1).size(),
              1u);
    r = SetSettings("ExternalCPURL=");
    EXPECT_EQ(Field(r, "OpStatus"), "16") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: CP Auth Method External is configured in Security Profile.\"")
        << r;
    EXPECT_EQ(Sql("select m_ExternalCPURL from NosSslVars"), "http://portal.example/login\n");
}

TEST_F(SslNode, APortChangeReachesTheDaemonsAndEveryOnlineAp) {
    StartFleet("10.79.0", 5, 2,
               "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n");
    if (HasFatalFailure())
        return;
    for (int ap = 5; ap < 7; ++ap) {
        Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" + std::to_string(ap) +
             " APHW=ATS2 NUMIF=1");
        ASSERT_EQ(
            Received("wncreg", "AVC NOTIF", ap - 4, 8000, nullptr, "peerd", "\"ClassType\": 20,")
                .size(),
            static_cast<size_t>(ap - 4));
    }
    // The AP entries carry the SSL server's address.
    std::string settings = Settings();
    std::string ap = Ask("ats_entry", "get_request", "CommNodeId=5", "GET RESPONSE");
    in_addr sslIp{};
    ASSERT_EQ(inet_pton(AF_INET, Text(settings, "WncIpAddr").c_str(), &sslIp), 1) << settings;
    EXPECT_EQ(Field(ap, "WncIpAddr"), std::to_string(ntohl(sslIp.s_addr))) << ap;
    size_t before =
        Received("ap", "\"SET REQUEST\"", 0, 0, &aps, "aps", "\"ClassType\": 20").size();
    std::string r = SetSettings("SslServerPort=10443 RadiusProfileName=default");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    auto smm = Received("smm", "\"SslServerPort\": 10443", 1);
    ASSERT_EQ(smm.size(), 1u);
    EXPECT_EQ(Field(smm[0], "RadiusSecretKey"), "\"topsecret\"") << smm[0];
    // The RADIUS secrets reach the security management module, never the daemons that do
    // not use them.
    for (const char* peer : {"wncreg", "snmp"}) {
        auto got = Received(peer, "\"SslServerPort\": 10443", 1);
        ASSERT_EQ(got.size(), 1u) << peer;
        EXPECT_EQ(Field(got[0], "RadiusSecretKey"), "\"\"") << got[0];
    }
    // A SET that names a profile is answered with its server's secret, but only to the
    // management clients.
    r = SetSettings("RadiusProfileName=default");
    EXPECT_EQ(Field(r, "RadiusSecretKey"), "\"topsecret\"") << r;
    std::string other =
        Ask("ssl_vars", "set_request", "RadiusProfileName=default", "SET RESPONSE", 27);
    EXPECT_EQ(Field(other, "OpStatus"), "0") << other;
    EXPECT_EQ(Field(other, "RadiusSecretKey"), "\"\"") << other;
    auto sets =
        Received("ap", "\"SET REQUEST\"", before + 2, 10000, &aps, "aps", "\"ClassType\": 20");
    ASSERT_GE(sets.size(), before + 2);
    for (size_t i = before; i < sets.size(); ++i)
        EXPECT_EQ(Field(sets[i], "FieldMask"), "1") << sets[i];
    EXPECT_EQ(Sql("select m_SslServerPortNumber from NosSslVars"), "10443\n");
}

TEST_F(SslNode, ActivationInstallsAPfxOrPemCertificate) {
    certs->SelfSigned("a", "/C=US/O=Acme/CN=portal");
    certs->Pfx("a", "pfx-pa55");
    certs->MakeCa();
    certs->Dated("old", "/CN=old", CertTest::CaTime(-400 * 86400), CertTest::CaTime(-86400));
    ASSERT_EQ(rename(certs->Path("old.pem").c_str(), certs->Path("old.b.pem").c_str()), 0);
    certs->Dated("expired", "/CN=expired", CertTest::CaTime(-400 * 86400),
                 CertTest::CaTime(-86400));
    certs->Pfx("expired", "pw");
    std::ofstream(certs->Path("a.crt")) << "x";
    size_t smm = Received("smm", "\"len\": 520", 1).size();
    const std::string long59(59, 'p');
    struct Case {
        std::string fields, status;
    } refused[] = {
        {"CertificateName=/tmp/certs/old.b.pem", "8"},
        {"CertificateName=/tmp/certs/a.crt", "8"},
        {"CertificateName=/tmp/certs/a.pfx", "6"},
        {"PfxPassword=pfx-pa55", "6"},
        {"CertificateName=/tmp/certs/a.pfx PfxPassword=" + long59, "6"},
        {"CertificateName=/tmp/certs/a.pfx PfxPassword=wrong", "23"},
        {"CertificateName=/tmp/certs/nosuch.pem", "1"},
        {"CertificateName=/tmp/certs/expired.pfx PfxPassword=pw", "24"},
        {"CertificateName=/tmp/certs/expired.pem", "24"},
    };
    for (const auto& c : refused) {
        std::string r = Activate(c.fields);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
    }
    EXPECT_FALSE(Exists(CertFile("expired.pem")));
    EXPECT_FALSE(Exists(CertFile("a.pem")));
    EXPECT_EQ(Sql("select m_SslCertificateFileName from NosSslVars"), "controller.pem\n");
    std::string r = Activate("CertificateName=/tmp/certs/a.pfx PfxPassword=pfx-pa55");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    struct stat st {};
    ASSERT_EQ(stat(CertFile("a.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Field(Settings(), "CertificateFileName"), "\"a.pem\"");
    // The key came along unencrypted: openssl reads it without a password.
    certs->Run({"pkey", "-in", CertFile("a.pem"), "-noout"});
    auto got = Received("smm", "\"len\": 520", smm + 1);
    ASSERT_EQ(got.size(), smm + 1);
    EXPECT_EQ(Field(got.back(), "CertificateFileName"), "\"a.pem\"") << got.back();
    EXPECT_EQ(Field(got.back(), "FieldMask"), std::to_string(0x41)) << got.back();
    // The active file's own name changes nothing.
    r = Activate("CertificateName=a.pem");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    // A PEM of the directory is used where it lies; an expired one stays where it was.
    Install("b.pem", certs->Path("controller.pem"));
    Install("expired.pem", certs->Path("expired.pem"));
    r = Activate("CertificateName=expired.pem");
    EXPECT_EQ(Field(r, "OpStatus"), "24") << r;
    EXPECT_TRUE(Exists(CertFile("expired.pem")));
    r = Activate("CertificateName=b.pem");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select m_SslCertificateFileName from NosSslVars"), "b.pem\n");
    // A copied PEM.
    r = Activate("CertificateName=/tmp/certs/a.pem");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select m_SslCertificateFileName from NosSslVars"), "a.pem\n");
}

TEST_F(SslNode, TheAuditRaisesAndClearsTheCertificateAlarm) {
    certs->MakeCa();
    certs->Dated("expired", "/CN=x", CertTest::CaTime(-400 * 86400), CertTest::CaTime(-86400));
    certs->Dated("future", "/CN=x", CertTest::CaTime(86400), CertTest::CaTime(400 * 86400));
    certs->Dated("soon", "/CN=x", CertTest::CaTime(-86400), CertTest::CaTime(3600));
    certs->Dated("good", "/CN=x", CertTest::CaTime(-86400), CertTest::CaTime(400 * 86400));
    Install("a.pem", certs->Path("good.pem"));
    ASSERT_EQ(Field(Activate("CertificateName=a.pem"), "OpStatus"), "0");
    OpenWatch opens(node.Path(kCertDir), "a.pem");
    // The audit runs once discovery has reported a node.
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    // The alarm lines of syslog, waiting for count of them.
    auto alarms = [&](size_t count, int ms = 10000) {
        std::vector<std::string> lines;
        QuorTest::WaitUntil(
            [&] {
                lines.clear();
                for (const auto& l : node.Syslog())
                    if (l.find("CERTIFICATE ERROR") != std::string::npos)
                        lines.push_back(l);
                return lines.size() >= count;
            },
            ms);
        return lines;
    };
    auto phase = [&](const char* file) {
        Install("a.pem", certs->Path(file));
        EXPECT_TRUE(opens.Wait(2)) << file;
    };
    phase("expired.pem");
    auto got = alarms(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("CERTIFICATE ERROR MAJOR SSL certificate a.pem has expired"),
              std::string::npos)
        << got[0];
    // Expiring within the day: neither raised nor cleared, so the alarm stands...
    phase("soon.pem");
    EXPECT_EQ(alarms(2, 0).size(), 1u);
    // ... and a valid certificate clears it.
    phase("good.pem");
    got = alarms(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("CERTIFICATE ERROR CLEAR a.pem"), std::string::npos) << got[1];
    phase("future.pem");
    got = alarms(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[2].find("CERTIFICATE ERROR MINOR SSL Certificate a.pem is not yet valid"),
              std::string::npos)
        << got[2];
    // The SNMP agent got each as an alarm of the controller about class 9.
    auto snmp =
        Received("snmp", "\"ALARM INDICATION\"", 3, 5000, nullptr, "peerd", "\"ClassType\": 9");
    ASSERT_EQ(snmp.size(), 3u);
    EXPECT_EQ(Field(snmp[0], "PlatformType"), "1") << snmp[0];
    phase("good.pem");
    EXPECT_EQ(alarms(4).size(), 4u);
    // Further passes over the valid certificate clear nothing more.
    EXPECT_TRUE(opens.Wait(2));
    EXPECT_EQ(alarms(5, 0).size(), 4u);
}

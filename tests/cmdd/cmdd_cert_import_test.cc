// Certificate import of the CLI daemon's ssl group over HTTP: busybox httpd serves the
// files inside the node, the host's wget is linked where the file fetchers look for it
// (under the node's root), and kivcli types the commands.  Against peerd, which plays the
// SSL settings, the tests check where the file lands, the backup of an earlier file, the
// refusal to replace the active certificate and that the password never shows; against
// the agent, a certificate made by openssl is imported, listed and activated.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "cmdd_fixture.h"

namespace QuorTest {
namespace {

namespace fs = std::filesystem;

const char kPassword[] = "s3cretPw";

class CertImport : public ::testing::Test {
  protected:
    void StartNode(CmddNode::Mode mode) {
        n = std::make_unique<CmddNode>();
        ASSERT_TRUE(n->Start(mode)) << n->CmddOutput();
        fs::create_directories(n->node.Path("/usr/bin"));
        fs::create_symlink("/usr/bin/wget", n->node.Path("/usr/bin/wget"));
        fs::create_directories(n->node.Path("/opt/quor/cert"));
        fs::create_directories(n->node.Path("/srv/http/c"));
        ASSERT_TRUE(n->node.StartDaemon("httpd",
                                        {"/usr/bin/busybox", "httpd", "-f", "-p", "127.0.0.1:80",
                                         "-h", n->node.Path("/srv/http")},
                                        [this] { return Listening(80); }))
            << ReadFile(n->node.Path("/var/log/harness/httpd.out"));
    }

    // A server inside the node, ready when ready() holds; the host's program of that name
    // is linked where the fetchers look for the client.
    void StartServer(const std::string& name, const std::vector<std::string>& argv,
                     const std::string& client, Node::Ready ready) {
        fs::create_symlink(client, n->node.Path(client));
        ASSERT_TRUE(n->node.StartDaemon(name, argv, ready, 30000))
            << ReadFile(n->node.Path("/var/log/harness/" + name + ".out"));
    }

    // Whether a UDP port of the node is taken.
    bool Taken(int port) {
        int fd = n->node.NetSocket(AF_INET, SOCK_DGRAM);
        if (fd < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
        close(fd);
        return taken;
    }

    // Whether a TCP port of the node's loopback takes connections.
    bool Listening(int port) {
        int fd = n->node.NetSocket(AF_INET, SOCK_STREAM);
        if (fd < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }

    void Serve(const std::string& rel, const std::string& text) {
        std::ofstream(n->node.Path("/srv/http/" + rel)) << text;
    }
    std::string Cert(const std::string& name) {
        return ReadFile(n->node.Path("/opt/quor/cert/" + name));
    }
    bool HasCert(const std::string& name) {
        return fs::exists(n->node.Path("/opt/quor/cert/" + name));
    }
    std::string Import(const std::string& what, int* status) {
        std::string out = n->Kivcli(2, "ssl import cert " + what, "", status);
        EXPECT_EQ(out.find(kPassword), std::string::npos) << out;
        return out;
    }
    std::string Url(const std::string& path) {
        return std::string("http://u:") + kPassword + "@127.0.0.1/" + path;
    }

    std::unique_ptr<CmddNode> n;
};

TEST_F(CertImport, HttpImportStoresTheFileAndKeepsTheEarlierOneOnFailure) {
    StartNode(CmddNode::Mode::Peers);
    ASSERT_EQ(n->Peer("on 29 ssl_vars get_request").substr(0, 2), "ok");
    ASSERT_EQ(n->Peer("reply record m_CertificateFileName=active.pem").substr(0, 2), "ok");
    Serve("c/site.pem", "NEW SITE\n");
    Serve("c/active.pem", "NEW ACTIVE\n");
    std::ofstream(n->node.Path("/opt/quor/cert/active.pem")) << "ACTIVE\n";
    std::ofstream(n->node.Path("/opt/quor/cert/old.pem")) << "OLD\n";

    // A name without extension gets the type's: c/site.pem is fetched into site.pem.
    int status = -1;
    EXPECT_EQ(Import("pem " + Url("c/site"), &status), "pem file import succeed.\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Cert("site.pem"), "NEW SITE\n");
    EXPECT_FALSE(HasCert("site.pem.bak"));

    // Importing the same name again keeps the earlier file as the backup.
    Serve("c/site.pem", "NEWER SITE\n");
    EXPECT_EQ(Import("PEM " + Url("c/site.pem"), &status), "PEM file import succeed.\n");
    EXPECT_EQ(Cert("site.pem"), "NEWER SITE\n");
    EXPECT_EQ(Cert("site.pem.bak"), "NEW SITE\n");

    // The active certificate is never replaced, and nothing is fetched for it.
    EXPECT_EQ(Import("pem " + Url("c/active.pem"), &status),
              "Error: Not allow to replace the active certificate.\npem file import failed.\n");
    EXPECT_NE(status, 0);
    EXPECT_EQ(Cert("active.pem"), "ACTIVE\n");
    EXPECT_FALSE(HasCert("active.pem.bak"));

    // A failed transfer puts the earlier file back and leaves no backup.
    std::string out = Import("pem " + Url("c/old.pem"), &status);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(out.ends_with("pem file import failed.\n")) << out;
    EXPECT_EQ(Cert("old.pem"), "OLD\n");
    EXPECT_FALSE(HasCert("old.pem.bak"));

    // What does not read as {pem | pfx} scheme://user:password@host/dir/name is refused.
    const std::string format =
        "Error: Expected format {certificate | cert} {pem | pfx} {ftp | sftp | http | "
        "https}://<username>:<password>@<hostname>/<remoteDir>/<pem-formatted-filename>.\n";
    for (const std::string& bad : std::vector<std::string>{
             "pem", "der " + Url("c/site.pem"), "pem gopher://u:p@127.0.0.1/c/site.pem",
             std::string("pem http://u:") + kPassword + "@127.0.0.1/site.pem",
             "pem http://127.0.0.1/c/site.pem", "pem " + Url("c/")}) {
        EXPECT_EQ(Import(bad, &status), format) << bad;
        EXPECT_NE(status, 0) << bad;
    }
    EXPECT_EQ(n->Kivcli(2, "ssl import key pem " + Url("c/site.pem")), format);
}

TEST_F(CertImport, FtpAndTftpGoThroughTheirFetchers) {
    StartNode(CmddNode::Mode::Peers);
    ASSERT_EQ(n->Peer("on 29 ssl_vars get_request").substr(0, 2), "ok");
    ASSERT_EQ(n->Peer("reply record m_CertificateFileName=active.pem").substr(0, 2), "ok");
    std::string tftpDir = n->node.Path("/srv/tftp"), ftpDir = n->node.Path("/srv/ftp");
    fs::create_directories(tftpDir);
    fs::create_directories(ftpDir + "/c");
    fs::create_directories(n->node.Path("/srv/empty"));
    for (const std::string& d : {n->node.Path("/srv"), tftpDir, ftpDir, ftpDir + "/c"})
        chmod(d.c_str(), 0755);
    std::ofstream(tftpDir + "/t.pem") << "TFTP CERT\n";
    std::ofstream(ftpDir + "/c/f.pem") << "FTP CERT\n";
    chmod((tftpDir + "/t.pem").c_str(), 0644);
    chmod((ftpDir + "/c/f.pem").c_str(), 0644);
    std::ofstream(n->node.Path("/srv/vsftpd.conf"))
        << "listen=YES\nlisten_address=127.0.0.1\nanonymous_enable=YES\nlocal_enable=NO\n"
        << "anon_root=" << ftpDir << "\nno_anon_password=YES\nwrite_enable=NO\n"
        << "secure_chroot_dir=" << n->node.Path("/srv/empty")
        << "\nbackground=NO\nxferlog_enable=NO\nseccomp_sandbox=NO\nisolate=NO\n"
        << "isolate_network=NO\n";
    StartServer("tftpd", {"/usr/sbin/in.tftpd", "-L", "-4", "-u", "root", "-s", tftpDir},
                "/usr/bin/tftp", [this] { return Taken(69); });
    StartServer("vsftpd", {"/usr/sbin/vsftpd", n->node.Path("/srv/vsftpd.conf")}, "/usr/bin/ftp",
                [this] { return Listening(21); });

    int status = -1;
    std::string out =
        Import(std::string("pem tftp://u:") + kPassword + "@127.0.0.1/d/t.pem", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(out.ends_with("pem file import succeed.\n")) << out;
    EXPECT_EQ(Cert("t.pem"), "TFTP CERT\n");
    out = Import(std::string("pem ftp://anonymous:") + kPassword + "@127.0.0.1/c/f", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(out.ends_with("pem file import succeed.\n")) << out;
    EXPECT_EQ(Cert("f.pem"), "FTP CERT\n");
}

TEST_F(CertImport, SettingsThatCannotBeReadStopTheImport) {
    StartNode(CmddNode::Mode::Peers);
    ASSERT_EQ(n->Peer("on 29 ssl_vars get_request").substr(0, 2), "ok");
    ASSERT_EQ(n->Peer("reply status 3").substr(0, 2), "ok");
    Serve("c/site.pem", "NEW SITE\n");
    int status = -1;
    EXPECT_EQ(Import("pfx " + Url("c/site"), &status),
              "Error: Internal communication problem.\npfx file import failed.\n");
    EXPECT_NE(status, 0);
    EXPECT_FALSE(HasCert("site.pfx"));
}

TEST_F(CertImport, AgentListsAndActivatesAnImportedCertificate) {
    StartNode(CmddNode::Mode::Agent);
    std::string key = n->node.Path("/srv/key.pem"), cert = n->node.Path("/srv/http/c/site.pem");
    ASSERT_EQ(n->node.Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                           "-keyout", key, "-out", cert, "-days", "30", "-subj", "/CN=site"}),
              0);
    {
        // The server certificate file holds the key beside the certificate.
        std::string both = ReadFile(cert) + ReadFile(key);
        std::ofstream(cert) << both;
    }
    int status = -1;
    EXPECT_EQ(Import("pem " + Url("c/site.pem"), &status), "pem file import succeed.\n");
    EXPECT_EQ(status, 0);
    std::string list = n->Kivcli(2, "ssl list cert", "", &status);
    EXPECT_EQ(status, 0) << list;
    EXPECT_NE(list.find("\nsite.pem "), std::string::npos) << list;
    std::string activate = n->Kivcli(2, "ssl activate cert site.pem", "", &status);
    EXPECT_EQ(activate, "");
    EXPECT_EQ(status, 0);
    std::string get = n->Kivcli(1, "ssl get");
    EXPECT_NE(get.find("Certificate                   : site.pem\n"), std::string::npos) << get;
    EXPECT_EQ(Import("pem " + Url("c/site.pem"), &status),
              "Error: Not allow to replace the active certificate.\npem file import failed.\n");
    EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace QuorTest

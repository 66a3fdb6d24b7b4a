// The certificate files in a running agent: a certificate shown in its long form (equal to
// openssl's own print) and its short form, in pieces; the listing of the certificate
// directory with the names and dates openssl prints; and the removals, which never reach
// the active certificate nor anything outside the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ssl_fixture.h"

using namespace SslTest;

namespace {

std::vector<std::string> LinesWith(const std::string& text, const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        for (const auto& k : keys)
            if (l.find(k) != std::string::npos)
                out.push_back(l);
    return out;
}

// The pieces of a certificate text: the answers to one GET up to the one without the more
// flag.
class ShowNode : public SslNode {
  protected:
    std::vector<std::string> Pieces(const std::string& record) {
        std::string tx = std::to_string(++tx_);
        Peer("send 43 0:0:29 ssl_cert get_request transaction " + tx + " record " + record);
        std::vector<std::string> got;
        QuorTest::WaitUntil([&] {
            got = Received("clid", "GET RESPONSE", 0, 0, nullptr, "peerd",
                           "\"TransactionId\": " + tx + ",");
            return !got.empty() && Field(got.back(), "MoreFlag") == "0";
        });
        return got;
    }

  private:
    int tx_ = 900;
};

class NoCertNode : public SslNode {
  protected:
    bool WithControllerCert() override { return false; }
};

}  // namespace

TEST_F(ShowNode, TheActiveCertificateIsShownAsOpensslPrintsIt) {
    std::string file = CertFile("controller.pem");
    std::string expected = certs->Text(file);
    ASSERT_GT(expected.size(), 1024u);
    auto pieces = Pieces("CertFormType=1");
    ASSERT_EQ(pieces.size(), (expected.size() + 1023) / 1024);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(Field(pieces[i], "OpStatus"), "0") << pieces[i];
        EXPECT_EQ(Field(pieces[i], "MoreFlag"), i + 1 < pieces.size() ? "1" : "0") << pieces[i];
        EXPECT_EQ(Field(pieces[i], "CertificateName"), "\"controller.pem\"") << pieces[i];
        std::string piece = Text(pieces[i], "CertFormattedText");
        EXPECT_LE(piece.size(), 1024u);
        size_t left = expected.size() - joined.size();
        EXPECT_EQ(Field(pieces[i], "CertFormattedTextLength"),
                  std::to_string(left < 1024 ? left : 1023))
            << pieces[i];
        joined += piece;
    }
    EXPECT_EQ(joined, expected);
    // The short form: its header lines equal openssl's.
    std::string text;
    for (const auto& piece : Pieces("CertificateName=controller.pem CertFormType=0"))
        text += Text(piece, "CertFormattedText");
    EXPECT_EQ(text.substr(0, 24), "\nCertificate:\n    Data:\n") << text;
    std::vector<std::string> keys = {
        "Issuer:", "Not Before:", "Not After :", "Subject:", "Version:", "Public Key Algorithm:"};
    EXPECT_EQ(LinesWith(text, keys), LinesWith(expected, keys)) << text;
    EXPECT_NE(text.find("            RSA Public Key: (1024 bit)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("X509v3"), std::string::npos) << text;
    // The serial number as openssl prints it: a long one byte by byte, a short one (of the
    // CA's numbering) as a number.
    auto serial = [](const std::string& t) {
        size_t at = t.find("        Serial Number:");
        size_t end = t.find("        Signature Algorithm:", at);
        return at == std::string::npos || end == std::string::npos ? "" : t.substr(at, end - at);
    };
    EXPECT_NE(serial(expected), "");
    EXPECT_EQ(serial(text), serial(expected)) << text;
    certs->MakeCa();
    certs->Dated("numbered", "/CN=numbered", CertTest::CaTime(-60), CertTest::CaTime(86400 * 9));
    Install("numbered.pem", certs->Path("numbered.pem"));
    text.clear();
    for (const auto& piece : Pieces("CertificateName=numbered.pem CertFormType=0"))
        text += Text(piece, "CertFormattedText");
    EXPECT_NE(text.find("        Serial Number: 4096 (0x1000)\n"), std::string::npos) << text;
    EXPECT_EQ(serial(text), serial(certs->Text(CertFile("numbered.pem")))) << text;
}

TEST_F(SslNode, ShowRefusesWhatIsNoPemCertificate) {
    std::ofstream(CertFile("empty.pem")) << "no certificate here\n";
    struct Case {
        std::string name, status;
    } cases[] = {
        {"server.der", "6"}, {"noext", "6"},    {"a.b.pem", "6"},
        {"empty.pem", "23"}, {"gone.pem", "1"}, {"/tmp/certs/controller.pem", "0"},
    };
    for (const auto& c : cases) {
        auto got = AskAll("ssl_cert", "get_request", "record CertificateName=" + c.name,
                          "GET RESPONSE", 1);
        ASSERT_FALSE(got.empty()) << c.name;
        EXPECT_EQ(Field(got[0], "OpStatus"), c.status) << c.name << "\n" << got[0];
    }
}

TEST_F(NoCertNode, WithoutAnActiveCertificateNothingIsShownOrRemoved) {
    EXPECT_EQ(Field(Settings(), "CertificateFileName"), "\"\"");
    auto got = AskAll("ssl_cert", "get_request", "record CertFormType=1", "GET RESPONSE", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Field(got[0], "OpStatus"), "1") << got[0];
    std::ofstream(CertFile("x.pem")) << "x";
    std::string r = Ask("ssl_cert_list", "delete", "CertificateName=x.pem", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    EXPECT_TRUE(Exists(CertFile("x.pem")));
    // An empty directory lists nothing.
    ASSERT_EQ(unlink(CertFile("x.pem").c_str()), 0);
    got = AskAll("ssl_cert_list", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Field(got[0], "OpStatus"), "1") << got[0];
}

TEST_F(SslNode, TheListingShowsEachFileAndRemovalsKeepTheActiveOne) {
    certs->SelfSigned("a", "/C=US/O=Acme/CN=portal");
    certs->Pfx("a", "pw");
    Install("a.pfx", certs->Path("a.pfx"));
    std::ofstream(CertFile("README")) << "certificates\n";
    auto got = AskAll("ssl_cert_list", "get_all_request", "", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Field(got[0], "CertificateName"), "\"a.pfx\"") << got[0];
    EXPECT_EQ(Field(got[0], "IssuerCn"), "\"\"") << got[0];
    EXPECT_EQ(Field(got[0], "MoreFlag"), "1") << got[0];
    EXPECT_EQ(Field(got[1], "CertificateName"), "\"controller.pem\"") << got[1];
    EXPECT_EQ(Field(got[1], "IssuerCn"), "\"controller\"") << got[1];
    EXPECT_EQ(Field(got[1], "SubjectCn"), "\"controller\"") << got[1];
    EXPECT_EQ(Field(got[1], "MoreFlag"), "0") << got[1];
    std::string dates =
        certs->Run({"x509", "-in", CertFile("controller.pem"), "-noout", "-startdate", "-enddate"});
    EXPECT_NE(dates.find("notBefore=" + Text(got[1], "CertExpireBeforeDate") + "\n"),
              std::string::npos)
        << dates << got[1];
    EXPECT_NE(dates.find("notAfter=" + Text(got[1], "CertExpireAfterDate") + "\n"),
              std::string::npos)
        << dates << got[1];
    EXPECT_TRUE(Received("clid", "README", 0, 0).empty());
    // An issuer named by its common name alone lists too.
    certs->SelfSigned("root", "/CN=Root");
    Install("root.pem", certs->Path("root.pem"));
    got = AskAll("ssl_cert_list", "get_all_request", "", "GET RESPONSE", 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(Field(got[2], "CertificateName"), "\"root.pem\"") << got[2];
    EXPECT_EQ(Field(got[2], "IssuerCn"), "\"Root\"") << got[2];

    // The active certificate stays; so does every file outside the directory.
    std::ofstream(node.Path("/tmp/outside.pem")) << "x";
    ASSERT_EQ(symlink(node.Path("/tmp/outside.pem").c_str(), CertFile("link.pem").c_str()), 0);
    struct Case {
        std::string fields, status;
    } cases[] = {
        {"CertificateName=controller.pem", "16"},
        {"CertificateName=/opt/quor/cert/controller.pem", "16"},
        // Other spellings of its path name it too.
        {"CertificateName=/opt/quor/cert//controller.pem", "16"},
        {"CertificateName=/opt/quor/cert/./controller.pem", "16"},
        {"CertificateName=//opt/quor//cert/controller.pem", "16"},
        {"CertificateName=/opt/quor/./cert/controller.pem", "16"},
        {"CertificateName=/tmp/outside.pem", "6"},
        {"CertificateName=/opt/quor/cert/../../../tmp/outside.pem", "6"},
        {"CertificateName=link.pem", "6"},
        {"CertificateName=nosuch.pem", "0"},
        {"CertificateName=README", "0"},
    };
    for (const auto& c : cases) {
        std::string r = Ask("ssl_cert_list", "delete", c.fields, "DELETE RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
    }
    EXPECT_TRUE(Exists(CertFile("controller.pem")));
    EXPECT_TRUE(Exists(node.Path("/tmp/outside.pem")));
    EXPECT_FALSE(Exists(CertFile("README")));
    // All PEM files but the active one; then all .pfx files.
    std::string r = Ask("ssl_cert_list", "delete", "CertFileType=1", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_TRUE(Exists(CertFile("controller.pem")));
    EXPECT_FALSE(Exists(CertFile("root.pem")));
    EXPECT_TRUE(Exists(CertFile("a.pfx")));
    EXPECT_TRUE(Exists(node.Path("/tmp/outside.pem")));
    r = Ask("ssl_cert_list", "delete", "CertFileType=2", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_FALSE(Exists(CertFile("a.pfx")));
    EXPECT_TRUE(Exists(CertFile("controller.pem")));
}

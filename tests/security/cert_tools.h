// Certificates for tests, made by the openssl program inside a node: self-signed ones,
// a small CA whose certificates carry chosen validity dates (openssl ca -startdate
// -enddate), PKCS#12 files, and openssl's own prints to compare with.
#ifndef QUOR_TESTS_SECURITY_CERT_TOOLS_H
#define QUOR_TESTS_SECURITY_CERT_TOOLS_H

#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <string>
#include <vector>

#include "../harness/node_fixture.h"

namespace CertTest {

constexpr const char* kOpenssl = "/usr/bin/openssl";

// A time as openssl ca takes it (YYYYMMDDHHMMSSZ), seconds from now.
inline std::string CaTime(long fromNow) {
    time_t t = time(nullptr) + fromNow;
    struct tm tm;
    gmtime_r(&t, &tm);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &tm);
    return text;
}

class Certs {
  public:
    // Works in dir (a path under the node's root, as the test sees it).
    Certs(QuorTest::Node& node, std::string dir) : node_(node), dir_(std::move(dir)) {}

    const std::string& dir() const { return dir_; }

    // openssl with these arguments inside the node; its output, or "" (test failure) when
    // it fails.
    std::string Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kOpenssl};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        int rc = node_.Run(argv, &out, 30000);
        EXPECT_EQ(rc, 0) << args[0] << ": " << out;
        return rc == 0 ? out : "";
    }

    // A self-signed certificate with its key: <name>.pem (certificate and key) and
    // <name>.key.
    void SelfSigned(const std::string& name, const std::string& subject) {
        Run({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", Path(name + ".key"),
             "-out", Path(name + ".crt"), "-subj", subject, "-days", "30"});
        Join(name);
    }

    // The CA that signs the dated certificates.
    void MakeCa(const std::string& subject = "/C=US/O=Acme/CN=Test CA") {
        mkdir(Path("ca").c_str(), 0755);
        std::ofstream(Path("ca/index.txt")).close();
        std::ofstream(Path("ca/serial")) << "1000\n";
        std::ofstream(Path("ca/ca.cnf"))
            << "[ ca ]\ndefault_ca = own\n[ own ]\ndir = " << Path("ca")
            << "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir\nserial = $dir/serial\n"
               "default_md = sha256\npolicy = any\nunique_subject = no\n"
               "[ any ]\ncommonName = supplied\norganizationName = optional\n"
               "countryName = optional\n";
        Run({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", Path("ca/ca.key"), "-out",
             Path("ca/ca.pem"), "-subj", subject, "-days", "3650"});
    }

    // A certificate of the CA valid from start to end (CaTime texts): <name>.pem with its
    // key.
    void Dated(const std::string& name, const std::string& subject, const std::string& start,
               const std::string& end) {
        Run({"req", "-newkey", "rsa:1024", "-nodes", "-keyout", Path(name + ".key"), "-out",
             Path(name + ".csr"), "-subj", subject});
        Run({"ca", "-batch", "-notext", "-config", Path("ca/ca.cnf"), "-cert", Path("ca/ca.pem"),
             "-keyfile", Path("ca/ca.key"), "-in", Path(name + ".csr"), "-out", Path(name + ".crt"),
             "-startdate", start, "-enddate", end});
        Join(name);
    }

    // <name>.pfx of <name>.crt and its key under the password.
    void Pfx(const std::string& name, const std::string& password) {
        Run({"pkcs12", "-export", "-in", Path(name + ".crt"), "-inkey", Path(name + ".key"), "-out",
             Path(name + ".pfx"), "-passout", "pass:" + password});
    }

    // openssl's long text of a certificate file, with the compatible names.
    std::string Text(const std::string& file) {
        return Run({"x509", "-in", file, "-noout", "-text", "-nameopt", "compat"});
    }

    std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }

  private:
    void Join(const std::string& name) {
        std::ifstream crt(Path(name + ".crt")), key(Path(name + ".key"));
        std::ofstream(Path(name + ".pem")) << crt.rdbuf() << key.rdbuf();
    }

    QuorTest::Node& node_;
    std::string dir_;
};

}  // namespace CertTest

#endif

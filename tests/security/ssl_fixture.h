// An agent whose certificate directory holds a valid controller.pem made by openssl (unless
// a test says otherwise), whose template file gives the "default" RADIUS profile, and
// with peerd playing the registrar (6), the SNMP agent (27, registered), the CLI (43), the
// XML CLI (71), the security management module (73) and the web server (123).
#ifndef QUOR_TESTS_SECURITY_SSL_FIXTURE_H
#define QUOR_TESTS_SECURITY_SSL_FIXTURE_H

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "../harness/agent_fixture.h"
#include "cert_tools.h"

namespace SslTest {

using QuorTest::Field;

constexpr const char* kCertDir = "/opt/quor/cert";

// The text a record field holds, its JSON escapes undone (the texts are plain ASCII).
inline std::string Text(const std::string& line, const std::string& field) {
    std::string key = "\"" + field + "\": \"";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    std::string out;
    for (size_t i = at + key.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        char e = line[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'u') {
            out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
            i += 4;
        } else {
            out += e;
        }
    }
    return out;
}

class SslNode : public QuorTest::AgentTest {
  protected:
    virtual bool WithControllerCert() { return true; }
    // What is put into the node before the agent starts.
    virtual void Prepare() {}

    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        std::ofstream(node.Path("/db/quor.conf"))
            << "RADIUS_IP=10.5.5.5\nRADIUS_PORT=1812\nRADIUS_SECRET=topsecret\n";
        ASSERT_EQ(node.Run({"/bin/mkdir", "-p", node.Path(kCertDir), node.Path("/tmp/certs")}), 0);
        certs = std::make_unique<CertTest::Certs>(node, node.Path("/tmp/certs"));
        if (WithControllerCert()) {
            certs->SelfSigned("controller", "/C=US/O=Acme/CN=controller");
            Install("controller.pem", certs->Path("controller.pem"));
        }
        Prepare();
        if (HasFatalFailure())
            return;
        StartAgent(
            "mailbox 38 discovery\nmailbox 6 wncreg\nmailbox 27 snmp\nmailbox 43 clid\n"
            "mailbox 71 xshell\nmailbox 73 smm\nmailbox 123 webmgr\n");
        if (HasFatalFailure())
            return;
        // Any message from the SNMP agent registers it.
        Ask("auth_mode", "get_request", "AuthId=1", "GET RESPONSE", 27);
    }

    // Copies a file into the certificate directory under name, replacing what was there
    // in one rename.
    void Install(const std::string& name, const std::string& from) {
        std::string to = node.Path(std::string(kCertDir) + "/" + name);
        {
            std::ifstream in(from);
            std::ofstream out(to + ".new");
            out << in.rdbuf();
        }
        ASSERT_EQ(rename((to + ".new").c_str(), to.c_str()), 0) << to;
    }
    std::string CertFile(const std::string& name) const {
        return node.Path(std::string(kCertDir) + "/" + name);
    }
    bool Exists(const std::string& path) const {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    // The settings as the CLI reads them.
    std::string Settings(int from = 43) {
        return Ask("ssl_vars", "get_request", "SslServerId=1", "GET RESPONSE", from);
    }
    std::string SetSettings(const std::string& fields) {
        return Ask("ssl_vars", "set_request", fields, "SET RESPONSE");
    }
    std::string Activate(const std::string& fields) {
        return Ask("ssl_cert_input", "set_request", fields, "SET RESPONSE");
    }

    std::unique_ptr<CertTest::Certs> certs;
};

// Counts the openings of one file of the certificate directory (an audit pass opens the
// active certificate once).
class OpenWatch {
  public:
    OpenWatch(const std::string& dir, std::string name) : name_(std::move(name)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0)
            close(fd_);
    }
    // Waits up to ms for count more openings of the file; whether they came.
    bool Wait(int count, int ms = 10000) {
        int seen = 0;
        return QuorTest::WaitUntil(
            [&] {
                alignas(inotify_event) char buf[4096];
                ssize_t n;
                while ((n = read(fd_, buf, sizeof buf)) > 0)
                    for (char* p = buf; p < buf + n;) {
                        auto* e = reinterpret_cast<inotify_event*>(p);
                        if (e->len > 0 && name_ == e->name)
                            ++seen;
                        p += sizeof(inotify_event) + e->len;
                    }
                return seen >= count;
            },
            ms);
    }

  private:
    int fd_ = -1;
    std::string name_;
};

}  // namespace SslTest

#endif

// quor-frontend: the HTTP/TLS front end's own parts beside nginx.
//
//   quor-frontend provision --host NAME [--alt NAME|ADDR]... --listen ADDR:PORT:tls|plain:WSPORT...
//       makes the front end's key and self-signed certificate when they are missing
//       (/opt/wlan/etc/ws/frontend/server.key and server.pem: the host name and each --alt
//       in its subjectAltName, a random 16-byte serial, valid a year), writes nginx's
//       configuration (/opt/wlan/etc/ws/frontend/nginx.conf: workers as www-data, one
//       stream server per --listen, TLS 1.2 with ECDHE and AEAD suites only and TLS 1.3
//       ended there with sessions resumable, the connection handed with the PROXY protocol
//       to the filter socket of WSPORT, a plain client's half-close passed on) and the web
//       server's view of the front end, /etc/httpd/conf/httpd.conf, whose
//       <VirtualHost _default_:8081> block names the certificate.
//   quor-frontend filter [--group GROUP] [--header-seconds N] WSPORT...
//       for each WSPORT listens on /opt/quor/var/run/bkgws/filter-WSPORT.sock (mode 0660,
//       group GROUP: the group nginx's workers run as, www-data unless told; the folder
//       0750 with that group); per connection it reads the PROXY line and the whole header
//       block (within N seconds, 20 unless told: else 408; at most 16 KB: else 431), puts
//       "Station: a.b.c.d:port" and "LocalAddr: a.b.c.d:port" after the request line
//       (dropping such lines the client sent) and passes the bytes to
//       /opt/quor/var/run/bkgws/BKGEMS<WSPORT>BKGEMS, and the answer back; while the web
//       server's socket refuses, the client gets a 503 page.
// Paths go through the root prefix (QUOR_ROOT).
#include <arpa/inet.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend_proxy.h"
#include "frontend_unavailable.h"
#include "util/quor_root.h"
#include "util/socket_folder.h"
#include "util/startup_error.h"
#include "util/unix_listener.h"

namespace {

using Quor::QuorPath;
using Quor::Frontend::FindHeadEnds;
using Quor::Frontend::ParseProxy;
using Quor::Frontend::RefusalAnswer;
using Quor::Frontend::RewriteHead;
using Quor::Frontend::UnavailableAnswer;

const char kDir[] = "/opt/wlan/etc/ws/frontend";
constexpr size_t kHeaderCap = 16384;

std::string FilterSocket(int port) {
    return QuorPath("/opt/quor/var/run/bkgws/filter-" + std::to_string(port) + ".sock");
}
std::string ServerSocket(int port) {
    return QuorPath("/opt/quor/var/run/bkgws/BKGEMS" + std::to_string(port) + "BKGEMS");
}

bool MakeDirs(const std::string& path) {
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
        mkdir(path.substr(0, at).c_str(), 0755);
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// The user and group nginx's workers run as: the master binds the ports and reads the
// key as root, the workers that serve the connections hold no privilege.
const char kWorkerUser[] = "www-data";

// The TLS 1.2 suites offered: forward-secret key exchange (ECDHE) with an AEAD cipher
// only; TLS 1.3's own suites are all of that kind.
const char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// A subjectAltName entry for a name or an address ("IP:10.77.0.1", "DNS:demo"); "" for
// text that is neither (a blank, a comma or another character no host name holds).
std::string AltName(const std::string& v) {
    unsigned char a[16];
    if (inet_pton(AF_INET, v.c_str(), a) == 1 || inet_pton(AF_INET6, v.c_str(), a) == 1)
        return "IP:" + v;
    if (v.empty() || v.size() > 253)
        return "";
    for (char c : v)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return "";
    return "DNS:" + v;
}

bool AddExtension(X509* x, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    bool ok = e != nullptr && X509_add_ext(x, e, -1) == 1;
    X509_EXTENSION_free(e);
    return ok;
}

// A serial number of 16 random bytes, positive, its first byte never zero (so that it is
// 16 bytes long as encoded).
bool SetRandomSerial(X509* x) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7f) | 0x40);
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x)) != nullptr;
    BN_free(bn);
    return ok;
}

// A 2048-bit key and a self-signed server certificate for the host name, valid a year,
// naming the host and the alternative names (entries of AltName) in its subjectAltName.
bool MakeCertificate(const std::string& keyPath, const std::string& certPath,
                     const std::string& host, const std::vector<std::string>& alts) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* x = X509_new();
    bool ok = key != nullptr && x != nullptr;
    if (ok) {
        std::string san;
        for (const std::string& a : alts)
            san += (san.empty() ? "" : ",") + a;
        ok = X509_set_version(x, 2) == 1 && SetRandomSerial(x) &&
             X509_gmtime_adj(X509_getm_notBefore(x), 0) != nullptr &&
             X509_gmtime_adj(X509_getm_notAfter(x), 365L * 24 * 3600) != nullptr &&
             X509_set_pubkey(x, key) == 1;
        X509_NAME* n = X509_get_subject_name(x);
        ok = ok &&
             X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>(host.c_str()), -1,
                                        -1, 0) == 1 &&
             X509_set_issuer_name(x, n) == 1 &&
             AddExtension(x, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExtension(x, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             AddExtension(x, NID_ext_key_usage, "serverAuth") &&
             AddExtension(x, NID_subject_key_identifier, "hash") &&
             AddExtension(x, NID_subject_alt_name, san) && X509_sign(x, key, EVP_sha256()) > 0;
    }
    if (ok) {
        mode_t old = umask(077);
        FILE* k = fopen(keyPath.c_str(), "w");
        umask(old);
        FILE* c = fopen(certPath.c_str(), "w");
        ok = k != nullptr && c != nullptr &&
             PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
             PEM_write_X509(c, x) == 1;
        if (k != nullptr)
            ok = fclose(k) == 0 && ok;
        if (c != nullptr)
            ok = fclose(c) == 0 && ok;
    }
    X509_free(x);
    EVP_PKEY_free(key);
    return ok;
}

int Provision(const std::vector<std::string>& args) {
    std::string host = "controller";
    struct Listen {
        std::string addr;
        bool tls;
        int wsport;
    };
    std::vector<Listen> listens;
    std::vector<std::string> alts;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--host" && i + 1 < args.size()) {
            host = args[++i];
        } else if (args[i] == "--alt" && i + 1 < args.size()) {
            alts.push_back(args[++i]);
        } else if (args[i] == "--listen" && i + 1 < args.size()) {
            std::string v = args[++i];
            size_t b = v.rfind(':'), a = b == std::string::npos ? b : v.rfind(':', b - 1);
            if (a == std::string::npos ||
                (v.substr(a + 1, b - a - 1) != "tls" && v.substr(a + 1, b - a - 1) != "plain")) {
                fprintf(stderr, "quor-frontend: bad --listen %s (ADDR:PORT:tls|plain:WSPORT)\n",
                        v.c_str());
                return 2;
            }
            listens.push_back({v.substr(0, a), v.substr(a + 1, b - a - 1) == "tls",
                               atoi(v.substr(b + 1).c_str())});
        } else {
            fprintf(stderr, "quor-frontend: unknown argument %s\n", args[i].c_str());
            return 2;
        }
    }
    // The certificate names the host and each alternative; a name no certificate can hold
    // is refused here rather than left out of it.
    alts.insert(alts.begin(), host);
    for (std::string& a : alts) {
        std::string entry = AltName(a);
        if (entry.empty()) {
            fprintf(stderr, "quor-frontend: %s is neither a host name nor an address\n", a.c_str());
            return 2;
        }
        a = entry;
    }
    std::string dir = QuorPath(kDir);
    if (!MakeDirs(dir) || !MakeDirs(QuorPath("/etc/httpd/conf")) ||
        !MakeDirs(QuorPath("/opt/quor/var/run/bkgws")) || !MakeDirs(QuorPath("/var/log")))
        return Quor::StartupFailed("make the folder", dir, errno);
    std::string key = dir + "/server.key", cert = dir + "/server.pem";
    if ((access(key.c_str(), F_OK) != 0 || access(cert.c_str(), F_OK) != 0) &&
        !MakeCertificate(key, cert, host, alts))
        return Quor::StartupFailed("write the key and certificate", key, errno);
    std::ofstream httpd(QuorPath("/etc/httpd/conf/httpd.conf"));
    httpd << "# Written by quor-frontend: the certificate of the management host.\n"
          << "<VirtualHost _default_:8081>\n    SSLEngine on\n    SSLCertificateFile " << kDir
          << "/server.pem\n    SSLCertificateKeyFile " << kDir << "/server.key\n</VirtualHost>\n";
    std::ofstream conf(dir + "/nginx.conf");
    conf << "# Written by quor-frontend.\n"
         << "load_module /usr/lib/nginx/modules/ngx_stream_module.so;\n"
         << "user " << kWorkerUser << " " << kWorkerUser
         << ";\ndaemon off;\nworker_processes 2;\npid " << dir << "/nginx.pid;\n"
         << "error_log " << QuorPath("/var/log/nginx-error.log") << " notice;\n"
         << "events { worker_connections 1024; }\nstream {\n";
    for (const Listen& l : listens) {
        conf << "    server {\n        listen " << l.addr << (l.tls ? " ssl" : "") << ";\n";
        // A browser's later connections resume its session (tickets, and for clients
        // without them the session cache the workers share) instead of a full handshake.
        if (l.tls)
            conf << "        ssl_certificate " << cert << ";\n        ssl_certificate_key " << key
                 << ";\n        ssl_protocols TLSv1.2 TLSv1.3;\n"
                 << "        ssl_ciphers " << kTls12Ciphers << ";\n"
                 << "        ssl_prefer_server_ciphers off;\n"
                 << "        ssl_session_cache shared:tls:1m;\n"
                 << "        ssl_session_timeout 10m;\n";
        // A plain client that ends its sending side after its request still gets the
        // answer. Not on TLS: there nginx would pass the server's end on as a bare TCP
        // half-close, without TLS's closing alert, which clients take for a cut answer and
        // which drops the session from the cache that TLS 1.2 clients resume from (a TLS
        // 1.2 client's closing alert ends the connection anyway).
        conf << "        proxy_protocol on;\n"
             << (l.tls ? "" : "        proxy_half_close on;\n")
             << "        proxy_pass unix:" << FilterSocket(l.wsport) << ";\n    }\n";
    }
    conf << "}\n";
    httpd.close();
    conf.close();
    if (!httpd || !conf)
        return Quor::StartupFailed("write the configuration in", dir, errno);
    return 0;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Sends the answer, ends the sending side and reads what the client still sends (a
// bounded while) before the close, so that unread request bytes do not reset the
// connection and destroy the answer.
void AnswerAndClose(int client, const std::string& answer) {
    if (WriteAll(client, answer.data(), answer.size())) {
        shutdown(client, SHUT_WR);
        char buf[4096];
        for (int i = 0; i < 4096; ++i) {
            pollfd p = {client, POLLIN, 0};
            if (poll(&p, 1, 2000) != 1 || read(client, buf, sizeof buf) <= 0)
                break;
        }
    }
    close(client);
}

// How long a client has for its PROXY line and header block.
int g_headerMs = 20000;

void Serve(int client, int wsport) {
    std::string in;
    char buf[4096];
    size_t proxyEnd = std::string::npos, headEnd = std::string::npos;
    // The PROXY line and the whole header block, within the client's time.  Nothing goes
    // to the server before the block is complete: only then are the client's own Station
    // and LocalAddr lines known and dropped.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_headerMs);
    bool late = false, tooLong = false;
    while (headEnd == std::string::npos) {
        if (in.size() > kHeaderCap + 128) {
            tooLong = true;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
        pollfd p = {client, POLLIN, 0};
        int r = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            late = true;
        if (r != 1)
            break;
        ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0)
            break;
        in.append(buf, static_cast<size_t>(n));
        FindHeadEnds(in, proxyEnd, headEnd);
    }
    std::string station, local;
    bool proxied =
        proxyEnd != std::string::npos && ParseProxy(in.substr(0, proxyEnd), station, local);
    if (!proxied || headEnd == std::string::npos) {
        // A client that does not send its header block in time, or one too long, is told
        // so; one that went away (or a connection without the PROXY line) is closed.
        if (proxied && (late || tooLong))
            AnswerAndClose(client, late ? RefusalAnswer(408, "Request Timeout")
                                        : RefusalAnswer(431, "Request Header Fields Too Large"));
        else
            close(client);
        return;
    }
    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", ServerSocket(wsport).c_str());
    if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(server);
        server = -1;
    }
    if (server < 0) {
        // The web server refuses (not running): the client is told so rather than left
        // with an empty reply.
        AnswerAndClose(client, UnavailableAnswer());
        return;
    }
    std::string out = RewriteHead(in, proxyEnd, headEnd, station, local);
    bool ok = WriteAll(server, out.data(), out.size());
    // Then both ways until both ends are done.  An end that is done is no longer polled
    // (a closed or reset end stays readable, so polling it would return at once, again
    // and again, until the other end is done too).
    bool clientOpen = ok, serverOpen = ok;
    while (clientOpen || serverOpen) {
        pollfd p[2] = {{clientOpen ? client : -1, POLLIN, 0},
                       {serverOpen ? server : -1, POLLIN, 0}};
        int r = poll(p, 2, 60000);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        if (clientOpen && p[0].revents) {
            ssize_t n = read(client, buf, sizeof buf);
            if (n <= 0 || !WriteAll(server, buf, static_cast<size_t>(n))) {
                clientOpen = false;
                shutdown(server, SHUT_WR);
            }
        }
        if (serverOpen && p[1].revents) {
            ssize_t n = read(server, buf, sizeof buf);
            if (n <= 0 || !WriteAll(client, buf, static_cast<size_t>(n))) {
                serverOpen = false;
                shutdown(client, SHUT_WR);
                break;
            }
        }
    }
    close(server);
    close(client);
}

int Filter(const std::vector<std::string>& args) {
    signal(SIGPIPE, SIG_IGN);
    std::string groupName = Quor::kFrontEndGroup;
    std::vector<int> ports;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--group" && i + 1 < args.size()) {
            groupName = args[++i];
        } else if (args[i] == "--header-seconds" && i + 1 < args.size()) {
            char* end = nullptr;
            long s = strtol(args[++i].c_str(), &end, 10);
            if (*end != '\0' || s < 1 || s > 3600) {
                fprintf(stderr, "quor-frontend: bad --header-seconds %s (1 to 3600)\n",
                        args[i].c_str());
                return 2;
            }
            g_headerMs = static_cast<int>(s * 1000);
        } else {
            ports.push_back(atoi(args[i].c_str()));
        }
    }
    // The folder and the sockets: the filter's own, reached by the group of nginx's
    // workers, by no one else.
    gid_t group;
    if (!Quor::SocketGroup(groupName, static_cast<gid_t>(-1), &group)) {
        fprintf(stderr, "quor-frontend: no group %s\n", groupName.c_str());
        return 2;
    }
    std::string folder = QuorPath("/opt/quor/var/run/bkgws");
    MakeDirs(QuorPath("/opt/quor/var/run"));
    const char* step = "";
    if (!Quor::PrepareSocketFolder(folder, group, &step))
        return Quor::StartupFailed(step, folder, errno);
    std::vector<std::pair<int, int>> listeners;
    for (int port : ports) {
        std::string path = FilterSocket(port);
        if (port <= 0)
            return Quor::StartupFailed("listen on", path, EINVAL);
        Quor::UnixListenerOptions options;
        options.mode = 0660;
        options.group = group;
        options.backlog = 128;
        int s = Quor::ListenUnix(path, options, &step);
        if (s < 0)
            return Quor::StartupFailed("listen on", path, errno);
        listeners.emplace_back(s, port);
    }
    if (listeners.empty()) {
        fprintf(stderr,
                "usage: quor-frontend filter [--group GROUP] [--header-seconds N] WSPORT...\n");
        return 2;
    }
    std::vector<pollfd> p;
    for (auto& l : listeners)
        p.push_back({l.first, POLLIN, 0});
    for (;;) {
        if (poll(p.data(), p.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        for (size_t i = 0; i < p.size(); ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            int c = accept4(p[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                std::thread(Serve, c, listeners[i].second).detach();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "provision")
        return Provision({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "filter")
        return Filter({args.begin() + 1, args.end()});
    fprintf(stderr,
            "usage: quor-frontend provision --host NAME [--alt NAME|ADDR]... --listen "
            "ADDR:PORT:tls|plain:WSPORT...\n"
            "       quor-frontend filter [--group GROUP] [--header-seconds N] WSPORT...\n");
    return 2;
}

// quor-frontend: the HTTP/TLS front end's own parts beside nginx.
//
//   quor-frontend provision --host NAME --listen ADDR:PORT:tls|plain:WSPORT...
//       makes the front end's key and self-signed certificate when they are missing
//       (/opt/wlan/etc/ws/frontend/server.key and server.pem), writes nginx's
//       configuration (/opt/wlan/etc/ws/frontend/nginx.conf: one stream server per
//       --listen, TLS ended there with sessions resumable, the connection handed with the
//       PROXY protocol to the filter socket of WSPORT) and the web server's view of the front end,
//       /etc/httpd/conf/httpd.conf, whose <VirtualHost _default_:8081> block names the
//       certificate.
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
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// A 2048-bit key and a self-signed certificate for the host name, valid ten years.
bool MakeCertificate(const std::string& keyPath, const std::string& certPath,
                     const std::string& host) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* x = X509_new();
    bool ok = key != nullptr && x != nullptr;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(time(nullptr)));
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 10L * 365 * 24 * 3600);
        X509_set_pubkey(x, key);
        X509_NAME* n = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
        X509_set_issuer_name(x, n);
        ok = X509_sign(x, key, EVP_sha256()) > 0;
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
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--host" && i + 1 < args.size()) {
            host = args[++i];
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
    std::string dir = QuorPath(kDir);
    if (!MakeDirs(dir) || !MakeDirs(QuorPath("/etc/httpd/conf")) ||
        !MakeDirs(QuorPath("/opt/quor/var/run/bkgws")) || !MakeDirs(QuorPath("/var/log")))
        return Quor::StartupFailed("make the folder", dir, errno);
    std::string key = dir + "/server.key", cert = dir + "/server.pem";
    if ((access(key.c_str(), F_OK) != 0 || access(cert.c_str(), F_OK) != 0) &&
        !MakeCertificate(key, cert, host))
        return Quor::StartupFailed("write the key and certificate", key, errno);
    std::ofstream httpd(QuorPath("/etc/httpd/conf/httpd.conf"));
    httpd << "# Written by quor-frontend: the certificate of the management host.\n"
          << "<VirtualHost _default_:8081>\n    SSLEngine on\n    SSLCertificateFile " << kDir
          << "/server.pem\n    SSLCertificateKeyFile " << kDir << "/server.key\n</VirtualHost>\n";
    std::ofstream conf(dir + "/nginx.conf");
    conf << "# Written by quor-frontend.\n"
         << "load_module /usr/lib/nginx/modules/ngx_stream_module.so;\n"
         << "user root;\ndaemon off;\nworker_processes 2;\npid " << dir << "/nginx.pid;\n"
         << "error_log " << QuorPath("/var/log/nginx-error.log") << " notice;\n"
         << "events { worker_connections 1024; }\nstream {\n";
    for (const Listen& l : listens) {
        conf << "    server {\n        listen " << l.addr << (l.tls ? " ssl" : "") << ";\n";
        // A browser's later connections resume its session (tickets, and for clients
        // without them the session cache the workers share) instead of a full handshake.
        if (l.tls)
            conf << "        ssl_certificate " << cert << ";\n        ssl_certificate_key " << key
                 << ";\n        ssl_protocols TLSv1.2 TLSv1.3;\n"
                 << "        ssl_session_cache shared:tls:1m;\n"
                 << "        ssl_session_timeout 10m;\n";
        conf << "        proxy_protocol on;\n        proxy_pass unix:" << FilterSocket(l.wsport)
             << ";\n    }\n";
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
            "usage: quor-frontend provision --host NAME --listen ADDR:PORT:tls|plain:WSPORT...\n"
            "       quor-frontend filter [--group GROUP] [--header-seconds N] WSPORT...\n");
    return 2;
}

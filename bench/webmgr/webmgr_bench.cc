// webmgr serving an 8 KB static page on the SSL listener's local socket (with the front
// end's Station line), each connection its own signed-on session: the rate with 50
// connections at once against the same run's rate with one (target: at least 3 times),
// and no request refused or dropped; the two loads alternate in rounds.  A rendered VLAN
// table of 20 rows (peerd answering) is measured against a static file of its size at one
// connection (target: at least 0.2 times), and at 50 connections against its own rate at
// one (target: at least 0.8 times).  The same through nginx
// (TLS) and the filter is reported beside it.
#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/ws/ws_node.h"
#include "../bench_targets.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kConnections = 50;
constexpr int kPageBytes = 8192;
// The two loads alternate in short rounds, so that both see the same machine; the
// figures are the medians over the rounds (the ratio is taken within each round).
constexpr auto kPhase = std::chrono::milliseconds(1000);
constexpr int kRounds = 7;
const char kAuth[] = "Authorization: Basic YWRtaW46c2VjcmV0\r\n";  // admin:secret

// One exchange on a transport: the whole answer, or "" when the connection failed.
struct Transport {
    virtual ~Transport() = default;
    virtual std::string Exchange(const std::string& request) = 0;
};

std::string ReadAll(int fd) {
    std::string out;
    char buf[16384];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 30000) != 1)
            return "";
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0)
            return "";
        if (n == 0)
            return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

struct LocalSocket : Transport {
    std::string path;
    std::string Exchange(const std::string& request) override {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        std::string out;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()))
            out = ReadAll(fd);
        close(fd);
        return out;
    }
};

// TLS to nginx on the node's 127.0.0.1:443; the calling thread is in the node's network.
struct TlsSocket : Transport {
    SSL_CTX* ctx = nullptr;
    std::string Exchange(const std::string& request) override {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(443);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string out;
        SSL* ssl = nullptr;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            (ssl = SSL_new(ctx)) != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1 &&
            SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
            char buf[16384];
            int n;
            while ((n = SSL_read(ssl, buf, sizeof buf)) > 0)
                out.append(buf, static_cast<size_t>(n));
        }
        SSL_free(ssl);
        close(fd);
        return out;
    }
};

std::string Request(const std::string& path, int client, const std::string& extra) {
    return "GET " + path + " HTTP/1.1\r\nHost: 10.77.0.1\r\nStation: 10.0.1." +
           std::to_string(client % 250 + 1) + ":40000\r\n" + extra + "\r\n";
}

std::string CookieOf(const std::string& answer) {
    size_t at = answer.find("Set-Cookie: WSSESSION=");
    if (at == std::string::npos)
        return "";
    at += 22;
    return answer.substr(at, answer.find(';', at) - at);
}

// A signed-on session: the 401 answer's cookie presented with the credentials.
std::string SignOn(Transport& t, int client) {
    std::string first = t.Exchange(Request("/ems/bench.html", client, ""));
    std::string offered = CookieOf(first);
    if (offered.empty()) {
        fprintf(stderr, "webmgr_bench: no cookie offered:\n%s\n", first.c_str());
        return "";
    }
    std::string second = t.Exchange(
        Request("/ems/bench.html", client, "Cookie: WSSESSION=" + offered + "\r\n" + kAuth));
    if (CookieOf(second).empty())
        fprintf(stderr, "webmgr_bench: sign-on refused:\n%.300s\n", second.c_str());
    return CookieOf(second);
}

// A page to load and how its answer is known to be whole.
struct Page {
    std::string path;
    size_t bytes = 0;      // the body's length (static pages)
    bool chunked = false;  // a rendered page: whole when its last chunk came
};

bool Good(const Page& page, const std::string& answer) {
    size_t body = answer.find("\r\n\r\n");
    if (answer.compare(0, 15, "HTTP/1.1 200 OK") != 0 || body == std::string::npos)
        return false;
    if (page.chunked)
        return answer.size() > body + 9 && answer.compare(answer.size() - 5, 5, "0\r\n\r\n") == 0;
    return answer.size() - body - 4 == page.bytes;
}

const Page kStatic = {"/ems/bench.html", static_cast<size_t>(kPageBytes), false};
const Page kRendered = {"/ems/cgi?xmlt_ype=tablero&xml_mod=vlan", 0, true};

struct Figures {
    double rate = NAN;
    long failures = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? NAN : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Rounds of one connection and then n: the medians of both rates and of the ratio.
struct Rounds {
    double one = NAN, many = NAN, ratio = NAN;
    long failures = 0;
};

Rounds Compare(int n, const std::function<std::unique_ptr<Transport>()>& make,
               const std::vector<std::string>& sessions, int netns, const Page& page = kStatic);

// n clients, each on its own session, for one phase; net: a network namespace to enter.
Figures Load(int n, const std::function<std::unique_ptr<Transport>()>& make,
             const std::vector<std::string>& sessions, int netns, const Page& page = kStatic) {
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    Clock::time_point end;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            if (netns >= 0 && setns(netns, CLONE_NEWNET) != 0) {
                failed++;
                return;
            }
            auto t = make();
            std::string req =
                Request(page.path, i, "Cookie: WSSESSION=" + sessions[i] + "\r\n" + kAuth);
            while (!go)
                std::this_thread::yield();
            while (Clock::now() < end) {
                if (Good(page, t->Exchange(req)))
                    done++;
                else
                    failed++;
            }
        });
    }
    auto start = Clock::now();
    end = start + kPhase;
    go = true;
    for (auto& t : threads)
        t.join();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(done) / secs, failed};
}

Rounds Compare(int n, const std::function<std::unique_ptr<Transport>()>& make,
               const std::vector<std::string>& sessions, int netns, const Page& page) {
    // A first round lets the worker pools and caches settle; it is not counted.
    Load(n, make, sessions, netns, page);
    std::vector<double> ones, manys, ratios;
    Rounds r;
    for (int i = 0; i < kRounds; ++i) {
        Figures one = Load(1, make, sessions, netns, page);
        Figures many = Load(n, make, sessions, netns, page);
        ones.push_back(one.rate);
        manys.push_back(many.rate);
        ratios.push_back(many.rate / one.rate);
        r.failures += one.failures + many.failures;
    }
    r.one = Median(ones);
    r.many = Median(manys);
    r.ratio = Median(ratios);
    return r;
}

// The agent's VLAN table: 20 rows.
std::string VlanRows() {
    std::string s = "on 29 vlan get_all_request\nreply\n";
    for (int i = 1; i <= 20; ++i)
        s += "record Name=vlan" + std::to_string(i) + " Tag=" + std::to_string(100 + i) +
             " IpAddress=10.1.0." + std::to_string(i) + "\n";
    return s;
}

}  // namespace

int main() {
    using namespace WsTest;
    QuorBench::Targets targets("webmgr_bench");
    Node node;
    bool up = node.Start();
    if (up) {
        LayOut(node);
        PutFile(node, "/opt/wlan/etc/ws/ems/html/bench.html", std::string(kPageBytes, 'p'));
        InstallPages(node);
        up = node.StartPeerd("peerd", AgentScript() + VlanRows()) &&
             node.StartDaemon(
                 "webmgr", WebmgrArgs(node), [&] { return Serving(node); }, 20000);
    }
    // The login lines are read as they come: an unread /dev/log would stop the writers.
    std::atomic<bool> finished{false};
    std::thread syslog([&] {
        while (!finished)
            node.Syslog(100);
    });
    std::vector<std::string> sessions(kConnections);
    auto local = [&] {
        auto t = std::make_unique<LocalSocket>();
        t->path = ListenerSocket(node, 443);
        return std::unique_ptr<Transport>(std::move(t));
    };
    if (up) {
        auto t = local();
        for (int i = 0; i < kConnections && up; ++i)
            up = !(sessions[i] = SignOn(*t, i)).empty();
    }
    if (!up) {
        fprintf(stderr, "webmgr_bench: the node did not start:\n%s\n%s\n",
                node.Output("webmgr").c_str(), ReadFile(node.Path("/var/log/peerd.jsonl")).c_str());
        targets.NotMeasured("50 connections over 1, local socket");
        targets.NotMeasured("requests refused or dropped");
        finished = true;
        syslog.join();
        return targets.ExitCode();
    }
    Rounds local50 = Compare(kConnections, local, sessions, -1);
    targets.Report("8 KB page, 1 connection, local socket", local50.one, "/s");
    targets.Report("8 KB page, 50 connections, local socket", local50.many, "/s");
    targets.Check("50 connections over 1, local socket", local50.ratio, QuorBench::Goal::kAtLeast,
                  3, "x");
    targets.Check("requests refused or dropped", static_cast<double>(local50.failures),
                  QuorBench::Goal::kAtMost, 0);

    // A rendered table of 20 rows against a static file of the same size, one connection
    // each in alternating rounds; then the rendered page to 50 sessions against one.
    std::string sample = local()->Exchange(
        Request(kRendered.path, 0, "Cookie: WSSESSION=" + sessions[0] + "\r\n" + kAuth));
    if (Good(kRendered, sample)) {
        size_t body = sample.find("\r\n\r\n") + 4;
        Page same = {"/ems/same.html", sample.size() - body, false};
        PutFile(node, "/opt/wlan/etc/ws/ems/html/same.html", std::string(same.bytes, 's'));
        std::vector<double> ratios, rendered, plain;
        Load(1, local, sessions, -1, kRendered);
        for (int i = 0; i < kRounds; ++i) {
            Figures r = Load(1, local, sessions, -1, kRendered);
            Figures p = Load(1, local, sessions, -1, same);
            rendered.push_back(r.rate);
            plain.push_back(p.rate);
            ratios.push_back(r.rate / p.rate);
        }
        targets.Report("rendered VLAN table (20 rows), 1 connection", Median(rendered), "/s");
        targets.Report("static file of its size, 1 connection", Median(plain), "/s");
        targets.Check("rendered over static, 1 connection", Median(ratios),
                      QuorBench::Goal::kAtLeast, 0.2, "x");
        Rounds r50 = Compare(kConnections, local, sessions, -1, kRendered);
        targets.Report("rendered VLAN table, 50 connections", r50.many, "/s");
        targets.Check("rendered, 50 connections over 1", r50.ratio, QuorBench::Goal::kAtLeast, 0.8,
                      "x");
        targets.Check("rendered requests refused or dropped", static_cast<double>(r50.failures),
                      QuorBench::Goal::kAtMost, 0);
    } else {
        fprintf(stderr, "webmgr_bench: the table page did not render:\n%.500s\n", sample.c_str());
        targets.NotMeasured("rendered over static, 1 connection");
        targets.NotMeasured("rendered, 50 connections over 1");
    }

    // Through nginx and the filter.
    std::string out;
    std::string dir = node.Path("/opt/wlan/etc/ws/frontend");
    bool front = node.Run({BuildDir() + "/bin/quor-frontend", "provision", "--host", "ctl1",
                           "--listen", "127.0.0.1:443:tls:443"},
                          &out) == 0 &&
                 node.StartDaemon("filter", {BuildDir() + "/bin/quor-frontend", "filter", "443"},
                                  node.FileReady("/opt/quor/var/run/bkgws/filter-443.sock")) &&
                 node.StartDaemon("nginx",
                                  {"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e",
                                   node.Path("/var/log/nginx-error.log")},
                                  node.FileReady("/opt/wlan/etc/ws/frontend/nginx.pid"));
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    auto tls = [&] {
        auto t = std::make_unique<TlsSocket>();
        t->ctx = ctx;
        return std::unique_ptr<Transport>(std::move(t));
    };
    int netns =
        open(("/proc/" + std::to_string(node.anchor()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (front && netns >= 0) {
        // Wait for nginx's listener, then fresh sessions (the client address differs).
        std::thread([&] {
            if (setns(netns, CLONE_NEWNET) != 0)
                return;
            auto t = tls();
            WaitUntil([&] { return !t->Exchange(Request("/probe/avail", 0, "")).empty(); }, 10000);
            for (int i = 0; i < kConnections; ++i)
                sessions[i] = SignOn(*t, i);
        }).join();
        Rounds t = Compare(kConnections, tls, sessions, netns);
        targets.Report("8 KB page, 1 connection, through nginx", t.one, "/s");
        targets.Report("8 KB page, 50 connections, through nginx", t.many, "/s");
        targets.Report("50 connections over 1, through nginx", t.ratio, "x");
        targets.Report("requests refused or dropped through nginx",
                       static_cast<double>(t.failures));
    } else {
        targets.Report("through nginx: not started", NAN);
    }
    if (netns >= 0)
        close(netns);
    SSL_CTX_free(ctx);
    finished = true;
    syslog.join();
    return targets.ExitCode();
}

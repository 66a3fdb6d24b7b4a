// webmgr serving an 8 KB static page on the SSL listener's local socket (with the front
// end's Station line), each connection its own signed-on session: the rate with 50
// connections at once against the same run's rate with one (target: at least 3 times),
// and no request refused or dropped; the two loads alternate in rounds.  A rendered VLAN
// table of 20 rows (peerd answering) is measured against a static file of its size at one
// connection (target: at least 0.2 times), and at 50 connections against its own rate at
// one (target: at least 0.8 times; beside it the most the request lock, which every page
// handler runs under, lets 50 connections give).  A bulk update of the 20 rows is measured per row
// against 20 single-row updates (target: at most 1.5 times), and a cgi-bin script writing
// 4 MiB against the same file served statically (target: at least 0.3 times the rate).
// A slave's 8 KB page with a passport cookie, verified on every request, at 50 connections
// against one (target: at least 3 times), with the session-cookie rates beside it.  The
// same 8 KB page through nginx (TLS) and the filter against nginx serving the file itself
// over TLS, each client resuming its TLS session as a browser does (target: at least 0.5
// times, on 1 and on 50 connections).  With --rendered only the rendered table against its
// static file is measured (about 30 s, for profiling webmgr while it renders); with --front
// only the front end against nginx alone.
#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/ws/form_encode.h"
#include "../../tests/ws/session_cookie.h"
#include "../../tests/ws/ws_node.h"
#include "../bench_targets.h"
#include "../median.h"
#include "tls_exchange.h"
#include "ws_applsign.h"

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

// TLS to nginx on the node's 127.0.0.1:port, a new connection per request that resumes
// the client's last session, as a browser's requests after its first do; the calling
// thread is in the node's network.
struct TlsSocket : Transport {
    const QuorBench::TlsClient* client = nullptr;
    int port = 443;
    QuorBench::TlsSession session;
    std::string Exchange(const std::string& request) override {
        return client->Exchange(request, port, &session);
    }
};

std::string Request(const std::string& path, int client, const std::string& extra) {
    return "GET " + path + " HTTP/1.1\r\nHost: 10.77.0.1\r\nStation: 10.0.1." +
           std::to_string(client % 250 + 1) + ":40000\r\n" + extra + "\r\n";
}

const auto CookieOf = WsTest::SessionCookieOf;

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

using QuorBench::Median;

// Rounds of one connection and then n: the medians of both rates and of the ratio.
struct Rounds {
    double one = NAN, many = NAN, ratio = NAN;
    long failures = 0;
};

Rounds Compare(int n, const std::function<std::unique_ptr<Transport>()>& make,
               const std::vector<std::string>& sessions, int netns, const Page& page = kStatic,
               bool headers = false);

// The header lines of client i: its session cookie with the credentials, or (headers) the
// lines given.
std::string ClientHeaders(const std::vector<std::string>& sessions, int i, bool headers) {
    return headers ? sessions[i] : "Cookie: WSSESSION=" + sessions[i] + "\r\n" + kAuth;
}

// n clients, each on its own session, for one phase; net: a network namespace to enter.
Figures Load(int n, const std::function<std::unique_ptr<Transport>()>& make,
             const std::vector<std::string>& sessions, int netns, const Page& page = kStatic,
             bool headers = false) {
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
            std::string req = Request(page.path, i, ClientHeaders(sessions, i, headers));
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
               const std::vector<std::string>& sessions, int netns, const Page& page,
               bool headers) {
    // A first round lets the worker pools and caches settle; it is not counted.
    Load(n, make, sessions, netns, page, headers);
    std::vector<double> ones, manys, ratios;
    Rounds r;
    for (int i = 0; i < kRounds; ++i) {
        Figures one = Load(1, make, sessions, netns, page, headers);
        Figures many = Load(n, make, sessions, netns, page, headers);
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

// ---- bulk updates and cgi-bin output ----

std::string Post(const std::string& path, const std::string& session, const std::string& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 10.77.0.1\r\nOrigin: https://10.77.0.1\r\nStation: "
           "10.0.1.1:40000\r\nCookie: WSSESSION=" +
           session + "\r\n" + kAuth +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Seconds that f takes.
double Time(const std::function<void()>& f) {
    auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A bulk update of the 20 VLAN rows against 20 updates of one row each through the
// table's form, in alternating rounds: the per-row times and the ratio's median.
void BulkAgainstSingle(Transport& t, const std::string& session, QuorBench::Targets& targets) {
    std::string rows;
    for (int i = 1; i <= 20; ++i)
        rows += "%250AName%250Dvlan" + std::to_string(i) + "%250A";
    std::string bulk = Post("/ems/ViewRow.jsp", session,
                            "xmlname=vlan&xmltype=table&_submit_bulkupdate=Update&Tag=55"
                            "&refresh=done&initialrowselection=" +
                                rows);
    std::vector<std::string> singles;
    for (int i = 1; i <= 20; ++i)
        singles.push_back(Post("/ems/postAction", session,
                               "xmlname=vlan&xmltype=table&_submit_update=Update&Name=vlan" +
                                   std::to_string(i) + "&Tag=55&refresh=done"));
    auto ok = [](const std::string& a) {
        return a.compare(0, 15, "HTTP/1.1 200 OK") == 0 && a.find("done") != std::string::npos;
    };
    bool good = ok(t.Exchange(bulk)) && ok(t.Exchange(singles[0]));
    if (!good) {
        fprintf(stderr, "webmgr_bench: the updates were not answered:\n%.400s\n",
                t.Exchange(bulk).c_str());
        targets.NotMeasured("bulk update per row over single-row update");
        return;
    }
    std::vector<double> bulkRow, singleRow, ratios;
    for (int round = 0; round < kRounds; ++round) {
        double b = Time([&] { good = ok(t.Exchange(bulk)) && good; }) / 20;
        double s = Time([&] {
                       for (const std::string& r : singles)
                           good = ok(t.Exchange(r)) && good;
                   }) /
                   20;
        bulkRow.push_back(b * 1e3);
        singleRow.push_back(s * 1e3);
        ratios.push_back(b / s);
    }
    targets.Report("bulk update of 20 VLAN rows, per row", Median(bulkRow), "ms");
    targets.Report("single-row update, per row", Median(singleRow), "ms");
    targets.Check("bulk update per row over single-row update", Median(ratios),
                  QuorBench::Goal::kAtMost, 1.5, "x");
    targets.Check("bulk and single updates answered", good ? 0 : 1, QuorBench::Goal::kAtMost, 0);
}

// A cgi-bin script writing 4 MiB against the same file served as a page, one connection,
// in alternating rounds: the rates in MiB/s and the ratio's median.
void CgiAgainstStatic(WsTest::Node& node, Transport& t, const std::string& session,
                      QuorBench::Targets& targets) {
    constexpr size_t kBytes = 4u << 20;
    std::string data(kBytes, 'c');
    WsTest::PutFile(node, "/opt/wlan/etc/ws/ems/html/big.bin", data);
    WsTest::MakeDirs(node, {"/opt/wlan/etc/ws/ems/cgi-bin"});
    std::string script = node.Path("/opt/wlan/etc/ws/ems/cgi-bin/big.sh");
    WsTest::PutFile(
        node, "/opt/wlan/etc/ws/ems/cgi-bin/big.sh",
        "#!/bin/sh\nprintf 'Content-Type: application/octet-stream\\r\\n\\r\\n'\nexec cat " +
            node.Path("/opt/wlan/etc/ws/ems/html/big.bin") + "\n");
    chmod(script.c_str(), 0755);
    std::string auth = "Cookie: WSSESSION=" + session + "\r\n" + kAuth;
    std::string cgi = Request("/ems/cgi-bin/big.sh", 0, auth);
    std::string plain = Request("/ems/big.bin", 0, auth);
    auto whole = [&](const std::string& a) {
        size_t body = a.rfind("\r\n\r\n");
        return a.compare(0, 15, "HTTP/1.1 200 OK") == 0 && body != std::string::npos &&
               a.size() - body - 4 == kBytes;
    };
    if (!whole(t.Exchange(cgi)) || !whole(t.Exchange(plain))) {
        fprintf(stderr, "webmgr_bench: the 4 MiB answers were not whole\n");
        targets.NotMeasured("cgi-bin output over static file");
        return;
    }
    std::vector<double> cgiRate, plainRate, ratios;
    bool good = true;
    for (int round = 0; round < kRounds; ++round) {
        double c = Time([&] {
            for (int i = 0; i < 5; ++i)
                good = whole(t.Exchange(cgi)) && good;
        });
        double p = Time([&] {
            for (int i = 0; i < 5; ++i)
                good = whole(t.Exchange(plain)) && good;
        });
        cgiRate.push_back(20 / c);
        plainRate.push_back(20 / p);
        ratios.push_back(p / c);
    }
    targets.Report("cgi-bin script writing 4 MiB", Median(cgiRate), "MiB/s");
    targets.Report("static 4 MiB file", Median(plainRate), "MiB/s");
    targets.Check("cgi-bin output over static file", Median(ratios), QuorBench::Goal::kAtLeast, 0.3,
                  "x");
    targets.Check("4 MiB answers whole", good ? 0 : 1, QuorBench::Goal::kAtMost, 0);
}

// A slave beside the stand-alone node: the key pair of its front end's provision, and a
// passport for it made with that key; *headers gets each client's cookie line (the passport
// and a session value of its own).
bool StartSlave(WsTest::Node& n, std::vector<std::string>* headers) {
    using namespace WsTest;
    const char kKey[] = "/opt/wlan/etc/ws/frontend/server.key";
    if (!n.Start())
        return false;
    LayOut(n);
    PutFile(n, "/opt/wlan/etc/ws/ems/html/bench.html", std::string(kPageBytes, 'p'));
    std::string conf = Config();
    conf.replace(conf.find("TYPE=standalone"), 15, "TYPE=slave\nMASTER=10.77.0.9");
    size_t at = conf.find("WS_KEY=");
    conf.replace(
        at, conf.find('\n', at) - at,
        std::string("WS_KEY=") + kKey + "\nWS_CERTIFICATE=/opt/wlan/etc/ws/frontend/server.pem");
    PutFile(n, "/opt/wlan/etc/ws/webmgr.conf", conf);
    std::string out;
    if (n.Run({BuildDir() + "/bin/quor-frontend", "provision", "--host", "ctl1", "--listen",
               "127.0.0.1:443:tls:443"},
              &out) != 0 ||
        !n.StartPeerd("peerd", AgentScript()) ||
        !n.StartDaemon(
            "webmgr", WebmgrArgs(n), [&] { return Serving(n); }, 20000)) {
        fprintf(stderr, "webmgr_bench: the slave did not start:\n%s%s\n", out.c_str(),
                n.Output("webmgr").c_str());
        return false;
    }
    FILE* f = fopen(n.Path(kKey).c_str(), "r");
    EVP_PKEY* key = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f != nullptr)
        fclose(f);
    // The slave's address is the agent's (network/HOST).
    std::string text = "time=" + std::to_string(time(nullptr)) +
                       "\r\ntimeout=3600\r\nsessionid=sessionid\r\nuser=admin\r\nlevel=15\r\n"
                       "node=10.77.0.1\r\n" +
                       std::string(5, '\0');
    std::string pem = Quor::Ws::MakePassportPem(text, key, key, EVP_sha256());
    EVP_PKEY_free(key);
    if (pem.empty())
        return false;
    std::string cookie = FormEncode(Quor::Ws::PassportTransport(pem));
    for (int i = 0; i < kConnections; ++i) {
        char session[40];
        snprintf(session, sizeof session, "%032x", i + 1);
        (*headers)[i] = "Cookie: CLUSTERSESSION=" + cookie + "; WSSESSION=" + session + "\r\n";
    }
    return true;
}

// The yardstick of the front end: nginx serving the 8 KB file itself over TLS on
// 127.0.0.1:kAlonePort, with the front end's worker count and TLS lines (certificate,
// protocols, session reuse) copied from the configuration the front end was given, one
// request per connection as there.
constexpr int kAlonePort = 8444;
bool StartNginxAlone(WsTest::Node& node) {
    using namespace WsTest;
    std::string dir = node.Path("/opt/wlan/etc/ws/frontend");
    std::string front = ReadFile(dir + "/nginx.conf"), workers, tls;
    for (size_t at = 0; at < front.size();) {
        size_t end = front.find('\n', at);
        std::string line = front.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? front.size() : end + 1;
        std::string t = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
        if (t.compare(0, 4, "ssl_") == 0)
            tls += "        " + t + "\n";
        else if (t.compare(0, 17, "worker_processes ") == 0)
            workers = t;
    }
    std::string alone = node.Path("/var/nginx-alone");
    MakeDirs(node, {"/var/nginx-alone"});
    std::string conf = "user root;\ndaemon off;\n" + workers + "\npid " + alone +
                       "/nginx.pid;\nerror_log " + alone + "/error.log notice;\n" +
                       "events { worker_connections 1024; }\nhttp {\n    access_log off;\n" +
                       "    client_body_temp_path " + alone + ";\n    proxy_temp_path " + alone +
                       ";\n    fastcgi_temp_path " + alone + ";\n    uwsgi_temp_path " + alone +
                       ";\n    scgi_temp_path " + alone + ";\n    keepalive_timeout 0;\n" +
                       "    server {\n        listen 127.0.0.1:" + std::to_string(kAlonePort) +
                       " ssl;\n" + tls + "        location /ems/ { alias " +
                       node.Path("/opt/wlan/etc/ws/ems/html") + "/; }\n    }\n}\n";
    PutFile(node, "/var/nginx-alone/nginx.conf", conf);
    return node.StartDaemon(
        "nginx-alone",
        {"/usr/sbin/nginx", "-p", alone, "-c", alone + "/nginx.conf", "-e", alone + "/error.log"},
        node.FileReady("/var/nginx-alone/nginx.pid"));
}

// The 8 KB page through nginx (TLS) and the filter, against nginx serving the file itself,
// on 1 connection and on 50 in alternating rounds; each client resumes its TLS session.
void FrontEnd(WsTest::Node& node, std::vector<std::string>& sessions, QuorBench::Targets& targets) {
    using namespace WsTest;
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
                                  node.FileReady("/opt/wlan/etc/ws/frontend/nginx.pid")) &&
                 StartNginxAlone(node);
    int netns =
        open(("/proc/" + std::to_string(node.anchor()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (!front || netns < 0) {
        fprintf(stderr, "webmgr_bench: the front end did not start:\n%s\n%s\n%s\n", out.c_str(),
                ReadFile(node.Path("/var/log/nginx-error.log")).c_str(),
                ReadFile(node.Path("/var/nginx-alone/error.log")).c_str());
        targets.NotMeasured("through nginx and the filter over nginx alone, 1 connection");
        targets.NotMeasured("through nginx and the filter over nginx alone, 50 connections");
        if (netns >= 0)
            close(netns);
        return;
    }
    QuorBench::TlsClient tlsClient;
    auto tls = [&](int port) {
        return [&tlsClient, port] {
            auto t = std::make_unique<TlsSocket>();
            t->client = &tlsClient;
            t->port = port;
            return std::unique_ptr<Transport>(std::move(t));
        };
    };
    // Wait for both listeners, then fresh sessions (the client address differs).
    bool alone = false;
    std::thread([&] {
        if (setns(netns, CLONE_NEWNET) != 0)
            return;
        auto t = tls(443)();
        auto a = tls(kAlonePort)();
        WaitUntil([&] { return !t->Exchange(Request("/probe/avail", 0, "")).empty(); }, 10000);
        alone = WaitUntil([&] { return Good(kStatic, a->Exchange(Request(kStatic.path, 0, ""))); },
                          10000);
        for (int i = 0; i < kConnections; ++i)
            sessions[i] = SignOn(*t, i);
    }).join();
    if (!alone)
        fprintf(stderr, "webmgr_bench: nginx alone did not serve the page:\n%s\n",
                ReadFile(node.Path("/var/nginx-alone/error.log")).c_str());
    // A first round of each lets the pools and caches settle; it is not counted.
    Load(kConnections, tls(443), sessions, netns);
    Load(kConnections, tls(kAlonePort), sessions, netns);
    std::vector<double> f1, a1, f50, a50, r1, r50;
    long failures = 0;
    for (int i = 0; i < kRounds; ++i) {
        Figures f = Load(1, tls(443), sessions, netns);
        Figures a = Load(1, tls(kAlonePort), sessions, netns);
        Figures fm = Load(kConnections, tls(443), sessions, netns);
        Figures am = Load(kConnections, tls(kAlonePort), sessions, netns);
        f1.push_back(f.rate);
        a1.push_back(a.rate);
        f50.push_back(fm.rate);
        a50.push_back(am.rate);
        r1.push_back(f.rate / a.rate);
        r50.push_back(fm.rate / am.rate);
        failures += f.failures + a.failures + fm.failures + am.failures;
    }
    // Whether the clients' handshakes resumed their sessions, from one client's run.
    {
        auto t = tls(443)();
        auto* probe = static_cast<TlsSocket*>(t.get());
        std::thread([&] {
            if (setns(netns, CLONE_NEWNET) != 0)
                return;
            std::string req = Request(kStatic.path, 0, ClientHeaders(sessions, 0, false));
            for (int i = 0; i < 20; ++i)
                t->Exchange(req);
        }).join();
        targets.Report("TLS handshakes that resumed the session, of 20, through nginx",
                       static_cast<double>(probe->session.resumed));
    }
    close(netns);
    targets.Report("8 KB page, 1 connection, through nginx and the filter", Median(f1), "/s");
    targets.Report("8 KB page, 1 connection, nginx alone", Median(a1), "/s");
    targets.Report("8 KB page, 50 connections, through nginx and the filter", Median(f50), "/s");
    targets.Report("8 KB page, 50 connections, nginx alone", Median(a50), "/s");
    targets.Check("through nginx and the filter over nginx alone, 1 connection", Median(r1),
                  QuorBench::Goal::kAtLeast, 0.5, "x", QuorBench::Targets::Spread(a1));
    targets.Check("through nginx and the filter over nginx alone, 50 connections", Median(r50),
                  QuorBench::Goal::kAtLeast, 0.5, "x", QuorBench::Targets::Spread(a50));
    targets.Check("requests refused or dropped, nginx and nginx alone",
                  static_cast<double>(failures), QuorBench::Goal::kAtMost, 0);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace WsTest;
    bool renderedOnly = argc > 1 && strcmp(argv[1], "--rendered") == 0;
    bool frontOnly = argc > 1 && strcmp(argv[1], "--front") == 0;
    QuorBench::Targets targets("webmgr_bench");
    Node node;
    bool up = node.Start();
    if (up) {
        LayOut(node);
        PutFile(node, "/opt/wlan/etc/ws/ems/html/bench.html", std::string(kPageBytes, 'p'));
        InstallPages(node);
        up = node.StartPeerd("peerd",
                             AgentScript() + VlanRows() + "on 29 vlan set_request\nreply\n") &&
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
    if (frontOnly) {
        FrontEnd(node, sessions, targets);
        finished = true;
        syslog.join();
        return targets.ExitCode();
    }
    Rounds local50 = renderedOnly ? Rounds{} : Compare(kConnections, local, sessions, -1);
    if (!renderedOnly) {
        targets.Report("8 KB page, 1 connection, local socket", local50.one, "/s");
        targets.Report("8 KB page, 50 connections, local socket", local50.many, "/s");
        targets.Check("50 connections over 1, local socket", local50.ratio,
                      QuorBench::Goal::kAtLeast, 3, "x");
        targets.Check("requests refused or dropped", static_cast<double>(local50.failures),
                      QuorBench::Goal::kAtMost, 0);

        // The same page on a slave, each request carrying the passport cookie the slave
        // verifies and decrypts; beside it the rates with a session cookie above.
        {
            Node slave;
            std::vector<std::string> passports(kConnections);
            if (StartSlave(slave, &passports)) {
                std::atomic<bool> done{false};
                std::thread slog([&] {
                    while (!done)
                        slave.Syslog(100);
                });
                auto onSlave = [&] {
                    auto t = std::make_unique<LocalSocket>();
                    t->path = ListenerSocket(slave, 443);
                    return std::unique_ptr<Transport>(std::move(t));
                };
                std::string sample = onSlave()->Exchange(Request(kStatic.path, 0, passports[0]));
                if (!Good(kStatic, sample))
                    fprintf(stderr, "webmgr_bench: the slave refused the passport:\n%.400s\n%s\n",
                            sample.c_str(), slave.Output("webmgr").c_str());
                Rounds p = Compare(kConnections, onSlave, passports, -1, kStatic, true);
                targets.Report("8 KB page with a passport cookie, 1 connection, slave", p.one,
                               "/s");
                targets.Report("8 KB page with a passport cookie, 50 connections, slave", p.many,
                               "/s");
                targets.Report("the same page with a session cookie, 1 connection", local50.one,
                               "/s");
                targets.Report("the same page with a session cookie, 50 connections", local50.many,
                               "/s");
                targets.Check("passport cookie: 50 connections over 1", p.ratio,
                              QuorBench::Goal::kAtLeast, 3, "x");
                targets.Check("passport requests refused or dropped",
                              static_cast<double>(p.failures), QuorBench::Goal::kAtMost, 0);
                done = true;
                slog.join();
            } else {
                targets.NotMeasured("passport cookie: 50 connections over 1");
            }
        }
    }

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
        if (renderedOnly) {
            finished = true;
            syslog.join();
            return targets.ExitCode();
        }
        Rounds r50 = Compare(kConnections, local, sessions, -1, kRendered);
        targets.Report("rendered VLAN table, 50 connections", r50.many, "/s");
        // What 50 connections can give at most while pages render one at a time: of a
        // page's time at one connection, all but what a static file of its size takes
        // (reading the request, the session, the write) is spent under the request lock.
        double page = 1 / Median(rendered), file = 1 / Median(plain);
        double most = page / (page - file);
        std::printf(
            "rendered pages run one at a time: every page handler runs under the request "
            "lock, the agent exchange and the transform with it, because the bridge's count "
            "element, the XML service library's calls and the stylesheet cache rely on no "
            "two handlers running at once; with %.0f us of a page's %.0f us under it, 50 "
            "connections can give at most about %.3g times one connection's rate\n",
            (page - file) * 1e6, page * 1e6, most);
        targets.Report("rendered, 50 connections over 1, most the request lock allows", most, "x");
        targets.Check("rendered, 50 connections over 1", r50.ratio, QuorBench::Goal::kAtLeast, 0.8,
                      "x");
        targets.Check("rendered requests refused or dropped", static_cast<double>(r50.failures),
                      QuorBench::Goal::kAtMost, 0);
    } else {
        fprintf(stderr, "webmgr_bench: the table page did not render:\n%.500s\n", sample.c_str());
        targets.NotMeasured("rendered over static, 1 connection");
        targets.NotMeasured("rendered, 50 connections over 1");
    }

    {
        auto t = local();
        BulkAgainstSingle(*t, sessions[0], targets);
        CgiAgainstStatic(node, *t, sessions[0], targets);
    }

    // Through nginx and the filter, against nginx serving the same file itself over TLS.
    FrontEnd(node, sessions, targets);
    finished = true;
    syslog.join();
    return targets.ExitCode();
}

// webmgr's captive portal on the listeners' local sockets (with the front end's Station
// lines), side by side in one run:
//   - the DNAT redirect page at 50 connections at once against the availability probe of
//     the SSL listener at 50 connections (target: at least 0.5 times its rate);
//   - logins on the secure DNAT listener with peerd answering the security manager's
//     check after 200 ms: 10 at once against one at a time (target: at least 5 times the
//     rate, which a request lock around the login would hold near 1).
// The loads alternate in rounds; the figures are medians over the rounds.  The redirect's
// ratio shows the probe's spread over the rounds beside it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/ws/ws_node.h"
#include "../bench_targets.h"
#include "../median.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;
// The redirect's rounds are short and its ratio within a round swings by a tenth: more of
// them keep one slow round out of the median.
constexpr int kRedirectRounds = 9;

std::string Exchange(const std::string& path, const std::string& request) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    std::string out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buf[16384];
        for (;;) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 30000) != 1)
                break;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return out;
}

struct Load {
    std::string socket;
    std::string request;
    std::string expect;  // text of a good answer
};

// n clients repeating one request for the phase; the good answers per second and the
// others counted.
double Rate(int n, const Load& load, std::chrono::milliseconds phase, long* failed) {
    std::atomic<long> done{0}, bad{0};
    std::atomic<bool> go{false};
    Clock::time_point end;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            while (Clock::now() < end) {
                if (Exchange(load.socket, load.request).find(load.expect) != std::string::npos)
                    done++;
                else
                    bad++;
            }
        });
    auto start = Clock::now();
    end = start + phase;
    go = true;
    for (auto& t : threads)
        t.join();
    *failed += bad;
    return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

using QuorBench::Median;

std::string Hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

}  // namespace

QUOR_BENCH_USAGE("",
                 "webmgr's captive portal: the DNAT redirect against the availability probe, "
                 "and logins at once against one at a time");

int main() {
    using namespace WsTest;
    QuorBench::Targets targets("captive_bench");
    // The node's syslog listener queues 512 datagrams, as a machine whose init runs a
    // syslog daemon has it: every redirect writes three lines, and at the kernel's bare
    // default of ten the listener's queue, not the server, sets the rate.
    Node node;
    QuorTest::NodeOptions options;
    options.syslogQueue = 512;
    bool up = node.Start(options);
    targets.Report("syslog listener queue (datagrams)", options.syslogQueue);
    if (!up)
        fprintf(stderr, "captive_bench: the node's kernel host did not start\n");
    std::string out;
    if (up) {
        LayOut(node, "[vpn]\nBASEDIR=/opt/wlan/etc/ws\nHTML_LOC=/opt/wlan/etc/ws/html.vpn\n");
        MakeDirs(node, {"/opt/wlan/etc/ws/html.vpn", "/etc/httpd/conf"});
        std::string cmd =
            "cp " WS_PAGES_DIR "/html.vpn/*.html " + node.Path("/opt/wlan/etc/ws/html.vpn/");
        up = system(cmd.c_str()) == 0;
        if (!up)
            fprintf(stderr, "captive_bench: could not copy the pages: %s\n", cmd.c_str());
        up = up && node.Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                             "-keyout", node.Path("/opt/wlan/etc/ws/certs/portal.key"), "-out",
                             node.Path("/opt/wlan/etc/ws/certs/portal.pem"), "-days", "2", "-subj",
                             "/CN=portal.ctl1.example"},
                            &out) == 0;
        PutFile(node, "/etc/httpd/conf/httpd.conf",
                "<VirtualHost _default_:8081>\nSSLCertificateFile "
                "/opt/wlan/etc/ws/certs/portal.pem\n</VirtualHost>\n");
        // The RADIUS check of guest/pass1, accepted after 200 ms.
        std::string radius = "on 73 raw *\nmatch 0=02000000 8=05000500 20=" + Hex("guestpass1") +
                             "\nrawecho 0=05000000 16=3c00 18=0a00 delay 200\n";
        if (!up)
            fprintf(stderr, "captive_bench: no certificate: %s\n", out.c_str());
        up = up && node.StartPeerd("peerd", AgentScript() + radius) &&
             node.StartDaemon(
                 "webmgr", WebmgrArgs(node), [&] { return Serving(node); }, 20000);
    }
    // The node's own reader takes the syslog lines as they come (each redirect writes
    // three); asking for copies of them here would only slow that reader down.
    const Load redirect = {ListenerSocket(node, 8080),
                           "GET /news/today.html HTTP/1.1\r\nHost: www.example.com\r\nStation: "
                           "10.0.0.5:40000\r\nLocalAddr: 10.9.0.1:8080\r\n\r\n",
                           "/vpn/loginformWebAuth.html\""};
    const Load probe = {ListenerSocket(node, 443),
                        "GET /probe/avail HTTP/1.1\r\nHost: 10.77.0.1\r\nStation: "
                        "10.0.0.5:40000\r\n\r\n",
                        "WS Available"};
    std::string body = "userid=guest&password=pass1&url=http%3A%2F%2Fwww.example.com%2F";
    const Load login = {ListenerSocket(node, 8443),
                        "POST /vpn/loginUser HTTP/1.1\r\nHost: portal.ctl1.example\r\nStation: "
                        "10.0.0.5:40000\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body,
                        "Login Successful"};
    if (up) {
        std::string a = Exchange(redirect.socket, redirect.request);
        up = a.find(redirect.expect) != std::string::npos;
        if (!up)
            fprintf(stderr, "captive_bench: no redirect page:\n%.400s\n", a.c_str());
    }
    if (!up) {
        fprintf(stderr, "captive_bench: the node did not start:\n%s\n%s\n%s\n",
                node.Output("webmgr").c_str(), node.Output("peerd").c_str(), out.c_str());
        targets.NotMeasured("DNAT redirect over the probe, 50 connections");
        targets.NotMeasured("10 logins at once over one at a time");
        return targets.ExitCode();
    }
    long failed = 0;
    std::vector<double> red, prb, ratio;
    Rate(50, redirect, std::chrono::milliseconds(500), &failed);
    Rate(50, probe, std::chrono::milliseconds(500), &failed);
    failed = 0;
    for (int i = 0; i < kRedirectRounds; ++i) {
        double r = Rate(50, redirect, std::chrono::milliseconds(1000), &failed);
        double p = Rate(50, probe, std::chrono::milliseconds(1000), &failed);
        red.push_back(r);
        prb.push_back(p);
        ratio.push_back(r / p);
    }
    targets.Report("DNAT redirect, 50 connections", Median(red), "/s");
    targets.Report("availability probe (SSL listener), 50 connections", Median(prb), "/s");
    targets.Check("DNAT redirect over the probe, 50 connections", Median(ratio),
                  QuorBench::Goal::kAtLeast, 0.5, "x", QuorBench::Targets::Spread(prb));

    std::vector<double> one, ten, lratio;
    for (int i = 0; i < kRounds; ++i) {
        double o = Rate(1, login, std::chrono::milliseconds(2000), &failed);
        double t = Rate(10, login, std::chrono::milliseconds(2000), &failed);
        one.push_back(o);
        ten.push_back(t);
        lratio.push_back(t / o);
    }
    targets.Report("logins (check answered after 200 ms), one at a time", Median(one), "/s");
    targets.Report("logins, 10 at once", Median(ten), "/s");
    targets.Check("10 logins at once over one at a time", Median(lratio), QuorBench::Goal::kAtLeast,
                  5, "x");
    targets.Check("requests refused or dropped", static_cast<double>(failed),
                  QuorBench::Goal::kAtMost, 0);
    return targets.ExitCode();
}

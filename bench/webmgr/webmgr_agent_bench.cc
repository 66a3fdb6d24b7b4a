// The AP table's pages of the demo's controller (scripts/run-demo) with 1,000 discovered APs,
// rendered by webmgr from the real agent and fetched through the front end as a browser
// fetches them: nginx, TLS, a new connection for every request, the demo operator's session.
// Three requests take turns, one of each in every step, so that all three see the same
// machine: the table's first window (rows 1-10, as the menu opens it), a static file of the
// same size, and the table's last window (rows 991-1,000).  The figures are the medians of
// each round's medians.  Targets: the first window at least 0.5 times the static file's
// rate; the last window at most 1.2 times the first window's time.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/e2e/demo_runner.h"
#include "../../tests/ws/session_cookie.h"
#include "../bench_targets.h"
#include "../median.h"
#include "../monotonic_clock.h"
#include "tls_exchange.h"

namespace {

constexpr int kAps = 1000;
constexpr int kRounds = 9;
constexpr int kSteps = 15;  // requests of each kind per round
const char kFirst[] = "/ems/cgi?xmlt_ype=tablero&xml_mod=ats_entry&start=1&tabstart=ats_entry";
const char kLast[] = "/ems/cgi?xml_mod=ats_entry&xmlt_ype=tablero&tabstart=ats_entry&start=991";
const char kStatic[] = "/ems/agent-table-size.html";

using QuorBench::Median;
using QuorBench::NowMs;

std::string Base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Get(const std::string& path, const std::string& headers) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "\r\n";
}

const auto CookieOf = WsTest::SessionCookieOf;

// The answer's body; "" unless the status is 200.
std::string BodyOf(const std::string& answer) {
    size_t at = answer.find("\r\n\r\n");
    if (answer.compare(0, 15, "HTTP/1.1 200 OK") != 0 || at == std::string::npos)
        return "";
    return answer.substr(at + 4);
}

// A demo's text between before and the end of its line.
std::string After(const std::string& text, const std::string& before, char end) {
    size_t at = text.find(before);
    if (at == std::string::npos)
        return "";
    at += before.size();
    return text.substr(at, text.find(end, at) - at);
}

// One kind of request: its text, what a whole answer holds, and its times.
struct Kind {
    const char* what;
    std::string request;
    std::string holds;  // rendered pages: the last row's serial number
    size_t bytes = 0;   // the static file: its body's length
    std::vector<double> roundMs = {};
    bool failed = false;

    double Once(const QuorBench::TlsClient& tls) {
        double t0 = NowMs();
        std::string a = tls.Exchange(request);
        double ms = NowMs() - t0;
        std::string body = BodyOf(a);
        bool whole = bytes != 0 ? body.size() == bytes
                                : body.find(holds) != std::string::npos &&
                                      body.find("</html>") != std::string::npos;
        if (!whole && !failed) {
            fprintf(stderr, "webmgr_agent_bench: %s was not answered whole:\n%.600s\n", what,
                    a.c_str());
            failed = true;
        }
        return ms;
    }
};

}  // namespace

QUOR_BENCH_USAGE("",
                 "the AP table's pages of the demo's controller with 1,000 APs through the "
                 "front end, against a static file");

int main() {
    QuorBench::Targets targets("webmgr_agent_bench");
    setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    setenv("QUOR_SOURCE_DIR", QUOR_BENCH_SOURCE_DIR, 1);
    QuorTest::Demo demo({"QUOR_DEMO_APS=" + std::to_string(kAps)});
    if (!demo.Started(400000)) {
        fprintf(stderr, "webmgr_agent_bench: the demo did not start:\n%s\n", demo.Output().c_str());
        return 2;
    }
    const std::string root = demo.root();
    std::string password = After(demo.Output(), "(operator demo, password ", ')');
    // The controller's namespaces are those of the process its wrapper enters.
    std::string anchor = After(QuorTest::ReadFile(root + "/ctl"), "nsenter -t ", ' ');
    int netns = open(("/proc/" + anchor + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (password.empty() || netns < 0 || setns(netns, CLONE_NEWNET) != 0) {
        fprintf(stderr, "webmgr_agent_bench: no operator password or controller namespace\n");
        return 2;
    }
    close(netns);

    // The operator's session: the cookie offered, then presented with the credentials.
    QuorBench::TlsClient tls;
    std::string offered = CookieOf(tls.Exchange(Get("/ems/EMS.html", "")));
    std::string auth = "Authorization: Basic " + Base64("demo:" + password) + "\r\n";
    std::string session = CookieOf(
        tls.Exchange(Get("/ems/EMS.html", "Cookie: WSSESSION=" + offered + "\r\n" + auth)));
    if (session.empty()) {
        fprintf(stderr, "webmgr_agent_bench: the demo operator was not signed on\n");
        return 2;
    }
    std::string headers = "Cookie: WSSESSION=" + session + "\r\n" + auth;

    // AP n is the n-th discovered, transport id n + 4, its serial number six bytes whose
    // last two are the transport id (as the demo's fleet announces them).
    Kind first{"the AP table's rows 1-10", Get(kFirst, headers), ">00:0b:86:00:00:0e<"};
    Kind last{"the AP table's rows 991-1,000", Get(kLast, headers), ">00:0b:86:00:03:ec<"};
    std::string sample = BodyOf(tls.Exchange(first.request));
    if (sample.find(first.holds) == std::string::npos) {
        fprintf(stderr, "webmgr_agent_bench: the AP table's page did not render:\n%.600s\n",
                sample.c_str());
        return 2;
    }
    Kind plain{"a static file of its size", Get(kStatic, headers), ""};
    plain.bytes = sample.size();
    std::ofstream(root + "/opt/wlan/etc/ws/ems/html" + (kStatic + 4))
        << std::string(plain.bytes, 's');

    std::vector<Kind*> kinds = {&first, &plain, &last};
    for (int i = 0; i < 3; ++i)  // warm-up: the agent's and the server's caches
        for (Kind* k : kinds)
            k->Once(tls);
    std::vector<double> rateRatios, timeRatios;
    for (int r = 0; r < kRounds; ++r) {
        std::vector<std::vector<double>> ms(kinds.size());
        for (int s = 0; s < kSteps; ++s)
            for (size_t k = 0; k < kinds.size(); ++k)
                ms[k].push_back(kinds[k]->Once(tls));
        for (size_t k = 0; k < kinds.size(); ++k)
            kinds[k]->roundMs.push_back(Median(ms[k]));
        rateRatios.push_back(plain.roundMs.back() / first.roundMs.back());
        timeRatios.push_back(last.roundMs.back() / first.roundMs.back());
    }
    for (Kind* k : kinds)
        if (k->failed)
            return 2;
    printf("page of 10 rows: %zu bytes, %d APs\n", plain.bytes, kAps);
    for (Kind* k : kinds) {
        double m = Median(k->roundMs);
        printf("%-32s median %8.2f ms (%7.1f /s)\n", k->what, m, 1e3 / m);
        targets.Report(std::string(k->what) + ", a new TLS connection each", 1e3 / m, "/s");
    }
    targets.Check("rows 1-10 rendered from the agent over a static file of its size",
                  Median(rateRatios), QuorBench::Goal::kAtLeast, 0.5, "x");
    targets.Check("rows 991-1,000 over rows 1-10, time", Median(timeRatios),
                  QuorBench::Goal::kAtMost, 1.2, "x");
    return targets.ExitCode();
}

// webmgr behind its front end: nginx ends TLS on the node's loopback ports and hands each
// connection to the filter, which adds the client's and the local address; curl and
// openssl s_client are the clients.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "ws_fixture.h"

namespace WsTest {
namespace {

class WsFrontEnd : public WsNode {
  protected:
    void SetUp() override {
        Prepare();
        if (HasFatalFailure())
            return;
        StartWebmgr();
        if (HasFatalFailure())
            return;
        StartFrontEnd();
    }
    std::string Get(const std::string& url, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> a = {"/usr/bin/curl", "-s", "-i", "-k", "--max-time", "30"};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back(url);
        std::string out;
        // nginx answers once its listeners are bound: the first tries may find none.
        WaitUntil([&] { return node.Run(a, &out, 40000) == 0; }, 10000);
        return out;
    }
};

TEST_F(WsFrontEnd, PagesComeThroughTlsWithTheClientsAddress) {
    std::string a = Get("https://127.0.0.1/probe/avail");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_EQ(Body(a), "<html><head></head>WS Available</html>");
    // The root of the plain port sends the browser to the address it reached, not to the
    // host its Host line names.
    a = Get("http://127.0.0.1/", {"-H", "Host: evil.example"});
    EXPECT_NE(Body(a).find("URL=https://127.0.0.1/ems/EMS.html\""), std::string::npos) << a;
    EXPECT_EQ(Body(a).find("evil"), std::string::npos) << a;
    // A Station line from the client is dropped: the login line names the real client.
    a = Get("https://127.0.0.1/ems/EMS.html", {"-H", "Station: 6.6.6.6:1"});
    std::string cookie = SessionCookie(a);
    ASSERT_FALSE(cookie.empty()) << a;
    a = Get("https://127.0.0.1/ems/EMS.html",
            {"-H", "Station: 6.6.6.6:1", "-u", "admin:secret", "-b", "WSSESSION=" + cookie});
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    std::string line = node.WaitSyslog("Controller Access User admin@");
    EXPECT_NE(line.find("admin@127.0.0.1 "), std::string::npos) << line;
}

TEST_F(WsFrontEnd, TheTlsCertificateIsTheOneTheServerReadsFromHttpdConf) {
    std::string conf = ReadFile(node.Path("/etc/httpd/conf/httpd.conf"));
    EXPECT_NE(conf.find("<VirtualHost _default_:8081>"), std::string::npos) << conf;
    std::string out;
    int rc = -1;
    WaitUntil(
        [&] {
            rc = node.Run({"/bin/sh", "-c",
                           "printf 'GET /probe/avail HTTP/1.1\\r\\n\\r\\n' | /usr/bin/openssl "
                           "s_client -connect 127.0.0.1:443 -quiet -verify_quiet 2>&1"},
                          &out, 20000);
            return out.find("WS Available") != std::string::npos;
        },
        10000);
    EXPECT_NE(out.find("WS Available"), std::string::npos) << rc << out;
    std::string subject;
    node.Run({"/usr/bin/openssl", "x509", "-noout", "-subject", "-in",
              node.Path("/opt/wlan/etc/ws/frontend/server.pem")},
             &subject);
    EXPECT_NE(subject.find("CN = ctl1"), std::string::npos) << subject;
    // A system path, as the server reads it below the root prefix.
    EXPECT_NE(conf.find("SSLCertificateFile /opt/wlan/etc/ws/frontend/server.pem\n"),
              std::string::npos)
        << conf;
}

TEST_F(WsFrontEnd, ABodyPastTheLimitIsAnswered413ThroughTheFrontEnd) {
    Get("https://127.0.0.1/probe/avail");
    std::string big = node.Path("/var/big.body");
    {
        std::ofstream f(big);
        f << "a=" << std::string(10 * 1024 * 1024, 'x');
    }
    // The whole request written at once by a client that reads the answer only as it
    // comes (no "Expect: 100-continue" wait): the answer must still arrive whole.
    std::string req = node.Path("/var/big.request");
    {
        std::ofstream f(req);
        f << "POST /ems/postAction HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
             "application/x-www-form-urlencoded\r\nContent-Length: "
          << (2 + 10 * 1024 * 1024) << "\r\n\r\n"
          << ReadFile(big);
    }
    std::string a;
    node.Run({"/bin/sh", "-c",
              "/usr/bin/openssl s_client -connect 127.0.0.1:443 -quiet -verify_quiet <" + req +
                  " 2>/dev/null"},
             &a, 40000);
    a = a.substr(a.find("HTTP/1.1") == std::string::npos ? 0 : a.find("HTTP/1.1"));
    EXPECT_EQ(Status(a), "HTTP/1.1 413 Payload Too Large") << a.substr(0, 300);
}

TEST_F(WsFrontEnd, WhileTheServerIsDownTheFrontEndAnswers503) {
    Get("https://127.0.0.1/probe/avail");
    node.Stop("webmgr");
    for (const char* url : {"https://127.0.0.1/ems/EMS.html", "http://127.0.0.1/"}) {
        std::string a = Get(url);
        EXPECT_EQ(Status(a), "HTTP/1.1 503 Service Unavailable") << url << "\n" << a;
        EXPECT_NE(Body(a).find("not running"), std::string::npos) << a;
    }
    // Started again, it serves through the same front end (its socket files stayed, so
    // the front end answers 503 until the new server listens).
    StartWebmgr();
    std::string a;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return (a = Get("https://127.0.0.1/probe/avail")).find("WS Available") !=
                   std::string::npos;
        },
        10000))
        << a;
}

// A client's second connection resumes the session of its first, with a TLS 1.3 ticket
// and, for a TLS 1.2 client that takes no tickets, from the session cache nginx's workers
// share; the resumed connection is answered through the filter as the first was.
TEST_F(WsFrontEnd, ASecondConnectionResumesTheTlsSessionOfTheFirst) {
    const std::vector<std::string> kinds[] = {{"-tls1_3"}, {"-tls1_2", "-no_ticket"}};
    for (const auto& kind : kinds) {
        std::string flags;
        for (const std::string& k : kind)
            flags += " " + k;
        SCOPED_TRACE(flags);
        std::string file = node.Path("/var/log/tls-session" + kind[0]);
        auto connect = [&](const std::string& session) {
            std::string out;
            node.Run({"/bin/sh", "-c",
                      "printf 'GET /probe/avail HTTP/1.1\\r\\n\\r\\n' | /usr/bin/openssl "
                      "s_client -connect 127.0.0.1:443 -ign_eof" +
                          flags + " " + session + " 2>&1"},
                     &out, 20000);
            return out;
        };
        std::string first;
        // nginx answers once its listeners are bound: the first tries may find none.
        WaitUntil(
            [&] {
                first = connect("-sess_out " + file);
                return first.find("WS Available") != std::string::npos;
            },
            10000);
        ASSERT_NE(first.find("New, TLSv1."), std::string::npos) << first;
        std::string second = connect("-sess_in " + file);
        EXPECT_NE(second.find("Reused, TLSv1."), std::string::npos) << second;
        EXPECT_NE(second.find("WS Available"), std::string::npos) << second;
    }
}

// The filter alone, with nginx's part played by the test (the PROXY line, then the
// client's bytes) and webmgr's by a stand-in on its socket that writes down each header
// block it gets and answers 204 once the file "go" exists.  The client's time for its
// header block is 1 second.
class WsFilter : public WsNode {
  protected:
    const std::string kProxy = "PROXY TCP4 192.0.2.7 10.77.0.1 40123 443\r\n";
    void SetUp() override {
        ASSERT_TRUE(node.Start());
        MakeDirs(node, {"/var/log"});
        Put("/var/standin.sh",
            "while IFS= read -r line; do printf '%s\\n' \"$line\" >>\"$1\"\n"
            "  [ \"$line\" = \"$(printf '\\r')\" ] && break\ndone\n"
            "while [ ! -e \"$2\" ]; do sleep 0.05; done\n"
            "printf 'HTTP/1.1 204 No Content\\r\\nContent-Length: 0\\r\\n\\r\\n'\n");
        ASSERT_TRUE(node.StartDaemon(
            "filter", {BuildDir() + "/bin/quor-frontend", "filter", "--header-seconds", "1", "443"},
            node.FileReady("/opt/quor/var/run/bkgws/filter-443.sock")))
            << node.Output("filter");
        ASSERT_TRUE(
            node.StartDaemon("standin",
                             {"/usr/bin/socat", "-t", "100", "UNIX-LISTEN:" + Socket(443) + ",fork",
                              "EXEC:/bin/sh " + node.Path("/var/standin.sh") + " " + Got() + " " +
                                  node.Path("/var/go")},
                             node.FileReady("/opt/quor/var/run/bkgws/BKGEMS443BKGEMS")));
    }
    std::string Got() const { return node.Path("/var/got"); }
    std::string Filter() const { return node.Path("/opt/quor/var/run/bkgws/filter-443.sock"); }
    // A shell command's output piped to the filter: what the client got back.
    std::string Through(const std::string& sending) {
        std::string out;
        node.Run(
            {"/bin/sh", "-c", "(" + sending + ") | /usr/bin/socat -t 5 - UNIX-CONNECT:" + Filter()},
            &out, 30000);
        return out;
    }
    static std::string Printf(const std::string& text) {
        std::string quoted;
        for (char c : text)
            quoted += c == '\r'   ? std::string("\\r")
                      : c == '\n' ? std::string("\\n")
                                  : std::string(1, c);
        return "printf '" + quoted + "'";
    }
};

// The server sees the filter's Station and LocalAddr lines and never the client's, however
// the client spells or times them: a header block that does not come whole within the
// client's time (or within 16 KB) is answered by the filter and goes nowhere.
TEST_F(WsFilter, TheServerNeverSeesTheClientsOwnAddressLines) {
    Put("/var/go", "");
    const std::string line = "GET /ems/EMS.html HTTP/1.1\r\n";
    const std::string spoof = "Station: 6.6.6.6:1\r\nlocaladdr:6.6.6.6:2\r\n\r\n";
    struct Case {
        const char* what;
        std::string sending;
        const char* status;  // the filter's own answer, or null: passed on
        bool timed;          // the answer depends on the client's time
    } cases[] = {
        {"the whole block at once", Printf(kProxy + line + spoof), nullptr, false},
        {"a pause inside the block past the client's time",
         Printf(kProxy + line) + "; sleep 3; " + Printf(spoof), "HTTP/1.1 408 Request Timeout",
         true},
        {"a block past 16 KB",
         Printf(kProxy + line) + "; head -c 40000 /dev/zero | tr '\\0' a; " +
             Printf("\r\n" + spoof),
         "HTTP/1.1 431 Request Header Fields Too Large", false},
    };
    for (const Case& c : cases) {
        unlink(Got().c_str());
        std::string a = Through(c.sending);
        std::string got = ReadFile(Got());
        EXPECT_EQ(got.find("6.6.6.6"), std::string::npos) << c.what << "\n" << got.substr(0, 300);
        bool refused = c.status != nullptr && a.compare(0, strlen(c.status), c.status) == 0;
        // On a machine slow enough, a paused block may still have come in time: it is then
        // passed on like a whole one.
        if (c.status != nullptr && (refused || !c.timed)) {
            EXPECT_TRUE(refused) << c.what << "\n" << a;
            EXPECT_EQ(got, "") << c.what;
        } else {
            EXPECT_EQ(a.compare(0, 12, "HTTP/1.1 204"), 0) << c.what << "\n" << a;
            EXPECT_NE(got.find("\nStation: 192.0.2.7:40123\r\nLocalAddr: 10.77.0.1:443\r\n"),
                      std::string::npos)
                << c.what << "\n"
                << got;
        }
    }
}

// A client that goes away while the server has not answered yet leaves the filter
// waiting, not spinning: its CPU time hardly moves while the answer is held back.
TEST_F(WsFilter, AClientThatWentAwayLeavesTheFilterIdle) {
    node.Run({"/bin/sh", "-c",
              Printf(kProxy + "GET /probe/avail HTTP/1.1\r\n\r\n") +
                  " | /usr/bin/socat -t 0 - UNIX-CONNECT:" + Filter()});
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFile(Got()).find("\r\n\r\n") != std::string::npos; }, 10000))
        << ReadFile(Got());
    auto ticks = [&] {
        std::string stat = ReadFile("/proc/" + std::to_string(node.Pid("filter")) + "/stat");
        std::istringstream in(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long sum = 0;
        // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
        for (int i = 1; i <= 13 && in >> field; ++i)
            if (i >= 12)
                sum += atol(field.c_str());
        return sum;
    };
    long before = ticks();
    usleep(2000000);
    long spent = ticks() - before;
    Put("/var/go", "");
    EXPECT_LT(spent, 20) << "CPU ticks of the filter in 2 s with the client gone";
}

// The folder of the listening sockets and the sockets in it: the service's own, reached by
// the front end's group (the one nginx's workers run as) where it must connect, the filter;
// another user neither reaches nor replaces any of them.
TEST_F(WsFrontEnd, TheSocketsAreTheServicesReachedOnlyByTheFrontEndsGroup) {
    struct stat sb {};
    const std::string dir = node.Path("/opt/quor/var/run/bkgws");
    ASSERT_EQ(lstat(dir.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 07777, 0750u) << std::oct << sb.st_mode;
    EXPECT_EQ(sb.st_uid, 0u);
    EXPECT_EQ(sb.st_gid, 33u);  // www-data
    struct Case {
        std::string path;
        mode_t mode;
    } cases[] = {{Socket(443), 0600},
                 {Socket(80), 0600},
                 {Socket(8080), 0600},
                 {dir + "/filter-443.sock", 0660},
                 {dir + "/filter-80.sock", 0660}};
    for (const Case& c : cases) {
        ASSERT_EQ(lstat(c.path.c_str(), &sb), 0) << c.path;
        EXPECT_TRUE(S_ISSOCK(sb.st_mode)) << c.path;
        EXPECT_EQ(sb.st_mode & 07777, c.mode) << c.path << " " << std::oct << sb.st_mode;
    }
    // What a user can do there: connect (a request answered), or replace the socket.
    auto as = [&](const std::string& user, const std::string& command) {
        std::string out;
        int rc = node.Run({"/usr/bin/setpriv", "--reuid=" + user,
                           "--regid=" + std::string(user == "nobody" ? "nogroup" : user),
                           "--clear-groups", "/bin/sh", "-c", command},
                          &out);
        return rc == 0 && out.find("HTTP/1.1") != std::string::npos;
    };
    auto get = [&](const std::string& path) {
        return "printf 'PROXY TCP4 192.0.2.7 127.0.0.1 40123 443\\r\\nGET /probe/avail "
               "HTTP/1.1\\r\\n\\r\\n' | /usr/bin/socat -t 5 - UNIX-CONNECT:" +
               path;
    };
    Get("https://127.0.0.1/probe/avail");
    // The node's root is made private to root: here it is opened for all up to the folder.
    for (const char* up : {"/", "/opt", "/opt/quor", "/opt/quor/var", "/opt/quor/var/run"})
        ASSERT_EQ(chmod(node.Path(up).c_str(), 0755), 0) << up;
    EXPECT_TRUE(as("www-data", get(dir + "/filter-443.sock")));
    for (const std::string& path : {Socket(443), Socket(8080)})
        EXPECT_FALSE(as("www-data", get(path))) << path;
    for (const std::string& path : {dir + "/filter-443.sock", Socket(443)})
        EXPECT_FALSE(as("nobody", get(path))) << path;
    for (const char* user : {"www-data", "nobody"})
        EXPECT_FALSE(as(user, "mv " + dir + "/filter-443.sock " + dir + "/x && echo HTTP/1.1"))
            << user;
}

// Port 80 asks for no credentials and sets no cookie: every path but the probe and the
// root (which sends the browser to the start page over HTTPS) goes to the same path over
// HTTPS at the address the connection came to, whatever the client sends with it (its
// Host line names another host).
TEST_F(WsFrontEnd, PlainHttpSendsEveryPathToHttpsWithoutAskingForCredentials) {
    const char* paths[] = {"/ems/",
                           "/ems/EMS.html",
                           "/ems/Top.html?frame=1",
                           "/ems/upload",
                           "/ems/dwnload?file=a",
                           "/ems/Help/index.html",
                           "/ems/setID",
                           "/ems/cgi?xml_mod=ats_entry&xmlt_ype=tablero",
                           "/vpn/loginUser",
                           "/elsewhere.html"};
    const std::vector<std::string> asks[] = {
        {},
        {"-u", "admin:secret", "-b", "WSSESSION=00112233445566778899aabbccddeeff"},
        {"--data", "username=admin&password=secret"},
    };
    for (const char* p : paths) {
        for (const auto& ask : asks) {
            std::vector<std::string> extra = {"-H", "Host: evil.example:80"};
            extra.insert(extra.end(), ask.begin(), ask.end());
            std::string a = Get(std::string("http://127.0.0.1") + p, extra);
            SCOPED_TRACE(std::string(p) + " " + (ask.empty() ? "" : ask[0]));
            EXPECT_EQ(Status(a), "HTTP/1.1 301 Moved Permanently") << a;
            EXPECT_EQ(Header(a, "Location"), std::string("https://127.0.0.1") + p) << a;
            EXPECT_EQ(Header(a, "WWW-Authenticate"), "") << a;
            EXPECT_EQ(Header(a, "Set-Cookie"), "") << a;
        }
    }
    // The probe stays, for the monitors that watch the plain port.
    std::string a = Get("http://127.0.0.1/probe/avail");
    EXPECT_EQ(Body(a), "<html><head></head>WS Available</html>") << a;
}

// Every answer carries the headers that keep the pages to their own origin (framed only by
// their own pages, nothing loaded or run from elsewhere, types taken as given), and those
// of the TLS port keep the browser to HTTPS: pages, a sign-on challenge, the probe, a
// refusal, the plain port's redirect.
TEST_F(WsFrontEnd, AnswersCarryTheHeadersThatKeepThePagesToTheirOrigin) {
    std::string first = Get("https://127.0.0.1/ems/EMS.html");
    std::string cookie = SessionCookie(first);
    ASSERT_FALSE(cookie.empty()) << first;
    struct Case {
        std::string url;
        std::vector<std::string> extra;
        const char* status;
        bool tls;
    };
    const Case cases[] = {
        {"https://127.0.0.1/probe/avail", {}, "HTTP/1.1 200 OK ", true},
        {"https://127.0.0.1/ems/EMS.html", {}, "HTTP/1.1 401 Unauthorized ", true},
        {"https://127.0.0.1/ems/EMS.html",
         {"-u", "admin:secret", "-b", "WSSESSION=" + cookie},
         "HTTP/1.1 200 OK ",
         true},
        {"https://127.0.0.1/", {}, "HTTP/1.1 200 OK ", true},
        {"https://127.0.0.1/probe/avail", {"-X", "FOO"}, "HTTP/1.1 400 Bad Request", true},
        {"http://127.0.0.1/ems/EMS.html", {}, "HTTP/1.1 301 Moved Permanently", false},
    };
    for (const Case& c : cases) {
        std::string a = Get(c.url, c.extra);
        SCOPED_TRACE(c.url + (c.extra.empty() ? "" : " " + c.extra[0]));
        ASSERT_EQ(Status(a), c.status) << a;
        std::string csp = Header(a, "Content-Security-Policy");
        for (const char* d : {"default-src 'self'", "object-src 'none'", "base-uri 'self'",
                              "frame-ancestors 'self'"})
            EXPECT_NE(csp.find(d), std::string::npos) << d << "\n" << a;
        EXPECT_EQ(Header(a, "X-Frame-Options"), "SAMEORIGIN") << a;
        EXPECT_EQ(Header(a, "X-Content-Type-Options"), "nosniff") << a;
        EXPECT_EQ(Header(a, "Strict-Transport-Security"), c.tls ? "max-age=31536000" : "") << a;
    }
}

// An outside scanner (sslscan) finds TLS 1.2 and 1.3 only, and among the suites the front
// end accepts none without forward secrecy (ECDHE, or TLS 1.3's own) and none in CBC mode.
TEST_F(WsFrontEnd, TheScannerFindsOnlyForwardSecretAeadSuites) {
    Get("https://127.0.0.1/probe/avail");
    std::string out;
    ASSERT_EQ(node.Run({"/usr/bin/sslscan", "--no-colour", "127.0.0.1:443"}, &out, 180000), 0)
        << out;
    for (const char* p : {"SSLv2     disabled", "SSLv3     disabled", "TLSv1.0   disabled",
                          "TLSv1.1   disabled", "TLSv1.2   enabled", "TLSv1.3   enabled"})
        EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
    std::istringstream lines(out);
    std::string line;
    int suites = 0;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string verdict, protocol, size, bits, suite;
        w >> verdict >> protocol >> size >> bits >> suite;
        if (verdict != "Accepted" && verdict != "Preferred")
            continue;
        ++suites;
        bool aead =
            suite.find("GCM") != std::string::npos || suite.find("CHACHA20") != std::string::npos;
        bool forward = protocol == "TLSv1.3" || suite.rfind("ECDHE-", 0) == 0;
        EXPECT_TRUE(aead && forward) << line;
        EXPECT_TRUE(protocol == "TLSv1.2" || protocol == "TLSv1.3") << line;
    }
    EXPECT_GE(suites, 3) << out;
}

// The front end's certificate names its host and address (subjectAltName), has a serial
// of 16 random bytes and is valid a year; a name that no certificate can hold is refused.
TEST_F(WsFrontEnd, TheCertificateNamesItsHostAndAddressWithARandomSerialForAYear) {
    std::string pem = node.Path("/opt/wlan/etc/ws/frontend/server.pem");
    std::string text, serial;
    node.Run({"/usr/bin/openssl", "x509", "-noout", "-ext", "subjectAltName", "-in", pem}, &text);
    EXPECT_NE(text.find("DNS:ctl1, IP Address:127.0.0.1"), std::string::npos) << text;
    node.Run({"/usr/bin/openssl", "x509", "-noout", "-serial", "-in", pem}, &serial);
    EXPECT_EQ(serial.size(), std::string("serial=").size() + 32 + 1) << serial;
    // Still valid in 364 days, no longer in 366.
    const std::pair<int, int> ends[] = {{364, 0}, {366, 1}};
    for (auto [days, rc] : ends) {
        std::string out;
        EXPECT_EQ(node.Run({"/usr/bin/openssl", "x509", "-noout", "-checkend",
                            std::to_string(days * 86400), "-in", pem},
                           &out),
                  rc)
            << days << " days: " << out;
    }
    for (const char* bad : {"a,b", "two words", "IP:1.2.3.4", ""}) {
        std::string out;
        EXPECT_EQ(node.Run({BuildDir() + "/bin/quor-frontend", "provision", "--host", "x", "--alt",
                            bad, "--listen", "127.0.0.1:4443:tls:443"},
                           &out),
                  2)
            << bad;
        EXPECT_NE(out.find("is neither a host name nor an address"), std::string::npos) << out;
    }
}

// nginx's workers, which serve the connections, run as www-data, not as root.
TEST_F(WsFrontEnd, NginxWorkersRunUnprivileged) {
    Get("https://127.0.0.1/probe/avail");
    pid_t master = atoi(ReadFile(node.Path("/opt/wlan/etc/ws/frontend/nginx.pid")).c_str());
    ASSERT_GT(master, 0);
    passwd* www = getpwnam("www-data");
    ASSERT_NE(www, nullptr);
    int workers = 0;
    DIR* d = opendir("/proc");
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        std::string status = ReadFile(std::string("/proc/") + e->d_name + "/status");
        if (status.find("\nPPid:\t" + std::to_string(master) + "\n") == std::string::npos)
            continue;
        ++workers;
        std::string uid = "\nUid:\t" + std::to_string(www->pw_uid) + "\t";
        EXPECT_NE(status.find(uid), std::string::npos) << status;
    }
    if (d != nullptr)
        closedir(d);
    EXPECT_GE(workers, 1);
}

// A plain client that ends its sending side after its request still gets the whole
// answer (socat shuts its write side down at the end of its input).
TEST_F(WsFrontEnd, AClientThatHalfClosesAfterItsRequestGetsItsAnswer) {
    Get("https://127.0.0.1/probe/avail");
    for (const char* peer : {"TCP:127.0.0.1:80"}) {
        std::string out;
        node.Run({"/bin/sh", "-c",
                  std::string("printf 'GET /probe/avail HTTP/1.1\\r\\nHost: ctl1\\r\\n\\r\\n' | "
                              "/usr/bin/socat -t 30 - ") +
                      peer},
                 &out, 40000);
        EXPECT_NE(out.find("WS Available"), std::string::npos) << peer << "\n" << out;
    }
}

}  // namespace
}  // namespace WsTest

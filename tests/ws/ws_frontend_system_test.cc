// webmgr behind its front end: nginx ends TLS on the node's loopback ports and hands each
// connection to the filter, which adds the client's and the local address; curl and
// openssl s_client are the clients.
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
    a = Get("http://127.0.0.1/", {"-H", "Host: ctl1.example"});
    EXPECT_NE(Body(a).find("URL=https://ctl1.example/ems/EMS.html\""), std::string::npos) << a;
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

}  // namespace
}  // namespace WsTest

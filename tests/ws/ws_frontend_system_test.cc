// webmgr behind its front end: nginx ends TLS on the node's loopback ports and hands each
// connection to the filter, which adds the client's and the local address; curl and
// openssl s_client are the clients.
#include <fstream>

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

}  // namespace
}  // namespace WsTest

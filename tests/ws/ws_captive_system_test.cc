// The captive portal through webmgr's redirect listeners with curl as the front end: the
// redirect pages, the login against peerd's security manager and registrar, the custom
// page sets of loginconf.pl and the external portal.
#include <thread>

#include "ws_captive_fixture.h"

namespace WsTest {
namespace {

class WsCaptive : public WsCaptiveNode {
  protected:
    void SetUp() override { PrepareCaptive(); }

    std::string Login(int port, const std::string& station, const std::string& user,
                      const std::string& pw) {
        return Station(port, "/vpn/loginUser", station,
                       {"--data", "userid=" + user + "&password=" + pw +
                                      "&url=http%3A%2F%2Fwww.example.com%2Fnews"});
    }
    size_t Count(const std::string& peer) const { return RawAt(peer).size(); }
};

constexpr char kLoginAction[] =
    "action=\"https://portal.ctl1.example:8443/vpn/loginformWebAuth.html\"";

TEST_F(WsCaptive, AnyPageOnTheDnatPortPostsTheAddressToTheLoginPage) {
    StartWebmgr();
    std::string a = Station(kDnat, "/news/today.html?x=1", "10.0.0.5");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_EQ(Header(a, "Content-Length"), std::to_string(Body(a).size())) << a;
    EXPECT_NE(Body(a).find(kLoginAction), std::string::npos) << a;
    EXPECT_NE(Body(a).find("name=\"url\" type=\"hidden\" "
                           "value=\"http://www.example.com/news/today.html?x=1\""),
              std::string::npos)
        << a;
    EXPECT_NE(node.WaitSyslog("RED | 10.0.0.5:8443 1"), "");
    EXPECT_NE(node.WaitSyslog("RED | 10.0.0.5:8443 2"), "");
    EXPECT_NE(node.WaitSyslog("Captive Portal User(10.0.0.5) Redirected. Sending "
                              "login(https://portal.ctl1.example:8443/vpn/loginformWebAuth.html)"),
              "");
    // What the station asked for is page text, never markup; a long address is cut to
    // fit the page.
    a = Station(kDnat, "/x%22%3E%3Cscript%3E\"><b>", "10.0.0.5");
    EXPECT_EQ(Body(a).find("\"><b>"), std::string::npos) << a;
    EXPECT_NE(Body(a).find("&quot;&gt;&lt;b&gt;"), std::string::npos) << a;
    a = Station(kDnat, "/" + std::string(3000, 'a'), "10.0.0.5");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a.substr(0, 200);
    EXPECT_LE(Body(a).size(), 2047u);
    EXPECT_NE(Body(a).find("</html>"), std::string::npos);
}

TEST_F(WsCaptive, WindowsUpdateDownloadsGetACompleteForbiddenAnswer) {
    StartWebmgr();
    for (int port : {kDnat, kOffbox}) {
        std::string a = Station(port, "/msdownload/update/v3/x.cab", "10.0.0.5", {},
                                "download.windowsupdate.com");
        EXPECT_EQ(Status(a), "HTTP/1.1 403 Forbidden") << a;
        EXPECT_EQ(Header(a, "Content-Length"), "0") << a;
        EXPECT_NE(
            node.WaitSyslog("FOR | 10.0.0.5:" + std::to_string(port == kDnat ? 8443 : 7070) + " 1"),
            "");
    }
    // Either word alone is an ordinary page.
    std::string a = Station(kDnat, "/msdownload/x.cab", "10.0.0.5");
    EXPECT_NE(Body(a).find(kLoginAction), std::string::npos) << a;
}

TEST_F(WsCaptive, TheSecureDnatPortServesLoginFilesAndNoManagementHandler) {
    StartWebmgr();
    std::string a = Station(kSslDnat, "/vpn/loginformWebAuth.html?url=%22%3Ex", "10.0.0.5");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_NE(Body(a).find("action=\"/vpn/loginUser\""), std::string::npos) << a;
    EXPECT_NE(Body(a).find("value=\"&quot;&gt;x\""), std::string::npos) << a;
    EXPECT_NE(node.WaitSyslog("CNT | 10.0.0.5:8443 2"), "");
    for (const char* path :
         {"/ems/save", "/ems/EMS.html", "/ems/secret.txt", "/vpn/nothing.html"}) {
        a = Station(kSslDnat, path, "10.0.0.5");
        EXPECT_EQ(Status(a), "HTTP/1.1 404 Not Found") << path << "\n" << a;
    }
    EXPECT_TRUE(node.ScriptCalls().empty());
    // Any other context: the redirect, the requested address written with https.
    a = Station(kSslDnat, "/mail/inbox", "10.0.0.5");
    EXPECT_NE(Body(a).find(kLoginAction), std::string::npos) << a;
    EXPECT_NE(Body(a).find("value=\"https://www.example.com/mail/inbox\""), std::string::npos) << a;
}

TEST_F(WsCaptive, AnAcceptedLoginLetsTheStationPassWithTheGrantedTimes) {
    StartWebmgr();
    std::string a = Login(kSslDnat, "10.0.0.5", "guest", "pass1");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_NE(Body(a).find("Login Successful"), std::string::npos) << a;
    EXPECT_EQ(Header(a, "Content-Type"), "text/html") << a;
    EXPECT_NE(Body(a).find("http://www.example.com/news"), std::string::npos) << a;
    std::vector<std::string> checks = RawAt("smm");
    ASSERT_EQ(checks.size(), 1u);
    // Type 2, session 6, the lengths, the address in network order, zero times, then the
    // user name and password.
    EXPECT_EQ(checks[0], std::string("02000000") + "0600" + "0000" + "0500" + "0500" + "0a000005" +
                             "0000" + "0000" + Hex("guestpass1"));
    std::vector<std::string> reg;
    WaitUntil([&] { return !(reg = RawAt("registrar")).empty(); }, 5000);
    ASSERT_EQ(reg.size(), 1u);
    // VPN state 12, the address last octet first, state 4, session 60 and idle 10.
    EXPECT_EQ(reg[0], "0000000c0500000a04003c000a");
    std::string cap =
        node.WaitSyslog("Captive Portal User(guest@10.0.0.5) login Request Received.");
    EXPECT_NE(cap.find("CAP"), std::string::npos) << cap;
    EXPECT_NE(node.WaitSyslog("LOG | 10.0.0.5:8443 2"), "");
}

TEST_F(WsCaptive, RefusedSilentUnreachedAndEmptyLoginsGetTheRetryPage) {
    StartWebmgr();
    struct Case {
        const char* user;
        const char* pw;
        const char* error;
        size_t checks;
    };
    const Case cases[] = {{"guest", "wrong", "cred", 1},
                          {"guest", "", "", 0},
                          {"", "x", "", 0},
                          {"slow", "slow", "timeout", 1},
                          {"unreached", "x", "timeout", 1},
                          {"odd", "x", "", 1}};
    for (const Case& c : cases) {
        size_t before = Count("smm");
        std::string a = Login(kSslDnat, "10.0.0.5", c.user, c.pw);
        EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
        EXPECT_NE(Body(a).find("name=\"error\" value=\"" + std::string(c.error) + "\""),
                  std::string::npos)
            << c.user << "/" << c.pw << "\n"
            << a;
        EXPECT_NE(Body(a).find("value=\"http://www.example.com/news\""), std::string::npos) << a;
        EXPECT_EQ(Count("smm") - before, c.checks) << c.user << "/" << c.pw;
    }
    EXPECT_EQ(Count("registrar"), 0u);
}

TEST_F(WsCaptive, ALoginOnAManagementPortIsRefusedAtOnce) {
    StartWebmgr();
    auto t0 = std::chrono::steady_clock::now();
    std::string a =
        Station(kSsl, "/vpn/loginUser", "10.0.0.5", {"--data", "userid=guest&password=pass1"});
    EXPECT_EQ(Status(a), "HTTP/1.1 403 Forbidden") << a;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(Count("smm"), 0u);
}

TEST_F(WsCaptive, TheOffboxPortsPostToTheExternalPortalWithSsidAndController) {
    StartWebmgr();
    for (int port : {kOffbox, kOffboxSsl}) {
        std::string a = Station(port, "/start", "10.0.0.5");
        EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
        EXPECT_NE(Body(a).find("action=\"http://portal.example/in\""), std::string::npos) << a;
        EXPECT_NE(
            Body(a).find("name=\"url\" type=\"hidden\" value=\"http" +
                         std::string(port == kOffboxSsl ? "s" : "") + "://www.example.com/start\""),
            std::string::npos)
            << a;
        EXPECT_NE(Body(a).find("name=\"ssid\" type=\"hidden\" value=\"CorpGuest\""),
                  std::string::npos)
            << a;
        EXPECT_NE(Body(a).find("name=\"controller\" type=\"hidden\" value=\"1\""),
                  std::string::npos)
            << a;
    }
    // The 72-byte lookup went from mailbox 125 to the registrar.
    bool lookup = false;
    for (const std::string& l : node.PeerLog("peerd"))
        lookup = lookup || (l.find("\"registrar\"") != std::string::npos &&
                            l.find("\"len\": 72") != std::string::npos &&
                            l.find(":125\"") != std::string::npos);
    EXPECT_TRUE(lookup);
    // A notification of the agent changes the portal at once.
    EXPECT_EQ(node.Peer("peerd",
                        "send 29 1:1:123 ssl_vars avc_notif record "
                        "ExternalCPURL=http://other.example/login")
                  .substr(0, 2),
              "ok");
    std::string a;
    EXPECT_TRUE(WaitUntil(
        [&] {
            a = Station(kOffbox, "/start", "10.0.0.5");
            return Body(a).find("action=\"http://other.example/login\"") != std::string::npos;
        },
        10000))
        << a;
    // A registrar that does not know the station: a complete 503.
    a = Station(kOffbox, "/start", "10.0.0.6");
    EXPECT_EQ(Status(a), "HTTP/1.1 503 Service Unavailable") << a;
    EXPECT_EQ(Header(a, "Content-Length"), std::to_string(Body(a).size())) << a;
    // No external portal at all: a complete 503 too.
    node.Peer("peerd", "send 29 1:1:123 ssl_vars avc_notif record ExternalCPURL=");
    EXPECT_TRUE(WaitUntil(
        [&] {
            a = Station(kOffbox, "/start", "10.0.0.5");
            return Status(a) == "HTTP/1.1 503 Service Unavailable";
        },
        10000))
        << a;
    EXPECT_EQ(Header(a, "Content-Length"), std::to_string(Body(a).size())) << a;
    EXPECT_NE(Log().find("do_setURL: offbox URL is NOT Configured!!"), std::string::npos);
}

TEST_F(WsCaptive, CustomPageSetsFollowLoginconfAcrossReloads) {
    Put("/opt/wlan/etc/ws/html.vpn.custom/login2.html", "<html>custom login ^url^</html>");
    Put("/opt/wlan/etc/ws/html.vpn.custom/ok2.html", "<html>custom welcome</html>");
    Put("/opt/wlan/etc/ws/html.vpn.custom/ok3.html", "<html>newer welcome</html>");
    Put("/opt/wlan/etc/ws/html.vpn.custom/loginformWebAuthRetry.html", "<html>retry</html>");
    Put("/opt/wlan/etc/ws/cgi-bin.vpn.custom/loginconf.pl",
        "a = 10.9.0.0/16;10.8.4.0/24 login2.html;ok2.html\n");
    StartWebmgr();
    // The default set first; the custom one once the link names it and SIGUSR1 came.
    std::string a = Station(kDnat, "/", "10.8.4.7");
    EXPECT_NE(Body(a).find(kLoginAction), std::string::npos) << a;
    LinkPages("/opt/wlan/etc/ws/html.vpn.custom");
    Reload();
    EXPECT_TRUE(WaitUntil(
        [&] {
            a = Station(kDnat, "/", "10.8.4.7");
            return Body(a).find("/vpn/login2.html\"") != std::string::npos;
        },
        10000))
        << a;
    a = Station(kDnat, "/", "10.7.0.1");
    EXPECT_NE(Body(a).find(kLoginAction), std::string::npos) << a;
    a = Station(kSslDnat, "/vpn/login2.html", "10.8.4.7");
    EXPECT_NE(Body(a).find("custom login"), std::string::npos) << a;
    a = Login(kSslDnat, "10.8.4.7", "guest", "pass1");
    EXPECT_NE(Body(a).find("custom welcome"), std::string::npos) << a;

    // A login waiting on the security manager keeps the table it started with.
    std::string late;
    size_t before = Count("smm");
    std::thread t([&] { late = Login(kSslDnat, "10.8.4.7", "late", "late"); });
    WaitUntil([&] { return Count("smm") > before; }, 10000);
    Put("/opt/wlan/etc/ws/cgi-bin.vpn.custom/loginconf.pl",
        "a = 10.8.4.0/24 login3.html;ok3.html\n");
    Reload();
    WaitUntil(
        [&] {
            return Body(Station(kDnat, "/", "10.8.4.7")).find("/vpn/login3.html\"") !=
                   std::string::npos;
        },
        10000);
    t.join();
    EXPECT_NE(Body(late).find("custom welcome"), std::string::npos) << late;
    a = Login(kSslDnat, "10.8.4.7", "guest", "pass1");
    EXPECT_NE(Body(a).find("newer welcome"), std::string::npos) << a;
}

// Prefix lengths of the custom login configuration: 0 takes every address, a length past
// 32 names no subnet (the entry is passed over, not read as a shorter prefix).
TEST_F(WsCaptive, SubnetPrefixLengthsAreReadAsWritten) {
    for (const char* set : {"2", "3", "4"})
        Put(std::string("/opt/wlan/etc/ws/html.vpn.custom/login") + set + ".html",
            std::string("<html>login ") + set + "</html>");
    Put("/opt/wlan/etc/ws/cgi-bin.vpn.custom/loginconf.pl",
        "a = 10.9.0.0/33 login2.html;ok2.html\n"
        "b = 10.8.4.0/24 login4.html;ok4.html\n"
        "c = 0.0.0.0/0 login3.html;ok3.html\n");
    StartWebmgr();
    LinkPages("/opt/wlan/etc/ws/html.vpn.custom");
    Reload();
    struct Case {
        const char* station;
        const char* page;
    } cases[] = {{"10.8.4.7", "/vpn/login4.html\""},
                 {"10.9.1.1", "/vpn/login3.html\""},
                 {"200.1.1.1", "/vpn/login3.html\""}};
    std::string a;
    // The reload is seen once the /24 entry is.
    EXPECT_TRUE(WaitUntil(
        [&] {
            a = Station(kDnat, "/", "10.8.4.7");
            return Body(a).find(cases[0].page) != std::string::npos;
        },
        10000))
        << a;
    for (const Case& c : cases) {
        a = Station(kDnat, "/", c.station);
        EXPECT_NE(Body(a).find(c.page), std::string::npos) << c.station << "\n" << a;
    }
    EXPECT_NE(Log().find("prefix length 33 of 10.9.0.0 is past 32"), std::string::npos) << Log();
}

}  // namespace
}  // namespace WsTest

namespace WsTest {
namespace {

// The station's mode from the registrar and the encryption device from the agent, asked
// from mailbox 77 by a small program in the node (no page of the server asks them).
TEST_F(WsCaptive, TheModeAndEncryptionQuestionsReadTheirAnswers) {
    auto ask = [&](std::vector<std::string> args) {
        args.insert(args.begin(), BuildDir() + "/bin/ws-cpquery");
        std::string out;
        node.Run(args, &out, 40000);
        size_t at = out.find("answer: ");
        return at == std::string::npos ? out : out.substr(at + 8, out.find('\n', at) - at - 8);
    };
    // Lookup-and-register (type 4), answered with the mode and the VLAN address.
    for (const char* r :
         {"on 6 raw *", "match 0=00000004 4=0a000005", "rawecho 28=00000002 32=0a090001",
          "on 6 raw *", "match 0=00000004 4=0a000007", "rawecho 28=00000003 32=0a090002"})
        ASSERT_EQ(node.Peer("peerd", r).substr(0, 2), "ok") << r;
    EXPECT_EQ(ask({"mode", "10.0.0.5"}), "202 10.9.0.1");
    // Both modes need the encryption device, which nothing turns on.
    EXPECT_EQ(ask({"mode", "10.0.0.7"}), "200 10.9.0.2");
    bool sent = false;
    for (const std::string& l : node.PeerLog("peerd"))
        sent = sent || l.find("\"raw\": \"000000040a000005" + std::string(68, '0') + "\"") !=
                           std::string::npos;
    EXPECT_TRUE(sent);
    // The agent's answer: a response (3) with the device online (3) at 276.
    auto answer = [](int device) {
        std::string hex(280 * 2, '0');
        hex.replace(8, 8, "03000000");
        hex.replace(276 * 2, 8, "0" + std::to_string(device) + "000000");
        return hex;
    };
    ASSERT_EQ(node.Peer("peerd", "on 29 57 2").substr(0, 2), "ok");
    ASSERT_EQ(node.Peer("peerd", "raw " + answer(3)).substr(0, 2), "ok");
    EXPECT_EQ(ask({"encryption"}), "1");
    ASSERT_EQ(node.Peer("peerd", "on 29 57 2").substr(0, 2), "ok");
    ASSERT_EQ(node.Peer("peerd", "raw " + answer(1)).substr(0, 2), "ok");
    EXPECT_EQ(ask({"encryption"}), "0");
}

}  // namespace
}  // namespace WsTest

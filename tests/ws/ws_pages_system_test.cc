// Requests through webmgr's local sockets with curl: the availability probe, redirects,
// sign-on and sessions, page templates, the save script and bad requests.
#include <chrono>
#include <thread>

#include "ws_fixture.h"

namespace WsTest {
namespace {

class WsPages : public WsNode {
  protected:
    void SetUp() override {
        Prepare();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.InstallScriptStubs(
            {"/opt/quor/etc/cli/commitdb.sh", "/opt/quor/etc/cli/resetstat.sh"}));
    }
    // A signed-on session: the 401 answer's cookie with good credentials; the cookie of
    // the session the server then made.
    std::string SignOn(const std::string& page = "/ems/EMS.html", std::string* answer = nullptr,
                       const std::string& creds = "admin:secret") {
        std::string first = Curl(kSsl, page);
        std::string cookie = SessionCookie(first);
        std::string second = Curl(kSsl, page, {"-u", creds, "-b", "WSSESSION=" + cookie});
        if (answer != nullptr)
            *answer = second;
        return SessionCookie(second);
    }
};

TEST_F(WsPages, ProbeAnswersOnEveryManagementPort) {
    StartWebmgr();
    for (int port : {kSsl, kHttp}) {
        std::string a = Curl(port, "/probe/avail?sequence=7");
        EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
        EXPECT_EQ(Header(a, "Content-Length"), "38");
        EXPECT_EQ(Body(a), "<html><head></head>WS Available</html>");
    }
}

TEST_F(WsPages, RootOnTheHttpPortRedirectsToTheStartPageOverHttps) {
    StartWebmgr();
    // To the address the connection came to, as the front end names it, whatever the Host
    // line says.
    std::string a =
        Curl(kHttp, "/", {"-H", "Host: 10.1.2.3:8000", "-H", "LocalAddr: 10.77.0.9:80"});
    EXPECT_NE(Body(a).find("content=\"0; URL=https://10.77.0.9/ems/EMS.html\""), std::string::npos)
        << a;
    EXPECT_TRUE(TagsWhole(Body(a))) << a;
    // Without one: the controller's address.
    a = Curl(kHttp, "/", {"-H", "Host: \"><script>"});
    EXPECT_NE(Body(a).find("URL=https://10.77.0.1/ems/EMS.html\""), std::string::npos) << a;
    a = Curl(kSsl, "/");
    EXPECT_NE(Body(a).find("content=\"0; URL=/ems/EMS.html\""), std::string::npos) << a;
    EXPECT_TRUE(TagsWhole(Body(a))) << a;
}

TEST_F(WsPages, SignOnMakesASessionUnderANewKeyAndFillsTheTemplates) {
    StartWebmgr();
    std::string a = Curl(kSsl, "/ems/EMS.html");
    EXPECT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << a;
    EXPECT_EQ(Header(a, "WWW-Authenticate"), "Basic realm=\"Web Management Interface\"");
    std::string offered = SessionCookie(a);
    EXPECT_EQ(offered.size(), 32u) << a;
    // The challenge's page.
    EXPECT_NE(Body(a).find("Access Unauthorized"), std::string::npos) << a;
    EXPECT_TRUE(TagsWhole(Body(a))) << a;
    EXPECT_NE(a.find("HttpOnly; SameSite=Strict; Secure"), std::string::npos) << a;

    std::string page;
    std::string session = SignOn("/ems/EMS.html", &page);
    EXPECT_EQ(Status(page), "HTTP/1.1 200 OK ") << page;
    EXPECT_EQ(session.size(), 32u) << page;
    EXPECT_NE(session, offered);
    EXPECT_NE(Body(page).find("type=standalone"), std::string::npos) << page;
    EXPECT_EQ(Body(page).find("^time^"), std::string::npos) << page;
    EXPECT_EQ(Header(page, "Content-Length"), std::to_string(Body(page).size()));
    std::string line = node.WaitSyslog("Controller Access User admin@10.0.0.5");
    EXPECT_NE(line.find("WAU"), std::string::npos) << line;
    EXPECT_NE(line.find(" is OK"), std::string::npos) << line;
    // The session serves without a second check; the level is the security manager's.
    size_t checks = node.PeerLog("peerd").size();
    a = Curl(kSsl, "/ems/Top.html", {"-u", "admin:secret", "-b", "WSSESSION=" + session});
    EXPECT_EQ(Body(a), "<html>user=admin level=15 at 10.77.0.1 (Standalone)</html>") << a;
    EXPECT_EQ(node.PeerLog("peerd").size(), checks);
    // A plain page is sent as it is.
    a = Curl(kSsl, "/ems/plain.html", {"-u", "admin:secret", "-b", "WSSESSION=" + session});
    EXPECT_EQ(Body(a), "<html>plain ^time^</html>") << a;
    // Logout ends the session: the same cookie is checked again.
    Curl(kSsl, "/ems/logout", {"-u", "admin:secret", "-b", "WSSESSION=" + session});
    a = Curl(kSsl, "/ems/Top.html", {"-u", "admin:secret", "-b", "WSSESSION=" + session});
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_NE(SessionCookie(a), session);
    EXPECT_GT(node.PeerLog("peerd").size(), checks);
}

TEST_F(WsPages, TwoOperatorsSigningOnAtOnceEachGetTheirOwnAnswer) {
    StartWebmgr();
    // Both checks wait at the security manager at the same time (it answers after 300 ms).
    std::string admin, oper, adminPage, operPage;
    std::thread a([&] { admin = SignOn("/ems/Top.html", &adminPage, "admin:secret"); });
    std::thread b([&] { oper = SignOn("/ems/Top.html", &operPage, "oper:pw2"); });
    a.join();
    b.join();
    ASSERT_FALSE(admin.empty()) << adminPage << Log();
    ASSERT_FALSE(oper.empty()) << operPage << Log();
    EXPECT_NE(admin, oper);
    std::string t = Curl(kSsl, "/ems/Top.html", {"-u", "admin:secret", "-b", "WSSESSION=" + admin});
    EXPECT_NE(Body(t).find("user=admin level=15 "), std::string::npos) << t;
    t = Curl(kSsl, "/ems/Top.html", {"-u", "oper:pw2", "-b", "WSSESSION=" + oper});
    EXPECT_NE(Body(t).find("user=oper level=5 "), std::string::npos) << t;
    // A session's key with another operator's credentials is no session of theirs.
    t = Curl(kSsl, "/ems/Top.html", {"-u", "oper:wrong", "-b", "WSSESSION=" + oper});
    EXPECT_EQ(Status(t), "HTTP/1.1 401 Unauthorized ") << t;
}

TEST_F(WsPages, ACookieTheClientChoseIsNoSession) {
    StartWebmgr();
    std::string a = Curl(kSsl, "/ems/Top.html", {"-b", "WSSESSION=0123456789"});
    EXPECT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << a;
    a = Curl(kSsl, "/ems/Top.html", {"-u", "admin:wrong", "-b", "WSSESSION=0123456789"});
    EXPECT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << a;
    std::string line = node.WaitSyslog("Controller Access User admin@10.0.0.5");
    EXPECT_NE(line.find(" is FAILED"), std::string::npos) << line;
    // A password with the characters a configuration reader would treat specially.
    a = Curl(kSsl, "/ems/Top.html?x=%23%24", {"-u", "admin:se#$\"\\", "-b", "WSSESSION=01"});
    EXPECT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << a;
    EXPECT_EQ(Log().find("secret"), std::string::npos);
}

TEST_F(WsPages, ASilentSecurityManagerFailsTheCheckAfter20Seconds) {
    StartWebmgr();
    ASSERT_EQ(node.Peer("peerd", "on 73 raw *"), "ok");
    ASSERT_EQ(node.Peer("peerd", "silent"), "ok");
    auto t0 = std::chrono::steady_clock::now();
    std::string a = Curl(kSsl, "/ems/EMS.html", {"-u", "admin:secret", "-b", "WSSESSION=01"});
    long s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0)
                 .count();
    EXPECT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << a;
    EXPECT_GE(s, 19);
    EXPECT_LE(s, 26);
    EXPECT_NE(node.WaitSyslog("Controller Access User admin@").find("FAILED"), std::string::npos);
}

// Wrong passwords from a client that waits as it is told: after three free failures the
// next check comes only once a delay (0.25 s, doubling with each failure) has passed
// since the last; one asked before its time is not checked but answered at once with
// the seconds left.  The right password waits its turn too, then clears the count.
TEST_F(WsPages, GuessingBasicPasswordsIsToldToWaitAndTheRightOneWorksAfterTheWait) {
    StartWebmgr();
    std::string cookie = SessionCookie(Curl(kSsl, "/ems/EMS.html"));
    auto ask = [&](const std::string& pw) {
        return Curl(kSsl, "/ems/EMS.html", {"-u", "admin:" + pw, "-b", "WSSESSION=" + cookie});
    };
    auto waitAsTold = [](const std::string& a) {
        int s = atoi(Header(a, "Retry-After").c_str());
        EXPECT_GE(s, 1) << a;
        EXPECT_LE(s, 8) << a;
        std::this_thread::sleep_for(std::chrono::seconds(s));
    };
    int told = 0;
    for (int i = 0; i < 8;) {
        std::string a = ask("guess" + std::to_string(i));
        if (Status(a) == "HTTP/1.1 429 Too Many Requests") {
            ASSERT_LT(++told, 16) << a;
            EXPECT_NE(Body(a).find("Too many failed sign-ons"), std::string::npos) << a;
            waitAsTold(a);
            continue;
        }
        ASSERT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << a;
        ++i;
    }
    // Right behind the eighth failure (a delay of 4 s).
    std::string a = ask("secret");
    ASSERT_EQ(Status(a), "HTTP/1.1 429 Too Many Requests") << a;
    waitAsTold(a);
    EXPECT_EQ(Status(ask("secret")), "HTTP/1.1 200 OK ");
    EXPECT_FALSE(SignOn().empty());
    size_t failed = 0;
    for (const auto& l : node.Syslog())
        failed += l.find("Controller Access User admin@") != std::string::npos &&
                  l.find("FAILED") != std::string::npos;
    EXPECT_EQ(failed, 8u);
}

// Sixty wrong passwords at once from one address: none waits in a worker, so a signed-on
// operator's page is served beside them, and few of them are checked at all (a few at
// once, then one per delay).
TEST_F(WsPages, ParallelGuessesHoldNoWorkerAndAreCheckedAtTheDelaysPace) {
    StartWebmgr();
    std::string session = SignOn();
    std::string cookie = SessionCookie(Curl(kSsl, "/ems/EMS.html"));
    ASSERT_FALSE(cookie.empty());
    std::string dir = node.Path("/var/tmp/guesses");
    ASSERT_EQ(node.Run({"/bin/mkdir", "-p", dir}), 0);
    std::string curl = "/usr/bin/curl -s -i --max-time 30 --unix-socket " + Socket(kSsl) +
                       " -H 'Station: 10.0.0.9:40001' -b WSSESSION=" + cookie;
    std::string burst = "for i in $(seq 60); do " + curl + " -u admin:guess$i " +
                        "http://10.77.0.1/ems/EMS.html > " + dir + "/$i & done; wait";
    int burstRc = -1;
    std::thread guesses([&] { burstRc = node.Run({"/bin/sh", "-c", burst}, nullptr, 60000); });
    std::string page =
        Curl(kSsl, "/ems/Top.html", {"-u", "admin:secret", "-b", "WSSESSION=" + session});
    guesses.join();
    ASSERT_EQ(burstRc, 0);
    EXPECT_EQ(Status(page), "HTTP/1.1 200 OK ") << page;
    int refused = 0, later = 0;
    for (int i = 1; i <= 60; ++i) {
        std::string a = ReadFile(dir + "/" + std::to_string(i));
        if (Status(a) == "HTTP/1.1 401 Unauthorized ") {
            ++refused;
        } else {
            ASSERT_EQ(Status(a), "HTTP/1.1 429 Too Many Requests") << a;
            EXPECT_FALSE(Header(a, "Retry-After").empty()) << a;
            ++later;
        }
    }
    EXPECT_EQ(refused + later, 60);
    // Four at once and three free failures, then one per delay of a burst that ends in
    // seconds.
    EXPECT_LE(refused, 10);
    size_t failed = 0;
    for (const auto& l : node.Syslog(500))
        failed +=
            l.find("admin@10.0.0.9") != std::string::npos && l.find("FAILED") != std::string::npos;
    EXPECT_LE(failed, 10u);
}

TEST_F(WsPages, SaveRunsTheScriptOnlyAtLevel15) {
    StartWebmgr({"-l", "6"});
    std::string session = SignOn();
    // The level given with -l replaces the security manager's.
    std::string a =
        Curl(kSsl, "/ems/Top.html", {"-u", "admin:secret", "-b", "WSSESSION=" + session});
    EXPECT_NE(Body(a).find("user=admin level=6 "), std::string::npos) << a;
    a = Curl(kSsl, "/ems/save", {"-u", "admin:secret", "-b", "WSSESSION=" + session});
    EXPECT_NE(a.find("Authorization denied::Privilege Level outside the Protected Domain!"),
              std::string::npos)
        << a;
    EXPECT_TRUE(node.ScriptCalls().empty());
    // Under another first segment the row is checked all the same.
    a = Curl(kSsl, "/other/save");
    EXPECT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << a;
    EXPECT_TRUE(node.ScriptCalls().empty());
}

TEST_F(WsPages, SaveAtLevel15ReportsTheScriptsResult) {
    StartWebmgr();
    std::string session = SignOn();
    // Posted from the server's own pages.
    std::vector<std::string> post = {"-u",     "admin:secret",
                                     "-b",     "WSSESSION=" + session,
                                     "-H",     "Origin: https://10.77.0.1",
                                     "--data", ""};
    std::string a = Curl(kSsl, "/ems/save", post);
    EXPECT_NE(Body(a).find("Configuration has been Saved!"), std::string::npos) << a;
    ASSERT_EQ(node.ScriptCalls().size(), 1u);
    node.SetScriptAnswer("/opt/quor/etc/cli/commitdb.sh", 1);
    a = Curl(kSsl, "/ems/save", post);
    EXPECT_NE(Body(a).find("Configuration Save Failed!"), std::string::npos) << a;
    // The statistics reset: an empty answer whose header block is complete.
    a = Curl(kSsl, "/ems/resetstat", post);
    EXPECT_EQ(Status(a), "HTTP/1.1 204 No Content ") << a;
    EXPECT_EQ(Header(a, "Cache-Control"), "no-cache") << a;
    EXPECT_EQ(a.find("\r\n\r\n"), a.size() - 4) << a;
    // A reset whose script fails, or is missing, says so.
    node.SetScriptAnswer("/opt/quor/etc/cli/resetstat.sh", 1);
    a = Curl(kSsl, "/ems/resetstat", post);
    EXPECT_NE(Body(a).find("Statistics Reset Failed!"), std::string::npos) << a;
    ASSERT_EQ(unlink(node.Path("/opt/quor/etc/cli/resetstat.sh").c_str()), 0);
    a = Curl(kSsl, "/ems/resetstat", post);
    EXPECT_NE(Body(a).find("Statistics Reset Failed!"), std::string::npos) << a;
    EXPECT_EQ(a.find("204 No Content"), std::string::npos) << a;
}

TEST_F(WsPages, SaveAndResetRunOnlyAtTheirLevelForAPostFromTheServersPages) {
    StartWebmgr();
    std::string admin = SignOn();
    std::string oper = SignOn("/ems/EMS.html", nullptr, "oper:pw2");
    ASSERT_FALSE(oper.empty());
    const std::string origin = "Origin: https://10.77.0.1";
    struct Case {
        const char* what;
        std::vector<std::string> curl;
        const char* status;
    } cases[] = {
        {"level 5",
         {"-u", "oper:pw2", "-b", "WSSESSION=" + oper, "-H", origin, "--data", ""},
         "HTTP/1.1 200 OK"},  // the refusal page
        {"a GET", {"-u", "admin:secret", "-b", "WSSESSION=" + admin}, "HTTP/1.1 405"},
        {"another site",
         {"-u", "admin:secret", "-b", "WSSESSION=" + admin, "-H", "Origin: https://evil.example",
          "--data", ""},
         "HTTP/1.1 403"},
        {"no origin",
         {"-u", "admin:secret", "-b", "WSSESSION=" + admin, "--data", ""},
         "HTTP/1.1 403"},
        {"the remote-login cookie from a link", {"-b", "remlogin=admin/secret"}, "HTTP/1.1 4"},
    };
    for (const char* path : {"/ems/save", "/ems/resetstat"}) {
        for (const Case& c : cases) {
            std::string a = Curl(kSsl, path, c.curl);
            EXPECT_EQ(a.compare(0, strlen(c.status), c.status), 0) << path << " " << c.what << "\n"
                                                                   << a;
            EXPECT_EQ(a.find("No Content"), std::string::npos) << path << " " << c.what;
            EXPECT_EQ(a.find("Saved!"), std::string::npos) << path << " " << c.what;
        }
    }
    EXPECT_TRUE(node.ScriptCalls().empty());
}

TEST_F(WsPages, BadRequestsGetTheirStatus) {
    StartWebmgr();
    std::string session = SignOn();
    std::vector<std::string> auth = {"-u", "admin:secret", "-b", "WSSESSION=" + session};
    // Paths out of the page folder.
    for (const char* p :
         {"/ems/../secret.txt", "/ems/%2e%2e/secret.txt", "/ems/x%00.html", "/ems/nothere.html"}) {
        std::vector<std::string> args = auth;
        args.push_back("--path-as-is");
        std::string a = Curl(kSsl, p, args);
        EXPECT_EQ(Status(a), "HTTP/1.1 404 Not Found") << p << "\n" << a;
        EXPECT_EQ(a.find("not for the web"), std::string::npos);
    }
    // SSL-only rows on the plain port: sent to HTTPS.
    EXPECT_EQ(Status(Curl(kHttp, "/ems/EMS.html")), "HTTP/1.1 301 Moved Permanently");
    // A header block above the limit, a body above the limit, a request line that is none.
    std::string big(20000, 'x');
    EXPECT_EQ(Status(Curl(kSsl, "/probe/avail", {"-H", "X-Big: " + big})),
              "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_EQ(Status(Curl(kSsl, "/probe/avail", {"--data-binary", std::string(60000, 'a')})),
              "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(Status(Curl(kSsl, "/probe/avail", {"-X", "FOO"})), "HTTP/1.1 400 Bad Request");
}

}  // namespace
}  // namespace WsTest

// A real browser signs on through nginx: headless Chromium answers the Basic challenge and
// shows EMS.html with its frame filled from the session; the screenshot is kept with the
// test's output (build/Testing/screenshots).
#include "../harness/browser_fixture.h"
#include "ws_captive_fixture.h"

namespace WsTest {
namespace {

class WsBrowser : public WsNode {};

TEST_F(WsBrowser, ChromiumSignsOnAndShowsTheFrames) {
    Prepare();
    StartWebmgr();
    StartFrontEnd();
    if (HasFatalFailure())
        return;
    QuorTest::Browser browser(node);
    ASSERT_TRUE(browser.Start()) << node.Output("chromium");
    std::string shots = QuorTest::ScreenshotFolder();
    std::string shot = shots + "/ws-ems.png";
    unlink(shot.c_str());
    std::string value;
    bool ok = browser.Open(
        "https://127.0.0.1/ems/EMS.html",
        "(function(){var f=window.frames[0];if(!f||!f.document||!f.document.body)return '';"
        "var t=f.document.body.innerText;return t.indexOf('user=admin')>=0?t:'';})()",
        &value, "admin", "secret", shot);
    EXPECT_TRUE(ok) << value << node.Output("chromium");
    EXPECT_NE(value.find("user=admin level=15 at 10.77.0.1 (Standalone)"), std::string::npos)
        << value;
    EXPECT_EQ(access(shot.c_str(), F_OK), 0);
    RecordProperty("screenshot", shot);
    std::string line = node.WaitSyslog("Controller Access User admin@127.0.0.1");
    EXPECT_NE(line.find(" is OK"), std::string::npos) << line;
}

class WsCaptiveBrowser : public WsCaptiveNode {};

// A station's browser asks for any page through the front end's DNAT ports: the redirect
// page posts it to the login page, where the browser logs in and gets the success page.
TEST_F(WsCaptiveBrowser, ChromiumGoesFromAnyPageThroughTheLoginToTheSuccessPage) {
    PrepareCaptive();
    if (HasFatalFailure())
        return;
    StartWebmgr();
    std::string out;
    ASSERT_EQ(
        node.Run({BuildDir() + "/bin/quor-frontend", "provision", "--host", "127.0.0.1", "--listen",
                  "127.0.0.1:443:tls:443", "--listen", "127.0.0.1:80:plain:80", "--listen",
                  "127.0.0.1:8080:plain:8080", "--listen", "127.0.0.1:8443:tls:8443"},
                 &out),
        0)
        << out;
    ASSERT_TRUE(node.StartDaemon(
        "filter", {BuildDir() + "/bin/quor-frontend", "filter", "443", "80", "8080", "8443"},
        node.FileReady("/opt/quor/var/run/bkgws/filter-8443.sock")));
    std::string dir = node.Path("/opt/wlan/etc/ws/frontend");
    ASSERT_TRUE(node.StartDaemon("nginx",
                                 {"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e",
                                  node.Path("/var/log/nginx-error.log")},
                                 node.FileReady("/opt/wlan/etc/ws/frontend/nginx.pid")))
        << ReadFile(node.Path("/var/log/nginx-error.log"));
    QuorTest::Browser browser(node);
    ASSERT_TRUE(browser.Start()) << node.Output("chromium");
    std::string shots = QuorTest::ScreenshotFolder();
    std::string shot = shots + "/ws-captive-login.png";
    unlink(shot.c_str());
    std::string value;
    // On the login form: fill it in once and send it; on the success page: its text.
    bool ok = browser.Open(
        "http://127.0.0.1:8080/news/today.html",
        "(function(){var b=document.body;if(b&&b.innerText.indexOf('Login Successful')>=0)"
        "return location.href+' '+b.innerText;var f=document.forms[0];"
        "if(f&&f.userid&&!window.sent){window.sent=1;f.userid.value='guest';"
        "f.password.value='pass1';f.submit();}return '';})()",
        &value, "", "", shot);
    EXPECT_TRUE(ok) << value << node.Output("chromium");
    EXPECT_NE(value.find("https://127.0.0.1:8443/vpn/loginUser"), std::string::npos) << value;
    // The address asked for, with the Host line's name (its port is not kept).
    EXPECT_NE(value.find("You asked for: http://127.0.0.1/news/today.html"), std::string::npos)
        << value;
    RecordProperty("screenshot", shot);
    EXPECT_NE(node.WaitSyslog("Captive Portal User(guest@127.0.0.1) login Request Received."), "");
    std::vector<std::string> reg;
    WaitUntil([&] { return !(reg = RawAt("registrar")).empty(); }, 5000);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0], "0000000c0100007f04003c000a");
}

}  // namespace
}  // namespace WsTest

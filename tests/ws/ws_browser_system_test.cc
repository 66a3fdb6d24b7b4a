// A real browser signs on through nginx: headless Chromium answers the Basic challenge and
// shows EMS.html with its frame filled from the session; the screenshot is kept with the
// test's output (build/Testing/screenshots).
#include "../harness/browser_fixture.h"
#include "ws_fixture.h"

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
    std::string shots = BuildDir() + "/Testing/screenshots";
    mkdir((BuildDir() + "/Testing").c_str(), 0755);
    mkdir(shots.c_str(), 0755);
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

}  // namespace
}  // namespace WsTest

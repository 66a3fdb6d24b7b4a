// A headless Chromium inside a test node, driven over the DevTools protocol by
// tests/harness/devtools_client.py (run by /usr/bin/python3 inside the node):
//
//   QuorTest::Browser browser(node);
//   ASSERT_TRUE(browser.Start());
//   std::string value;
//   bool ok = browser.Open("https://127.0.0.1/ems/EMS.html", "document.title", &value,
//                          "admin", "secret", "/path/of/screenshot.png");
//
// Open answers Basic challenges with the credentials, waits until the expression is true
// and gives its value (JSON); the screenshot is saved when a path is given.
#ifndef QUOR_TESTS_HARNESS_BROWSER_FIXTURE_H
#define QUOR_TESTS_HARNESS_BROWSER_FIXTURE_H

#include <string>
#include <vector>

#include "devtools_client.h"
#include "node_fixture.h"

namespace QuorTest {

// The folder of the browser tests' screenshots (build/Testing/screenshots), made when
// missing.
inline std::string ScreenshotFolder() {
    std::string shots = BuildDir() + "/Testing/screenshots";
    mkdir((BuildDir() + "/Testing").c_str(), 0755);
    mkdir(shots.c_str(), 0755);
    return shots;
}

class Browser {
  public:
    explicit Browser(Node& node, int port = 9222) : node_(node), port_(port) {}

    bool Start() {
        std::string profile = node_.Path("/var/lib/chromium-profile");
        mkdir(node_.Path("/var/lib").c_str(), 0755);
        mkdir(profile.c_str(), 0700);
        // Chromium's own temporary files go in the node's tree, which the node removes.
        std::string tmp = node_.Path("/tmp");
        mkdir(tmp.c_str(), 01777);
        return node_.StartDaemon(
            "chromium",
            {"/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
             "--disable-dev-shm-usage", "--ignore-certificate-errors", "--no-first-run",
             "--remote-debugging-port=" + std::to_string(port_), "--user-data-dir=" + profile,
             "about:blank"},
            [] { return true; }, 10000, {"HOME=" + profile, "TMPDIR=" + tmp});
    }

    bool Open(const std::string& url, const std::string& until, std::string* value,
              const std::string& user = "", const std::string& password = "",
              const std::string& screenshot = "", int seconds = 40) {
        std::vector<std::string> argv =
            DevtoolsClientArgv(port_, url, until, user, password, screenshot, seconds);
        std::string out;
        int rc = node_.Run(argv, &out, (seconds + 20) * 1000);
        if (value != nullptr)
            *value = out;
        return rc == 0;
    }

  private:
    Node& node_;
    int port_;
};

}  // namespace QuorTest

#endif

// A node running webmgr: the kernel host, peerd playing the agent's configuration manager
// (29: the controller variables and SSL variables), the security manager (73: one
// operator, admin/secret, level 15; any other password is refused) and the client
// registrar (6), the page folders and configuration under the root, and curl as the
// client on the listeners' local sockets.
#ifndef QUOR_TESTS_WS_WS_FIXTURE_H
#define QUOR_TESTS_WS_WS_FIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "html_tags.h"
#include "session_cookie.h"
#include "ws_node.h"

namespace WsTest {

class WsNode : public ::testing::Test {
  protected:
    Node node;

    void Put(const std::string& rel, const std::string& text) { PutFile(node, rel, text); }

    // The node, peerd, the folders and pages; webmgr is started by the test.
    // extraScript: more of peerd's rules (the agent's tables).
    void Prepare(bool sslVars = true, const std::string& extraConfig = "",
                 const std::string& extraScript = "") {
        ASSERT_TRUE(node.Start());
        LayOut(node, extraConfig);
        ASSERT_TRUE(node.StartPeerd("peerd", AgentScript(sslVars) + extraScript));
    }

    std::vector<std::string> Args(const std::vector<std::string>& extra = {}) {
        return WebmgrArgs(node, extra);
    }
    std::string Socket(int port) const { return ListenerSocket(node, port); }
    bool Serving() const { return WsTest::Serving(node); }
    void StartWebmgr(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(node.StartDaemon(
            "webmgr", Args(extra), [this] { return Serving(); }, 20000));
    }

    // nginx on the node's addr:443 (TLS) and :80, and the filter before webmgr.
    void StartFrontEnd(const std::string& addr = "127.0.0.1") {
        std::string why;
        ASSERT_TRUE(WsTest::StartFrontEnd(node, addr, "ctl1", &why)) << why;
    }

    // curl on a listener's socket: the whole answer (headers and body) as it came.
    std::string Curl(int port, const std::string& path, const std::vector<std::string>& extra = {},
                     int* rc = nullptr) {
        std::vector<std::string> a = {"/usr/bin/curl", "-s", "-i",
                                      "--max-time",    "30", "--unix-socket",
                                      Socket(port),    "-H", "Station: 10.0.0.5:40001"};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back("http://10.77.0.1" + path);
        std::string out;
        int r = node.Run(a, &out, 40000);
        if (rc != nullptr)
            *rc = r;
        return out;
    }
    // A session of the operator, signed on as a browser does (the cookie of the first
    // answer, then the credentials with it); "" when it was refused.
    std::string SignOn(const std::string& user, const std::string& pw) {
        std::string cookie = SessionCookie(Curl(kSsl, "/ems/EMS.html"));
        return SessionCookie(
            Curl(kSsl, "/ems/EMS.html", {"-u", user + ":" + pw, "-b", "WSSESSION=" + cookie}));
    }
    static std::string Status(const std::string& answer) {
        return answer.substr(0, answer.find("\r\n"));
    }
    static std::string Body(const std::string& answer) {
        size_t at = answer.find("\r\n\r\n");
        return at == std::string::npos ? "" : answer.substr(at + 4);
    }
    static std::string Header(const std::string& answer, const std::string& name) {
        size_t end = answer.find("\r\n\r\n");
        size_t at = answer.find("\r\n" + name + ":");
        if (at == std::string::npos || at > end)
            return "";
        size_t from = at + 2 + name.size() + 1;
        while (from < answer.size() && answer[from] == ' ')
            ++from;
        return answer.substr(from, answer.find("\r\n", from) - from);
    }
    // The session cookie's value from an answer's Set-Cookie line.
    static std::string SessionCookie(const std::string& answer) { return SessionCookieOf(answer); }
    std::string Log() const { return node.Output("webmgr"); }
};

}  // namespace WsTest

#endif

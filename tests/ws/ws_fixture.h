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

#include "../harness/node_fixture.h"

namespace WsTest {

using QuorTest::BuildDir;
using QuorTest::Node;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

constexpr int kSsl = 443, kHttp = 80;

// The answers of the agent (29) and of the security manager (73).  The operator check
// request is type 20 (14000000), session 6, then the lengths (5 and 6) at 8 and the name
// and password from 24; the answer echoes it with prv_lvl (18) and auth_status (20).
inline std::string AgentScript(bool sslVars = true) {
    std::string s =
        "mailbox 29 agent\n"
        "on 29 wnc_vars get_request\n"
        "reply\n"
        "record ControllerIndex=1 VirtualIpAddress=10.77.0.1 HostName=ctl1 "
        "EncryptionModuleAvail=3\n"
        "mailbox 6 registrar raw\n"
        "mailbox 73 smm raw\n"
        "on 73 raw *\n"
        "rawecho 20=0000\n"
        "on 73 raw *\n"
        "match 0=14000000 8=05000600 24=61646d696e736563726574\n"
        "rawecho 18=0f00 20=0100\n";
    if (sslVars)
        s += "on 29 ssl_vars get_request\nreply\nrecord ExternalCPURL=http://portal.example/in\n";
    else
        s += "on 29 ssl_vars get_request\nsilent\n";
    return s;
}

inline std::string Config(const std::string& extra = "") {
    return "[network]\nHOST=10.77.0.1\nSSLPORT=443\nHTTPPORT=80\nDNATPORT=8080\n"
           "SSLDNATPORT=8443\nCPLOGOFFPORT=9090\nOFFBOXDNAT=7070\nOFFBOXSSLDNAT=7071\n"
           "[controller]\nTYPE=standalone\n"
           "[default]\nDEF_APP=ems\n"
           "[ems]\nBASEDIR=/opt/wlan/etc/ws/ems\nHTML_LOC=/opt/wlan/etc/ws/ems/html\n"
           "DEF_IX=EMS.html\n"
           "[cryptossl]\nWS_KEY=/opt/wlan/etc/ws/certs/ws.key\n"
           "SERVER_KEY=/opt/wlan/etc/ws/certs/ws.key\nWS_KEY_BITS=2048\n"
           "P10_FILE=/opt/wlan/etc/ws/certs/ws.p10\nP10_CN=ctl1.example\n"
           "P10_EMAIL=ops@example.com\nP10_O=Example\nP10_OU=Wireless\nP10_postalCode=12345\n"
           "P10_L=Springfield\nP10_ST=State\nP10_C=US\nSESSIONTOUT=1800\n" +
           extra;
}

class WsNode : public ::testing::Test {
  protected:
    Node node;

    static void MakeDirs(Node& n, std::initializer_list<const char*> dirs) {
        for (const char* d : dirs) {
            std::string path;
            std::string rel = d;
            size_t at = 0;
            while ((at = rel.find('/', at + 1)) != std::string::npos)
                mkdir(n.Path(rel.substr(0, at)).c_str(), 0755);
            mkdir(n.Path(rel).c_str(), 0755);
        }
    }
    void Put(const std::string& rel, const std::string& text) {
        std::ofstream(node.Path(rel)) << text;
    }

    // The node, peerd, the folders and pages; webmgr is started by the test.
    void Prepare(bool sslVars = true, const std::string& extraConfig = "") {
        ASSERT_TRUE(node.Start());
        MakeDirs(node, {"/opt/wlan/var/run", "/opt/wlan/etc/ws/ems/html/Images",
                        "/opt/wlan/etc/ws/ems/Images", "/opt/wlan/etc/ws/certs",
                        "/opt/quor/var/run", "/opt/quor/var/log", "/opt/quor/etc/cli"});
        Put("/opt/wlan/etc/ws/webmgr.conf", Config(extraConfig));
        Put("/opt/wlan/etc/ws/ems/html/EMS.html",
            "<html><frameset><frame src=\"Top.html\"></frameset>time=^time^ type=^type^</html>");
        Put("/opt/wlan/etc/ws/ems/html/Top.html",
            "<html>user=^userid^ level=^level^ at ^topipaddress^ (^toptype^)</html>");
        Put("/opt/wlan/etc/ws/ems/html/plain.html", "<html>plain ^time^</html>");
        Put("/opt/wlan/etc/ws/ems/secret.txt", "not for the web");
        ASSERT_TRUE(node.StartPeerd("peerd", AgentScript(sslVars)));
    }

    std::vector<std::string> Args(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> a = {BuildDir() + "/bin/webmgr", "-c",
                                      node.Path("/opt/wlan/etc/ws/webmgr.conf")};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::string Socket(int port) const {
        return node.Path("/opt/quor/var/run/bkgws/BKGEMS" + std::to_string(port) + "BKGEMS");
    }
    // The six listeners' sockets exist.
    bool Serving() const {
        for (int p : {443, 80, 8080, 8443, 7070, 7071})
            if (access(Socket(p).c_str(), F_OK) != 0)
                return false;
        return true;
    }
    void StartWebmgr(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(node.StartDaemon(
            "webmgr", Args(extra), [this] { return Serving(); }, 20000));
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
    static std::string SessionCookie(const std::string& answer) {
        size_t at = answer.find("Set-Cookie: WSSESSION=");
        if (at == std::string::npos)
            return "";
        at += 22;
        return answer.substr(at, answer.find(';', at) - at);
    }
    std::string Log() const { return node.Output("webmgr"); }
};

}  // namespace WsTest

#endif

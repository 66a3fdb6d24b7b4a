// A node for webmgr without the test framework (tests and benchmarks): the agent's and
// security manager's answers from peerd, the configuration, the page folders, and the
// listeners' socket paths.
#ifndef QUOR_TESTS_WS_WS_NODE_H
#define QUOR_TESTS_WS_WS_NODE_H

#include <sys/stat.h>

#include <fstream>
#include <initializer_list>
#include <string>

#include "../harness/node_fixture.h"

namespace WsTest {

using QuorTest::BuildDir;
using QuorTest::Node;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

constexpr int kSsl = 443, kHttp = 80;

// The answers of the agent (29) and of the security manager (73, after 300 ms).  The operator check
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
        "rawecho 18=0f00 20=0100 delay 300\n"
        // A second operator, oper/pw2, whose level comes as its group (prv_lvl 0).
        "on 73 raw *\n"
        "match 0=14000000 8=04000300 24=6f706572707732\n"
        "rawecho 16=0500 20=0100 delay 300\n";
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

inline void MakeDirs(Node& n, std::initializer_list<const char*> dirs) {
    for (const char* d : dirs) {
        std::string rel = d;
        size_t at = 0;
        while ((at = rel.find('/', at + 1)) != std::string::npos)
            mkdir(n.Path(rel.substr(0, at)).c_str(), 0755);
        mkdir(n.Path(rel).c_str(), 0755);
    }
}

inline void PutFile(Node& n, const std::string& rel, const std::string& text) {
    std::ofstream(n.Path(rel)) << text;
}

// The folders, the configuration and the pages (the node is started).
inline void LayOut(Node& n, const std::string& extraConfig = "") {
    MakeDirs(n, {"/opt/wlan/var/run", "/opt/wlan/etc/ws/ems/html/Images",
                 "/opt/wlan/etc/ws/ems/Images", "/opt/wlan/etc/ws/certs", "/opt/quor/var/run",
                 "/opt/quor/var/log", "/opt/quor/etc/cli"});
    PutFile(n, "/opt/wlan/etc/ws/webmgr.conf", Config(extraConfig));
    PutFile(n, "/opt/wlan/etc/ws/ems/html/EMS.html",
            "<html><frameset><frame src=\"Top.html\"></frameset>time=^time^ type=^type^</html>");
    PutFile(n, "/opt/wlan/etc/ws/ems/html/Top.html",
            "<html>user=^userid^ level=^level^ at ^topipaddress^ (^toptype^)</html>");
    PutFile(n, "/opt/wlan/etc/ws/ems/html/plain.html", "<html>plain ^time^</html>");
    PutFile(n, "/opt/wlan/etc/ws/ems/secret.txt", "not for the web");
}

#ifdef WS_PAGES_DIR
// The installed page files (stylesheets, page descriptions, frames) under the ems folder.
inline void InstallPages(Node& n) {
    std::string ems = n.Path("/opt/wlan/etc/ws/ems");
    std::string cmd = "cp -r " WS_PAGES_DIR "/XSLT " WS_PAGES_DIR "/XML " WS_PAGES_DIR "/Styles " +
                      ems + " && cp " WS_PAGES_DIR "/html/*.html " + ems + "/html/";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "could not copy the page files: %s\n", cmd.c_str());
}
#endif

// The front end on addr: its key and certificate for the host and addr (kept when they
// exist), nginx on addr:443 (TLS) and :80, and the filter before webmgr; false with *why
// when it did not start.
inline bool StartFrontEnd(Node& n, const std::string& addr, const std::string& host,
                          std::string* why) {
    std::string out;
    if (n.Run({BuildDir() + "/bin/quor-frontend", "provision", "--host", host, "--alt", addr,
               "--listen", addr + ":443:tls:443", "--listen", addr + ":80:plain:80"},
              &out) != 0) {
        *why = "provision: " + out;
        return false;
    }
    if (!n.StartDaemon("filter", {BuildDir() + "/bin/quor-frontend", "filter", "443", "80"},
                       n.FileReady("/opt/quor/var/run/bkgws/filter-80.sock"))) {
        *why = "filter: " + n.Output("filter");
        return false;
    }
    std::string dir = n.Path("/opt/wlan/etc/ws/frontend");
    if (!n.StartDaemon("nginx",
                       {"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e",
                        n.Path("/var/log/nginx-error.log")},
                       n.FileReady("/opt/wlan/etc/ws/frontend/nginx.pid"))) {
        *why = "nginx: " + ReadFile(n.Path("/var/log/nginx-error.log"));
        return false;
    }
    return true;
}

inline std::vector<std::string> WebmgrArgs(Node& n, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> a = {BuildDir() + "/bin/webmgr", "-c",
                                  n.Path("/opt/wlan/etc/ws/webmgr.conf")};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

inline std::string ListenerSocket(const Node& n, int port) {
    return n.Path("/opt/quor/var/run/bkgws/BKGEMS" + std::to_string(port) + "BKGEMS");
}

// The six listeners' sockets exist.
inline bool Serving(const Node& n) {
    for (int p : {443, 80, 8080, 8443, 7070, 7071})
        if (access(ListenerSocket(n, p).c_str(), F_OK) != 0)
            return false;
    return true;
}

}  // namespace WsTest

#endif

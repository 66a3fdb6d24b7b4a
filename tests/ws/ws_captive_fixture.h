// A webmgr node for the captive portal: the vpn folders and pages, the server certificate
// named in the front end's configuration, and peerd playing the security manager's
// RADIUS checks (73) and the registrar's SSID lookups (6) besides the agent.
#ifndef QUOR_TESTS_WS_WS_CAPTIVE_FIXTURE_H
#define QUOR_TESTS_WS_WS_CAPTIVE_FIXTURE_H

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ws_fixture.h"

namespace WsTest {

constexpr int kDnat = 8080, kSslDnat = 8443, kOffbox = 7070, kOffboxSsl = 7071;

inline std::string Hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// One RADIUS check rule: user and password (type 2, the lengths at 8, the credentials at
// 20) answered with the given type, session and idle times, after delay ms (-1: silent).
inline std::string RadiusRule(const std::string& user, const std::string& pw, int type, int session,
                              int idle, int delay) {
    char lens[16], times[64];
    snprintf(lens, sizeof lens, "%02x00%02x00", static_cast<unsigned>(user.size()),
             static_cast<unsigned>(pw.size()));
    snprintf(times, sizeof times, "0=%02x000000 16=%02x%02x 18=%02x%02x", type, session & 0xff,
             (session >> 8) & 0xff, idle & 0xff, (idle >> 8) & 0xff);
    std::string r =
        "on 73 raw *\nmatch 0=02000000 8=" + std::string(lens) + " 20=" + Hex(user + pw) + "\n";
    if (delay < 0)
        return r + "silent\n";
    return r + "rawecho " + times + " delay " + std::to_string(delay) + "\n";
}

inline std::string CaptiveScript() {
    return RadiusRule("guest", "pass1", 5, 60, 10, 200) + RadiusRule("guest", "wrong", 6, 0, 0, 0) +
           RadiusRule("slow", "slow", 0, 0, 0, -1) + RadiusRule("late", "late", 5, 1, 1, 2500) +
           // The RADIUS server did not answer the security manager (type 7), and an outcome
           // of no known type.
           RadiusRule("unreached", "x", 7, 0, 0, 0) + RadiusRule("odd", "x", 9, 0, 0, 0) +
           // The SSID of station 10.0.0.5 (the lookup's type in host order, the SSID at 8).
           "on 6 raw *\nmatch 0=00000002 4=0500000a\nrawecho 0=02000000 8=" + Hex("CorpGuest") +
           "00\n";
}

inline const char* VpnConfig() {
    return "[vpn]\nBASEDIR=/opt/wlan/etc/ws\nHTML_LOC=/opt/wlan/etc/ws/html.vpnlink\n";
}

class WsCaptiveNode : public WsNode {
  protected:
    void PrepareCaptive(const std::string& extraConfig = "") {
        Prepare(true, VpnConfig() + extraConfig, CaptiveScript());
        if (HasFatalFailure())
            return;
        MakeDirs(node,
                 {"/opt/wlan/etc/ws/html.vpn", "/opt/wlan/etc/ws/html.vpn.custom",
                  "/opt/wlan/etc/ws/Images.vpn.custom", "/opt/wlan/etc/ws/Styles.vpn.custom",
                  "/opt/wlan/etc/ws/Jscript.vpn.custom", "/opt/wlan/etc/ws/cgi-bin.vpn.custom",
                  "/opt/quor/etc/ws/html.vpn", "/etc/httpd/conf", "/opt/quor/images"});
#ifdef WS_PAGES_DIR
        std::string cmd =
            "cp " WS_PAGES_DIR "/html.vpn/*.html " + node.Path("/opt/wlan/etc/ws/html.vpn/") +
            " && cp " WS_PAGES_DIR "/html.vpn/*.html " + node.Path("/opt/quor/etc/ws/html.vpn/");
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        InstallPages(node);
#endif
        LinkPages("/opt/wlan/etc/ws/html.vpn");
        std::string out;
        ASSERT_EQ(node.Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                            "-keyout", node.Path("/opt/wlan/etc/ws/certs/portal.key"), "-out",
                            node.Path("/opt/wlan/etc/ws/certs/portal.pem"), "-days", "2", "-subj",
                            "/O=Example/CN=portal.ctl1.example"},
                           &out),
                  0)
            << out;
        Put("/etc/httpd/conf/httpd.conf",
            "Listen 8081\n<VirtualHost _default_:8081>\nSSLEngine on\n"
            "SSLCertificateFile /opt/wlan/etc/ws/certs/portal.pem\n</VirtualHost>\n");
    }

    // html.vpnlink names the page set in use (a system path).
    void LinkPages(const std::string& target) {
        std::string link = node.Path("/opt/wlan/etc/ws/html.vpnlink");
        unlink(link.c_str());
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    }

    void Reload() {
        std::string pid = ReadFile(node.Path("/opt/wlan/var/run/webmgr.pid"));
        ASSERT_FALSE(pid.empty());
        ASSERT_EQ(kill(atoi(pid.c_str()), SIGUSR1), 0);
    }

    // curl on a listener's socket as the front end hands a station's connection over.
    std::string Station(int port, const std::string& path, const std::string& station,
                        const std::vector<std::string>& extra = {},
                        const std::string& host = "www.example.com") {
        std::vector<std::string> a = {"/usr/bin/curl",
                                      "-s",
                                      "-i",
                                      "--max-time",
                                      "40",
                                      "--unix-socket",
                                      Socket(port),
                                      "-H",
                                      "Station: " + station + ":40001",
                                      "-H",
                                      "LocalAddr: 10.9.0.1:" + std::to_string(port)};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back("http://" + host + path);
        std::string out;
        node.Run(a, &out, 45000);
        return out;
    }

    // The raw messages peerd got on one of its mailboxes (hex).
    std::vector<std::string> RawAt(const std::string& peer) const {
        std::vector<std::string> got;
        for (const std::string& l : node.PeerLog("peerd")) {
            if (l.find("\"peer\": \"" + peer + "\"") == std::string::npos)
                continue;
            size_t at = l.find("\"raw\": \"");
            if (at != std::string::npos) {
                at += 8;
                got.push_back(l.substr(at, l.find('"', at) - at));
            }
        }
        return got;
    }
};

}  // namespace WsTest

#endif

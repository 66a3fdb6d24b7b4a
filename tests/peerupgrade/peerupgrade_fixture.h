// Controllers for the PeerUpgrade tests: nodes of tests/harness/node_fixture.h with the
// heartbeat's configuration, the pair's key, a running version 4.1-61, a database and a
// stored image 4.2-7, the outside programs (kivcli, the heartbeat's init script, the
// image scripts, restoredb.sh) played by script stand-ins.
#ifndef QUOR_TESTS_PEERUPGRADE_PEERUPGRADE_FIXTURE_H
#define QUOR_TESTS_PEERUPGRADE_PEERUPGRADE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../harness/node_fixture.h"

namespace QuorTest {

constexpr const char* kPairKey = "an HA pair's key of 32 bytes....";
constexpr const char* kKivcli = "/opt/quor/bin/kivcli";
constexpr const char* kHeartbeat = "/etc/init.d/heartbeat";
constexpr const char* kRestoreDb = "/opt/quor/etc/cli/restoredb.sh";
constexpr const char* kNewImage = "/opt/quor/images/quor-4.2-7";
constexpr const char* kRunningImage = "/opt/quor/images/quor-4.1-61";

// Writes a file under the node's root, making its folders.
inline void PutFile(Node& n, const std::string& sysPath, const std::string& text,
                    mode_t mode = 0644) {
    std::string path = n.Path(sysPath);
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    chmod(path.c_str(), mode);
}

// Lays the files of one controller whose HA peer is peer.
inline void PrepareController(Node& n, const std::string& peer, const std::string& haExtra = "") {
    PutFile(n, "/etc/ha.d/ha.cf",
            "debug 1\nucast eth0 " + peer +
                "\nremote_kiv_local_port 8300\nremote_kiv_peer_port 8300\n" + haExtra);
    PutFile(n, "/etc/ha.d/rkiv.key", kPairKey, 0600);
    PutFile(n, "/opt/quor/etc/version", "4.1-61\n");
    PutFile(n, "/opt/quor/etc/quordb.dbs", "the database\n");
    PutFile(n, "/opt/wlan/var/run/.keep", "");
    PutFile(n, "/tmp/.keep", "");
    ASSERT_TRUE(n.InstallScriptStubs(
        {kKivcli, kHeartbeat, kRestoreDb, std::string(kNewImage) + "/setup.sh",
         std::string(kNewImage) + "/is_downgrade.pl", std::string(kRunningImage) + "/setup.sh",
         std::string(kRunningImage) + "/is_downgrade.pl"}));
    // is_downgrade.pl says "upgrade".
    n.SetScriptAnswer(std::string(kNewImage) + "/is_downgrade.pl", 1);
    n.SetScriptAnswer(std::string(kRunningImage) + "/is_downgrade.pl", 1);
}

// The stand-ins' calls of one program, in order: each call's JSON line.
inline std::vector<std::string> CallsOf(const Node& n, const std::string& sysPath) {
    std::vector<std::string> out;
    for (const std::string& l : n.ScriptCalls())
        if (l.find("\"path\": \"" + sysPath + "\"") != std::string::npos ||
            l.find("\"path\":\"" + sysPath + "\"") != std::string::npos)
            out.push_back(l);
    return out;
}

// The programs the stand-ins were called as, in order (the image folder left out).
inline std::vector<std::string> CallOrder(const Node& n) {
    std::vector<std::string> out;
    for (const std::string& l : n.ScriptCalls()) {
        size_t at = l.find("\"path\":");
        if (at == std::string::npos)
            continue;
        at = l.find('"', at + 7) + 1;
        std::string path = l.substr(at, l.find('"', at) - at);
        out.push_back(path.substr(path.rfind('/') + 1));
    }
    return out;
}

inline std::string FileText(const Node& n, const std::string& sysPath) {
    return ReadFile(n.Path(sysPath));
}
inline bool Exists(const Node& n, const std::string& sysPath) {
    struct stat st;
    return lstat(n.Path(sysPath).c_str(), &st) == 0;
}

// The node listens on TCP port 8300 of address (in /proc/net/tcp's form, "0100000A").
inline Node::Ready ListensOn(Node& n, const std::string& hexAddr) {
    return [&n, hexAddr] {
        std::string t = ReadFile("/proc/" + std::to_string(n.anchor()) + "/net/tcp");
        return t.find(hexAddr + ":206C 00000000:0000 0A") != std::string::npos;
    };
}

inline std::vector<std::string> PeerUpgradeCommand(std::vector<std::string> words) {
    words.insert(words.begin(), {BinPath("PeerUpgrade"), "upgrade"});
    return words;
}

}  // namespace QuorTest

#endif

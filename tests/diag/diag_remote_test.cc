// diagd on a controller node joined to a second node: messages from the other node are
// refused, and findings carry the MAC address of the controller's interface "quor".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../harness/node_fixture.h"

using namespace QuorTest;

namespace {

std::string Bin(const std::string& name) {
    std::string dir = BuildDir();
    char cwd[4096];
    if (dir[0] != '/' && getcwd(cwd, sizeof cwd))
        dir = std::string(cwd) + "/" + dir;
    return dir + "/bin/" + name;
}

// A type-23 registrar event (controller address in conflict) for client ...:last, in hex.
std::string ConflictHex(uint8_t last) {
    uint8_t e[44] = {23};
    const uint8_t client[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, last};
    memcpy(e + 4, client, 6);
    const uint8_t ip[4] = {10, 0, 0, 9};
    memcpy(e + 28, ip, 4);
    std::string hex;
    for (uint8_t b : e) {
        char two[3];
        snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

void Write(Node& n, const std::string& sys, const std::string& text) {
    FILE* f = fopen(n.Path(sys).c_str(), "w");
    ASSERT_NE(f, nullptr) << sys;
    fputs(text.c_str(), f);
    fclose(f);
}

bool Route(Node& n, const std::string& line) {
    int fd = open(n.NsPath("/proc/quor/kpost/rt_config").c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    bool ok = write(fd, line.data(), line.size()) == (ssize_t)line.size();
    close(fd);
    return ok;
}

}  // namespace

TEST(DiagRemote, OnlyLocalSendersAndTheControllerMac) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // the daemon becomes our child
    Node a, b;
    Node::Options oa, ob;
    ob.node = 3;
    ob.instance = 7;
    ASSERT_TRUE(a.Start(oa));
    ASSERT_TRUE(b.Start(ob));
    ASSERT_TRUE(Node::Connect(a, "10.0.0.1/24", b, "10.0.0.2/24"));
    ASSERT_TRUE(Route(a, "add 3 7 0 10.0.0.2\n"));
    ASSERT_TRUE(Route(b, "add 1 1 0 10.0.0.1\n"));
    // The controller's own interface (a veth end: no dummy devices here).
    ASSERT_EQ(a.Run({"/usr/sbin/ip", "link", "add", "quor", "address", "02:11:22:33:44:5a", "type",
                     "veth", "peer", "name", "quor-peer"}),
              0);

    Write(a, "/opt/wlan/etc/monit.conf", "check process cfgagent\n");
    Write(a, "/opt/wlan/etc/diagnostics/diagadmin.conf", "controller on\n");
    Write(a, "/opt/wlan/etc/diagadmin.conf", "controller on\n");
    Write(a, "/opt/wlan/etc/diagnostics/diag-controller.conf",
          "IP_CONFLICT_ALL_DETIAL_RULE_MON=00001\n");
    ASSERT_TRUE(a.StartDaemon("qelfd", {Bin("qelfd")}, a.MailboxReady(104)));
    ASSERT_EQ(a.Run({Bin("diagd"), "-t", "1"}), 0);
    const std::string log = a.Path("/opt/wlan/var/log/diagd.log");
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFile(log).find("DIAG | CONF | Controller | Type(19:1:0)") != std::string::npos;
    }));
    pid_t diagd = atoi(ReadFile(a.Path("/opt/wlan/var/run/diagd.pid")).c_str());
    ASSERT_GT(diagd, 0);
    EXPECT_NE(ReadFile(log).find("] controller mac address 02:11:22:33:44:5a\n"), std::string::npos)
        << ReadFile(log);

    // The other node's event is refused; this node's is reported.
    EXPECT_EQ(b.Run({Bin("mbx"), "send", "--from", "6", "1:1:111", "--hex", ConflictHex(1)}), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(log).find(
                   "ERROR ***** diagnostics received message from unexpected "
                   "Node(3) Instance(7) Mbx(6)\n") != std::string::npos;
    })) << ReadFile(log);
    EXPECT_EQ(a.Run({Bin("mbx"), "send", "--from", "6", "0:0:111", "--hex", ConflictHex(2)}), 0);
    const std::string events = a.Path("/opt/quor/var/log/qelfevent.log");
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(events).find("00:1b:2c:3d:4e:02> on quor") != std::string::npos; }));
    std::string got = ReadFile(events);
    EXPECT_NE(got.find(" | 02:11:22:33:44:5a | Diagnostics            | Controller | ip-conflict "
                       "| controller Critical \n"),
              std::string::npos)
        << got;
    EXPECT_EQ(got.find("4e:01>"), std::string::npos);

    kill(diagd, SIGTERM);
    int st = 0;
    EXPECT_TRUE(WaitUntil([&] { return waitpid(diagd, &st, WNOHANG) == diagd; }));
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// The node fixture itself: its own namespaces, /dev/log read back, script stand-ins, and
// every process gone when the node goes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include "../harness/node_fixture.h"

using QuorTest::BuildDir;
using QuorTest::Node;

namespace {

std::string Link(const std::string& path) {
    char buf[256] = {0};
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

TEST(NodeFixture, OwnNamespacesSyslogAndCleanStop) {
    pid_t khost, peer, sleeper;
    std::string root;
    {
        Node node;
        ASSERT_TRUE(node.Start());
        root = node.root();
        for (const char* ns : {"net", "mnt", "ipc"})
            EXPECT_NE(Link("/proc/self/ns/" + std::string(ns)),
                      Link("/proc/" + std::to_string(node.host().pid()) + "/ns/" + ns))
                << ns;
        // The kernel host's /proc is mounted inside the node only.
        EXPECT_EQ(access(node.NsPath("/proc/quor/kpost/mailboxes").c_str(), R_OK), 0);
        EXPECT_NE(access(node.Path("/proc/quor/kpost/mailboxes").c_str(), R_OK), 0);

        std::string out;
        EXPECT_EQ(node.Run({"/usr/bin/logger", "-u", node.Path("/dev/log"), "-t", "CONFIG",
                            "vlan 3 created"},
                           &out),
                  0)
            << out;
        EXPECT_NE(node.WaitSyslog("CONFIG").find("vlan 3 created"), std::string::npos);

        ASSERT_TRUE(node.StartPeerd("peerd", "mailbox 26\n"));
        EXPECT_TRUE(node.MailboxReady(26)());
        // Several command lines are answered line by line; a failing line's answer wins,
        // whichever line it is.
        EXPECT_EQ(
            node.Peer("peerd", "on 26 vlan get_request\non 26 vlan set_request").rfind("ok", 0),
            0u);
        EXPECT_EQ(node.Peer("peerd", "on 26 vlan get_request\nno such command").rfind("error", 0),
                  0u);
        // A client that writes more lines than its socket holds before it reads an answer
        // (its write waits for peerd to take them) is answered every one.
        std::string many;
        for (int i = 0; i < 40000; ++i)
            many += i ? "\nstats" : "stats";
        std::string answer = node.Peer("peerd", many);
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << answer;
        // A daemon that ignores SIGTERM is killed within the bounded time.
        ASSERT_TRUE(node.StartDaemon(
            "stubborn",
            {"/bin/sh", "-c",
             "trap '' TERM; touch " + node.Path("/up") + "; while :; do sleep 1; done"},
            node.FileReady("/up")));
        khost = node.host().pid();
        peer = node.Pid("peerd");
        sleeper = node.Pid("stubborn");
    }
    for (pid_t p : {khost, peer, sleeper})
        EXPECT_NE(kill(p, 0), 0) << p;
    struct stat st;
    EXPECT_NE(stat(root.c_str(), &st), 0);  // the root went with the node
}

TEST(NodeFixture, ScriptStandInsRecordAndAnswer) {
    Node node;
    ASSERT_TRUE(node.Start());
    ASSERT_TRUE(node.InstallScriptStubs());
    EXPECT_EQ(access(node.Path("/opt/wlan/np1/scripts/np1s2m.sh").c_str(), X_OK), 0);
    node.SetScriptAnswer("/etc/init.d/vlan", 4, "vlan3 up\n");
    std::string out;
    EXPECT_EQ(
        node.Run({node.Path("/etc/init.d/vlan"), "start", "vlan 3"}, &out, 20000, {"VLAN_ID=3"}),
        4);
    EXPECT_EQ(out, "vlan3 up\n");
    EXPECT_EQ(node.Run({node.Path("/sbin/route"), "add", "default", "gw", "10.0.0.1"}), 0);
    auto calls = node.ScriptCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("\"path\": \"/etc/init.d/vlan\", \"argv\": [\"" +
                            node.Path("/etc/init.d/vlan") + "\", \"start\", \"vlan 3\"]"),
              std::string::npos)
        << calls[0];
    EXPECT_NE(calls[0].find("\"VLAN_ID\": \"3\""), std::string::npos);
    EXPECT_NE(calls[0].find("\"status\": 4}"), std::string::npos);
    EXPECT_NE(calls[1].find("\"path\": \"/sbin/route\""), std::string::npos);
    EXPECT_NE(calls[1].find("\"status\": 0}"), std::string::npos);
}

}  // namespace

namespace {

// Two nodes joined by a veth pair: a datagram from one reaches the other.
TEST(NodeFixture, ConnectedNodesReachEachOther) {
    Node a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start({2, 1, {"knmsmsg", "kpost"}, {}}));
    ASSERT_TRUE(Node::Connect(a, "10.77.0.1/24", b, "10.77.0.2/24"));
    int rx = b.NetSocket(AF_INET, SOCK_DGRAM), tx = a.NetSocket(AF_INET, SOCK_DGRAM);
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(5999);
    inet_pton(AF_INET, "10.77.0.2", &at.sin_addr);
    ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(sendto(tx, "hi", 2, 0, reinterpret_cast<sockaddr*>(&at), sizeof at), 2);
    pollfd p = {rx, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buf[8];
    EXPECT_EQ(recv(rx, buf, sizeof buf, 0), 2);
    close(rx);
    close(tx);
}

}  // namespace

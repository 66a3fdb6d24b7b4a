// The client virtual interface module and the counters module in a node's kernel host:
// the device "ats" over a veth end (a TAP interface the test looks at with ip), the
// control files under /proc/quor, AP entries sent to mailbox 121 with the mbx tool,
// and the kernel log read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "clvif_fixture.h"

namespace {

using namespace ClvifTest;

TEST_F(ClvifNode, LoadFailsWithoutTheRealInterfaceAndLeavesNothing) {
    ASSERT_FALSE(StartNode(false));
    std::string log = node.host().KernLog();
    EXPECT_NE(log.find("<3>clvif_dev_init@"), std::string::npos) << log;
    EXPECT_NE(log.find(": Must supply ifname"), std::string::npos) << log;
    EXPECT_NE(log.find("khost: insmod clvif: clvif: init_module: Invalid argument (-22)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("still open"), std::string::npos) << log;
    EXPECT_EQ(Link("ats"), "");
}

TEST_F(ClvifNode, DeviceFollowsTheRealInterface) {
    ASSERT_TRUE(StartNode(true, 1400));
    std::string veth = Link("eth0"), ats = Link("ats");
    size_t at = veth.find("link/ether ");
    ASSERT_NE(at, std::string::npos) << veth;
    std::string mac = veth.substr(at + 11, 17);
    EXPECT_NE(ats.find("link/ether " + mac), std::string::npos) << ats;
    EXPECT_NE(ats.find(" mtu 1500 "), std::string::npos) << ats;  // at least Ethernet's
    EXPECT_EQ(ats.find(",UP"), std::string::npos) << ats;

    // MTU changes made with ip reach the device; above the real MTU less the tunnel
    // header it warns, and sets the MTU all the same.
    ASSERT_TRUE(Verbose(4));
    ASSERT_EQ(Ip({"link", "set", "eth0", "mtu", "1500"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Link("eth0").find(" mtu 1500 ") != std::string::npos; }));
    ASSERT_EQ(Ip({"link", "set", "ats", "mtu", "1484"}), 0);
    ASSERT_EQ(Ip({"link", "set", "ats", "mtu", "1600"}), 0);
    ASSERT_TRUE(WaitLog("WARNING: mtu"));
    std::vector<std::string> warnings = LogLines("WARNING: mtu");
    ASSERT_EQ(warnings.size(), 1u);  // 1,484 + 16 fits
    EXPECT_NE(warnings[0].find("kernel: <4>ats_dev_change_mtu@"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(": ats: WARNING: mtu 1600 is greater than mtu 1500 of underlying "
                               "interface eth0...oversized frames will be dropped!"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(Link("ats").find(" mtu 1600 "), std::string::npos);

    // The device takes another address set with ip.
    ASSERT_EQ(Ip({"link", "set", "ats", "address", "02:00:00:00:00:99"}), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return Link("ats").find("link/ether 02:00:00:00:00:99") != std::string::npos;
    })) << Link("ats");

    // ats stays down while the real interface is down, and comes up once it is up.
    ASSERT_EQ(Ip({"link", "set", "ats", "up"}), 0);
    ASSERT_TRUE(WaitLog("khost: ats: open refused (-100), interface down again"));
    EXPECT_EQ(Link("ats").find(",UP"), std::string::npos) << Link("ats");
    ASSERT_EQ(Ip({"link", "set", "eth0", "up"}), 0);
    ASSERT_EQ(Ip({"link", "set", "ats", "up"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return Link("ats").find(",UP") != std::string::npos; }))
        << Link("ats");
    EXPECT_EQ(LogLines("open refused").size(), 1u);

    // What the host's stack sends on ats reaches the device: the ARP requests of a ping,
    // with no AP to copy them to, are neither sent nor dropped and leave no buffer behind.
    ASSERT_EQ(Config("trace on\n").rc, 9);
    ASSERT_EQ(Ip({"addr", "add", "10.9.0.1/24", "dev", "ats"}), 0);
    node.Run({"/usr/bin/ping", "-c", "1", "-W", "1", "10.9.0.2"});
    EXPECT_TRUE(WaitLog("clvif_dev_hard_start_xmit, start"));
    for (const auto& l : Node::Lines(ReadFile(P("/proc/net/dev")))) {
        unsigned long v[16];
        if (l.rfind("   ats:", 0) == 0 &&
            sscanf(l.c_str() + 7, "%lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu", &v[0], &v[1],
                   &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) == 12) {
            EXPECT_EQ(v[9], 0u) << l;
            EXPECT_EQ(v[11], 0u) << l;
        }
    }
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(P("/proc/skbuffs")).rfind("live 0\nbad_frees 0\n", 0) == 0;
    })) << ReadFile(P("/proc/skbuffs"));
}

TEST_F(ClvifNode, UnloadIsRefusedWhileConfigIsOpenAndThenRemovesEverything) {
    ASSERT_TRUE(StartNode());
    ASSERT_TRUE(node.HasMailbox(96));
    ASSERT_TRUE(node.HasMailbox(121));
    int fd = open(P("/proc/quor/clvif/config").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    kill(node.host().pid(), SIGTERM);
    ASSERT_TRUE(WaitLog("khost: module clvif is in use, not unloaded"));
    EXPECT_EQ(LogLines("module kcounters unloaded").size(), 1u);
    EXPECT_NE(Link("ats"), "");
    EXPECT_TRUE(node.HasMailbox(121));
    EXPECT_EQ(access(P("/proc/quor/clvif/ap_table").c_str(), F_OK), 0);
    close(fd);
    // The release reaches the host a moment after the close: the next signal unloads.
    ASSERT_TRUE(WaitUntil([&] {
        kill(node.host().pid(), SIGTERM);
        return node.host().WaitExit(200);
    }));
    EXPECT_EQ(node.host().status(), 0);
    EXPECT_EQ(LogLines("module clvif unloaded").size(), 1u);
    EXPECT_EQ(LogLines("module kpost unloaded").size(), 1u);
    EXPECT_TRUE(LogLines("still open").empty()) << node.host().KernLog();
    EXPECT_EQ(Link("ats"), "");
}

TEST_F(ClvifNode, ConfigCommandsAndTheirReplies) {
    ASSERT_TRUE(StartNode());
    // The status line and the usage at open.
    Written open_text = Config("");
    EXPECT_EQ(open_text.rc, 0);
    EXPECT_EQ(open_text.reply.rfind("share-ip is not configured on HA mode.\n\nUsage:\n"
                                    "       echo 'command' > /proc/quor/clvif/config\nCommand:\n"
                                    "       [news|adds <real_interface> <new_interface> <mac>] \n",
                                    0),
              0u)
        << open_text.reply;
    EXPECT_NE(open_text.reply.find("       [trace on|off] \n\n       Writing a command that is "
                                   "invalid will return, to the calling\n"),
              std::string::npos);

    Written w = Config("add 5 00:0b:0c:0d:0e:0f 00:0b:0c:0d:0e:10\n");
    EXPECT_EQ(w.rc, 42);  // the whole write
    EXPECT_EQ(w.reply, "Registered virtual device '00:0b:0c:0d:0e:10'\n");
    w = Config("new 5 00:0b:0c:0d:0e:0f 00:0b:0c:0d:0e:11");  // no newline: nothing lost
    EXPECT_EQ(w.rc, 41);
    EXPECT_EQ(w.reply, "Registered virtual device '00:0b:0c:0d:0e:11'\n");
    std::string row5 =
        "   5 | 00:0b:0c:0d:0e:0f | 0.0.0.0\t\t   0\tTUNNEL: \n       00:0b:0c:0d:0e:10 \n";
    EXPECT_EQ(ApTable(), kHeader + row5);
    EXPECT_EQ(Config("secure set 00:0b:0c:0d:0e:0f\n").rc, Len("secure set 00:0b:0c:0d:0e:0f\n"));
    EXPECT_EQ(ApTable(), kHeader +
                             "   5 | 00:0b:0c:0d:0e:0f | 0.0.0.0\t\t   0\tTUNNEL:Secure\n"
                             "       00:0b:0c:0d:0e:10 \n");
    EXPECT_EQ(LogLines("ats 00:0b:0c:0d:0e:0f secure flag SET.").size(), 1u);
    EXPECT_EQ(Config("secure maybe 00:0b:0c:0d:0e:0f\n").rc,
              Len("secure maybe 00:0b:0c:0d:0e:0f\n"));  // changes nothing
    EXPECT_EQ(Config("secure reset 00:0b:0c:0d:0e:0f\n").rc,
              Len("secure reset 00:0b:0c:0d:0e:0f\n"));
    EXPECT_EQ(ApTable(), kHeader + row5);
    EXPECT_EQ(ReadFile(P("/proc/quor/clvif/ap_stats")),
              kStatsHeader +
                  "   5 | Rx Packets: 0 Rx Bytes: 0 Tx Packets: 0 Tx Bytes: 0\n"
                  "       Frags: 0 ReassemblyOK: 0 ReassemblyErr: 0\n"
                  "       RX Detected Loss: 0 TX Detected Loss: 0\n"
                  "       LastSeqSent: 0 LastAckRcvd: 0 LastSeqRcvd: 0\n");

    struct Case {
        std::string text;
        int rc;
        std::string reply;
    };
    const Case cases[] = {
        {"del 00:0b:0c:0d:0e:99\n", -88, "Unable to unregister device 00:0b:0c:0d:0e:99\n"},
        {"del 00:0b:0c:0d:0e:zz\n", -22, "Ethernet address '00:0b:0c:0d:0e:zz' is invalid!'\n"},
        {"flow_stop x\n", -22, "Unknown command 'flow_stop x'\n"},
        {"delete 00:0b:0c:0d:0e:0f\n", -22, "Unknown command 'delete 00:0b:0c:0d:0e:0f'\n"},
        {"trace maybe\n", -22, "Bad value for trace 'maybe maybe'\n"},
        {"trace\n", -22, "Not enough arguments\n"},
        {"add 6 00:0b:0c:0d:0e:20\n", -22, "Not enough arguments\n"},
        {"add 6 00:0b:0c:0d:0e:2x 00:0b:0c:0d:0e:21\n", -22,
         "Ethernet address '00:0b:0c:0d:0e:2x' is invalid!'\n"},
        {"add 6 00:0b:0c:0d:0e:20 00:0b:0c:0d:0e\n", -55,
         "If Ethernet address '00:0b:0c:0d:0e' is invalid!'\n"},
        {"add 65536 00:0b:0c:0d:0e:20 00:0b:0c:0d:0e:21\n", -22, "Invalid AP number '65536'\n"},
        {"share-ip 300.1.2.3\n", -22, "Invalid IP address '300.1.2.3'\n"},
        {"share-ip 10.1.2\n", -22, "Invalid IP address '10.1.2'\n"},
        {"secure set\n", -22, "Not enough arguments\n"},
    };
    for (const Case& c : cases) {
        Written r = Config(c.text);
        EXPECT_EQ(r.rc, c.rc) << c.text;
        EXPECT_EQ(r.reply, c.reply) << c.text;
    }
    EXPECT_EQ(ApTable(), kHeader + row5);  // the refused commands changed nothing

    // A write at a non-zero position is refused, whatever it holds.
    int fd = open(P("/proc/quor/clvif/config").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char c;
    ASSERT_EQ(read(fd, &c, 1), 1);
    Written at = WriteOn(fd, "share-ip 10.9.9.9\n");
    EXPECT_EQ(at.rc, -22);
    EXPECT_EQ(at.reply,
              "Only unbuffered write access is supported; you passed an offset to write\n");
    close(fd);

    // Switches: share-ip shows at the next open; trace on writes the module's traces.
    EXPECT_EQ(Config("vlan-restrict LOOSE\n").rc, Len("vlan-restrict LOOSE\n"));
    EXPECT_EQ(Config("share-ip 10.1.2.3\n").rc, Len("share-ip 10.1.2.3\n"));
    EXPECT_EQ(Config("").reply.rfind("share-ip is set to 10.1.2.3 on HA mode.\n\n", 0), 0u);
    EXPECT_EQ(Config("trace on\n").rc, Len("trace on\n"));
    EXPECT_EQ(LogLines("clvif trace on").size(), 1u);
    w = Config("del 00:0b:0c:0d:0e:0f\n");
    EXPECT_EQ(w.rc, 22);
    EXPECT_EQ(w.reply, "Unregistered device '00:0b:0c:0d:0e:0f'\n");
    EXPECT_EQ(ApTable(), kHeader);
    EXPECT_EQ(ReadFile(P("/proc/quor/clvif/ap_stats")), kStatsHeader);
}

TEST_F(ClvifNode, ListingsPageThroughEveryRecordOnce) {
    ASSERT_TRUE(StartNode());
    int fd = open(P("/proc/quor/clvif/config").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::set<std::string> macs;
    for (int i = 0; i < 1100; i++) {
        char mac[18], cmd[80];
        snprintf(mac, sizeof mac, "02:00:%02x:%02x:00:01", i >> 8, i & 0xff);
        snprintf(cmd, sizeof cmd, "add %d %s 02:00:00:00:00:02\n", i, mac);
        ASSERT_EQ(write(fd, cmd, strlen(cmd)), (ssize_t)strlen(cmd)) << cmd;
        macs.insert(mac);
    }
    close(fd);
    std::vector<std::string> rows;
    for (const auto& l : Node::Lines(ApTable()))
        if (l.size() > 26 && l[5] == '|' && l[3] != 'd')  // not the header
            rows.push_back(l.substr(7, 17));
    std::set<std::string> seen(rows.begin(), rows.end());
    EXPECT_EQ(rows.size(), 1100u);
    EXPECT_EQ(seen, macs);
    std::string stats = ReadFile(P("/proc/quor/clvif/ap_stats"));
    std::set<std::string> ids;
    size_t n = 0;
    for (const auto& l : Node::Lines(stats))
        if (l.find(" | Rx Packets: ") == 4)
            ids.insert(l.substr(0, 4)), ++n;
    EXPECT_EQ(n, 1100u);
    EXPECT_EQ(ids.size(), 1100u);
}

TEST_F(ClvifNode, ApEntriesFromTheRegistrarMailbox) {
    ASSERT_TRUE(StartNode());
    ASSERT_EQ(Config("trace on\n").rc, 9);
    const std::string ap = "00:0b:0c:0d:0e:0f", ifmac = "00:0b:0c:0d:0e:10";
    std::string row = kHeader +
                      "   7 | 00:0b:0c:0d:0e:0f | 0.0.0.0\t\t   0\tBRIDGE:Secure\n"
                      "       00:0b:0c:0d:0e:10 \n";
    ASSERT_EQ(Send(6, Entry(26, 7, ap, 0x10001, 1, ifmac)), 0);
    ASSERT_TRUE(WaitUntil([&] { return ApTable() == row; })) << ApTable();
    EXPECT_EQ(LogLines("CLVIF: clvif_entry_rcv: add AP-7 00:0b:0c:0d:0e:0f ifmac 00:0b:0c:0d:0e:10 "
                       "secure 65537 mode 1 from Mbx 6.")
                  .size(),
              1u);
    // Again (other values): the record stays as it is.
    ASSERT_EQ(Send(6, Entry(26, 7, ap, 0, 0, "00:0b:0c:0d:0e:11")), 0);
    ASSERT_TRUE(WaitLog("add AP-7", 2));
    EXPECT_EQ(ApTable(), row);
    // From another mailbox, of another length, of an unknown type: nothing changes.
    ASSERT_EQ(Send(29, Entry(27, 7, ap, 0, 0, ifmac)), 0);
    ASSERT_TRUE(WaitLog("clvif_entry_rcv: unknown sender[29] drop message..."));
    ASSERT_EQ(Send(6, Entry(27, 7, ap, 0, 0, ifmac) + "00"), 0);
    ASSERT_TRUE(WaitLog("clvif_entry_rcv: message of 121 bytes on Mbx[6] dropped..."));
    ASSERT_EQ(Send(6, Entry(25, 7, ap, 0, 0, ifmac)), 0);
    ASSERT_TRUE(WaitLog("kernel: <3>clvif_entry_rcvunknown message type[25] drop message..."));
    EXPECT_EQ(ApTable(), row);
    // Delete, then delete the unknown AP.
    ASSERT_EQ(Send(6, Entry(27, 7, ap, 0, 0, ifmac)), 0);
    ASSERT_TRUE(WaitLog("clvif_entry_rcv: delete AP-7 00:0b:0c:0d:0e:0f from Mbx 6."));
    EXPECT_EQ(ApTable(), kHeader);
    ASSERT_EQ(Send(6, Entry(27, 7, ap, 0, 0, ifmac)), 0);
    ASSERT_TRUE(WaitLog("clvif_entry_rcv: failed to delete AP-7 00:0b:0c:0d:0e:0f from Mbx 6."));
    // The refused messages count as receive errors of mailbox 121 (the transport frees
    // them): no buffer is lost.
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(P("/proc/skbuffs")).find("live 0") != std::string::npos;
    })) << ReadFile(P("/proc/skbuffs"));
}

TEST_F(ClvifNode, DumpNotifications) {
    ASSERT_TRUE(StartNode());
    ASSERT_TRUE(SetKernel("net/core/message_cost", "0"));
    ASSERT_TRUE(SetKernel("kernel/quor_dump_notify", "begin"));
    ASSERT_TRUE(SetKernel("kernel/quor_dump_notify", "end"));
    ASSERT_TRUE(WaitLog("Received DUMP_END - ignore it"));
    std::vector<std::string> begin = LogLines("Received DUMP_BEGIN");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_NE(begin[0].find("kernel: <0>clvif_dump_handler@"), std::string::npos) << begin[0];
}

// The stand-ins' number lists (UDP broadcast ports, the fast path's passing filters)
// take a whole line or nothing.
TEST_F(ClvifNode, NumberListsTakeWholeLinesOnly) {
    ASSERT_TRUE(StartNode());
    const std::string ports = "/proc/quor/udp_bcast_allow_ports";
    ASSERT_EQ(Command(ports, "up 137 138\n").rc, 11);
    ASSERT_EQ(Command(ports, "down 65535\n").rc, 11);
    const std::string taken = "up 137 138\ndown 65535\n";
    EXPECT_EQ(ReadFile(P(ports)), taken);
    for (const char* bad : {"up 0\n", "up 65536\n", "up 137x\n", "up 1 2 3 4 5 6 7 8 9\n",
                            "down -1\n", "sideways 1\n"})
        EXPECT_EQ(Command(ports, bad).rc, -EINVAL) << bad;
    EXPECT_EQ(ReadFile(P(ports)), taken);
    ASSERT_EQ(Command(ports, "up\n").rc, 3);
    EXPECT_EQ(ReadFile(P(ports)), "up \ndown 65535\n");

    const std::string pass = "/proc/quor/qfp/pass_filters";
    EXPECT_EQ(Command(pass, "0 7\n").rc, 4);
    for (const char* bad : {"65536\n", "7x\n", "-7\n"})
        EXPECT_EQ(Command(pass, bad).rc, -EINVAL) << bad;
}

TEST_F(ClvifNode, KernelCounters) {
    ASSERT_TRUE(StartNode());
    const std::string file = "/proc/quor/kcounters/counters";
    ASSERT_TRUE(SetKernel("kernel/quor_kcounter_set", "16 5"));
    ASSERT_TRUE(SetKernel("kernel/quor_kcounter_set", "17 6"));
    std::string text = Command(file, "").reply;
    std::vector<std::string> lines = Node::Lines(text);
    ASSERT_EQ(lines.size(), 2u + 43u + 2u + 2u) << text;
    EXPECT_EQ(lines[0], "Name                            Value");
    EXPECT_EQ(lines[1], "----                            -----");
    auto row = [](const std::string& tag, int v) {
        char b[80];
        snprintf(b, sizeof b, "%-48s%d", tag.c_str(), v);
        return std::string(b);
    };
    EXPECT_EQ(lines[2], row("ipv4_ttl_drops", 0));
    EXPECT_EQ(lines[2 + 16], row("clvif_packet_copies", 5));
    EXPECT_EQ(lines[2 + 17], row("clvif_ip_route_output_errors", 6));
    EXPECT_EQ(lines[2 + 42], row("kpost_misc_error", 0));
    EXPECT_EQ(lines[47], "Array name: clvif_l2fw_packets, size 0");

    Written w = Command(file, "reset clvif_packet_copies\n");
    EXPECT_EQ(w.rc, 26);
    EXPECT_EQ(w.reply, "Reset value of clvif_packet_copies.\n");
    lines = Node::Lines(Command(file, "").reply);
    EXPECT_EQ(lines[2 + 16], row("clvif_packet_copies", 0));
    EXPECT_EQ(lines[2 + 17], row("clvif_ip_route_output_errors", 6));
    w = Command(file, "reset all\n");
    EXPECT_EQ(w.rc, 10);
    EXPECT_EQ(w.reply, "Reset all values.\n");
    EXPECT_EQ(Node::Lines(Command(file, "").reply)[2 + 17], row("clvif_ip_route_output_errors", 0));

    struct Case {
        std::string text;
        std::string reply;
    };
    const Case cases[] = {{"reset\n", "Not enough arguments\n"},
                          {"reset nosuch\n", "Counter nosuch not found.\n"},
                          {"clear all\n", "Unknown command 'clear all'\n"}};
    for (const Case& c : cases) {
        Written r = Command(file, c.text);
        EXPECT_EQ(r.rc, -22) << c.text;
        EXPECT_EQ(r.reply, c.reply) << c.text;
    }
}

// An AP entry from mailbox 6 of another node does not count: only the registrar of this
// node adds APs.
TEST_F(ClvifNode, ApEntriesFromAnotherNodeAreRefused) {
    ASSERT_TRUE(StartNode());
    Node other;
    Node::Options o;
    o.node = 3;
    o.instance = 7;
    ASSERT_TRUE(other.Start(o));
    ASSERT_TRUE(Node::Connect(node, "10.0.0.1/24", other, "10.0.0.2/24"));
    auto route = [](Node& n, const std::string& line) {
        int fd = open(n.NsPath("/proc/quor/kpost/rt_config").c_str(), O_WRONLY);
        bool ok = fd >= 0 && write(fd, line.data(), line.size()) == (ssize_t)line.size();
        if (fd >= 0)
            close(fd);
        return ok;
    };
    ASSERT_TRUE(route(node, "add 3 7 0 10.0.0.2\n"));
    ASSERT_TRUE(route(other, "add 1 1 0 10.0.0.1\n"));
    ASSERT_EQ(Config("trace on\n").rc, 9);
    std::string hex = Entry(26, 7, "00:0b:0c:0d:0e:0f", 1, 0, "00:0b:0c:0d:0e:10");
    ASSERT_EQ(other.Run({BinPath("mbx"), "send", "--from", "6", "1:1:121", "--hex", hex}), 0);
    ASSERT_TRUE(WaitLog("clvif_entry_rcv: unknown sender[6] drop message..."));
    EXPECT_EQ(ApTable(), kHeader);
    other.StopAll();
}

// The registrar stand-in's client table as the diagnostics daemon reads it: five header
// lines, then per client the AP number from the 91st character and the client.
TEST_F(ClvifNode, RegistrarStandInListsItsClients) {
    ASSERT_TRUE(StartNode());
    const std::string file = "/proc/quor/wncreg/config";
    std::string line = "client 00:11:22:33:44:55 00:0b:0c:0d:0e:0f ap 7 ip 10.1.0.5 vlan_index 3\n";
    EXPECT_EQ(Command(file, line).rc, Len(line));
    line = "client 00:11:22:33:44:66 00:0b:0c:0d:0e:0f ap 513\n";
    EXPECT_EQ(Command(file, line).rc, Len(line));
    Written bad = Command(file, "client 00:11:22:33:44:77 00:0b:0c:0d:0e:0f nosuch 1\n");
    EXPECT_EQ(bad.rc, -22);
    EXPECT_EQ(bad.reply, "Bad client value 'nosuch 1'\n");
    EXPECT_EQ(Command(file, "del 00:11:22:33:44:88\n").rc, -2);
    EXPECT_EQ(Command(file, "roaming maybe\n").rc, -22);
    std::vector<std::string> lines = Node::Lines(ReadFile(P("/proc/quor/wncreg/reg_table")));
    ASSERT_EQ(lines.size(), 7u);
    std::vector<std::pair<int, std::string>> rows;
    for (size_t i = 5; i < lines.size(); i++) {
        ASSERT_GT(lines[i].size(), 90u) << lines[i];
        std::string rest = lines[i].substr(90);
        rows.emplace_back(atoi(rest.c_str()), rest.substr(rest.find(' ') + 1));
    }
    EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{{7, "00:11:22:33:44:55"},
                                                              {513, "00:11:22:33:44:66"}}));
    EXPECT_NE(lines[5].find("10.1.0.5"), std::string::npos) << lines[5];
    EXPECT_EQ(Command(file, "del 00:11:22:33:44:55\n").rc, 22);
    EXPECT_EQ(Node::Lines(ReadFile(P("/proc/quor/wncreg/reg_table"))).size(), 6u);
}

}  // namespace

// The fixture of the client virtual interface's tests: a node whose kernel host runs
// clvif over a veth end (eth0, its peer eth1 in the same node), its control files, the
// mailbox tool for AP entries and the kernel log.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../harness/node_fixture.h"

namespace ClvifTest {

using QuorTest::BinPath;
using QuorTest::Node;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

const std::string kIp = "/usr/sbin/ip";

const std::string kHeader =
    "\n  Id | MAC Address       | IP Address\t\tPort\tMode\n     | WBS Address       |\n"
    "----------------------------------------------------------------------\n";
const std::string kStatsHeader =
    "\n  Id | AP Statistics\n"
    "-------------------------------------------------------------------------------\n";

// One write on an open file and what reading it from position 0 gives then.
struct Written {
    int rc;  // the write's result, or -errno
    std::string reply;
};

class ClvifNode : public ::testing::Test {
  protected:
    Node node;

    // Starts the node with eth0 (a veth end, its peer eth1 up) at the real MTU given,
    // the modules with clvif over eth0 (or without its parameter).
    bool StartNode(bool real_if = true, int real_mtu = 1500) {
        Node::Options o;
        o.setup = {{kIp, "link", "add", "eth0", "type", "veth", "peer", "name", "eth1"},
                   {kIp, "link", "set", "eth0", "mtu", std::to_string(real_mtu)},
                   {kIp, "link", "set", "eth1", "up"}};
        o.modules = {"knmsmsg",  "kappliance", "kpost",
                     "wncreg",   "qfp",        real_if ? "clvif:g_real_if_name=eth0" : "clvif",
                     "kcounters"};
        node.SetKhostArgs({"--netdev", "eth0"});
        return node.Start(o);
    }
    void TearDown() override { node.StopAll(); }

    std::string P(const std::string& rel) { return node.NsPath(rel); }

    bool SetKernel(const std::string& file, const std::string& value) {
        int fd = open(P("/proc/sys/" + file).c_str(), O_WRONLY);
        bool ok = fd >= 0 && write(fd, value.data(), value.size()) == (ssize_t)value.size();
        if (fd >= 0)
            close(fd);
        return ok;
    }
    // Debug lines of every level, none held back by the rate limiter.
    bool Verbose(int level = 7) {
        return SetKernel("net/core/message_cost", "0") &&
               SetKernel("net/core/netdev_quor_debugp_level", std::to_string(level));
    }

    static Written WriteOn(int fd, const std::string& text) {
        Written w;
        ssize_t n = write(fd, text.data(), text.size());
        w.rc = n < 0 ? -errno : (int)n;
        char buf[8192];
        ssize_t r = pread(fd, buf, sizeof buf, 0);
        w.reply.assign(buf, r > 0 ? (size_t)r : 0);
        return w;
    }
    // One command on a fresh open of the file.
    Written Command(const std::string& file, const std::string& text) {
        int fd = open(P(file).c_str(), O_RDWR);
        if (fd < 0)
            return {-errno, ""};
        Written w = WriteOn(fd, text);
        close(fd);
        return w;
    }
    Written Config(const std::string& text) { return Command("/proc/quor/clvif/config", text); }
    // What a successful write returns: all of it.
    static int Len(const std::string& text) { return (int)text.size(); }

    // The interface as ip shows it; "" when there is none.
    std::string Link(const std::string& dev) {
        std::string out;
        return node.Run({kIp, "-o", "link", "show", dev}, &out) == 0 ? out : "";
    }
    int Ip(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kIp};
        argv.insert(argv.end(), args.begin(), args.end());
        return node.Run(argv);
    }
    // The kernel log lines holding text.
    std::vector<std::string> LogLines(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& l : Node::Lines(node.host().KernLog()))
            if (l.find(text) != std::string::npos)
                out.push_back(l);
        return out;
    }
    bool WaitLog(const std::string& text, size_t count = 1) {
        return WaitUntil([&] { return LogLines(text).size() >= count; }, 5000);
    }

    // A 120-byte control message for mailbox 121, in hex.
    static std::string Entry(uint32_t type, int16_t ap, const std::string& mac, uint32_t secure,
                             uint32_t mode, const std::string& ifmac) {
        unsigned char m[120] = {0};
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; i++)
                m[at + i] = (unsigned char)(v >> (8 * i));
        };
        auto putmac = [&](int at, const std::string& text) {
            unsigned b[6];
            sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
            for (int i = 0; i < 6; i++)
                m[at + i] = (unsigned char)b[i];
        };
        put32(0, type);
        m[6] = (unsigned char)ap;
        m[7] = (unsigned char)((uint16_t)ap >> 8);
        putmac(8, mac);
        put32(104, secure);
        put32(108, mode);
        putmac(112, ifmac);
        std::string hex;
        char b[3];
        for (unsigned char c : m) {
            snprintf(b, sizeof b, "%02x", c);
            hex += b;
        }
        return hex;
    }
    int Send(int from, const std::string& hex) {
        return node.Run(
            {BinPath("mbx"), "send", "--from", std::to_string(from), "0:0:121", "--hex", hex});
    }
    std::string ApTable() { return ReadFile(P("/proc/quor/clvif/ap_table")); }
};

}  // namespace ClvifTest

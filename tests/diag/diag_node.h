// A node for the diagnostics tests: the event-log node (kernel host, qelfd, a mailbox
// of the test's own, syslog listener) with diagd started as a daemon of this test.
#ifndef QUOR_TESTS_DIAG_DIAG_NODE_H
#define QUOR_TESTS_DIAG_DIAG_NODE_H

#include <sys/prctl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../qelf/qelf_node.h"

namespace QuorTest {

class DiagNode : public QelfNode {
  protected:
    pid_t diagd = -1;  // the daemon (our child once its parent exited: we are its reaper)

    void SetUp() override {
        QelfNode::SetUp();
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override {
        if (diagd > 0) {
            kill(diagd, SIGKILL);
            waitpid(diagd, nullptr, 0);
        }
        // Whatever the daemon left behind (a script it ran) goes too.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        QelfNode::TearDown();
    }

    std::string Log() { return File("/opt/wlan/var/log/diagd.log"); }
    bool LogHas(const std::string& what, int ms = 10000) {
        return WaitUntil([&] { return Log().find(what) != std::string::npos; }, ms);
    }
    bool LogCount(const std::string& what, int n, int ms = 10000) {
        return WaitUntil([&] { return Count(Log(), what) >= n; }, ms);
    }

    // diagd -t 1: true once the daemon has opened its three mailboxes.
    bool StartDiagd() {
        RunResult r = Run({Bin("diagd"), "-t", "1"});
        if (r.status != 0)
            return false;
        if (!WaitUntil([&] { return atoi(File("/opt/wlan/var/run/diagd.pid").c_str()) > 0; }))
            return false;
        diagd = atoi(File("/opt/wlan/var/run/diagd.pid").c_str());
        return LogHas("DEBUG : Diag_init : Activate Mailbox Created with ID 114\n");
    }
    // The daemon's exit status once it ended within ms (-1 otherwise).
    int WaitDiagdExit(int ms = 10000) {
        int st = 0;
        if (diagd <= 0 || !WaitUntil([&] { return waitpid(diagd, &st, WNOHANG) == diagd; }, ms))
            return -1;
        diagd = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    // A datagram from one of the node's mailboxes to diagd's mailbox 111.
    int SendToDiagd(int from, const std::vector<uint8_t>& bytes,
                    const std::string& to = "0:0:111") {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : bytes) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return Run({Bin("mbx"), "send", "--from", std::to_string(from), to, "--hex", hex}).status;
    }
};

}  // namespace QuorTest

#endif

// The diagnostics daemon beside a running agent and its fleet (ApFleet).
#ifndef QUOR_TESTS_NODES2_AP_DIAGD_FIXTURE_H
#define QUOR_TESTS_NODES2_AP_DIAGD_FIXTURE_H

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <iostream>
#include <string>

#include "ap_fixture.h"

namespace QuorTest {

// The diagnostics daemon beside the agent, on the agent's node, with its AP-interface and
// RN20 categories on: it follows the APs the agent reports enabled or disabled and watches
// their radios.  An association count above 5 is a finding, which reaches the event-log
// daemon's mailbox (104, played by peerd) with the AP's serial number; the fleet's APs
// report 9 stations on each radio.
class ApDiagd : public ApFleet {
  protected:
    bool DiagdRuns() const override { return true; }
    std::string MoreDaemons() override { return "mailbox 104 qelf raw\n"; }
    std::string ApRules() override {
        return ApFleet::ApRules() +
               "on ap if_802_11_stats get_request\n"
               "reply record m_IfIndex=1 m_NodeType=3 m_NodeId=1 m_AssociatedStationCount=9\n";
    }
    void SetUp() override {
        ApFleet::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        for (const char* admin :
             {"/opt/wlan/etc/diagnostics/diagadmin.conf", "/opt/wlan/etc/diagadmin.conf"})
            Write(admin, ApCategoriesOn() ? "apintf on\nrn20 on\n" : "apintf off\nrn20 off\n");
        Write("/opt/wlan/etc/monit.conf", "check cfgagent\n");
        Write("/opt/wlan/etc/diagnostics/diag-ap.conf",
              "AP_INTERFACE_MONITOR_INTERVAL=1\n"
              "ASSOCIATION_COUNT_DETAIL_RULE_MON=00010 0 0 0 5 0\n");
        // diagd -t detaches and ends once the daemon is up; the daemon is this test's child.
        ASSERT_EQ(node.Run({BuildDir() + "/bin/diagd", "-t", "1"}), 0);
        const std::string pidFile = node.Path("/opt/wlan/var/run/diagd.pid");
        ASSERT_TRUE(WaitUntil([&] { return atoi(ReadFile(pidFile).c_str()) > 0; }, 5000));
        diagd_ = atoi(ReadFile(pidFile).c_str());
        // With the categories off, the configuration is loaded once the auto-report file,
        // read after the admin file, was looked for.
        ASSERT_TRUE(DiagLogHas(ApCategoriesOn() ? "AP Interface Admin Status is On\n"
                                                : "auto-reporting configuration file"));
    }
    // Whether the admin file switches the AP interface and RN20 categories on (else off).
    virtual bool ApCategoriesOn() const { return true; }
    void TearDown() override {
        if (HasFailure())
            std::cerr << DiagLog();
        if (diagd_ > 0) {
            kill(diagd_, SIGKILL);
            waitpid(diagd_, nullptr, 0);
        }
        ApFleet::TearDown();
    }
    void Write(const std::string& sysPath, const std::string& text) {
        std::string path = node.Path(sysPath);
        ASSERT_EQ(system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
        std::ofstream(path) << text;
    }
    std::string DiagLog() { return ReadFile(node.Path("/opt/wlan/var/log/diagd.log")); }
    bool DiagLogHas(const std::string& text, int ms = 10000) {
        return WaitUntil([&] { return DiagLog().find(text) != std::string::npos; }, ms);
    }

    pid_t diagd_ = -1;
};

}  // namespace QuorTest

#endif

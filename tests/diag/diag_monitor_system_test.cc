// The controller monitors in a running diagd: rule files, scripts run on the monitor
// interval, findings at the event-log daemon.
#include <sys/stat.h>

#include "diag_node.h"

using namespace QuorTest;

namespace {

const char kEvents[] = "/opt/quor/var/log/qelfevent.log";

class DiagdMonitors : public DiagNode {
  protected:
    // The controller category on, with the given rules checked every second.
    void Controller(const std::string& rules) {
        WriteFile("/opt/wlan/etc/monit.conf", "check cfgagent\n\tcpuusage > 80.0%\n");
        WriteFile("/opt/wlan/etc/diagnostics/diagadmin.conf", "controller on\n");
        WriteFile("/opt/wlan/etc/diagadmin.conf", "controller on\n");
        WriteFile("/opt/wlan/etc/diagnostics/diag-controller.conf", "MONITOR_INTERVAL=1\n" + rules);
    }
    void Executable(const std::string& sys, const std::string& text) {
        WriteFile(sys, text);
        chmod(host.Path(sys).c_str(), 0755);
    }
    int Lines(const std::string& sys) { return Count(File(sys), "\n"); }
};

}  // namespace

TEST_F(DiagdMonitors, ProcessCpuAgainstItsMaximum) {
    ASSERT_TRUE(StartDaemon());
    Controller("PROCESS_RESTART_CPU_USAGE_DETAIL_RULE_MON=00100 0 0 60 0 0\n");
    Executable("/opt/wlan/etc/diagnostics/process_uptime_monitor.pl",
               "#!/bin/sh\necho \"Process 'cfgagent' pid=[1234] uptime=[2d 3h] cpu=[52.3] "
               "mem=[10.5]\"\necho run >>\"$QUOR_ROOT/uptime.runs\"\n");
    ASSERT_TRUE(StartDiagd());
    const std::string finding =
        "| Diagnostics            | Controller | process-resource | cpu-usage Minor(60%)\n\t| "
        "cpu-usage Minor | 'cfgagent' uptime(2d 3h) cpu(52.3%, max:80%) mem(10.5%).\r";
    ASSERT_TRUE(WaitUntil([&] { return File(kEvents).find(finding) != std::string::npos; }))
        << File(kEvents);
    // Later cycles at the same level add nothing.
    int runs = Lines("/uptime.runs");
    ASSERT_TRUE(WaitUntil([&] { return Lines("/uptime.runs") >= runs + 2; }));
    EXPECT_EQ(Count(File(kEvents), "cpu-usage Minor"), 2);  // the heading and the detail
}

TEST_F(DiagdMonitors, GatewayOutageAndItsLength) {
    ASSERT_TRUE(StartDaemon());
    Controller("GATEWAY_UNREACH_ERROR_DETIAL_RULE_MON=10010\n");
    Executable("/opt/wlan/etc/diagnostics/diag_util.sh",
               "#!/bin/sh\n[ \"$1\" = gateway ] || exit 0\necho run >>\"$QUOR_ROOT/gw.runs\"\n"
               "cat \"$QUOR_ROOT/gw.down\" 2>/dev/null\nexit 0\n");
    WriteFile("/gw.down", "10.0.0.1\n");
    ASSERT_TRUE(StartDiagd());
    auto outages = [&] { return Count(File(kEvents), "gateway <10.0.0.1> unreachable.\r"); };
    ASSERT_TRUE(WaitUntil([&] { return outages() == 2; })) << File(kEvents);
    std::string got = File(kEvents);
    EXPECT_NE(got.find("| gateway-unreachable\n\t| default-gateway Debug | Debug - default "
                       "gateway <10.0.0.1> unreachable.\r"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("| default-gateway Major | Major - default gateway"), std::string::npos);
    // Two more cycles unreachable, then reachable.
    int runs = Lines("/gw.runs");
    ASSERT_TRUE(WaitUntil([&] { return Lines("/gw.runs") >= runs + 2; }));
    unlink(host.Path("/gw.down").c_str());
    const std::string reached =
        "| default-gateway Infor | Infor - default gateway <10.0.0.1> "
        "reached after ";
    ASSERT_TRUE(WaitUntil([&] { return File(kEvents).find(reached) != std::string::npos; }));
    got = File(kEvents);
    int seconds = atoi(got.substr(got.find(reached) + reached.size()).c_str());
    EXPECT_GE(seconds, 3);
    EXPECT_EQ(outages(), 2);
}

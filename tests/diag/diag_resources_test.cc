// The controller resource monitors in the test's own process: their scripts print the
// lines a test gives them, the findings are read back as the daemon would send them.
#include <gtest/gtest.h>

#include "diag_monitor.h"
#include "diag_monitor_fixture.h"
#include "diag_resources.h"

using namespace Quor;
using namespace QuorTest;

namespace {

const char kDiag[] = "/opt/wlan/etc/diagnostics/";

class DiagResources : public DiagMonitorTest {
  protected:
    DiagProcessEntry* Process(const char* name) {
        for (int i = 0; i < 512; ++i) {
            DiagProcessEntry& e = g_Diag.state->processTable[i];
            if (e.inUse && strcmp(e.name, name) == 0)
                return &e;
        }
        return nullptr;
    }
    void Parse(void (*parser)(char*), std::string line) {
        std::vector<char> copy(line.begin(), line.end());
        copy.push_back('\0');
        parser(copy.data());
    }
};

}  // namespace

TEST_F(DiagResources, MonitConfNamesProcessesAndMaxima) {
    Write("/opt/wlan/etc/monit.conf",
          "# processes\ncheck cfgagent with pidfile x\n\tcpuusage > 80.0% for 2 cycles\n"
          "\tmemusage > 40.5%\n memusage > 99.0%\n\tif totalmem > 10.0%\ncheck qelfd\n"
          "\tcpuusage > 0.0%\ncheck\n\tmemusage > 25.0\n");
    ASSERT_TRUE(Diag_readMonitConf());
    DiagProcessEntry* cfg = Process("cfgagent");
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->cpuMax, 80u);
    EXPECT_EQ(cfg->memMax, 40u);
    DiagProcessEntry* qelfd = Process("qelfd");
    ASSERT_NE(qelfd, nullptr);
    EXPECT_EQ(qelfd->cpuMax, 0u);
    // A "check" line without a name keeps the previous name: qelfd gets the memory line.
    EXPECT_EQ(qelfd->memMax, 25u);
    EXPECT_EQ(Process("with"), nullptr);
    unlink((root + "/opt/wlan/etc/monit.conf").c_str());
    EXPECT_FALSE(Diag_readMonitConf());
}

TEST_F(DiagResources, UptimeChecksCpuAndMemoryAgainstTheMaxima) {
    Write("/opt/wlan/etc/monit.conf", "check cfgagent\n\tcpuusage > 80.0%\n");
    ASSERT_TRUE(Diag_readMonitConf());
    SetRule(3, 3, {0, 0, 60, 90, 0}, 0, 1);
    SetRule(2, 4, {0, 0, 60, 0, 0});
    Script(std::string(kDiag) + "process_uptime_monitor.pl");
    Output("process_uptime_monitor.pl",
           "Process 'cfgagent' pid=[1234] uptime=[2d 3h] cpu=[52.3] mem=[10.5]\n"
           "Process 'newproc' pid=[77] uptime=[1m] cpu=[99.9] mem=[99.9]\n");
    Diag_monitorProcessUptime(60);
    EXPECT_EQ(Args("process_uptime_monitor.pl"), "<Process>\n");
    std::vector<DiagFinding> f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].text,
              "Controller | process-resource | cpu-usage Minor(60%)\n\t| cpu-usage Minor | "
              "'cfgagent' uptime(2d 3h) cpu(52.3%, max:80%) mem(10.5%).\r");
    EXPECT_EQ(f[0].level, (uint32_t)DIAG_LEVEL_MINOR);
    EXPECT_EQ(f[0].eventType, 9u);
    DiagProcessEntry* cfg = Process("cfgagent");
    EXPECT_EQ(cfg->cpuLevel, (int32_t)DIAG_LEVEL_MINOR);
    EXPECT_STREQ(cfg->pidText, "[1234");
    // A process seen the first time is stored without a check.
    DiagProcessEntry* fresh = Process("newproc");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->cpu, 999u);
    EXPECT_EQ(fresh->running, 1);

    // The same level next cycle: nothing.
    Diag_monitorProcessUptime(120);
    EXPECT_TRUE(Take().empty());
    // Listed without a pid: no longer running, nothing else changes.
    Parse(Diag_parseUptimeLine, "Process 'cfgagent' pid=");
    EXPECT_EQ(cfg->running, 0);
    EXPECT_EQ(cfg->cpu, 523u);
    // Malformed lines change nothing.
    for (const char* bad : {"", "Process", "Process 'cfgagent' pid=[1] uptime=[x] cpu=[5",
                            "Process 'cfgagent' pid=[1] uptime=[x] cpu=[75.0] mem="}) {
        Parse(Diag_parseUptimeLine, bad);
        EXPECT_EQ(cfg->running, 0) << bad;
    }
    // 75.0 % of 80 % is 93: Major.
    Parse(Diag_parseUptimeLine,
          "Process 'cfgagent' pid=[1234] uptime=[2d 4h] cpu=[75.0] mem=[1.0]");
    f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].text.find("cpu-usage Major(90%)"), std::string::npos) << f[0].text;
}

TEST_F(DiagResources, RestartsAfterTheRememberedStamp) {
    Write("/opt/wlan/etc/monit.conf", "check cfgagent\n");
    ASSERT_TRUE(Diag_readMonitConf());
    Parse(Diag_parseUptimeLine, "Process 'cfgagent' pid=[9] uptime=[5m] cpu=[1.2] mem=[3.4]");
    SetRule(1, 5, {1, 0, 0, 1, 0});  // Debug and Major switched on
    Script(std::string(kDiag) + "process_restart_monitor.pl");
    const std::string line = "[Dec 28 02:00:00] info     : 'cfgagent' was  started\n";
    Output("process_restart_monitor.pl",
           line + "[Dec 28 02:05:00] info     : 'cfgagent' was  started\n");
    // The first run reports nothing and remembers the newest stamp.
    Diag_monitorProcessRestart(60);
    EXPECT_TRUE(Take().empty());
    EXPECT_STREQ(g_Diag.state->lastRestartStamp, "Dec 28 02:05:00");
    Output("process_restart_monitor.pl",
           "[Dec 28 02:06:00] info     : 'cfgagent' was  started\n"
           "[Dec 28 02:06:30] info     : 'unknown' was  started\n"
           "no stamp : 'cfgagent' was  started\n");
    Diag_monitorProcessRestart(120);
    EXPECT_EQ(Args("process_restart_monitor.pl"),
              "< ><was  started>\n<Dec 28 02:05:00><was  started>\n");
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0],
              "Controller | process-restart | crash Debug\n\t| process-restart Debug 'cfgagent' "
              "restart [Dec 28 02:06:00] | was uptime(5m) cpu(1.2%) mem(3.4%).\r");
    EXPECT_NE(t[1].find("crash Major\n\t| process-restart Major 'cfgagent'"), std::string::npos);
    // The last line did not begin with "[": the stamp stays.
    EXPECT_STREQ(g_Diag.state->lastRestartStamp, "Dec 28 02:05:00");
}

TEST_F(DiagResources, CpuOfAllProcessesListsSeven) {
    SetRule(5, 7, {0, 0, 10, 0, 0});
    Script(std::string(kDiag) + "process_cpu_usage_monitor.pl");
    std::string out = "Process 'M' pid=[1] cpu=[50.0]\nProcess 'top' pid=[2] cpu=[50.0]\n";
    for (int i = 0; i < 8; ++i)
        out += "Process 'p" + std::to_string(i) + "' pid=[" + std::to_string(100 + i) +
               "] cpu=[1.5]\n";
    out += "Process 'p0' pid=[200] cpu=[9.0]\nProcess 'idle' pid=[3] cpu=[0.0]\nbroken\n";
    Output("process_cpu_usage_monitor.pl", out);
    Diag_monitorCpuUsage(60);
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    std::string list;
    for (int i = 0; i < 7; ++i)
        list += " 'p" + std::to_string(i) + "' [pid " + std::to_string(100 + i) + "] cpu(1.5%)";
    EXPECT_EQ(t[0],
              "Controller | cpu-usage | process Minor(10%)\n\t| cpu-usage Minor sum 12.0% | " +
                  list + ".\r");
    // Next run at the same level: the slot remembers it.
    Diag_monitorCpuUsage(120);
    EXPECT_TRUE(Take().empty());
}

TEST_F(DiagResources, FileSystemsRisingOnly) {
    SetRule(7, 4, {0, 0, 0, 90, 0}, 5);  // the rule names '/tmp'
    SetRule(6, 1, {0, 0, 80, 0, 0});
    Script(std::string(kDiag) + "file_system_usage_monitor.pl");
    Output("file_system_usage_monitor.pl", "'/tmp' usage=85\n'/' usage=95\n");
    Diag_monitorFileSystems(60);
    EXPECT_TRUE(Take().empty());
    Output("file_system_usage_monitor.pl", "'/tmp' usage=91\n'/' usage=95\n");
    Diag_monitorFileSystems(120);
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0],
              "Controller | file-system | mem Major(90%)\n\t| file-system Major | ''/tmp'' exceeds "
              "mem usage (85% -> 91%).\r");
    EXPECT_EQ(t[1],
              "Controller | file-system | all Minor(80%)\n\t| file-system Minor | ''/tmp'' exceeds "
              "mem usage (85% -> 91%).\r");
    Output("file_system_usage_monitor.pl", "'/tmp' usage=85\n");
    Diag_monitorFileSystems(180);
    EXPECT_TRUE(Take().empty());
    for (const char* bad : {"'/x'", "'/x' usage"})
        Parse(Diag_parseFileSystemLine, bad);
    EXPECT_FALSE(g_Diag.state->fileSystemTable[2].inUse);
    EXPECT_TRUE(Diag_isMountPoint(1, "'/'"));
    EXPECT_TRUE(Diag_isMountPoint(6, "'/opt/quor/var/capture'"));
    EXPECT_FALSE(Diag_isMountPoint(7, "'/tmp'"));
    EXPECT_FALSE(Diag_isMountPoint(5, "/tmp"));
}

TEST_F(DiagResources, PartitionsFromTheHostsList) {
    SetRule(8, 4, {0, 0, 5, 0, 0});
    DiagWordSet(DIAG_W_MONITOR_INTERVAL, 60);
    std::string proc = root + "/hostproc";
    ASSERT_EQ(mkdir(proc.c_str(), 0755), 0);
    setenv("QUOR_HOSTPROC", proc.c_str(), 1);
    quor_root_reload();
    auto partitions = [&](uint32_t ruse, uint32_t wuse, int count) {
        std::string text =
            "major minor  #blocks  name     rio rmerge rsect ruse wio wmerge wsect "
            "wuse running use aveq\n\n";
        for (int i = 0; i < count; ++i)
            text += "   3     " + std::to_string(i) + "   1000 hda" + std::to_string(i) +
                    " 10 1 20 " + std::to_string(ruse) + " 30 2 40 " + std::to_string(wuse) +
                    " 0 5 6\n";
        text += "   8     0   2000 sdz 1 2\n";  // short: ignored
        FILE* f = fopen((proc + "/partitions").c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
    };
    partitions(100, 100, 33);
    Diag_monitorPartitions(60);
    EXPECT_TRUE(Take().empty());
    EXPECT_STREQ(g_Diag.state->partitionTable[31].name, "hda31");
    EXPECT_FALSE(g_Diag.state->partitionTable[32].inUse);
    // hda0's read time grew by 600 in 60 seconds: 10 per second; write by 60: 1.
    partitions(700, 160, 1);
    Diag_monitorPartitions(120);
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(
        t[0],
        "Controller | partition | read access Minor(5/sec)\n\t| partition read-access Minor "
        "'hda0' blocks(1000) | Diff ruse(100->700) rio(10->10) rmerge(1->1) rsect(20->20).\r");
    EXPECT_EQ(g_Diag.state->partitionTable[0].ruse, 700u);
    // A counter that went backwards starts a new baseline.
    partitions(50, 1000, 1);
    Diag_monitorPartitions(180);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(g_Diag.state->partitionTable[0].ruse, 50u);
    // The write time now grows fast and the read time not: the write finding (at Major:
    // the slot remembers Minor).
    SetRule(8, 4, {0, 0, 5, 50, 0});
    partitions(50, 5000, 1);
    Diag_monitorPartitions(240);
    t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NE(t[0].find("write access Major(50/sec)"), std::string::npos) << t[0];
    EXPECT_NE(t[0].find("Diff wuse(1000->5000)"), std::string::npos) << t[0];
    unsetenv("QUOR_HOSTPROC");
    quor_root_reload();
}

TEST_F(DiagResources, FreeMemoryDrainsOnlyWhenFalling) {
    SetRule(9, 4, {0, 0, 500000, 0, 0});
    Script(std::string(kDiag) + "memory_leak_monitor.pl");
    auto sample = [&](const char* freeText) {
        Output("memory_leak_monitor.pl",
               std::string("Total=2000000 Used=1000 Free=") + freeText + " Buffers=10 Cached=20\n");
        Diag_monitorFreeMemory(60);
    };
    sample("400000");  // first sample
    EXPECT_TRUE(Take().empty());
    sample("300000");
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0],
              "Controller | mem-usage | freemem Minor(500000B)\n\t| free-mem Minor | mem(200000B) "
              "drains. Total(2000000B) Freed(300000B) Used(1000B) Buffers(10B) Cached(20B).\r");
    sample("450000");  // rising
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(g_Diag.state->lastFreeMem, 450000u);
    Parse(Diag_parseMemoryLine, "Total=1 Used=2 Free=3 Buffers=4");
    EXPECT_EQ(g_Diag.state->lastFreeMem, 450000u);
    // A new level after a sample above every threshold fires again.
    sample("900000");
    sample("100000");
    EXPECT_EQ(Take().size(), 0u);  // Minor is still the slot's last level
    SetRule(9, 4, {0, 0, 500000, 200000, 0});
    sample("50000");
    t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NE(t[0].find("freemem Major(200000B)"), std::string::npos);
}

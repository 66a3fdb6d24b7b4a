// The show options of diagd on fixture rule files, against golden outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "../harness/sanitizer_reports.h"
#include "diag_root.h"

using namespace QuorTest;

namespace {

const char kController[] =
    "# controller rules\n"
    "MONITOR_INTERVAL=90\n"
    "URL=ftp://ignored\n"
    "PROCESS_RESTART_CRASH_DETAIL_RULE_MON=10001\n"
    "PROCESS_RESTART_MEM_USAGE_DETAIL_RULE_MON=00110 1 2 70 80 0\n"
    "PROCESS_RESTART_CPU_USAGE_DETAIL_RULE_MON=00000 0 0 0 0 0\n"
    "ATS_KEEPALIVE_TIMEOUT_ALL_DETAIL_RULE_MON=00011 0 0 0 3 5\n"
    "CPU_USAGE_PROCESS_DETAIL_RULE_MON=11000 10 20 0 0 0\n"
    "CPU_USAGE_PROCESS_DETAIL_EXTERNAL=1\n"
    "FILE_SYSTEM_ALL_DETAIL_RULE_MON=00001 0 0 0 0 95\n"
    "FILE_SYSTEM_MEM_DETAIL_RULE_MON=01010 2 0 60 0 90 0\n"
    "PARTITION_USAGE_MEM_DETAIL_RULE_MON=00100 0 0 400 0 0\n"
    "FREEMEM_USAGE_MEM_DETAIL_RULE_MON=00011 0 0 0 20 10\n"
    "FASTPATH_STATE_DETAIL_RULE_MON=00010\n"
    "FASTPATH_CACHE_DETAIL_RULE_MON=00100 0 0 5000 0 0\n"
    "FASTPATH_HIT_DETAIL_RULE_MON=00001 0 0 0 0 30\n"
    "COMM_MAILBOX_ALL_DETAIL_RULE_MON=11111\n"
    "COMM_MAILBOX_MBX_DETAIL_RULE_MON=00100 29\n"
    "WNCREG_TABLES_STATE_DETIAL_RULE_MON=01000\n"
    "WNCREG_ATS_STATE_DETAIL_RULE_MON=11111\n"
    "WNCREG_ATS_STATE_DETIAL_RULE_MON=00100\n"
    "INTERFACES_ERROR_DETIAL_RULE_MON=00010 0 0 0 100 0\n"
    "CLIENT_DENSITY_ALL_DETIAL_RULE_MON=00110 0 0 80 90 0\n"
    "IP_CONFLICT_ALL_DETIAL_RULE_MON=10010\n"
    "IP_UNASSIGNED_ALL_DETIAL_RULE_MON=01000\n"
    "GATEWAY_UNREACH_ERROR_DETIAL_RULE_MON=00001\n"
    "RADIUS_SVR_UNREACH_ERROR_DETIAL_RULE_MON=00010\n"
    "DHCP_SVR_UNREACH_ERROR_DETIAL_RULE_MON=00100\n";

const char kStation[] =
    "STATION_CT_INTERVAL=60\n"
    "STATION_IT_INTERVAL=4000\n"
    "STA_MAC_FILTER_ACL_DETAIL_RULE_MON=11 1 10\n"
    "STA_MAC_FILTER_ACL_FAIL_RULE_MON=01 5 50\n"
    "STA_RADIUS_RULE_MON=10 2 20\n"
    "STA_RADIUS_FAIL_RULE_MON=00 2 20\n"
    "STA_ASSIGN_FAIL_RULE_MON=11 3 30\n"
    "STA_ASSOCIATION_RULE_MON=11 4 40\n"
    "STA_KEY_EXCHANGE_RULE_MON=11 5 50\n"
    "STA_KEY_EXCHANGE_FAIL_RULE_MON=11 6 60\n"
    "STA_MIC_FAIL_RULE_MON=11 7 70\n"
    "STA_IP_ADDR_CHANGE_RULE_MON=11 8 80\n"
    "STA_DECRYPT_FAIL_RULE_MON=11 9 90\n"
    "STA_CP_GUEST_USER_RULE_MON=11 10 100\n"
    "STA_CP_GUEST_USER_FAIL_RULE_MON=11 11 110\n"
    "STA_SOFT_HANDOFF_RULE_MON=11 12 120\n"
    "STA_INFERENCE_RULE_ID_1=1 10100000000000:Radius failures after ACL:Critical\n"
    "STA_INFERENCE_RULE_ID_2=0 11111111111111:switched off rule:Minor\n"
    "STA_INFERENCE_RULE_ID_3=1 00000000000000:no counters:Info\n"
    "STA_INFERENCE_RULE_ID_14=1 00000000000001:a description longer than thirty chars:Majorxxxx\n";

const char kAp[] =
    "AP_DIAG_MONITOR_INTERVAL=120\n"
    "AP_INTERFACE_MONITOR_INTERVAL=7200\n"
    "AP_DIAG_MONITOR_INTERVAL=30\n"
    "TX_FAILED_TOO_MANY_RETRIES_DETAIL_RULE_MON=00011 0 0 0 100 200\n"
    "NOISE_FLOOR_DETAIL_RULE_MON=10000 90\n"
    "LOSS_PERCENTAGE_DETAIL_EXTERNAL=1\n";

const char kRn20[] =
    "FATAL_HW_ERROR_INTERRUPTS_DETAIL_RULE_MON=00001 0 0 0 0 1\n"
    "SLAM_TX_NOACK_ADDR_DETAIL_RULE_MON=01100 0 5 10 0 0\n";

const char kRn30[] =
    "RN_30_FATAL_HW_ERROR_INTERRUPTS_DETAIL_RULE_MON=00010 0 0 0 4 0\n"
    "RN_30_RX_CGPRQRM_DETAIL_RULE_MON=11111 1 2 3 4 5\n"
    "FATAL_HW_ERROR_INTERRUPTS_DETAIL_RULE_MON=11111 1 1 1 1 1\n";

class DiagShow : public DiagRoot {
  protected:
    int runs = 0;

    void WriteAll() {
        Write("/opt/wlan/etc/diagnostics/diagadmin.conf",
              "controller on\nstation off\nrn20 on\napintf onx\n");
        Write("/opt/wlan/etc/diagnostics/diag-controller.conf", kController);
        Write("/opt/wlan/etc/diagnostics/diag-station.conf", kStation);
        Write("/opt/wlan/etc/diagnostics/diag-ap.conf", kAp);
        Write("/opt/wlan/etc/diagnostics/diag-rn-20.conf", kRn20);
        Write("/opt/wlan/etc/diagnostics/diag-rn-30.conf", kRn30);
    }
    // diagd with one show option: its standard output (status 0 expected).
    std::string Show(const std::string& option) {
        std::string out = root + "/show" + std::to_string(++runs) + ".out";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QuorTest::ErrorCapture err;
        if (err.fd() >= 0)
            posix_spawn_file_actions_adddup2(&fa, err.fd(), 2);
        std::string bin = BuildDir() + "/bin/diagd";
        std::vector<char*> argv = {bin.data(), const_cast<char*>(option.c_str()),
                                   const_cast<char*>("1"), nullptr};
        pid_t pid;
        EXPECT_EQ(posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        int st = 0;
        EXPECT_TRUE(WaitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }));
        err.Finish("diagd");
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << option;
        return ReadFile(out);
    }
    static std::string Golden(const std::string& name) {
        const char* src = getenv("QUOR_SOURCE_DIR");
        return ReadFile(std::string(src ? src : ".") + "/tests/diag/golden/" + name);
    }
};

}  // namespace

TEST_F(DiagShow, TablesMatchGoldenOutputs) {
    WriteAll();
    struct Case {
        const char* option;
        const char* golden;
    } cases[] = {{"-d", "controller.txt"}, {"-c", "station.txt"}, {"-i", "apif.txt"},
                 {"-p", "rn20.txt"},       {"-o", "rn30.txt"},    {"-n", "all-ap.txt"}};
    for (const Case& c : cases)
        EXPECT_EQ(Show(c.option), Golden(c.golden)) << c.option;
    EXPECT_EQ(Show("-n"), Show("-i") + Show("-p") + Show("-o"));
}

TEST_F(DiagShow, AutoReport) {
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {
        {"ADMIN=1\nURL=ftp://10.0.0.1/reports 1\n",
         "\nAdministration Status      on\nAuto-Reporting Interval    every 1 hour\n"
         "Auto-Reporting Url         ftp://10.0.0.1/reports\n\n"},
        {"ADMIN=0\nURL=ftp://a 12\nURL=\n",
         "\nAdministration Status      off\nAuto-Reporting Interval    every 12 hours\n"
         "Auto-Reporting Url         ftp://a\n\n"},
        {"ADMIN=2\n",
         "\nAdministration Status      on\nAuto-Reporting Interval    every 24 hours\n"
         "Auto-Reporting Url         no specified\n\n"},
    };
    for (const Case& c : cases) {
        Write("/opt/wlan/etc/diagnostics/autoreport.conf", c.text);
        EXPECT_EQ(Show("-a"), c.out);
    }
}

TEST_F(DiagShow, MissingFiles) {
    EXPECT_EQ(Show("-d"), "\nError. diagnostics admin file is not found.\n");
    EXPECT_EQ(Show("-a"), "\nError. auto-reporting configuration file is not found.\n");
    // The default admin file is copied in; then each rule file is missing.
    Write("/opt/wlan/etc/diagadmin.conf", "rn30 on\n");
    EXPECT_EQ(Show("-d"), "\nError. diag-controller configuration file is not found.\n");
    EXPECT_EQ(ReadFile(root + "/opt/wlan/etc/diagnostics/diagadmin.conf"), "rn30 on\n");
    EXPECT_EQ(Show("-c"), "\nError. diag-station configuration file is not found.\n");
    EXPECT_EQ(Show("-i"), "\nError. diag-ap configuration file is not found.\n");
    EXPECT_EQ(Show("-p"), "\nError. diag-ap configuration file is not found.\n");
    EXPECT_EQ(Show("-o"), Golden("rn30-missing.txt"));
    // A default rule file is copied to its working place and shown.
    Write("/opt/wlan/etc/diag-controller.conf", "IP_CONFLICT_ALL_DETIAL_RULE_MON=10000\n");
    std::string shown = Show("-d");
    EXPECT_NE(shown.find("\nMonitoring Interval         0 second(s)\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("ip-conflict         all               "
                         "          ON       -       -       -        -\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(ReadFile(root + "/opt/wlan/etc/diagnostics/diag-controller.conf"),
              "IP_CONFLICT_ALL_DETIAL_RULE_MON=10000\n");
}

// The rule table, the rule matcher and the command runner in the test's own process:
// rule files under a temporary root, read back from the daemon log's lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "diag_daemon.h"
#include "diag_log.h"
#include "diag_monitor.h"
#include "diag_root.h"
#include "diag_rules.h"
#include "diag_types.h"

using namespace Quor;
using namespace QuorTest;

namespace {

class DiagTable : public DiagRoot {
  protected:
    void SetUp() override {
        DiagRoot::SetUp();
        ASSERT_TRUE(Diag_allocTables());
        Diag_setDefaults();
    }
    void TearDown() override {
        Diag_freeTables();
        DiagRoot::TearDown();
    }

    std::string Log() { return ReadFile(root + kDiagLogFile); }
    void ClearLog() { unlink((root + kDiagLogFile).c_str()); }
    uint32_t Word(int w) { return g_Diag.rules->header[w]; }
    DiagRuleSlot& Slot(int type, int slot) { return g_Diag.rules->rule[type][slot]; }
};

std::string Conf(const std::string& name) {
    return std::string("/opt/wlan/etc/diagnostics/") + name;
}

}  // namespace

// Each case: a rule file's text, the category switched on, and what the table and the
// log then hold.
TEST_F(DiagTable, RuleFileCases) {
    struct Case {
        const char* what;
        const char* file;
        const char* text;
        uint32_t category;
        std::vector<std::string> logLines;
        int type, slot;
        std::vector<uint32_t> levels;  // the six thresholds of (type, slot), when given
        int activeWord;                // a word that must hold activeValue (-1: none)
        uint32_t activeValue;
    } cases[] = {
        {"five levels on",
         "diag-controller.conf",
         "CPU_USAGE_PROCESS_DETAIL_RULE_MON=11111 1 2 3 4 5\n",
         1,
         {"DIAG | CONF | Controller | Type(5:7:0) Rule(1:2:3:4:5:0)\n"},
         5,
         7,
         {1, 2, 3, 4, 5, 0},
         15 + 5,
         1},
        {"five levels off",
         "diag-controller.conf",
         "CPU_USAGE_PROCESS_DETAIL_RULE_MON=00000 1 2 3 4 5\n",
         1,
         {"DIAG | CONF | Controller | Type(5:7:0) Rule(0:0:0:0:0:0)\n"},
         5,
         7,
         {0, 0, 0, 0, 0, 0},
         15 + 5,
         0},
        {"free memory in megabytes",
         "diag-controller.conf",
         "# comment\n\nFREEMEM_USAGE_MEM_DETAIL_RULE_MON=10100   20 30  40\n",
         1,
         {"DIAG | CONF | Controller | Type(9:4:0) Rule(20000000:0:40000000:0:0:0)\n"},
         9,
         4,
         {20000000, 0, 40000000, 0, 0, 0},
         15 + 9,
         1},
        {"partition and mailbox objects",
         "diag-controller.conf",
         "FILE_SYSTEM_MEM_DETAIL_RULE_MON=01000 3 70 80 90 95 99\n"
         "COMM_MAILBOX_MBX_DETAIL_RULE_MON=10010 29\n",
         1,
         {"DIAG | CONF | Controller | Type(7:4:3) Rule(0:80:0:0:0:0)\n",
          "DIAG | CONF | Controller | Type(14:11:29) Rule(1:0:0:1:0:0)\n"},
         14,
         11,
         {1, 0, 0, 1, 0, 0},
         15 + 14,
         1},
        {"station counters",
         "diag-station.conf",
         "STA_RADIUS_RULE_MON=10 5 50\nSTA_MIC_FAIL_RULE_MON=00 5 50\n",
         2,
         {"DIAG | CONF | Station | Type(94:8:0) Rule(5:65535:0:0:0:0)\n",
          "DIAG | CONF | Station | Type(100:8:0) Rule(0:65535:0:0:0:0)\n"},
         94,
         8,
         {5, 65535, 0, 0, 0, 0},
         -1,
         0},
        {"station counter high value",
         "diag-station.conf",
         "STA_SOFT_HANDOFF_RULE_MON=01 5 50\n",
         2,
         {"DIAG | CONF | Station | Type(105:8:0) Rule(0:50:0:0:0:0)\n"},
         105,
         8,
         {0, 50, 0, 0, 0, 0},
         15 + 105,
         1},
        {"IT below CT",
         "diag-station.conf",
         "STATION_CT_INTERVAL=120\nSTATION_IT_INTERVAL=30\n",
         2,
         {"INFO ***** Station Data Collector Interval 120 seconds\n",
          "ERROR ***** IT(30 sec) is less than CT(120 sec). update to IT(120 sec)\n"},
         0,
         0,
         {},
         DIAG_W_STATION_IT,
         120},
        {"IT above CT",
         "diag-station.conf",
         "STATION_IT_INTERVAL=600\n",
         2,
         {"INFO ***** Station Inference Interval 600 seconds\n"},
         0,
         0,
         {},
         DIAG_W_STATION_IT,
         600},
        {"AP diag interval 30",
         "diag-ap.conf",
         "AP_DIAG_MONITOR_INTERVAL=30\n",
         4,
         {"INFO ***** Monitoring Interval for AP Diag stats is 30 seconds\n"},
         0,
         0,
         {},
         DIAG_W_AP_STATS_PAUSE,
         30000},
        {"AP diag interval 60",
         "diag-ap.conf",
         "AP_DIAG_MONITOR_INTERVAL=60\n",
         5,
         {"INFO ***** Monitoring Interval for AP Diag stats is 60 seconds\n"},
         0,
         0,
         {},
         DIAG_W_AP_STATS_PAUSE,
         50000},
        {"monitor interval 0",
         "diag-controller.conf",
         "MONITOR_INTERVAL=0\n",
         1,
         {"INFO ***** Monitoring Interval 60 seconds\n"},
         0,
         0,
         {},
         DIAG_W_MONITOR_INTERVAL,
         60},
        {"monitor interval 4000",
         "diag-controller.conf",
         "MONITOR_INTERVAL=120\nMONITOR_INTERVAL=4000\n",
         1,
         {"INFO ***** Monitoring Interval 120 seconds\nINFO ***** Monitoring Interval 120 "
          "seconds\n"},
         0,
         0,
         {},
         DIAG_W_MONITOR_INTERVAL,
         120},
        {"defunct check interval",
         "diag-controller.conf",
         "DEFUNCT_CHECK_INTERVAL=999\n",
         1,
         {"INFO ***** defunct check Interval 1000000 useconds\n"},
         0,
         0,
         {},
         DIAG_W_DEFUNCT_INTERVAL,
         1000000},
        {"DETIAL keys only",
         "diag-controller.conf",
         "IP_CONFLICT_ALL_DETAIL_RULE_MON=11111\nIP_CONFLICT_ALL_DETIAL_RULE_MON=10010\n"
         "IP_CONFLICT_ALL_DETIAL_EXTERNAL=1\n",
         1,
         {"DIAG | CONF | Controller | Type(19:1:0) Rule(1:0:0:1:0:0)\n"},
         19,
         1,
         {1, 0, 0, 1, 0, 0},
         15 + 19,
         1},
        {"RN30 external key spellings",
         "diag-rn-30.conf",
         "RN_30_RX_NO_BUFFER_DETAIL_RULE_MON=10000 7\n"
         "RN_30_RX_NO_BUFFER_DETAIL_RULE_MON_EXTERNAL=1\n",
         5,
         {"DIAGLOG: RN30 Admin Status is On\n",
          "DIAG | CONF | RN 30 | Type(77:12:0) Rule(7:0:0:0:0:0)\n"},
         77,
         12,
         {7, 0, 0, 0, 0, 0},
         DIAG_W_ADMIN + 5,
         1},
        {"category 3 declined while 4 and 5 are off",
         "diag-ap.conf",
         "TX_FAILED_TOO_MANY_RETRIES_DETAIL_RULE_MON=11111 1 2 3 4 5\n",
         3,
         {"INFO********* AP Interface Admin Up Declined (Rn 2x/3x Admin Status is down)!! \n"},
         25,
         12,
         {0, 0, 0, 0, 0, 0},
         DIAG_W_ADMIN + 3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Diag_freeTables();
        ASSERT_TRUE(Diag_allocTables());
        Diag_setDefaults();
        ClearLog();
        Write(Conf(c.file), c.text);
        Diag_setCategoryAdmin(c.category, 1);
        std::string log = Log();
        for (const std::string& line : c.logLines)
            EXPECT_NE(log.find(line), std::string::npos) << log;
        if (!c.levels.empty()) {
            std::vector<uint32_t> got(Slot(c.type, c.slot).threshold,
                                      Slot(c.type, c.slot).threshold + 6);
            EXPECT_EQ(got, c.levels);
        }
        if (c.activeWord >= 0) {
            EXPECT_EQ(Word(c.activeWord), c.activeValue);
        }
    }
}

TEST_F(DiagTable, ExternalKeyAloneLeavesSlotFree) {
    Write(Conf("diag-controller.conf"), "IP_UNASSIGNED_ALL_DETIAL_EXTERNAL=1\n");
    Diag_setCategoryAdmin(DIAG_CAT_CONTROLLER, 1);
    EXPECT_EQ(Slot(20, 1).external, 1u);
    EXPECT_EQ(Slot(20, 1).inUse, 0u);
    EXPECT_EQ(Diag_eventTypeOf(20, 1), 9u);
    EXPECT_EQ(Diag_eventTypeOf(19, 1), 12u);
    EXPECT_EQ(Word(DIAG_W_ADMIN + 1), 1u);
    // Switching off keeps the slots, resets the interval.
    Write(Conf("diag-controller.conf"), "MONITOR_INTERVAL=30\n");
    Diag_setCategoryAdmin(DIAG_CAT_CONTROLLER, 1);
    EXPECT_EQ(Word(DIAG_W_MONITOR_INTERVAL), 30u);
    Diag_setCategoryAdmin(DIAG_CAT_CONTROLLER, 0);
    EXPECT_EQ(Word(DIAG_W_MONITOR_INTERVAL), 60u);
    EXPECT_EQ(Word(DIAG_W_ADMIN + 1), 0u);
    EXPECT_EQ(Slot(20, 1).external, 1u);
}

TEST_F(DiagTable, DefaultCopiedWhenWorkingCopyMissing) {
    Write("/opt/wlan/etc/diag-rn-20.conf", "RADIO_RESET_TOTAL_DETAIL_RULE_MON=00001 0 0 0 0 9\n");
    Diag_setCategoryAdmin(DIAG_CAT_RN20, 1);
    EXPECT_EQ(ReadFile(root + Conf("diag-rn-20.conf")),
              "RADIO_RESET_TOTAL_DETAIL_RULE_MON=00001 0 0 0 0 9\n");
    EXPECT_EQ(Slot(61, 12).threshold[4], 9u);
    EXPECT_NE(Log().find("DIAG | CONF | RN 20 | Type(61:12:0) Rule(0:0:0:0:9:0)\n"),
              std::string::npos);
    // The AP interface category comes on now that RN20 is on.
    Write(Conf("diag-ap.conf"), "AP_INTERFACE_MONITOR_INTERVAL=40\n");
    Diag_setCategoryAdmin(DIAG_CAT_APINTF, 1);
    EXPECT_EQ(Word(DIAG_W_ADMIN + 3), 1u);
    EXPECT_EQ(Word(DIAG_W_AP_IF_INTERVAL), 40u);
    EXPECT_EQ(Word(DIAG_W_AP_IF_PAUSE), 40000u);
    EXPECT_NE(Log().find("DIAGLOG: AP Interface Admin Status is On\n"), std::string::npos);
}

TEST_F(DiagTable, InferenceRules) {
    Write(Conf("diag-station.conf"),
          "STA_INFERENCE_RULE_ID_3=1 10100000000001:Radius trouble with a long "
          "description:Critical!!\n"
          "STA_INFERENCE_RULE_ID_4=0 1:off rule:Minor\n"
          "STA_INFERENCE_RULE_ID_15=1 1:beyond the counters:Major\n"
          "STA_INFERENCE_RULE_ID_0=1 1:none:Major\n");
    Diag_setCategoryAdmin(DIAG_CAT_STATION, 1);
    const DiagRuleSlot& r = Slot(94, 8);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.counterMask, (1u << 0) | (1u << 2) | (1u << 13));
    EXPECT_STREQ(r.name, "Radius trouble with a long des");
    EXPECT_STREQ(r.severityText, "Critical");
    EXPECT_EQ(r.inUse, 0u);
    std::string log = Log();
    EXPECT_NE(log.find("DIAGCONF:: <03> \"on\" <00002005> <Radius trouble with a long des> "
                       "<Critical>\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("DIAGCONF:: <04> \"off\" <00000001> <off rule> <Minor>\n"),
              std::string::npos);
    EXPECT_EQ(log.find("<15>"), std::string::npos);
    EXPECT_EQ(log.find("<00>"), std::string::npos);
}

// The matcher, one slot per mode, fed sample by sample.
TEST_F(DiagTable, MatcherCases) {
    auto set = [&](int type, int slot, std::vector<uint32_t> t) {
        DiagRuleSlot& s = Slot(type, slot);
        s.inUse = 1;
        s.subType = (uint32_t)slot;
        for (int i = 0; i < 6; ++i)
            s.threshold[i] = t[(size_t)i];
    };
    set(5, 7, {0, 0, 70, 0, 90, 0});    // rises-to, Minor 70 and Critical 90
    set(25, 12, {0, 0, 0, 100, 0, 0});  // exceeds, Major 100
    set(19, 1, {0, 1, 0, 0, 1, 0});     // raw, Info and Critical on
    set(9, 4, {0, 0, 0, 500, 100, 0});  // falls-to
    struct Step {
        int type, slot;
        uint32_t value;
        uint32_t firesAt;  // the one level that fires (0: none)
        uint32_t threshold;
    } steps[] = {
        {5, 7, 95, 16, 90},  {5, 7, 96, 0, 0},    {5, 7, 75, 4, 70},     {5, 7, 95, 16, 90},
        {5, 7, 65, 0, 0},    {25, 12, 100, 0, 0}, {25, 12, 101, 8, 100}, {25, 12, 101, 8, 100},
        {9, 4, 400, 8, 500}, {9, 4, 50, 16, 100}, {9, 4, 60, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.type) + " value " + std::to_string(s.value));
        std::vector<uint32_t> fired;
        for (uint32_t level = 1; level <= 16; level <<= 1) {
            uint32_t t = Diag_matchRule((uint32_t)s.type, (uint32_t)s.slot, level, s.value);
            if (t) {
                fired.push_back(level);
                EXPECT_EQ(t, s.threshold);
            }
        }
        EXPECT_EQ(fired, s.firesAt ? std::vector<uint32_t>{s.firesAt} : std::vector<uint32_t>{});
    }
    // 65 leaves the last level as it was (Critical from the 95 before it).
    EXPECT_EQ(Slot(5, 7).lastLevel, 16);
    // Raw: each switched-on level, whatever the value.
    std::vector<uint32_t> raw;
    for (uint32_t level = 1; level <= 32; level <<= 1) {
        if (Diag_matchRule(19, 1, level, 1))
            raw.push_back(level);
    }
    EXPECT_EQ(raw, (std::vector<uint32_t>{2, 16}));
    // Level 32 on a comparing slot: the sixth threshold, no comparison.
    EXPECT_EQ(Diag_matchRule(5, 7, 32, 1000), 0u);
    Slot(5, 7).threshold[5] = 7;
    EXPECT_EQ(Diag_matchRule(5, 7, 32, 0), 7u);
    EXPECT_EQ(Slot(5, 7).lastLevel, 16);
    // No slot of that subtype, and a type beyond the table.
    EXPECT_EQ(Diag_matchRule(5, 6, 16, 95), 0u);
    EXPECT_EQ(Diag_matchRule(500, 1, 1, 1), 0u);

    struct Mode {
        uint32_t type, subType;
        DiagRuleMode mode;
    } modes[] = {
        {9, 4, DiagRuleMode::FallsTo},  {12, 9, DiagRuleMode::FallsTo},  {9, 1, DiagRuleMode::Raw},
        {2, 4, DiagRuleMode::RisesTo},  {17, 10, DiagRuleMode::RisesTo}, {13, 1, DiagRuleMode::Raw},
        {18, 1, DiagRuleMode::RisesTo}, {90, 12, DiagRuleMode::Exceeds}, {4, 1, DiagRuleMode::Raw},
        {92, 8, DiagRuleMode::Raw},
    };
    for (const Mode& m : modes)
        EXPECT_EQ(Diag_ruleMode(m.type, m.subType), m.mode) << m.type << ":" << m.subType;

    uint32_t param = 42;
    Diag_ruleParam(14, 11, &param);
    EXPECT_EQ(param, 42u);
    Slot(14, 11) = DiagRuleSlot{};
    Slot(14, 11).inUse = 1;
    Slot(14, 11).subType = 11;
    Slot(14, 11).param = 29;
    Diag_ruleParam(14, 11, &param);
    EXPECT_EQ(param, 29u);
}

TEST(DiagLevels, Names) {
    struct Case {
        uint32_t level;
        const char* name;
    } cases[] = {{24, "Critical"}, {0, "Syslog"}, {32, "Syslog"}, {1, "Debug"},
                 {6, "Minor"},     {2, "Info"},   {8, "Major"}};
    for (const Case& c : cases) {
        char name[16];
        Diag_levelName(c.level, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.level;
    }
}

TEST_F(DiagTable, RunnerWaitsThenGivesUp) {
    setenv("DIAGD_DEFUNCT_POLLS", "1", 1);
    Write("/opt/wlan/etc/diagnostics/slow.sh", "#!/bin/sh\necho started\nexec sleep 30\n");
    chmod((root + "/opt/wlan/etc/diagnostics/slow.sh").c_str(), 0755);
    Write("/opt/wlan/etc/diagnostics/quick.sh", "#!/bin/sh\necho \"$1 $2\"\n");
    chmod((root + "/opt/wlan/etc/diagnostics/quick.sh").c_str(), 0755);

    const char* quick[] = {"/opt/wlan/etc/diagnostics/quick.sh", "a b", "$(x);", nullptr};
    EXPECT_EQ(Diag_runHelper(quick, "/tmp/diag_quick"), 0);
    EXPECT_EQ(ReadFile(root + "/tmp/diag_quick"), "a b $(x);\n");

    const char* slow[] = {"/opt/wlan/etc/diagnostics/slow.sh", nullptr};
    pid_t pid = Diag_runHelper(slow, "/tmp/diag_slow");
    ASSERT_GT(pid, 0);
    Diag_checkDefunct(pid);
    Diag_checkDefunct(0);
    EXPECT_EQ(Log(), "DEFUNCT:: 'pid " + std::to_string(pid) + "' is running beyond timeout.\n");
    EXPECT_EQ(ReadFile(root + "/tmp/diag_slow"), "started\n");
    // The child is not killed; once it ends the non-blocking reaper collects it.
    EXPECT_EQ(kill(pid, 0), 0);
    kill(pid, SIGKILL);
    EXPECT_TRUE(WaitUntil([&] {
        Diag_reapChildren();
        return kill(pid, 0) != 0;
    }));

    // A reader never takes the half-written output of a child that outlived the wait.
    Write("/opt/wlan/etc/diagnostics/stuck.sh", "#!/bin/sh\necho $$\nexec sleep 30\n");
    chmod((root + "/opt/wlan/etc/diagnostics/stuck.sh").c_str(), 0755);
    const char* stuck[] = {"/opt/wlan/etc/diagnostics/stuck.sh", nullptr};
    std::vector<std::string> lines;
    EXPECT_FALSE(Diag_runAndRead(stuck, "/tmp/diag_stuck", [&](char* l) { lines.push_back(l); }));
    EXPECT_TRUE(lines.empty());
    pid_t stuckPid = atoi(ReadFile(root + "/tmp/diag_stuck").c_str());
    ASSERT_GT(stuckPid, 0);
    kill(stuckPid, SIGKILL);
    EXPECT_TRUE(WaitUntil([&] {
        Diag_reapChildren();
        return kill(stuckPid, 0) != 0;
    }));
    EXPECT_TRUE(Diag_runAndRead(quick, "/tmp/diag_quick", [&](char* l) { lines.push_back(l); }));
    EXPECT_EQ(lines, std::vector<std::string>{"a b $(x);"});

    const char* missing[] = {"/opt/wlan/etc/diagnostics/none.sh", nullptr};
    EXPECT_EQ(Diag_runHelper(missing, nullptr), 0);
    EXPECT_EQ(Diag_runHelper(nullptr, nullptr), 0);
    unsetenv("DIAGD_DEFUNCT_POLLS");
}

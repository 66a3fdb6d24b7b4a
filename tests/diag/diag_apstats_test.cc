// The AP interface table and the AP statistics checks in the test's own process:
// records as the reply threads read them, rule slots set directly, findings read back.
#include <gtest/gtest.h>

#include "diag_apstats.h"
#include "diag_families.h"
#include "diag_monitor_fixture.h"

using namespace Quor;
using namespace QuorTest;

namespace {

class DiagApStats : public DiagMonitorTest {
  protected:
    void TearDown() override {
        Diag_clearApIfTable();
        DiagMonitorTest::TearDown();
    }
    static void Ap(uint32_t id, NmsOperationalState_t state,
                   const char* serial = "0a:1b:2c:3d:4e:5f") {
        _mib_ats_entry_t e;
        memset(&e, 0, sizeof e);
        e.m_FieldMask = M_ATS_ENTRY_OPERATIONAL_STATE;
        e.m_NodeId = id;
        e.m_SerialNumber = serial;
        e.m_OperationalState = state;
        Diag_noteApEntry(e);
    }
    static DiagApIfEntry* Find(uint32_t id, uint8_t radio) {
        pthread_mutex_lock(&g_Diag.apIfLock);
        DiagApIfEntry* e = Diag_findApIf(id, radio);
        pthread_mutex_unlock(&g_Diag.apIfLock);
        return e;
    }
    static _mib_if_802_11_stats_t If(uint32_t id, uint16_t radio) {
        _mib_if_802_11_stats_t s;
        memset(&s, 0, sizeof s);
        s.m_NodeId = id;
        s.m_IfIndex = radio;
        return s;
    }
};

}  // namespace

TEST_F(DiagApStats, SerialNumbers) {
    uint8_t out[6];
    EXPECT_EQ(ConvertSerialNumberToBinary("0a:1b:2c:3d:4e:5f", out), 0);
    const uint8_t want[6] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    EXPECT_EQ(memcmp(out, want, 6), 0);
    EXPECT_EQ(ConvertSerialNumberToBinary("1:2:3:A:b:f", out), 0);
    const uint8_t one[6] = {1, 2, 3, 10, 11, 15};
    EXPECT_EQ(memcmp(out, one, 6), 0);
    for (const char* bad :
         {"0a:1b:2c:3d:4e", "0a:1b:2c:3d:4e:5f:60", "0a:1b:2c:3d:4e:5g", "0a1b2c3d4e5f7", "", "zz"})
        EXPECT_EQ(ConvertSerialNumberToBinary(bad, out), -131071) << bad;
    EXPECT_EQ(ConvertSerialNumberToBinary(nullptr, out), -131071);
}

TEST_F(DiagApStats, ApListAddsAndRemovesRadios) {
    Ap(301, OPERATIONAL_STATE_ENABLED);
    DiagApIfEntry* r1 = Find(301, 1);
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(Find(301, 2), nullptr);
    EXPECT_EQ(r1->serial[5], 0x5f);
    r1->hasIfSample = 1;
    Ap(301, OPERATIONAL_STATE_ENABLED);  // again: the entries and their samples stay
    EXPECT_EQ(Find(301, 1), r1);
    EXPECT_EQ(r1->hasIfSample, 1);
    Ap(1, OPERATIONAL_STATE_ENABLED);  // the same bucket
    Ap(301, (NmsOperationalState_t)2);
    EXPECT_EQ(Find(301, 1), nullptr);
    EXPECT_EQ(Find(301, 2), nullptr);
    EXPECT_NE(Find(1, 2), nullptr);
    EXPECT_NE(ReadFile(root + kDiagLogFile)
                  .find("Entry not found inside the 1 Key, Num of entries searched=3\n"),
              std::string::npos);
    Ap(5, OPERATIONAL_STATE_ENABLED, "bad");
    EXPECT_EQ(Find(5, 1), nullptr);
    EXPECT_NE(ReadFile(root + kDiagLogFile).find("ERROR: from ConvertSerialNumberToBinary\n"),
              std::string::npos);
    Diag_clearApIfTable();
    EXPECT_EQ(Find(1, 1), nullptr);
}

TEST_F(DiagApStats, InterfaceStatisticsSecondSampleReportsGrowth) {
    Ap(7, OPERATIONAL_STATE_ENABLED);
    SetRule(28, 12, {0, 0, 0, 100, 0});                  // All Tx Frames, Major above 100
    SetRule(36, 12, {0, 0, 0, (uint32_t)-80, 0}, 0, 1);  // Noise Floor, Major above -80
    SetRule(34, 12, {0, 0, 0, 10, 0});                   // Association Count
    _mib_if_802_11_stats_t s = If(7, 1);
    s.m_TxFrameCount = 1000;
    s.m_NoiseLevel = -70;
    s.m_AssociatedStationCount = 20;
    Diag_checkApIfStats(s);
    EXPECT_TRUE(Take().empty());
    s.m_TxFrameCount = 1101;
    Diag_checkApIfStats(s);
    std::vector<DiagFinding> f = Take();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].text,
              "AP Interface | DiagType = 802.11 If Stats | APId = 7 | Interface = 1 | Severity = "
              "Major | All Tx Frames (101) is greater than threshold (100)\n\r");
    EXPECT_EQ(f[0].mac, "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(f[1].text,
              "AP Interface | DiagType = 802.11 If Stats | APId = 7 | Interface = 1 | Severity = "
              "Major | Association Count (20) is greater than threshold (10)\n\r");
    EXPECT_EQ(f[2].text,
              "AP Interface | DiagType = 802.11 If Stats | APId = 7 | Interface = 1 | Severity = "
              "Major | Noise Floor (-70) is greater than threshold (-80)\n\r");
    EXPECT_EQ(f[2].eventType, 9u);
    // Counter 4 reports on every growth over its threshold; 10 and 12 stand at Major:
    // remembered.  Noise -90 is below the threshold.
    s.m_TxFrameCount = 1300;
    s.m_NoiseLevel = -90;
    Diag_checkApIfStats(s);
    f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].text.find("All Tx Frames (199)"), std::string::npos);
    // Association count below every threshold, then Major again: reported again.
    s.m_AssociatedStationCount = 5;
    Diag_checkApIfStats(s);
    s.m_AssociatedStationCount = 30;
    Diag_checkApIfStats(s);
    f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].text.find("Association Count (30)"), std::string::npos);
    // A counter that went backwards is a new baseline; an unknown radio is dropped.
    s.m_TxFrameCount = 10;
    Diag_checkApIfStats(s);
    EXPECT_TRUE(Take().empty());
    Diag_checkApIfStats(If(8, 1));
    EXPECT_NE(
        ReadFile(root + kDiagLogFile).find("Error: Did not find node for APid 8 and Interface 1\n"),
        std::string::npos);
}

TEST_F(DiagApStats, RadioDiagnosticsByGrowthOnly) {
    Ap(9, OPERATIONAL_STATE_ENABLED);
    SetRule(38, 12, {0, 0, 5, 0, 0});  // RN20 counter 1
    SetRule(90, 12, {0, 1, 0, 0, 0});  // RN30 counter 26
    _mib_rf6_diag_stats_t a;
    memset(&a, 0, sizeof a);
    a.m_NodeId = 9;
    a.m_IfIndex = 2;
    a.m_FatalHwErrorINTs = 100;
    Diag_checkRn20Stats(a);
    a.m_FatalHwErrorINTs = 106;
    Diag_checkRn20Stats(a);
    std::vector<DiagFinding> f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(
        f[0].text,
        "RN 20 | DiagType = RF Stats | APId = 9 | Interface = 2 | Severity = Minor | Fatal Hw "
        "Error Interrupts (6) is greater than threshold (5)\n\r");
    Diag_checkRn20Stats(a);  // no growth
    EXPECT_TRUE(Take().empty());
    _mib_rn30_diag_stats_t b;
    memset(&b, 0, sizeof b);
    b.m_NodeId = 9;
    b.m_IfIndex = 2;
    b.m_RxCgprqrm = 40;
    Diag_checkRn30Stats(b);  // the sample flag is shared: this one is compared
    b.m_RxCgprqrm = 42;
    Diag_checkRn30Stats(b);
    f = Take();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NE(f[1].text.find("RN 30 | DiagType = RF Stats | APId = 9 | Interface = 2 | Severity = "
                             "Info | Rx Probe Req Q Overflow in AP (2) is greater than threshold "
                             "(1)\n\r"),
              std::string::npos)
        << f[1].text;
}

TEST_F(DiagApStats, RequestLayout) {
    uint8_t b[56];
    Diag_buildApStatsRequest(31, b);
    const uint8_t want[56] = {0, 0, 0, 0, 2,    0,    0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0x05, 0x10, 0, 0, 0, 0, 31};
    EXPECT_EQ(memcmp(b, want, 56), 0);
}

// The station table and the inference pass in the test's own process: records as the
// dispatcher hands them over, rules set in their slots, findings read back.
#include <gtest/gtest.h>

#include "diag_families.h"
#include "diag_monitor_fixture.h"
#include "diag_stations.h"
#include "nms/nms_enum_texts.h"

using namespace Quor;
using namespace QuorTest;

namespace {

class DiagStations : public DiagMonitorTest {
  protected:
    static _mib_station_all_t Station(uint8_t last) {
        _mib_station_all_t s;
        memset(&s, 0, sizeof s);
        const uint8_t mac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, last};
        memcpy(s.m_MacAddress.data, mac, 6);
        s.m_FieldMask = ~0ULL;
        s.m_IpAddress = 0x0a010203;
        s.m_AtsId = 7;
        s.m_AtsName = "ap-seven";
        s.m_EssId = "guest";
        const uint8_t bss[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
        memcpy(s.m_BssId.data, bss, 6);
        s.m_VlanTag = 12;
        return s;
    }
    // Bounds of counter j; an inference rule over the counters of mask.
    void Bounds(int j, uint32_t lower, uint32_t upper) {
        DiagRuleSlot& s = g_Diag.rules->rule[91 + j][8];
        s.inUse = 1;
        s.threshold[0] = lower;
        s.threshold[1] = upper;
    }
    void Rule(int i, uint32_t mask, const char* severity) {
        DiagRuleSlot& s = g_Diag.rules->rule[91 + i][8];
        s.enabled = 1;
        s.counterMask = mask;
        snprintf(s.severityText, sizeof s.severityText, "%s", severity);
    }
    static int Held(uint8_t last) {
        int n = 0;
        _mib_station_all_t s = Station(last);
        for (int i = 0; i < kDiagStationSlots; ++i) {
            const DiagStationEntry& e = g_Diag.state->stationTable[i];
            n += e.inUse && memcmp(e.mac, s.m_MacAddress.data, 6) == 0;
        }
        return n;
    }
    static DiagStationEntry* Entry(uint8_t last) {
        _mib_station_all_t s = Station(last);
        for (int i = 0; i < kDiagStationSlots; ++i) {
            DiagStationEntry& e = g_Diag.state->stationTable[i];
            if (e.inUse && memcmp(e.mac, s.m_MacAddress.data, 6) == 0)
                return &e;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(DiagStations, HomeSlots) {
    const uint8_t a[6] = {0, 0, 0, 0, 0, 1};
    const uint8_t b[6] = {0, 1, 0, 0, 0, 0};
    EXPECT_EQ(Diag_stationHome(a), 256u);
    EXPECT_EQ(Diag_stationHome(b), 768u);
    for (int x = 0; x < 256; ++x) {
        const uint8_t m[6] = {(uint8_t)x, (uint8_t)(x * 7), (uint8_t)(x * 13),
                              0xff,       (uint8_t)~x,      3};
        EXPECT_LT(Diag_stationHome(m), 1024u);
    }
}

TEST_F(DiagStations, CreateAppendAndOnePass) {
    _mib_station_all_t s = Station(1);
    s.m_AssociationCount = 5;
    diag_create_station_db(s);
    DiagStationEntry* e = Entry(1);
    ASSERT_NE(e, nullptr);
    // The create starts the counters from zero in both copies.
    EXPECT_EQ(e->current.m_AssociationCount, 0u);
    EXPECT_EQ(e->previous.m_AssociationCount, 0u);
    EXPECT_STREQ(e->current.m_AtsName, "ap-seven");
    s.m_AssociationCount = 7;
    s.m_AtsName = "ap-renamed";
    diag_append_station_db(s);
    EXPECT_EQ(e->current.m_AssociationCount, 7u);
    EXPECT_EQ(e->previous.m_AssociationCount, 0u);
    Diag_inferStations();
    EXPECT_EQ(e->diff[6], 7u);
    EXPECT_EQ(e->previous.m_AssociationCount, 7u);
    s.m_AssociationCount = 9;
    diag_append_station_db(s);
    Diag_inferStations();
    EXPECT_EQ(e->diff[6], 2u);
    EXPECT_STREQ(e->previous.m_AtsName, "ap-renamed");
    // An append of a station not held takes a slot with the record as it is.
    _mib_station_all_t other = Station(2);
    other.m_AssociationCount = 4;
    diag_append_station_db(other);
    EXPECT_EQ(Entry(2)->previous.m_AssociationCount, 4u);
}

TEST_F(DiagStations, CreateOfAHeldStationStartsItAgain) {
    _mib_station_all_t s = Station(3);
    diag_create_station_db(s);
    s.m_MicFailCount = 4;
    diag_append_station_db(s);
    diag_create_station_db(s);
    EXPECT_EQ(Held(3), 1);
    EXPECT_EQ(Entry(3)->current.m_MicFailCount, 0u);
    diag_delete_station_db(s);
    EXPECT_EQ(Held(3), 0);
}

TEST_F(DiagStations, DeleteResetClearAndNullMacs) {
    for (uint8_t i = 10; i < 14; ++i)
        diag_create_station_db(Station(i));
    _mib_station_all_t s = Station(11);
    s.m_KeyExchangeCnt = 8;
    diag_append_station_db(s);
    diag_reset_station_db(s);
    DiagStationEntry* e = Entry(11);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->current.m_KeyExchangeCnt, 0u);
    diag_delete_station_db(Station(10));
    EXPECT_EQ(Held(10), 0);
    EXPECT_EQ(Held(12), 1);
    diag_delete_station_db(Station(99));  // unknown: nothing
    _mib_station_all_t zero;
    memset(&zero, 0, sizeof zero);
    diag_create_station_db(zero);
    diag_append_station_db(zero);
    diag_delete_station_db(zero);
    diag_reset_station_db(zero);
    std::string log = ReadFile(root + kDiagLogFile);
    for (const char* op : {"create", "append", "delete"})
        EXPECT_NE(log.find(std::string("] diag_") + op +
                           "_station_db:: received station NULL mac address... ignored.\n"),
                  std::string::npos)
            << op;
    size_t nulls = 0;
    for (size_t at = log.find("NULL mac"); at != std::string::npos;
         at = log.find("NULL mac", at + 1))
        ++nulls;
    EXPECT_EQ(nulls, 3u);
    diag_clear_station_db();
    EXPECT_EQ(Held(11) + Held(12) + Held(13), 0);
}

TEST_F(DiagStations, InferenceRulesMatchOutsideTheBounds) {
    DiagWordSet(DIAG_W_STATION_IT, 300);
    Bounds(2, 0, 3);
    Bounds(8, 0, 3);
    Rule(1, (1u << 1) | (1u << 7), "Warning");
    auto pass = [&](uint32_t growth2, uint32_t growth8) {
        diag_create_station_db(Station(20));
        _mib_station_all_t s = Station(20);
        s.m_MacFilterAclFailCnt = growth2;
        s.m_KeyExchangeFailCnt = growth8;
        diag_append_station_db(s);
        Diag_inferStations();
        return Take();
    };
    std::vector<DiagFinding> f = pass(4, 5);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].eventType, 9u);
    EXPECT_EQ(f[0].mac, "00:1b:2c:3d:4e:14");
    const std::string head =
        "Station\n\t| Warning - Inference Rule #1 matched : Mac Filter ACL Failure 4 times and "
        "Key Exchange Failure 5 times within 300 seconds.\n\t| [IP 10.1.2.3] [";
    EXPECT_EQ(f[0].text.substr(0, head.size()), head) << f[0].text;
    std::string text = f[0].text;
    EXPECT_NE(text.find("[AP-7 ap-seven] [BSSID 00:11:22:33:44:55] [ESSID guest]\n\t| [Vlan Tag "
                        "12] [L2 State "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("]\n\t| Diff [1:0][2:4][3:0][4:0][5:0][6:0][7:0][8:5][9:0][10:0][11:0]"
                        "[12:0][13:0][14:0]\r"),
              std::string::npos)
        << text;
    EXPECT_TRUE(pass(4, 3).empty());

    // Lower bound 2 on counter 6, upper bound off: growth 0 or 1 matches.
    Bounds(6, 2, 65535);
    Rule(2, 1u << 5, "Info");
    auto association = [&](uint32_t growth) {
        diag_create_station_db(Station(21));
        _mib_station_all_t s = Station(21);
        s.m_AssociationCount = growth;
        diag_append_station_db(s);
        Diag_inferStations();
        std::vector<std::string> t;
        for (const DiagFinding& x : Take())
            if (x.mac == "00:1b:2c:3d:4e:15")
                t.push_back(x.text);
        return t;
    };
    std::vector<std::string> t = association(1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NE(t[0].find("Inference Rule #2 matched : Association 1 time within"), std::string::npos)
        << t[0];
    EXPECT_EQ(association(0).size(), 1u);
    EXPECT_TRUE(association(2).empty());
    EXPECT_TRUE(association(65535).empty());
    // A rule selecting nothing never matches; a disabled one neither.
    Rule(3, 0, "None");
    g_Diag.rules->rule[91 + 2][8].enabled = 0;
    EXPECT_TRUE(association(0).empty());
}

TEST_F(DiagStations, DecryptionFailuresAsAPercentage) {
    diag_create_station_db(Station(30));
    _mib_station_all_t s = Station(30);
    s.m_DecryptFailCount = 5;
    diag_append_station_db(s);
    Diag_inferStations();
    EXPECT_EQ(Entry(30)->diff[11], 0u);  // no packets received
    s.m_DecryptFailCount = 10;
    s.m_RxPackets = 20;
    diag_append_station_db(s);
    Diag_inferStations();
    EXPECT_EQ(Entry(30)->diff[11], 25u);
}

TEST_F(DiagStations, QueryAsksForChangesSinceTheLastOne) {
    _nms_buffer_t buf;
    Diag_buildStationQuery(&buf, 1234);
    NmsBufSetPos(&buf, 0);
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    nms_msg_hdr_read(&buf, &hdr);
    EXPECT_EQ(hdr.m_OperationType, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
    EXPECT_EQ(hdr.m_Id.m_ClassType, NMS_CLASS_TYPE_STATION_ALL);
    EXPECT_EQ(hdr.m_Id.m_PlatformType, 1);
    EXPECT_EQ(hdr.m_Id.m_PlatformNumber, 1);
    EXPECT_EQ(hdr.m_NumOfRecords, 1u);
    _mib_station_all_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_station_all_read(&buf, &rec);
    EXPECT_EQ(rec.m_FieldMask, (uint64_t)M_STATION_ALL_LAST_UPDATE_TIME);
    EXPECT_EQ(rec.m_LastUpdateTime, 1234);
    static_assert(sizeof(_nms_buffer_t) == 1412, "the query is the whole buffer structure");
}

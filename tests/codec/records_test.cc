// Record codecs: wire forms the record definitions give, shared mask bits, match and
// update rules, truncated input and messages that fill up.
#include <gtest/gtest.h>

#include <cstring>

#include "codec_test_util.h"
#include "empty_sizes.h"
#include "nms/nms_mib.h"
#include "nms/nms_registry.h"

using codectest::Bytes;
using codectest::Hex;

extern "C" int codec_c_api_vlan_size(void);

namespace {

TEST(RecordsTest, UsableFromC) {
    EXPECT_EQ(codec_c_api_vlan_size(), 60);
}

template <typename Rec>
Rec Zero() {
    Rec r;
    memset(&r, 0, sizeof r);
    return r;
}

TEST(RecordsTest, EmptyRecordSizes) {
    for (const codectest::EmptySize& e : codectest::kEmptySizes) {
        const Quor::Nms::ClassInfo* cls = Quor::Nms::FindClass(e.classType);
        ASSERT_NE(cls, nullptr) << e.classType;
        EXPECT_EQ(cls->emptyWireSize, e.bytes) << cls->recordName;
        std::vector<uint8_t> rec(cls->recordSize, 0);
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        ASSERT_EQ(cls->write(&buf, rec.data()), 1);
        EXPECT_EQ(NmsBufSize(&buf), e.bytes) << cls->recordName;
    }
    EXPECT_EQ(Quor::Nms::Classes().size(), 124u);
}

TEST(RecordsTest, VlanWireForm) {
    _mib_vlan_t vlan = Zero<_mib_vlan_t>();
    vlan.m_FieldMask = M_VLAN_NAME | M_VLAN_Tag;
    vlan.m_Name = "lab";
    vlan.m_Tag = 10;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    ASSERT_EQ(nms_msg_vlan_write(&buf, &vlan), 1);
    std::string expect = "0500000000000000 04000000 6C616200 00000000 0A000000";
    for (int i = 0; i < 9; ++i) {
        expect += " 00000000";
    }
    EXPECT_EQ(Bytes(buf), Hex(expect));
    EXPECT_EQ(NmsBufSize(&buf), 60u);

    NmsBufSetPos(&buf, 0);
    _mib_vlan_t back;
    nms_msg_vlan_read(&buf, &back);
    EXPECT_EQ(back.m_FieldMask, 0x5u);
    EXPECT_STREQ(back.m_Name, "lab");
    EXPECT_EQ(back.m_Name, reinterpret_cast<const char*>(buf.m_Data) + 12);
    EXPECT_EQ(back.m_Tag, 10u);
    EXPECT_EQ(M_VLANVLAN_VERSION, M_VLAN_vlanVersion);
}

TEST(RecordsTest, SmallRecordsByteForByte) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _mib_dns_server_t dns = Zero<_mib_dns_server_t>();
    dns.m_DnsServer = 0x0A010203;  // 10.1.2.3
    nms_msg_dns_server_write(&buf, &dns);
    EXPECT_EQ(Bytes(buf), Hex("0000000000000000 0302010A"));

    NmsBufInitForWriting(&buf);
    _mib_acl_access_allow_t allow = Zero<_mib_acl_access_allow_t>();
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(allow.m_Mac.data, mac, 6);
    allow.m_MacMaskLen = 48;
    nms_msg_acl_access_allow_write(&buf, &allow);
    EXPECT_EQ(Bytes(buf), Hex("0000000000000000 001122334455 30"));
}

TEST(RecordsTest, StationNodeInstancesAreWidened) {
    _mib_station_t st = Zero<_mib_station_t>();
    st.m_Ats = 3;
    st.m_Asc = -2;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    ASSERT_EQ(nms_msg_station_write(&buf, &st), 1);
    EXPECT_EQ(NmsBufSize(&buf), 125u);
    std::vector<uint8_t> bytes = Bytes(buf);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 30, bytes.begin() + 34), Hex("03000000"));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 38, bytes.begin() + 42), Hex("FEFFFFFF"));
    NmsBufSetPos(&buf, 0);
    _mib_station_t back;
    nms_msg_station_read(&buf, &back);
    EXPECT_EQ(back.m_Ats, 3);
    EXPECT_EQ(back.m_Asc, -2);
    EXPECT_EQ(M_STATION_ID, 1u);
    EXPECT_EQ(M_STATION_SOLE_LANE, 1ull << 25);
}

TEST(RecordsTest, SharedBitsOfTheLongRecords) {
    EXPECT_EQ((uint64_t)M_IF_802_11_STATS_NEIGHBORHOOD_COUNTER, 1ull << 32);
    EXPECT_EQ((uint64_t)M_IF_802_11_STATS_NON_S_T_B_C_C_T_S_SUCCESS_COUNT, 1ull << 32);
    EXPECT_EQ((uint64_t)M_IF_802_11_STATS_FAILED_A_M_S_D_U_COUNT, 1ull << 32);
    EXPECT_EQ((uint64_t)M_STATION_ALL_P_S_POLL_FRAMES_RX_COUNT, (uint64_t)M_STATION_ALL_FILTER_ID);
    EXPECT_EQ((uint64_t)M_STATION_ALL_TX_FAILED_HW_RETRY_EXCEEDED,
              (uint64_t)M_STATION_ALL_LOSS_PERCENTAGE);

    _mib_if_802_11_stats_t a = Zero<_mib_if_802_11_stats_t>();
    _mib_if_802_11_stats_t b = Zero<_mib_if_802_11_stats_t>();
    b.m_FailedAMSDUCount = 1;        // field 32
    b.m_NonSTBCCTSSuccessCount = 2;  // field 64
    b.m_NeighborhoodCounter = 3;     // field 96
    b.m_RetryAMSDUCount = 4;         // field 33, bit 33: not selected
    b.m_FieldMask = M_IF_802_11_STATS_NON_S_T_B_C_C_T_S_SUCCESS_COUNT;
    nms_msg_if_802_11_stats_update(&b, &a);
    EXPECT_EQ(a.m_FailedAMSDUCount, 1u);
    EXPECT_EQ(a.m_NonSTBCCTSSuccessCount, 2u);
    EXPECT_EQ(a.m_NeighborhoodCounter, 3u);
    EXPECT_EQ(a.m_RetryAMSDUCount, 0u);
    EXPECT_EQ(a.m_FieldMask, 0u);
    // Match over bit 32 looks at all three fields.
    EXPECT_EQ(nms_msg_if_802_11_stats_match(&a, &b), 1);
    for (int which = 0; which < 3; ++which) {
        _mib_if_802_11_stats_t c = a;
        if (which == 0)
            c.m_FailedAMSDUCount = 9;
        if (which == 1)
            c.m_NonSTBCCTSSuccessCount = 9;
        if (which == 2)
            c.m_NeighborhoodCounter = 9;
        EXPECT_EQ(nms_msg_if_802_11_stats_match(&c, &b), 0) << which;
    }
    _mib_if_802_11_stats_t c = a;
    c.m_RetryAMSDUCount = 9;
    EXPECT_EQ(nms_msg_if_802_11_stats_match(&c, &b), 1);
}

TEST(RecordsTest, UpdateCopiesSelectedFieldsAndTextPointers) {
    _mib_wnc_vars_t src = Zero<_mib_wnc_vars_t>();
    _mib_wnc_vars_t dst = Zero<_mib_wnc_vars_t>();
    src.m_FieldMask = M_WNC_VARS_HARDWARE_TYPE | M_WNC_VARS_HostName;
    src.m_HardwareType = WNC_CN08;
    src.m_NodeId = 5;
    src.m_HostName = "ctl";
    dst.m_FieldMask = 0x99;
    dst.m_NodeId = 1;
    nms_msg_wnc_vars_update(&src, &dst);
    EXPECT_EQ(dst.m_HardwareType, WNC_CN08);
    EXPECT_EQ(dst.m_HostName, src.m_HostName);
    EXPECT_EQ(dst.m_NodeId, 1);
    EXPECT_EQ(dst.m_FieldMask, 0x99u);
    EXPECT_EQ((uint64_t)M_WNC_VARS_ONE_QUOR_MAC, 1ull << 19);
    EXPECT_EQ((uint64_t)M_WNC_VARS_OneQuorMac, 1ull << 19);
    EXPECT_EQ((uint64_t)M_WNC_VARS_D_F_S, (uint64_t)M_WNC_VARS_DFS);
}

TEST(RecordsTest, MatchRules) {
    _mib_vpn_client_weburl_t a = Zero<_mib_vpn_client_weburl_t>();
    _mib_vpn_client_weburl_t f = Zero<_mib_vpn_client_weburl_t>();
    strcpy(a.m_WebPageName, "page");
    strcpy(f.m_WebPageName, "page");
    a.m_WebPageName[10] = 'x';                              // differs after the terminating zero
    EXPECT_EQ(nms_msg_vpn_client_weburl_match(&a, &f), 1);  // empty filter mask
    f.m_FieldMask = M_VPN_CLIENT_WEBURL_WEB_PAGE_NAME;
    EXPECT_EQ(nms_msg_vpn_client_weburl_match(&a, &f), 0);
    a.m_WebPageName[10] = 0;
    EXPECT_EQ(nms_msg_vpn_client_weburl_match(&a, &f), 1);

    // Texts: character for character; null equals the empty text.
    _mib_vlan_t v = Zero<_mib_vlan_t>();
    _mib_vlan_t g = Zero<_mib_vlan_t>();
    g.m_FieldMask = M_VLAN_NAME;
    EXPECT_EQ(nms_msg_vlan_match(&v, &g), 1);
    g.m_Name = "";
    EXPECT_EQ(nms_msg_vlan_match(&v, &g), 1);
    v.m_Name = "lab";
    EXPECT_EQ(nms_msg_vlan_match(&v, &g), 0);
    g.m_Name = "lab";
    EXPECT_EQ(nms_msg_vlan_match(&v, &g), 1);
    g.m_Name = "la";
    EXPECT_EQ(nms_msg_vlan_match(&v, &g), 0);
}

TEST(RecordsTest, TruncatedRecordReadsZeros) {
    _mib_vlan_t vlan = Zero<_mib_vlan_t>();
    vlan.m_Name = "lab";
    vlan.m_Tag = 10;
    vlan.m_vlanVersion = 77;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_vlan_write(&buf, &vlan);
    NmsBufInitCopyForReading(&buf, buf.m_Data, 20);  // ends after m_Index
    _mib_vlan_t back;
    memset(&back, 0x7F, sizeof back);
    nms_msg_vlan_read(&buf, &back);
    EXPECT_STREQ(back.m_Name, "lab");
    EXPECT_EQ(back.m_Tag, 0u);
    EXPECT_EQ(back.m_vlanVersion, 0u);

    _mib_icr_t icr = Zero<_mib_icr_t>();
    icr.m_EssId = "guest";
    NmsBufInitForWriting(&buf);
    nms_msg_icr_write(&buf, &icr);
    NmsBufInitCopyForReading(&buf, buf.m_Data, 12);  // ends before the text
    _mib_icr_t icrBack;
    nms_msg_icr_read(&buf, &icrBack);
    EXPECT_EQ(icrBack.m_EssId, nullptr);
}

TEST(RecordsTest, SendersStopAtTheRecordThatDoesNotFit) {
    // Eleven station records are allowed, but only ten fit behind a header.
    ASSERT_EQ(GetMaxRecordsInMsg(NMS_CLASS_TYPE_STATION), 11);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_RESPONSE, NMS_CLASS_TYPE_STATION, 0);
    ASSERT_EQ(nms_msg_hdr_write(&buf, &hdr), 1);
    _mib_station_t st = Zero<_mib_station_t>();
    int written = 0;
    while (written < GetMaxRecordsInMsg(NMS_CLASS_TYPE_STATION) &&
           nms_msg_station_write(&buf, &st)) {
        ++written;
    }
    EXPECT_EQ(written, 10);
    EXPECT_EQ(NmsBufSize(&buf), 56u + 10 * 125);
    EXPECT_EQ(NmsBufPos(&buf), NmsBufSize(&buf));

    // write_to_msg leaves nothing behind when the record does not fit.
    _mib_ess_t ess = Zero<_mib_ess_t>();
    std::string longName(1000, 'e');
    ess.m_EssId = longName.c_str();
    ess.m_SsId = longName.c_str();
    NmsBufInitForWriting(&buf);
    EXPECT_EQ(ess_write_to_msg(&buf, &ess, &hdr), 0);
    EXPECT_EQ(NmsBufSize(&buf), 0u);
    ess.m_SsId = "short";
    EXPECT_EQ(ess_write_to_msg(&buf, &ess, &hdr), 1);
    NmsBufSetPos(&buf, 0);
    _nms_message_header_t back;
    nms_msg_hdr_read(&buf, &back);
    _mib_ess_t essBack;
    ess_read_from_msg(&buf, &essBack);
    EXPECT_STREQ(essBack.m_SsId, "short");
    EXPECT_EQ(strlen(essBack.m_EssId), 1000u);
}

}  // namespace

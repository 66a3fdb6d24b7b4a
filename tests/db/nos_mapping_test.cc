// Rows and records: conversion rules and the field-mask rule of CopyTo, through real rows.
#include <cstring>
#include <memory>

#include "nos_fixture.h"

namespace {

constexpr uint64_t Bit(int n) {
    return uint64_t{1} << n;
}

// Inserts the record and reads it back through a fresh action (the stored form). The row's
// texts belong to that action, which lives until the next call for the same table.
template <class Action, class Record>
typename Action::Row Stored(Record& rec) {
    Action action;
    EXPECT_TRUE(action.Insert(&rec));
    static std::unique_ptr<Action> read;
    read = std::make_unique<Action>();
    EXPECT_GE(read->FetchAll(), 1);
    typename Action::Row* row = read->GetFirst();
    EXPECT_NE(row, nullptr);
    return row != nullptr ? *row : typename Action::Row{};
}

}  // namespace

TEST_F(NosTest, MacKeyIsTheEightByteIntegerForm) {
    const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
    _mib_static_station_t rec{};
    std::memcpy(rec.m_MacAddress.data, mac, 6);
    rec.m_IpAddress = 0x0A000002;
    NosStaticStation row = Stored<NosStaticStationAction>(rec);
    EXPECT_EQ(row.m_MacAddress, 0x5634120000020000LL);
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_EQ(Sqlite(DbFile(), "SELECT m_MacAddress FROM NosStaticStation"),
              std::to_string(0x5634120000020000LL) + "\n");
    _mib_static_station_t out{};
    row.CopyTo(out);
    EXPECT_EQ(std::memcmp(out.m_MacAddress.data, mac, 6), 0);
    EXPECT_EQ(out.m_FieldMask, ~uint64_t{0});
    NosStaticStationAction find;
    find.SetSearchKey(reinterpret_cast<const char*>(mac));
    EXPECT_EQ(find.Fetch(), 1);

    // One address with two mask lengths gives two permit rows, found together by address.
    for (uint8_t len : {24, 48}) {
        _mib_acl_access_allow_t allow{};
        std::memcpy(allow.m_Mac.data, mac, 6);
        allow.m_MacMaskLen = len;
        NosAclAccessAllowAction a;
        a.Insert(&allow);
    }
    NosAclAccessAllowAction byMac;
    byMac.SetSearchKey(reinterpret_cast<const char*>(mac));
    EXPECT_EQ(byMac.Fetch(), 2);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, ChannelListsKeepTheirLeadingBytes) {
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint8_t> stored;
    };
    const Case cases[] = {
        {{1, 6, 11}, {1, 6, 11}},
        {{1, 0, 6}, {1, 0}},  // a zero before the last channel cuts the tail
        {{}, {}},
    };
    for (const Case& c : cases) {
        _mib_if_802_11_entry_t rec{};
        std::copy(c.in.begin(), c.in.end(), rec.m_IfChannelMask);
        NosIf80211 row{};
        row.SetFrom(rec);
        ASSERT_EQ(row.m_IfChannelMask.length(), c.stored.size());
        _mib_if_802_11_entry_t out{};
        std::memset(out.m_IfChannelMask, 0xEE, sizeof out.m_IfChannelMask);
        row.CopyTo(out);
        std::vector<uint8_t> back(out.m_IfChannelMask, out.m_IfChannelMask + 256);
        std::vector<uint8_t> want(256, 0);
        std::copy(c.stored.begin(), c.stored.end(), want.begin());
        EXPECT_EQ(back, want);
    }
    // The rogue settings: one row under node id 1, the scan list, RSSI sign-extended.
    _mib_rogueap_vars_t rogue{};
    rogue.m_ScanChannelMask[0] = 36;
    rogue.m_ScanChannelMask[1] = 40;
    rogue.m_MinRSSI = -70;
    NosRogueApVars row = Stored<NosRogueApVarsAction>(rogue);
    EXPECT_EQ(row.m_NodeId, 1);
    EXPECT_EQ(row.m_MinRSSI, -70);
    EXPECT_EQ(row.m_ScanChannelMask, NosArray("\x24\x28", 2));
    NosRogueApVarsAction byNode;
    byNode.SetSearchKey(1);
    EXPECT_EQ(byNode.Fetch(), 1);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, NullTextsClearTheirMaskBits) {
    {
        _mib_ess_t rec{};
        rec.m_EssId = "guest";
        rec.m_SsId = "Guest";
        rec.m_PrimaryAccountingRadiusIp = 0x01020304;  // not stored
        NosEss row = Stored<NosEssAction>(rec);
        _mib_ess_t out{};
        out.m_PrimaryAccountingRadiusIp = 7;
        row.CopyTo(out);
        uint64_t nulls = Bit(5) | Bit(6) | Bit(7) | Bit(24) | Bit(25) | Bit(31);
        EXPECT_EQ(out.m_FieldMask, ~nulls);
        EXPECT_EQ(out.m_PrimaryAccountingRadiusIp, 0u);
        EXPECT_STREQ(out.m_SsId, "Guest");
    }
    {
        _mib_radius_profile_t rec{};
        rec.m_Name = "rad";
        rec.m_Descr = "";  // empty, not null: its bit stays
        rec.m_RadiusSecret = "s3cret";
        NosRadiusProfile row = Stored<NosRadiusProfileAction>(rec);
        _mib_radius_profile_t out{};
        row.CopyTo(out);
        EXPECT_EQ(out.m_FieldMask, ~Bit(6));
    }
    {
        _mib_auth_mode_t rec{};
        rec.m_PrimaryRadiusSecret = "a";
        rec.m_SecondaryRadiusSecret = "b";
        NosAuthMode row = Stored<NosAuthModeAction>(rec);
        _mib_auth_mode_t out{};
        row.CopyTo(out);
        EXPECT_EQ(out.m_FieldMask, ~(Bit(10) | Bit(13)));
    }
    {
        _mib_icr_t rec{};
        rec.m_ControllerIp = 5;
        NosIcr row = Stored<NosIcrAction>(rec);
        _mib_icr_t out{};
        row.CopyTo(out);
        EXPECT_EQ(out.m_FieldMask & (Bit(0) | Bit(1)), Bit(0));
    }
    {
        // Unchanged masks: only the named bits go.
        _mib_security_rule_t rec{};
        rec.m_SecurityProfileName = "p";
        NosSecurityRule row = Stored<NosSecurityRuleAction>(rec);
        _mib_security_rule_t out{};
        out.m_FieldMask = 0xFF;
        row.CopyTo(out);
        EXPECT_EQ(out.m_FieldMask, 0x3Fu);
        _mib_edited_bssid_t bss{};
        NosEditedBssId edited = Stored<NosEditedBssIdAction>(bss);
        _mib_edited_bssid_t bssOut{};
        bssOut.m_FieldMask = 0xF;
        edited.CopyTo(bssOut);
        EXPECT_EQ(bssOut.m_FieldMask, 0xBu);
    }
    {
        // An empty key array counts as null.
        _mib_security_profile_t rec{};
        rec.m_Name = "wpa";
        rec.m_StaticWepKey.m_Length = 5;
        std::memcpy(rec.m_StaticWepKey.m_Buf, "abcde", 5);
        NosSecurityProfile row = Stored<NosSecurityProfileAction>(rec);
        EXPECT_EQ(row.m_PskKey.length(), 0u);
        _mib_security_profile_t out{};
        row.CopyTo(out);
        EXPECT_EQ(out.m_FieldMask, ~Bit(29));
        EXPECT_EQ(out.m_StaticWepKey.m_Length, 5u);
        EXPECT_EQ(std::memcmp(out.m_StaticWepKey.m_Buf, "abcde", 5), 0);
    }
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, CopyToMaskRulesOfTheirTables) {
    _mib_qos_rule_t qos{};
    qos.m_Id = 3;
    qos.m_FieldMask = 0x55;
    NosQosRule qosRow{};
    qosRow.SetFrom(qos);
    _mib_qos_rule_t qosOut{};
    qosOut.m_FieldMask = 0x77;
    qosOut.m_VlanId = 9;
    qosRow.CopyTo(qosOut);
    EXPECT_EQ(qosOut.m_FieldMask, 0u);
    EXPECT_EQ(qosOut.m_Id, 3u);

    _mib_ap_swap_t swap{};
    swap.m_CurrentApMac = "00:11:22:33:44:55";
    NosApSwap swapRow{};
    swapRow.SetFrom(swap);
    _mib_ap_swap_t swapOut{};
    swapOut.m_FieldMask = 0xF0;
    swapRow.CopyTo(swapOut);
    EXPECT_EQ(swapOut.m_FieldMask, 0x3u);
    EXPECT_STREQ(swapOut.m_CurrentApMac, "00:11:22:33:44:55");

    NosConnTemplate tmpl{};
    _mib_connection_template_t tmplOut{};
    tmpl.CopyTo(tmplOut);
    EXPECT_EQ(tmplOut.m_FieldMask, ~Bit(7));

    NosApConnectivity conn{};
    _mib_ap_connectivity_t connOut{};
    connOut.m_FieldMask = Bit(1) | Bit(20);
    conn.CopyTo(connOut);
    EXPECT_EQ(connOut.m_FieldMask, 0x17FFDu | Bit(1) | Bit(20));

    // The SSL server: exactly the stored fields' bits, the texts' bits when present.
    _mib_ssl_vars_t ssl{};
    ssl.m_SslServerId = 1;
    std::strcpy(ssl.m_SslServerName, "portal");
    NosSslVars sslRow = Stored<NosSslVarsAction>(ssl);
    sslRow.m_SslCertificateFileName = nullptr;
    _mib_ssl_vars_t sslOut{};
    std::strcpy(sslOut.m_CertificateFileName, "keep.pem");
    sslRow.CopyTo(sslOut);
    EXPECT_EQ(sslOut.m_FieldMask, 0x3E10F001DULL | Bit(1));
    EXPECT_STREQ(sslOut.m_CertificateFileName, "keep.pem");
    EXPECT_STREQ(sslOut.m_SslServerName, "portal");
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, NarrowedAndWidenedIntegers) {
    _mib_ats_entry_t ats{};
    ats.m_NodeId = 40000;
    ats.m_AdministrativeState = static_cast<NmsAdministrativeState_t>(40000);
    ats.m_HighDensity = static_cast<NmsOnOff_t>(5);
    NosAts row = Stored<NosAtsAction>(ats);
    EXPECT_EQ(row.GetId(), -25536);
    EXPECT_EQ(row.highDensity, 5);
    _mib_ats_entry_t out{};
    row.CopyTo(out);
    EXPECT_EQ(static_cast<int32_t>(out.m_NodeId), -25536);
    EXPECT_EQ(static_cast<int32_t>(out.m_AdministrativeState), -25536);
    EXPECT_EQ(out.m_HighDensity, 1);
    // The AP is found by its narrowed id.
    NosAtsAction byId;
    byId.SetSearchKey(40000);
    EXPECT_EQ(byId.Fetch(), 1);

    _mib_if_802_11_entry_t radio{};
    radio.m_IfChannel = 200;
    radio.m_IfTxPowerHigh = 250;
    NosIf80211 r{};
    r.SetFrom(radio);
    EXPECT_EQ(r.m_IfChannel, 200);
    _mib_if_802_11_entry_t radioOut{};
    r.CopyTo(radioOut);
    EXPECT_EQ(radioOut.m_IfChannel, 200);
    EXPECT_EQ(radioOut.m_IfTxPowerHigh, 250);

    _mib_threshold_vars_t th{};
    th.m_If80211NoiseThreshold = -5;
    th.m_StationRSSIThreshold = 127;
    NosThresholdVars thRow = Stored<NosThresholdVarsAction>(th);
    _mib_threshold_vars_t thOut{};
    thRow.CopyTo(thOut);
    EXPECT_EQ(thOut.m_If80211NoiseThreshold, -5);
    EXPECT_EQ(thOut.m_StationRSSIThreshold, 127);

    _mib_wnc_vars_t wnc{};
    wnc.m_NodeId = 65535;
    wnc.m_UseTrafficPendingBit = static_cast<NmsOnOff_t>(3);
    NosWncVars w{};
    w.SetFrom(wnc);
    EXPECT_EQ(w.m_NodeId, 65535);
    _mib_wnc_vars_t wncOut{};
    wncOut.m_HostName = "host";
    wncOut.m_RealIfIndex = 4;
    w.CopyTo(wncOut);
    EXPECT_EQ(wncOut.m_UseTrafficPendingBit, 1);
    EXPECT_STREQ(wncOut.m_HostName, "host");
    EXPECT_EQ(wncOut.m_RealIfIndex, 4u);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, PartialUpdateTakesOnlyTheMaskedFields) {
    _mib_vlan_t vlan{};
    vlan.m_Name = "lab";
    vlan.m_Tag = 5;
    vlan.m_IpAddress = 0x0A000001;
    NosVlan row{};
    row.SetFrom(vlan);
    _mib_vlan_t request{};
    request.m_FieldMask = M_VLAN_TAG;
    request.m_Tag = 6;
    request.m_IpAddress = 0x0B000001;
    row.SetSomeFieldsUsing(request);
    EXPECT_EQ(row.m_Tag, 6);
    EXPECT_EQ(row.m_IpAddress, 0x0A000001);
    EXPECT_STREQ(row.m_Name, "lab");

    // An empty mask keeps every value, but a truth value other than 1 becomes 1.
    _mib_ats_entry_t ats{};
    ats.m_HighDensity = static_cast<NmsOnOff_t>(5);
    ats.m_UpTime = 77;
    NosAts atsRow{};
    atsRow.SetFrom(ats);
    _mib_ats_entry_t none{};
    atsRow.SetSomeFieldsUsing(none);
    EXPECT_EQ(atsRow.highDensity, 1);
    EXPECT_EQ(atsRow.upTime, 77);

    // The write-back form leaves the merged record in the request.
    _mib_auth_t auth{};
    std::strcpy(auth.m_AuthId, "id1");
    std::strcpy(auth.m_RadiusSecret, "old");
    auth.m_RadiusPort = 1812;
    NosAuth authRow{};
    authRow.SetFrom(auth);
    _mib_auth_t change{};
    change.m_FieldMask = 0xFFFFFFFF00000000ULL | Bit(1);
    std::strcpy(change.m_RadiusSecret, "new");
    authRow.SetSomeFieldsUsing(change);
    EXPECT_EQ(change.m_FieldMask, Bit(1));
    EXPECT_STREQ(change.m_AuthId, "id1");
    EXPECT_EQ(change.m_RadiusPort, 1812u);
    EXPECT_STREQ(authRow.m_RadiusSecret, "new");
    EXPECT_EQ(authRow.m_RadiusPort, 1812);

    // The direct form: the SSL row takes the masked fields of its list only.
    _mib_ssl_vars_t ssl{};
    ssl.m_SslServerId = 4;
    ssl.m_MaxConnsPerUser = 2;
    NosSslVars sslRow{};
    sslRow.SetFrom(ssl);
    _mib_ssl_vars_t sslReq{};
    sslReq.m_FieldMask = Bit(33) | Bit(29);
    sslReq.m_ExternalCPURL = "http://cp";
    sslReq.m_AccountingInterimInterval = 600;
    sslRow.SetSomeFieldsUsing(sslReq);
    EXPECT_STREQ(sslRow.m_ExternalCPURL, "http://cp");
    EXPECT_EQ(sslRow.m_AccountingInterimInterval, 0);
    EXPECT_EQ(sslRow.m_SslServerId, 4);
}

TEST_F(NosTest, TransmitPowerAndNameArrays) {
    NosIf80211 radio{};
    const uint8_t first[3] = {10, 20, 30};
    radio.SetConfiguredTxPower(first, 3);
    const uint8_t middle[3] = {0, 12, 0};
    radio.SetConfiguredTxPower(middle, 3);
    radio.SetConfiguredTxPower(middle, 2);  // wrong count: nothing changes
    _mib_if_802_11_entry_t out{};
    radio.CopyTo(out);
    EXPECT_EQ(out.m_IfTxPower[0], 10);
    EXPECT_EQ(out.m_IfTxPower[1], 12);
    EXPECT_EQ(out.m_IfTxPower[2], 30);

    _mib_ap_connectivity_t conn{};
    std::strcpy(conn.m_DomainName, "example.net");
    NosApConnectivity row = Stored<NosApConnectivityAction>(conn);
    EXPECT_EQ(row.m_HostName.length(), 0u);
    EXPECT_EQ(row.m_DomainName.length(), 12u);
    _mib_ap_connectivity_t back{};
    row.CopyTo(back);
    EXPECT_STREQ(back.m_HostName, "");
    EXPECT_STREQ(back.m_DomainName, "example.net");

    // An inline text of the full length fits; a setter refuses a longer one.
    _mib_ssl_vars_t ssl{};
    std::string cert(128, 'c');
    std::memcpy(ssl.m_CertificateFileName, cert.c_str(), 129);
    NosSslVars sslRow = Stored<NosSslVarsAction>(ssl);
    _mib_ssl_vars_t sslOut{};
    sslRow.CopyTo(sslOut);
    EXPECT_EQ(std::string(sslOut.m_CertificateFileName), cert);
    std::string longer(129, 'd');
    EXPECT_FALSE(sslRow.SetCertificateName(longer.c_str()));
    EXPECT_EQ(std::string(sslRow.GetSslCertificateName()), cert);

    // A request whose identifier fills its array without a terminator is held cut, not read
    // past its end.
    _mib_auth_t auth{};
    std::memset(auth.m_AuthId, 'a', sizeof auth.m_AuthId);
    NosAuth authRow{};
    authRow.SetFrom(auth);
    EXPECT_EQ(std::string(authRow.m_AuthId), std::string(63, 'a'));
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, EssApRowsHoldTheEssNumber) {
    _mib_ess_t ess{};
    ess.m_EssId = "corp";
    ess.m_EssIdNumber = 7;
    NosEssAction create;
    ASSERT_TRUE(create.Insert(&ess));

    _mib_ess_ats_t binding{};
    binding.m_EssId = "corp";
    binding.m_AtsNodeId = 3;
    NosEssAts row{};
    row.SetFrom(binding);
    EXPECT_EQ(row.m_EssidNum, 7);
    binding.m_EssId = "unknown";
    row.SetFrom(binding);
    EXPECT_EQ(row.m_EssidNum, 7);  // no such ESS: the number stays

    NosEssAtsAction insert;
    ASSERT_TRUE(insert.Insert(&binding));  // the row buffer starts at 0 for an unknown ESS
    binding.m_EssId = "corp";
    ASSERT_TRUE(insert.Insert(&binding));
    NosEssAtsAction find;
    find.SetSearchKey(3, const_cast<char*>("corp"));
    ASSERT_EQ(find.Fetch(), 1);
    _mib_ess_ats_t out{};
    find.GetFirst()->CopyTo(out);
    find.Reset();
    EXPECT_STREQ(out.m_EssId, "corp");  // still valid after the lookup's cursor is gone
    find.SetSearchKey(3, const_cast<char*>("nowhere"));
    EXPECT_EQ(NosEssAtsAction::m_EssIndex, 7);
    find.SetSearchKeyByAtsNode(3);
    ASSERT_EQ(find.FetchAtsNodeForUpdate(), 2);
    EXPECT_TRUE(find.IsJoinedToEssNum(7));
    EXPECT_FALSE(find.IsJoinedToEssNum(8));
    EXPECT_EQ(find.DeleteNodeSelected(), 2);

    const char* name = nullptr;
    NosEssAction lookup;
    EXPECT_EQ(lookup.ObtainEssidByNumber(name, 7), 0);
    EXPECT_STREQ(name, "corp");
    short number = 0;
    EXPECT_EQ(lookup.ObtainNumberByEssid(&number, "corp"), 0);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(lookup.ObtainNumberByEssid(&number, "none"), 1);
    EXPECT_TRUE(Nos::instance().Commit());
}

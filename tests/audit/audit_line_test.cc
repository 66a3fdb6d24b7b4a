// The audit line: golden lines of the renderers' cases, the table read against the class
// registry, the length gate, the line's end and the deletion's cleared mask.
#include "audit/audit_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <type_traits>
#include <vector>

#include "nms/nms_all_mibs.h"
#include "nms/nms_qtraces.h"
#include "nms/nms_registry.h"

namespace {

constexpr uint64_t B(int bit) {
    return uint64_t{1} << bit;
}

constexpr _NmsOperationType_t kCreate = NMS_OPERATION_TYPE_CREATE;
constexpr _NmsOperationType_t kSet = NMS_OPERATION_TYPE_SET_REQUEST;
constexpr _NmsOperationType_t kDelete = NMS_OPERATION_TYPE_DELETE;

// The line that one call appends to prefix; rec is a copy, so a deletion's cleared mask
// stays here.
template <class R>
std::string Line(uint32_t cls, uint32_t op, R rec, const std::type_identity_t<R>* old = nullptr,
                 const std::string& prefix = "") {
    char line[kAuditLineSize] = "";
    memcpy(line, prefix.data(), prefix.size());
    EXPECT_EQ(0, nms_build_syslog(line, static_cast<NmsClassType_t>(cls),
                                  static_cast<_NmsOperationType_t>(op), &rec, old));
    return line;
}

void SetBytes(NmsByteArray_t& a, const char* text) {
    a.m_Length = static_cast<uint32_t>(strlen(text));
    memcpy(a.m_Buf, text, strlen(text));
}

void SetMac(NmsMacAddress_t& m, std::initializer_list<uint8_t> bytes) {
    int i = 0;
    for (uint8_t b : bytes)
        m.data[i++] = b;
}

_mib_vlan_t Vlan(uint32_t tag) {
    _mib_vlan_t v{};
    v.m_FieldMask = B(0) | B(2) | B(4);
    v.m_Name = "guest";
    v.m_Tag = tag;
    v.m_IpAddress = 0x0A140001;
    return v;
}

_mib_ess_t Ess() {
    _mib_ess_t e{};
    e.m_EssId = "corp";
    e.m_SsId = "corpnet";
    e.m_BeaconInterval = 100;
    return e;
}

struct Golden {
    std::string line;
    const char* expected;
};

TEST(AuditLine, GoldenLinesOfTheRenderers) {
    setenv("TZ", "UTC", 1);
    tzset();
    std::vector<Golden> cases;
    auto add = [&](std::string line, const char* expected) {
        cases.push_back({std::move(line), expected});
    };

    // VLAN: creation, a change of one field among unchanged ones, a change that changes
    // nothing (no line at all), deletion.
    _mib_vlan_t v20 = Vlan(20), v30 = Vlan(30);
    add(Line(24, kCreate, v20), "[CREATE:VLAN Configuration]<guest>, Tag:20, IP Address:10.20.0.1");
    add(Line(24, kSet, v30, &v20), "[MODIFY:VLAN Configuration]<guest>, Tag:20->30");
    add(Line(24, kSet, v20, &v20), "");
    _mib_vlan_t all = Vlan(20);
    all.m_FieldMask = ~uint64_t{0};
    add(Line(24, kDelete, all), "[DELETE:VLAN Configuration]<guest>");
    // Operation groups: flush and unknown values modify, create-update creates.
    add(Line(24, NMS_OPERATION_TYPE_FLUSH, v30, &v20),
        "[MODIFY:VLAN Configuration]<guest>, Tag:20->30");
    add(Line(24, 21, v30, &v20), "[MODIFY:VLAN Configuration]<guest>, Tag:20->30");
    add(Line(24, NMS_OPERATION_TYPE_CREATE_UPDATE_REQ, v20),
        "[CREATE:VLAN Configuration]<guest>, Tag:20, IP Address:10.20.0.1");
    // A change without the stored record prints the new values.
    add(Line(24, kSet, v30), "[MODIFY:VLAN Configuration]<guest>, Tag:30, IP Address:10.20.0.1");

    // Class without a key.
    _mib_qos_vars_t qOff{}, qOn{};
    qOn.m_FieldMask = B(0);
    qOn.m_QosOnOff = NMS_ON;
    add(Line(5, kSet, qOn, &qOff), "[MODIFY:Global Quality-of-Service Parameters], Flag:Off->On");
    // Classes whose renderer appends nothing; 113 carries 110's title.
    add(Line(0, kCreate, qOn), "[CREATE:Authentication Statistics]");
    _mib_station_security_t sec{};
    add(Line(113, kCreate, sec), "[CREATE:Station Database General Table]");

    // ESS: key, interval, empty label, texts with NONE, rate sets.
    _mib_ess_t e = Ess();
    e.m_FieldMask = B(17);
    add(Line(26, kCreate, e), "[CREATE:ESS Profile]<corp, SSID= corpnet>, Beacon Interval:100");
    _mib_ess_t e2 = e;
    e2.m_BeaconInterval = 200;
    add(Line(26, kSet, e2, &e),
        "[MODIFY:ESS Profile]<corp, SSID= corpnet>, Beacon Interval:100->200");
    _mib_ess_t d1 = Ess(), d3 = Ess();
    d1.m_FieldMask = d3.m_FieldMask = B(34);
    d1.m_DTIMPeriod = 1;
    d3.m_DTIMPeriod = 3;
    add(Line(26, kSet, d3, &d1), "[MODIFY:ESS Profile]<corp, SSID= corpnet>, :1->3");
    _mib_ess_t p0 = Ess(), p1 = Ess();
    p0.m_FieldMask = p1.m_FieldMask = B(5);
    p0.m_SecurityProfileName = "";
    p1.m_SecurityProfileName = "sec1";
    add(Line(26, kSet, p1, &p0),
        "[MODIFY:ESS Profile]<corp, SSID= corpnet>, Security Profile:NONE->sec1");
    add(Line(26, kSet, p0, &p1),
        "[MODIFY:ESS Profile]<corp, SSID= corpnet>, Security Profile:sec1->NONE");
    add(Line(26, kSet, p0, &p0), "");
    _mib_ess_t r = Ess();
    r.m_FieldMask = B(44) | B(54);
    r.m_SupportedTxRates = 0x3;
    add(Line(26, kCreate, r),
        "[CREATE:ESS Profile]<corp, SSID= corpnet>, BSupportedTxRates:1M,2M, BGNSupportedMCS:");
    r.m_SupportedTxRates = 0x2;
    r.m_FieldMask = B(44);
    add(Line(26, kCreate, r), "[CREATE:ESS Profile]<corp, SSID= corpnet>, BSupportedTxRates:,2M");

    // Keys from enumeration texts and several fields.
    _mib_if_entry_t ifr{};
    ifr.m_IfPlatformType = static_cast<NmsNodeType_t>(3);
    ifr.m_IfPlatformNumber = 7;
    add(Line(28, kCreate, ifr), "[CREATE:Interface Table]<AP:7>");
    // A change that names only the key changes nothing: no line. One that names a field
    // the line does not show still changed something.
    add(Line(28, kSet, ifr), "");
    ifr.m_FieldMask = M_IF_ENTRY_IF_MTU;
    ifr.m_IfMtu = 1400;
    add(Line(28, kSet, ifr), "[MODIFY:Interface Table]<AP:7>");
    _mib_ess_ats_t b10{}, b12{};
    b10.m_EssId = b12.m_EssId = "corp";
    b10.m_AtsNodeId = b12.m_AtsNodeId = 12;
    b10.m_IfIndex = b12.m_IfIndex = 2;
    b10.m_FieldMask = b12.m_FieldMask = B(8);
    b10.m_MaxCalls = 10;
    b12.m_MaxCalls = 12;
    add(Line(27, kSet, b12, &b10), "[MODIFY:ESS-AP Configuration]<corp:12:2>, Max Calls:10->12");
    _mib_security_rule_t rule{};
    rule.m_SecurityProfileName = "corp";
    rule.m_Name = "rule1";
    rule.m_Priority = 3;
    add(Line(25, kDelete, rule), "[DELETE:Security Rules]<corp:rule1:3>");
    _mib_ipaddr_entry_t g1{}, g2{};
    g1.m_Id = g2.m_Id = 4;
    g1.m_FieldMask = g2.m_FieldMask = B(6);
    g1.m_DefaultGatewayAddr = 0x0A000001;
    g2.m_DefaultGatewayAddr = 0x0A0000FE;
    add(Line(32, kSet, g2, &g1), "[MODIFY:IP Addresses]<4>, Gateway Address:10.0.0.1->10.0.0.254");
    _mib_if_802_11_entry_t w{};
    w.m_IfNodeId = 5;
    w.m_IfIndex = 1;
    w.m_FieldMask = B(19) | B(41);
    w.m_IfAntenna = static_cast<NmsAntenna_t>(3);
    w.m_channelWidth = static_cast<NmsChannelWidth_t>(2);
    add(Line(30, kCreate, w),
        "[CREATE:Wireless Interface Configuration]<5:1>, :BOTH, Channel "
        "Width:40-mhz-ext-channel-above");

    // QoS rules.
    _mib_qos_rule_t q5{};
    q5.m_Id = 5;
    q5.m_FieldMask = B(8) | B(31);
    q5.m_DstPort = 5060;
    q5.m_Action = static_cast<NmsQosAction_t>(2);
    add(Line(35, kCreate, q5), "[CREATE:QoS and Firewall Rules]<5>, DPort:5060, Action:Drop");
    _mib_qos_rule_t a1 = q5, a2 = q5;
    a1.m_FieldMask = a2.m_FieldMask = B(4);
    a1.m_DstIp = 0x0A010101;
    a2.m_DstIp = 0x0A010102;
    add(Line(35, kSet, a2, &a1), "[MODIFY:QoS and Firewall Rules]<5>, Dst IP:10.1.1.1->10.1.1.2");
    _mib_qos_rule_t dscp = q5;
    dscp.m_FieldMask = B(36);
    dscp.m_Dscp = static_cast<NmsDscpType_t>(-1);
    add(Line(35, kCreate, dscp), "[CREATE:QoS and Firewall Rules]<5>, DSCP:disabled");

    // Service records: no key, byte-array texts, hidden key, empty-label rates.
    _mib_service_t s{};
    s.m_FieldMask = B(3) | B(11);
    SetMac(s.m_BssId, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    s.m_NmsNodeId = 7;
    add(Line(37, kCreate, s), "[CREATE:Service Table], BSSID:00:11:22:33:44:55, AP ID:7");
    add(Line(37, kDelete, s), "[DELETE:Service Table]");
    _mib_service_t n1{}, n2{};
    n1.m_FieldMask = n2.m_FieldMask = B(1) | B(20) | B(22);
    SetBytes(n1.m_EssId, "corp");
    SetBytes(n2.m_EssId, "corp2");
    SetBytes(n1.m_StaticWepKey, "abcde");
    SetBytes(n2.m_StaticWepKey, "abcdf");
    n1.m_SupportedTxRates = 0x3;
    n2.m_SupportedTxRates = 0xB;
    add(Line(37, kSet, n2, &n1),
        "[MODIFY:Service Table], ESS Profile Name:corp->corp2, WEP Key:****->****, "
        ":1M,2M->1M,2M,11M");
    add(Line(37, kSet, n1, &n1), "");
    add(Line(37, kCreate, n1),
        "[CREATE:Service Table], ESS Profile Name:corp, WEP Key:****, :1M,2M");

    // SNMP: the community key masked with its address in clear, v3 user secrets only when
    // a new key is given.
    _mib_wnc_snmp_community_t c1{}, c2{};
    c1.m_CommunityStr = c2.m_CommunityStr = "public";
    c1.m_ClientIpAddress = c2.m_ClientIpAddress = 0x0A000009;
    c1.m_FieldMask = c2.m_FieldMask = B(2);
    c1.m_Priviledge = static_cast<NmsSnmpOperPriv_t>(1);
    c2.m_Priviledge = static_cast<NmsSnmpOperPriv_t>(2);
    add(Line(49, kSet, c2, &c1),
        "[MODIFY:SNMP Community Management]<****:10.0.0.9>, Privilege:RO->RW");
    _mib_wnc_trap_community_t t1{};
    t1.m_pCommunityStr = "traps";
    t1.m_ClientIpAddress = 0x0A000009;
    add(Line(50, kCreate, t1), "[CREATE:SNMP Trap Management]<****:10.0.0.9>");
    _mib_wnc_snmp_v3_user_t u1{}, u2{};
    u1.m_SnmpV3UserName = u2.m_SnmpV3UserName = "u1";
    u1.m_FieldMask = u2.m_FieldMask = B(4);
    u1.m_UsmUserAuthKey = "oldsecret";
    u2.m_UsmUserAuthKey = "newsecret";
    add(Line(51, kSet, u2, &u1), "[MODIFY:SNMPv3 User Configuration]<u1>, Auth Key:****->****");
    u2.m_UsmUserAuthKey = "";
    add(Line(51, kSet, u2, &u1), "");
    u2.m_UsmUserAuthKey = nullptr;
    add(Line(51, kSet, u2, &u1), "");

    // "<all>" keys of deletions.
    _mib_acl_access_allow_t acl{};
    add(Line(52, kDelete, acl), "[DELETE:ACL Allow Access Configuration]<all>");
    add(Line(52, kCreate, acl), "[CREATE:ACL Allow Access Configuration]<00:00:00:00:00:00>");
    _mib_acl_access_deny_t deny{};
    SetMac(deny.m_Mac, {0, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e});
    add(Line(53, kDelete, deny), "[DELETE:ACL Deny Access Configuration]<00:0a:0b:0c:0d:0e>");
    _mib_rogueap_acl_entry_t ap{};
    SetMac(ap.m_BssId, {0, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e});
    add(Line(45, kCreate, ap), "[CREATE:Allowed APs]<00:0a:0b:0c:0d:0e>");
    _mib_icr_t icr{};
    icr.m_EssId = "corp";
    add(Line(120, kDelete, icr), "[DELETE:Inter Controller Roaming]<all>");
    add(Line(120, kCreate, icr),
        "[CREATE:Inter Controller Roaming]<ControllerIPAddress:0.0.0.0><ESSID:corp>");
    icr.m_ControllerIp = 0x0A000005;
    add(Line(120, kDelete, icr),
        "[DELETE:Inter Controller Roaming]<ControllerIPAddress:10.0.0.5><ESSID:corp>");

    // Empty labels of the file transfer (its title ends with a blank).
    _mib_file_transfer_t f1{}, f2{};
    f1.m_FieldMask = B(0);
    f1.m_PRemoteHostName = "host1";
    add(Line(12, kCreate, f1), "[CREATE:File Transfer ], :host1");
    f1.m_FieldMask = f2.m_FieldMask = B(6);
    f1.m_Password = "a";
    f2.m_Password = "b";
    add(Line(12, kSet, f2, &f1), "[MODIFY:File Transfer ], :****->****");

    // Scan channels: the whole new list on every operation; the 256th entry never shows.
    _mib_rogueap_vars_t rv{};
    rv.m_FieldMask = B(8);
    rv.m_ScanChannelMask[0] = 1;
    rv.m_ScanChannelMask[5] = 6;
    rv.m_ScanChannelMask[10] = 11;
    rv.m_ScanChannelMask[255] = 165;
    add(Line(6, kSet, rv, &rv), "[MODIFY:RogueAP Global Settings], Scanning Channels:,1,6,11");
    _mib_rogueap_vars_t rz{};
    rz.m_FieldMask = B(8);
    add(Line(6, kCreate, rz), "[CREATE:RogueAP Global Settings], Scanning Channels:");

    // Bits that are visited but print nothing.
    _mib_asc_entry_t asc{};
    asc.m_FieldMask = B(2) | B(5) | B(6);
    asc.m_UpTime = 99;
    add(Line(19, kCreate, asc), "[CREATE:ASC Table]");
    _mib_station_all_t sta{};
    sta.m_FieldMask = B(20);
    add(Line(109, kCreate, sta), "[CREATE:Station Database Table]");
    _mib_air_firewall_t af{};
    af.m_FieldMask = B(1);
    SetMac(af.m_OUI_1, {1, 2, 3, 4, 5, 6});
    add(Line(96, kCreate, af), "[CREATE:Air Shield]");
    af.m_FieldMask = B(2);
    add(Line(96, kCreate, af), "[CREATE:Air Shield], OUI #1:00:00:00:00:00:00");

    // Secrets and their conditions.
    _mib_auth_t au{};
    strcpy(au.m_AuthId, "user7");
    strcpy(au.m_RadiusSecret, "s3cret");
    au.m_FieldMask = B(1) | B(3);
    au.m_RadiusPort = 1812;
    add(Line(21, kCreate, au),
        "[CREATE:Per-User Authentication Table]<user7>, Op State:****, Port:1812");
    _mib_ssl_cert_input_t ci{};
    ci.m_FieldMask = B(1);
    ci.m_PfxPassword = "";
    add(Line(10, kCreate, ci), "[CREATE:SSL Certificate Activation]");
    _mib_security_profile_t sp{};
    sp.m_Name = "corp";
    sp.m_FieldMask = B(19);
    add(Line(23, kCreate, sp), "[CREATE:Security Profile Table]<corp>, WEP Key:****");
    _mib_radius_profile_t rp1{}, rp2{};
    rp1.m_Name = rp2.m_Name = "rad";
    rp1.m_FieldMask = rp2.m_FieldMask = B(3);
    rp1.m_RadiusSecret = "one";
    rp2.m_RadiusSecret = "two";
    add(Line(76, kSet, rp2, &rp1), "[MODIFY:RADIUS Profile Table]<rad>, Secret:****->****");
    add(Line(76, kSet, rp1, &rp1), "");
    rp2.m_RadiusSecret = "";
    add(Line(76, kSet, rp2, &rp1), "");

    // Other forms: text with NONE, MAC change, unsigned 16-bit, texts as stored.
    _mib_wnc_vars_t wv1{}, wv2{};
    wv1.m_FieldMask = wv2.m_FieldMask = B(2);
    wv1.m_Descr = "";
    wv2.m_Descr = "lab";
    add(Line(8, kSet, wv2, &wv1), "[MODIFY:Global Controller Parameters], Descr:NONE->lab");
    _mib_channel_t ch1{}, ch2{};
    ch1.m_FieldMask = ch2.m_FieldMask = B(2);
    SetMac(ch1.m_BssId, {0, 0x0c, 0x29, 0xaa, 0xbb, 0x01});
    SetMac(ch2.m_BssId, {0, 0x0c, 0x29, 0xaa, 0xbb, 0xff});
    add(Line(22, kSet, ch2, &ch1),
        "[MODIFY:Channel Table], BSSID:00:0c:29:aa:bb:01->00:0c:29:aa:bb:ff");
    _mib_ssl_vars_t sv1{}, sv2{};
    sv1.m_FieldMask = sv2.m_FieldMask = B(2);
    sv1.m_SslServerPort = 443;
    sv2.m_SslServerPort = 8443;
    add(Line(57, kSet, sv2, &sv1), "[MODIFY:SSL Server], port:443->8443");
    _mib_packet_capture_profile_t pc1{}, pc2{};
    pc1.m_Name = pc2.m_Name = "cap";
    pc1.m_FieldMask = pc2.m_FieldMask = B(11);
    pc1.m_ApList = "1,2";
    pc2.m_ApList = "";
    add(Line(117, kSet, pc2, &pc1),
        "[MODIFY:AP Packet Capture Profiles]<cap>, AP Selection:1,2->NONE");
    add(Line(117, kSet, pc1, &pc2),
        "[MODIFY:AP Packet Capture Profiles]<cap>, AP Selection:NONE->1,2");
    _mib_support_t su1{}, su2{};
    su1.m_FieldMask = su2.m_FieldMask = B(0);
    su2.m_ChannelDomainCheck = NMS_ON;
    add(Line(79, kSet, su2, &su1), "[MODIFY:Feature Support Flag], :Off->On");
    _mib_wnc_misc_t wm1{}, wm2{};
    wm1.m_FieldMask = wm2.m_FieldMask = B(0);
    wm2.m_ZeronetPacket = static_cast<NmsEnableDisable_t>(1);
    add(Line(121, kSet, wm2, &wm1),
        "[MODIFY:Miscellaneous Controller Parameters], :Disable->Enable");
    _mib_ap_connectivity_t con{};
    con.m_NodeId = 3;
    con.m_FieldMask = B(10);
    add(Line(62, kCreate, con), "[CREATE:AP Network Connectivity configuration]<3>, AP Host name:");
    _mib_upgrade_status_t us{};
    us.m_FieldMask = B(0) | B(1) | B(2);
    us.m_NodeId = 3;
    us.m_NodeName = "ap3";
    us.m_NodeType = 3;
    add(Line(47, kCreate, us), "[CREATE:Upgrade Status], Node ID:3, Node Name:ap3, Node Type:3");
    _mib_udp_bcast_upstream_all_t up{};
    up.m_FieldMask = B(0);
    up.m_AllPorts = static_cast<NmsAllOnSelected_t>(1);
    add(Line(115, kCreate, up),
        "[CREATE:Upstream UDP Broadcast All Ports]<AllOn>, UDPUpAllPorts:AllOn");
    _mib_igmp_snoop_subscription_table_t ig{};
    SetMac(ig.m_ApMac, {0, 1, 2, 3, 4, 5});
    SetMac(ig.m_ClientMac, {0, 1, 2, 3, 4, 6});
    ig.m_MulticastGroup = 0xEF010101;
    add(Line(103, kCreate, ig),
        "[CREATE:IGMP Snoop subscription table ]<00:01:02:03:04:05 00:01:02:03:04:06 -285146879>");

    // Times without ctime's line feed; control characters of texts escaped.
    _mib_guest_user_t gu1{}, gu2{};
    gu1.m_GuestName = gu2.m_GuestName = "vis\nitor";
    gu1.m_FieldMask = gu2.m_FieldMask = B(2);
    gu1.m_StartTimestamp = 0;
    gu2.m_StartTimestamp = 86400;
    add(Line(100, kSet, gu2, &gu1),
        "[MODIFY:Guest User Table]<vis\\nitor>, Service Start Time:Thu Jan  1 00:00:00 "
        "1970->Fri Jan  2 00:00:00 1970");
    _mib_wnc_vars_t ctl{};
    ctl.m_FieldMask = B(5);
    ctl.m_Location = "a\tb\rc\x01";
    add(Line(8, kCreate, ctl), "[CREATE:Global Controller Parameters], Loc:a\\tb\\rc\\x01");

    // Class 125 and the class without a record leave the line alone.
    add(Line(125, kCreate, v20, nullptr, "kept"), "kept");
    add(Line(67, kCreate, v20, nullptr, "kept"), "kept");
    add(Line(static_cast<uint32_t>(-1), kCreate, v20, nullptr, "kept"), "kept");

    for (const Golden& g : cases)
        EXPECT_EQ(g.line, g.expected);
}

TEST(AuditLine, DeletionClearsTheCallersMask) {
    _mib_vlan_t v = Vlan(20);
    v.m_FieldMask = ~uint64_t{0};
    char line[kAuditLineSize] = "";
    ASSERT_EQ(0, nms_build_syslog(line, NMS_CLASS_TYPE_VLAN, kDelete, &v, nullptr));
    EXPECT_EQ(v.m_FieldMask, 0u);
    _mib_vlan_t kept = Vlan(20);
    ASSERT_EQ(0, nms_build_syslog(line, NMS_CLASS_TYPE_VLAN, kCreate, &kept, nullptr));
    EXPECT_EQ(kept.m_FieldMask, Vlan(20).m_FieldMask);
}

TEST(AuditLine, FieldsStopAfter943CharactersButTheKeyIsAlwaysThere) {
    _mib_vlan_t v = Vlan(20);
    for (size_t before : {size_t{943}, size_t{944}}) {
        // The head of the VLAN line is 27 characters and its key 7.
        std::string prefix(before - 34, 'x');
        std::string line = Line(24, kCreate, v, nullptr, prefix);
        std::string tail = line.substr(prefix.size());
        if (before == 943)
            EXPECT_EQ(tail, "[CREATE:VLAN Configuration]<guest>, Tag:20") << before;
        else
            EXPECT_EQ(tail, "[CREATE:VLAN Configuration]<guest>") << before;
    }
}

TEST(AuditLine, LongTextsAndFullScanListsStopAtTheLinesEnd) {
    std::string longText(3000, 'n');
    _mib_vlan_t v = Vlan(20);
    v.m_Name = longText.c_str();
    std::string line = Line(24, kCreate, v);
    EXPECT_EQ(line.size(), kAuditLineSize - 1);
    EXPECT_EQ(line.rfind("[CREATE:VLAN Configuration]<nnn", 0), 0u);

    _mib_rogueap_vars_t rv{};
    rv.m_FieldMask = B(8);
    memset(rv.m_ScanChannelMask, 200, sizeof rv.m_ScanChannelMask);
    line = Line(6, kCreate, rv, nullptr, std::string(900, 'x'));
    EXPECT_EQ(line.size(), kAuditLineSize - 1);
    EXPECT_NE(line.find(", Scanning Channels:,200,200"), std::string::npos);

    // A line without its terminating zero is taken as full.
    char full[kAuditLineSize];
    memset(full, 'y', sizeof full);
    _mib_vlan_t w = Vlan(20);
    EXPECT_EQ(0, nms_build_syslog(full, NMS_CLASS_TYPE_VLAN, kCreate, &w, nullptr));
    EXPECT_EQ(strlen(full), kAuditLineSize - 1);
}

TEST(AuditLine, TraceFlagChangesTheTraceNotTheLine) {
    _mib_vlan_t v20 = Vlan(20), v30 = Vlan(30);
    _mib_rogueap_vars_t rv{};
    rv.m_FieldMask = B(8) | B(0);
    rv.m_ScanChannelMask[0] = 1;
    _mib_wnc_snmp_v3_user_t u{};
    u.m_SnmpV3UserName = "u1";
    u.m_FieldMask = B(4) | B(3);
    u.m_UsmUserAuthKey = "topsecret";
    _mib_ess_t e = Ess();
    e.m_FieldMask = B(44) | B(17);
    auto lines = [&] {
        return Line(24, kSet, v30, &v20) + Line(6, kCreate, rv) + Line(51, kCreate, u) +
               Line(26, kCreate, e);
    };
    // Without a log queue the trace lines go to the standard error.
    testing::internal::CaptureStderr();
    std::string off = lines();
    std::string quiet = testing::internal::GetCapturedStderr();
    uint32_t saved = NmsMask.mask[0];
    NmsMask.mask[0] |= NMS_SYSLOG_TRFLG.bitValue;
    testing::internal::CaptureStderr();
    std::string on = lines();
    std::string traced = testing::internal::GetCapturedStderr();
    NmsMask.mask[0] = saved;
    EXPECT_EQ(on, off);
    EXPECT_EQ(quiet.find("nms_msg_"), std::string::npos) << quiet;
    for (const char* t : {"nms_msg_vlan_syslog->Start : OperType= 4 FM=15",
                          "nms_msg_vlan_syslog : Len= 34: OperType= 4 Tag= 30",
                          "nms_msg_rogueap_vars_syslog : OperType= 10 ScanChannelMask= "
                          "1-0-0-0-0-0-0-0-0-0",
                          "nms_msg_wnc_snmp_v3_user_syslog : Len= 38: OperType= 10 "
                          "UsmUserTargetIPAddress= 0",
                          "UsmUserAuthKey= ****", "SupportedTxRates= 0x0"})
        EXPECT_NE(traced.find(t), std::string::npos) << t << "\n" << traced;
    EXPECT_EQ(traced.find("topsecret"), std::string::npos) << traced;
}

// Every row of the table names a field of its class at its bit, in a kind its form can
// print, and every named enumeration and rate set exists; every class but 67 has a title.
TEST(AuditLine, TableMatchesTheClassRegistry) {
    struct Row {
        uint32_t type;
        uint32_t bit;
        const char* field;
        const char* form;
        const char* typeName;
    };
    const Row rows[] = {
#define AUDIT_CLASS(...)
#define AUDIT_KEY(...)
#define AUDIT_FIELD(type, bit, field, label, form, typeName, rule) \
    {type, bit, field, #form, typeName},
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
    };
    using Quor::Nms::FieldKind;
    for (const Row& r : rows) {
        const Quor::Nms::ClassInfo* cls = Quor::Nms::FindClass(r.type);
        ASSERT_NE(cls, nullptr) << r.type;
        const Quor::Nms::FieldInfo* f = Quor::Nms::FindField(*cls, r.field);
        ASSERT_NE(f, nullptr) << r.type << " " << r.field;
        EXPECT_EQ(f->bit, r.bit) << r.type << " " << r.field;
        std::string form = r.form;
        bool text = f->kind == FieldKind::Text || f->kind == FieldKind::Chars ||
                    f->kind == FieldKind::ByteArray;
        if (form == "Text" || form == "TextExact" || form == "Hidden") {
            EXPECT_TRUE(text) << r.type << " " << r.field;
        } else if (form == "Mac") {
            EXPECT_EQ(f->kind, FieldKind::Mac) << r.type << " " << r.field;
        } else if (form == "ScanChannels") {
            EXPECT_EQ(f->kind, FieldKind::Bytes) << r.type << " " << r.field;
        } else if (form != "Silent") {
            EXPECT_TRUE(Quor::Nms::IsInteger(f->kind)) << r.type << " " << r.field;
        }
        if (form == "Enum") {
            const Quor::Nms::EnumInfo* e = Quor::Nms::FindEnum(r.typeName);
            ASSERT_NE(e, nullptr) << r.typeName;
            EXPECT_NE(e->toString, nullptr) << r.typeName;
        }
    }
    struct Key {
        uint32_t type;
        std::vector<const char*> fields;
    };
    const Key keys[] = {
#define AUDIT_CLASS(...)
#define AUDIT_KEY(type, rule, format, ...) {type, {__VA_ARGS__}},
#define AUDIT_FIELD(...)
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
    };
    for (const Key& k : keys) {
        for (const char* name : k.fields)
            EXPECT_NE(Quor::Nms::FindField(*Quor::Nms::FindClass(k.type), name), nullptr)
                << k.type << " " << name;
    }
    std::vector<uint32_t> titled;
#define AUDIT_CLASS(type, title) titled.push_back(type);
#define AUDIT_KEY(...)
#define AUDIT_FIELD(...)
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
    EXPECT_EQ(titled.size(), 124u);
    for (uint32_t t : titled) {
        EXPECT_NE(t, 67u);
        EXPECT_NE(Quor::Nms::FindClass(t), nullptr) << t;
    }
}

}  // namespace

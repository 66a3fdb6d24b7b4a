// Station event lines in the system log (connect, change, disconnect), the ESS name of a
// BSSID and the trace dump of a registrar record.
#include <stdio.h>
#include <string.h>

#include <string>

#include "WncStationMain.h"
#include "agent_common.h"
#include "modules/wlan/WncCmVlan.h"
#include "nms/nms_enum_texts.h"
#include "nodes/ap_manager.h"
#include "quor_debug.h"
#include "station_profiles.h"

namespace Quor {

namespace {

const char* IpTypeText(uint32_t type) {
    switch (type) {
        case 1:
            return "static";
        case 2:
            return "discovered";
        case 3:
            return "dynamic dhcp";
        case 4:
            return "unknown";
        default:
            return "none";
    }
}

const char* L2Text(uint32_t state) {
    switch (state) {
        case 1:
            return "clear";
        case 2:
            return "802.1x";
        case 4:
            return "wep";
        case 8:
            return "wpa";
        case 16:
            return "wpa-psk";
        case 32:
            return "wpa2";
        case 64:
            return "wpa2-psk";
        case 511:
            return "all";
        default:
            return "none";
    }
}

const char* L3Text(uint32_t state) {
    switch (state) {
        case 0:
            return "clear";
        case 1:
            return "vpn bypass";
        case 2:
            return "vpn active";
        case 4:
            return "webauth active";
        case 5:
            return "vpn web";
        default:
            return "none";
    }
}

// Texts from outside (user, AP, ESS and VLAN names) with their control characters
// escaped, so that one event stays one line.
std::string Clean(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f) {
            char e[5];
            snprintf(e, sizeof e, "\\x%02x", c);
            out += e;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

bool WncStationMain::CheckLoggingFlag(NmsMacAddress_t bssid) {
    StationServing s;
    return LookupStationServing(bssid, s, true) && s.hasProfile && s.logging != 0;
}

char* WncStationMain::GetEssidNameFromBssid(NmsMacAddress_t bssid, char* out, size_t length) {
    StationServing s;
    if (out == nullptr || !LookupStationServing(bssid, s, false))
        return nullptr;
    size_t n = s.ess.size() < length ? s.ess.size() : length;
    memcpy(out, s.ess.data(), n);
    return out;
}

void WncStationMain::LogSta(const _mib_station_all_t* rec, const char* title) {
    char ess[33] = {};
    char ap[64] = {};
    char vlan[32] = {};
    GetEssidNameFromBssid(rec->m_BssId, ess, sizeof ess - 1);
    WncAtsMgr::Instance()->GetNameDescr(static_cast<uint16_t>(rec->m_AtsId), ap, sizeof ap);
    const char* vlanName = nullptr;
    if (rec->m_VlanTag != 0)
        vlanName = WncCmVlan::Instance()->GetNameByTag(rec->m_VlanTag, vlan, sizeof vlan);
    const uint8_t* m = rec->m_MacAddress.data;
    const uint8_t* b = rec->m_BssId.data;
    uint32_t ip = rec->m_IpAddress;
    char address[16];
    snprintf(address, sizeof address, "%u.%u.%u.%u", (ip >> 24) & 0xff, (ip >> 16) & 0xff,
             (ip >> 8) & 0xff, ip & 0xff);
    SendSysLog("system", "info", "ALR",
               "%s : MacAddress : %02x:%02x:%02x:%02x:%02x:%02x, UserName : %s, AP-Id : %d, "
               "AP-Name : %s, BSSID : %02x:%02x:%02x:%02x:%02x:%02x, ESSID : %s, Ip-Type : %s, "
               "Ip-Address : %s, L2mode : %s, L3-mode : %s, Vlan-Name : %s, Vlan-Tag : %d",
               title, m[0], m[1], m[2], m[3], m[4], m[5], Clean(rec->m_AuthUser).c_str(),
               static_cast<int>(rec->m_AtsId), Clean(ap).c_str(), b[0], b[1], b[2], b[3], b[4],
               b[5], Clean(ess).c_str(), IpTypeText(rec->m_AddrAssignmentType), address,
               L2Text(rec->m_L2ModeState), L3Text(rec->m_L3State),
               vlanName ? Clean(vlanName).c_str() : "None", static_cast<int>(rec->m_VlanTag));
}

void WncStationMain::LogDisconnect(NmsMacAddress_t mac) {
    const uint8_t* m = mac.data;
    SendSysLog("system", "info", "ALR",
               "Station Disconnected : MacAddress : %02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1],
               m[2], m[3], m[4], m[5]);
}

void WncStationMain::DumpSta(const _mib_station_t* s) {
    if (s == nullptr || !mtrflag(&NMS_STAMGR_TRFLG, 0))
        return;
#define QUOR_DUMP(...) qtrace_uncond(&NMS_STAMGR_TRFLG, 0, __VA_ARGS__)
    const uint8_t* m = s->m_MacAddress.data;
    const uint8_t* b = s->m_BssId.data;
    const uint8_t* l = s->m_SoleLane.data;
    uint32_t ip = s->m_IpAddress;
    QUOR_DUMP("------------- Station[0x%llx]------------ ",
              static_cast<unsigned long long>(s->m_FieldMask));
    QUOR_DUMP("MacAddress     : %02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    QUOR_DUMP("BssID          : %02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    QUOR_DUMP("SoleLane    : %02x:%02x:%02x:%02x:%02x:%02x", l[0], l[1], l[2], l[3], l[4], l[5]);
    QUOR_DUMP("IpAddress      : %d.%d.%d.%d", (ip >> 24) & 0xff, (ip >> 16) & 0xff,
              (ip >> 8) & 0xff, ip & 0xff);
    if (s->m_FieldMask & M_STATION_IPV6_ADDRESS) {
        const uint8_t* a = s->m_Ipv6Address.data;
        QUOR_DUMP(
            "Ip6Address     : %02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:"
            "%02x%02x:%02x%02x",
            a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
            a[14], a[15]);
    }
    if (s->m_AuthUser)
        QUOR_DUMP("UserName       : %s", s->m_AuthUser);
    QUOR_DUMP("Assignment     : %d", s->m_AddrAssignmentType);
    QUOR_DUMP("Ats            : %d", s->m_Ats);
    QUOR_DUMP("Asc            : %d", s->m_Asc);
    QUOR_DUMP("L2State        : %s", ToString(s->m_L2ModeState));
    QUOR_DUMP("VPNState       : %s", ToString(s->m_L3State));
    QUOR_DUMP("VLAN Tag       : %d", s->m_VlanTag);
    QUOR_DUMP("Radio Type     : %s", ToString(s->m_RadioType));
    QUOR_DUMP("TxThroughput   : %d", s->m_TxThroughput);
    QUOR_DUMP("RxThroughput   : %d", s->m_RxThroughput);
    QUOR_DUMP("CurrentRssi    : %d", s->m_CurrentRssi);
    QUOR_DUMP("LossPercentage : %d", s->m_LossPercentage);
    QUOR_DUMP("ChannelUtilization  : %d", static_cast<uint32_t>(s->m_ChannelUtilization));
#undef QUOR_DUMP
}

}  // namespace Quor

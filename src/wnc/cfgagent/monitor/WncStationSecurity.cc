// The security view's own work: its record with the AP reports' key type, and the
// detailed security states of the station database.
#include "WncStationSecurity.h"

#include "WncStationMain.h"
#include "agent_common.h"
#include "radio/WncApReportMgr.h"
#include "station_profiles.h"

namespace Quor {

const void* WncStationSecurity::Fill(_mib_station_all_t* stored, _mib_station_security_t* out,
                                     StationViewNames&) {
    CopyFromStationDb(stored, out);
    out->m_EncryptionProtocol = WncApReportMgr::Instance()->GetAssignedStationAuthKeyType(
        stored->m_MacAddress.data, static_cast<uint16_t>(stored->m_AtsId), stored->m_BssId.data);
    return out;
}

int WncStationSecurity::GetStationL2SecurityMode(const _mib_station_t* sta, NmsL2SecurityMode_t& l2,
                                                 NmsCaptivePortalMode_t& cp) {
    StationServing s;
    if (!LookupStationServing(sta->m_BssId, s, true) || !s.hasProfile) {
        const uint8_t* b = sta->m_BssId.data;
        CFG_TRACE(NMS_STAMGR_TRFLG,
                  "WncStationSecurity::%s - Not found BSSID[%02x:%02x:%02x:%02x:%02x:%02x]",
                  "GetStationL2SecurityMode", b[0], b[1], b[2], b[3], b[4], b[5]);
        return QRET_NO_ENTRY;
    }
    CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationSecurity::%s - Ess= %s: SP= %s: L2= %d",
              "GetStationL2SecurityMode", s.ess.c_str(), s.profile.c_str(), s.l2);
    l2 = s.l2;
    cp = s.captivePortal;
    return 0;
}

namespace {

// A profile mode, the reported modes kept as they are, and the in-progress state of every
// other report.
struct L2Rule {
    uint32_t profile;
    uint32_t kept[3];
    uint32_t otherwise;
};
constexpr L2Rule kL2Rules[] = {
    {0, {}, 0},
    {1, {}, 1},
    {2, {2}, 512},
    {4, {}, 4},
    {8, {8}, 1024},
    {16, {16}, 2048},
    {32, {32}, 4096},
    {64, {64}, 8192},
    {128, {128, 8, 32}, 16384},
    {256, {256, 16, 64}, 32768},
};

}  // namespace

void WncStationSecurity::UpdateStationSecurityState(const _mib_station_t* sta,
                                                    _mib_station_all_t* stored) {
    NmsL2SecurityMode_t l2 = static_cast<NmsL2SecurityMode_t>(0);
    NmsCaptivePortalMode_t cp = static_cast<NmsCaptivePortalMode_t>(0);
    GetStationL2SecurityMode(sta, l2, cp);
    uint32_t reported = static_cast<uint32_t>(sta->m_L2ModeState);
    for (const L2Rule& r : kL2Rules) {
        if (r.profile != static_cast<uint32_t>(l2))
            continue;
        uint32_t state = r.otherwise;
        for (uint32_t k : r.kept)
            if (k != 0 && k == reported)
                state = reported;
        stored->m_L2ModeState = static_cast<NmsL2SecurityDetailMode_t>(state);
        break;
    }
    stored->m_L3State = static_cast<NmsVpnDetailStatus_t>(
        cp == CAPTIVE_PORTAL_MODE_WEBAUTH ? STATION_WEBAUTH_IN_PROGRESS : STATION_CLEAR_ACTIVE);
    CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationSecurity::%s - L2[%d] DetailL2[%d]: CP[%d] DetailL3[%d]",
              "UpdateStationSecurityState", l2, stored->m_L2ModeState, cp, stored->m_L3State);
}

void WncStationSecurity::UpdateStationL3SecurityState(const _mib_station_t* sta,
                                                      _mib_station_all_t* stored) {
    uint32_t reported = static_cast<uint32_t>(sta->m_L3State);
    if (reported == 0 && stored->m_L3State != STATION_WEBAUTH_IN_PROGRESS)
        stored->m_L3State = STATION_CLEAR_ACTIVE;
    else if (reported == 1 || reported == 2 || reported == 4 || reported == 5)
        stored->m_L3State = static_cast<NmsVpnDetailStatus_t>(reported);
    CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationSecurity::%s - L3[%u] DetailL3[%d]",
              "UpdateStationL3SecurityState", reported, stored->m_L3State);
}

void WncStationSecurity::GetStationCurrentL2State(const _mib_station_all_t* stored,
                                                  _mib_station_t* sta) {
    uint32_t detail = static_cast<uint32_t>(stored->m_L2ModeState);
    for (const L2Rule& r : kL2Rules) {
        if (detail == r.profile || (r.otherwise != r.profile && detail == r.otherwise)) {
            sta->m_L2ModeState = static_cast<NmsL2SecurityMode_t>(r.profile);
            break;
        }
    }
    CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationSecurity::%s - L2[%d] from DetailL2[%u]",
              "GetStationCurrentL2State", sta->m_L2ModeState, detail);
}

void WncStationSecurity::GetStationCurrentL3State(const _mib_station_all_t* stored,
                                                  _mib_station_t* sta) {
    uint32_t detail = static_cast<uint32_t>(stored->m_L3State);
    bool plain = detail == 0 || detail == 1 || detail == 2 || detail == 4 || detail == 5;
    sta->m_L3State = static_cast<NmsVpnStatus_t>(plain ? detail : 0);
    CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationSecurity::%s - L3[%d] from DetailL3[%u]",
              "GetStationCurrentL3State", sta->m_L3State, detail);
}

}  // namespace Quor

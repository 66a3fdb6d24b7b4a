// What the rest of the agent asks of the station database: lookups by MAC, address or AP,
// the registrar form of a stored station, the address checks of the static stations, the
// statistics manager's updates of a station's figures, and the VPN withdrawals to the
// coordinator.
#include <string.h>

#include "WncConfigMgr.h"
#include "WncStationMain.h"
#include "WncStationSecurity.h"
#include "agent_common.h"
#include "nodes/WncIpAddrMgr.h"
#include "radio/WncApReportMgr.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kAddressOfController = static_cast<int32_t>(0xFFF50007);
constexpr int32_t kAddressNotAssignable = static_cast<int32_t>(0xFFF50011);

// Stations are compared by MAC only; the result of a lookup that finds nothing is def.
template <class T, class F>
T WithStation(WncStationMain* db, NmsMacAddress_t mac, T def, F f) {
    StationLock lock(db);
    StationDBMap& map = db->GetStationContainer();
    auto it = map.find(MacKey(mac.data));
    return it == map.end() ? def : f(it->second);
}

// The smoothed figure: the new one alone when there was none before.
uint32_t Smoothed(uint32_t now, uint32_t old) {
    return old == 0 ? now : (3 * now + old) / 4;
}

}  // namespace

void WncStationMain::ProcessIpAddress(_mib_station_t* station) {
    Ipv4IntoIpv6(station->m_Ipv6Address.data, station->m_IpAddress);
}

void WncStationMain::GetStationFromStationDb(const _mib_station_all_t* stored,
                                             _mib_station_t* out) {
    out->m_MacAddress = stored->m_MacAddress;
    out->m_Ats = stored->m_AtsId;
    out->m_IpAddress = stored->m_IpAddress;
    out->m_Ipv6Address = stored->m_Ipv6Address;
    ProcessIpAddress(out);
    out->m_AddrAssignmentType = stored->m_AddrAssignmentType >= IP_ASSIGNMENT_STATIC &&
                                        stored->m_AddrAssignmentType <= IP_ASSIGNMENT_UNKNOWN
                                    ? stored->m_AddrAssignmentType
                                    : IP_ASSIGNMENT_UNKNOWN;
    out->m_AvailStatus = AVAIL_STATUS_ONLINE;
    out->m_AddressChangeCount = stored->m_IpDiscoveryCount;
    out->m_DhcpRequestCount =
        stored->m_AddrAssignmentType == IP_ASSIGNMENT_DYNAMIC_DHCP ? stored->m_IpDiscoveryCount : 0;
    WncStationSecurity::GetStationCurrentL2State(stored, out);
    WncStationSecurity::GetStationCurrentL3State(stored, out);
    out->m_AuthUser = stored->m_AuthUser;
    out->m_VlanTag = stored->m_VlanTag;
    out->m_BssId = stored->m_BssId;
    out->m_RadioType = WncApReportMgr::Instance()->GetAssignedStationRadioType(
        stored->m_MacAddress.data, static_cast<uint16_t>(stored->m_AtsId), stored->m_BssId.data);
    out->m_TxThroughput = stored->m_TxThroughput;
    out->m_RxThroughput = stored->m_RxThroughput;
    out->m_CurrentRssi = stored->m_CurrentRssi;
    out->m_LossPercentage = stored->m_LossPercentage;
    out->m_ChannelUtilization = stored->m_ChannelUtilization;
}

uint32_t WncStationMain::GetIpAddress(NmsMacAddress_t mac) {
    return WithStation(this, mac, uint32_t{0},
                       [](_mib_station_all_t* s) { return uint32_t{s->m_IpAddress}; });
}

bool WncStationMain::StationExists(NmsMacAddress_t mac, uint16_t apId) {
    (void)apId;
    return WithStation(this, mac, false, [](_mib_station_all_t* s) {
        return s->m_CurrentState == NMS_STATION_STATE_ASSOCIATED;
    });
}

uint16_t WncStationMain::GetMacAndApId(uint32_t ip, NmsMacAddress_t& mac) {
    // An address of 0 is no address: it names no station (every station without an address
    // has it). The record's own MAC, when it has one, names the station instead.
    if (ip == 0)
        return IsZeroMac(mac) ? 0 : GetApIdAssociatedWithStation(mac);
    StationLock lock(this);
    for (auto& [key, s] : m_StationDBMap) {
        if (s->m_IpAddress == ip) {
            mac = s->m_MacAddress;
            return static_cast<uint16_t>(s->m_AtsId);
        }
    }
    return 0;
}

uint32_t WncStationMain::GetStationIpDiscoveryCount(NmsMacAddress_t mac) {
    return WithStation(this, mac, uint32_t{0},
                       [](_mib_station_all_t* s) { return s->m_IpDiscoveryCount; });
}

uint16_t WncStationMain::GetApIdAssociatedWithStation(NmsMacAddress_t mac) {
    return WithStation(this, mac, uint16_t{0},
                       [](_mib_station_all_t* s) { return static_cast<uint16_t>(s->m_AtsId); });
}

bool WncStationMain::StationExistsOnTheAP(uint16_t apId) {
    StationLock lock(this);
    for (auto& [key, s] : m_StationDBMap)
        if (static_cast<uint16_t>(s->m_AtsId) == apId &&
            s->m_CurrentState == NMS_STATION_STATE_ASSOCIATED)
            return true;
    return false;
}

bool WncStationMain::IfIpExists(uint32_t ip, NmsMacAddress_t& mac) {
    // The address column is indexed: only the rows holding the address are read.
    NosStaticStationAction act;
    int32_t key = static_cast<int32_t>(ip);
    bool taken = false;
    if (act.FetchByKey("m_IpAddress", &key) > 0) {
        for (NosStaticStation* row = act.GetFirst(); row != nullptr && !taken;
             row = act.GetNext()) {
            _mib_static_station_t rec{};
            row->CopyTo(rec);
            taken = rec.m_IpAddress == ip &&
                    memcmp(rec.m_MacAddress.data, mac.data, sizeof mac.data) != 0;
        }
    }
    Nos::instance().EndRead();
    return taken;
}

int32_t WncStationMain::IsValidIpAddrAssignment(uint32_t ip) {
    if (!WncIpAddrMgr::Instance()->IsIpAddressUnique(ip))
        return kAddressOfController;
    if (ip == 0xFFFFFFFFu || ip == 0x7F000001u)
        return kAddressNotAssignable;
    return 0;
}

void WncStationMain::ApplyStaStats(_mib_station_all_t* rec, uint32_t period, uint16_t ifIndex,
                                   const uint64_t v[20]) {
    // v[0] is value 1 of the statistics report, and so on.
    uint32_t tx = 0, rx = 0;
    uint8_t loss = 0, retry = 0;
    if (period != 0) {
        tx = static_cast<uint32_t>(v[0] * 8 / period);
        rx = static_cast<uint32_t>(v[1] * 8 / period);
        if (v[3] + v[2] != 0)
            loss = static_cast<uint8_t>(v[3] * 100 / (v[3] + v[2]));
        if (v[17] + v[2] != 0)
            retry = static_cast<uint8_t>(v[17] * 100 / (v[17] + v[2]));
    }
    uint32_t oldTx = rec->m_TxThroughput, oldRx = rec->m_RxThroughput;
    uint32_t oldLoss = rec->m_LossPercentage, oldRetry = rec->m_RetryPercentage;
    rec->m_TxPackets = static_cast<uint32_t>(v[5]);
    rec->m_RxPackets = static_cast<uint32_t>(v[6]);
    rec->m_TxByteCount = v[7];
    rec->m_RxByteCount = v[8];
    rec->m_LossCount = static_cast<uint32_t>(v[9]);
    rec->m_DecryptFailCount = static_cast<uint32_t>(v[10]);
    rec->m_PSPollFramesRxCount = v[11];
    rec->m_SWEncryptionFramesCount = v[12];
    rec->m_SWDecryptionFramesCount = v[13];
    rec->m_LRUSwapCounter = v[14];
    rec->m_TxFailedHwRetryExceeded = v[18];
    rec->m_PowerSavingTransitionCnt = static_cast<uint32_t>(v[19]);
    rec->m_TxThroughput = Smoothed(tx, oldTx);
    rec->m_RxThroughput = Smoothed(rx, oldRx);
    uint64_t half = period / 2;
    rec->m_LossPercentage = static_cast<uint8_t>(v[3] + v[2] > half ? Smoothed(loss, oldLoss) : 0);
    rec->m_RetryPercentage =
        static_cast<uint8_t>(v[17] + v[2] > half ? Smoothed(retry, oldRetry) : 0);
    rec->m_ChannelUtilization = v[4];
    rec->m_RxDataRate = v[15];
    rec->m_TxDataRate = v[16];
    rec->m_IfIndex = ifIndex;
}

int32_t WncStationMain::UpdateStaStatsData(
    NmsMacAddress_t mac, uint16_t ifIndex, uint64_t txBytes, uint64_t rxBytes, uint64_t txPackets,
    uint64_t txUnacked, uint64_t channelUtilization, uint64_t txPacketsTotal,
    uint64_t rxPacketsTotal, uint64_t txBytesTotal, uint64_t rxBytesTotal, uint64_t lossTotal,
    uint64_t decryptFailTotal, uint64_t psPollTotal, uint64_t swEncryptTotal,
    uint64_t swDecryptTotal, uint64_t lruSwapTotal, uint64_t rxDataRate, uint64_t txDataRate,
    uint64_t retryExceeded, uint64_t retryExceededTotal, uint64_t powerSaveTotal) {
    const uint64_t v[20] = {
        txBytes,          rxBytes,        txPackets,      txUnacked,          channelUtilization,
        txPacketsTotal,   rxPacketsTotal, txBytesTotal,   rxBytesTotal,       lossTotal,
        decryptFailTotal, psPollTotal,    swEncryptTotal, swDecryptTotal,     lruSwapTotal,
        rxDataRate,       txDataRate,     retryExceeded,  retryExceededTotal, powerSaveTotal};
    WncConfigMgr* cm = WncConfigMgr::Instance();
    return UpdateStaStatsData(cm != nullptr ? cm->GetStatsPollingPeriod() : 0, mac, ifIndex, v);
}

int32_t WncStationMain::UpdateStaStatsData(uint32_t period, NmsMacAddress_t mac, uint16_t ifIndex,
                                           const uint64_t v[20]) {
    return WithStation(this, mac, QRET_NO_ENTRY, [&](_mib_station_all_t* s) {
        ApplyStaStats(s, period, ifIndex, v);
        return int32_t{0};
    });
}

int32_t WncStationMain::UpdateStaStateData(NmsMacAddress_t mac, int8_t rssi,
                                           NmsEncryptionAlgorithm_t algorithm) {
    return WithStation(this, mac, QRET_NO_ENTRY, [&](_mib_station_all_t* s) {
        s->m_CurrentRssi = rssi;
        s->m_EncryptionProtocol = algorithm;
        return int32_t{0};
    });
}

int32_t WncStationMain::UpdateClientTypeData(NmsMacAddress_t mac, NmsStaClientType_t type) {
    return WithStation(this, mac, QRET_NO_ENTRY, [&](_mib_station_all_t* s) {
        s->m_ClientType = type;
        return int32_t{0};
    });
}

int WncStationMain::InformCoordToRemoveVpnClient(NmsMacAddress_t bssid) {
    StationLock lock(this);
    for (auto& [key, s] : m_StationDBMap) {
        if (s->m_L3State != STATION_VPN_ACTIVE ||
            memcmp(s->m_BssId.data, bssid.data, sizeof bssid.data) != 0)
            continue;
        _mib_station_t sta{};
        GetStationFromStationDb(s, &sta);
        SendVpnStationActionToCoord(NMS_OPERATION_TYPE_DELETE, sta);
    }
    return 0;
}

int WncStationMain::SendVpnStationActionToCoord(_NmsOperationType_t op, _mib_station_t& station) {
    _nms_message_header_t h = ObjectHeader(0, 0, op, static_cast<CommNodeType_t>(1), 1,
                                           static_cast<NmsClassType_t>(38), 0);
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_station_write(&buf, &station);
    int r =
        SendMsg(0, 0, MBX_COORD, reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    if (r != 0)
        CFG_ERROR("WncStationMain::%s -> failed to send the VPN station action to coord",
                  "SendVpnStationActionToCoord");
    return r;
}

}  // namespace Quor

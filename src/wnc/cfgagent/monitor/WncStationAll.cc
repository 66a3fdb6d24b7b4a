// The all-stations view's own work: what it adds when a stored record is read, the merging
// of registrar records and class-109 change notifications, the reset of a departed
// station, and the create and delete notices to the diagnostics daemon.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "WncStationAll.h"
#include "WncStationMain.h"
#include "agent_common.h"
#include "modules/wlan/WncCmVlan.h"
#include "nodes/ap_manager.h"
#include "radio/WncApReportMgr.h"

namespace Quor {

namespace {

NmsAbsTime_t Now() {
    return static_cast<NmsAbsTime_t>(time(nullptr));
}

// An owned text replaced by a copy of value, when value is present and at most limit
// characters long (the old copy freed); otherwise the old copy.
const char* Replaced(const char* old, const char* value, size_t limit) {
    if (value == nullptr || strnlen(value, limit + 1) > limit)
        return old;
    char* copy = strdup(value);
    if (copy == nullptr)
        return old;
    free(const_cast<char*>(old));
    return copy;
}

// Frees an owned text; null, for the field that held it.
const char* Freed(const char* text) {
    free(const_cast<char*>(text));
    return nullptr;
}

constexpr size_t kEssIdLimit = 32, kUserLimit = 64, kFilterLimit = 16;

}  // namespace

void WncStationAll::ProcessIpAddress(_mib_station_all_t* record) {
    Ipv4IntoIpv6(record->m_Ipv6Address.data, record->m_IpAddress);
}

void WncStationAll::UpdateStationDB(_mib_station_all_t* record) {
    ProcessIpAddress(record);
    if (record->m_AddrAssignmentType < IP_ASSIGNMENT_STATIC ||
        record->m_AddrAssignmentType > IP_ASSIGNMENT_UNKNOWN)
        record->m_AddrAssignmentType = IP_ASSIGNMENT_UNKNOWN;
}

const void* WncStationAll::Fill(_mib_station_all_t* stored, _mib_station_all_t*,
                                StationViewNames& names) {
    UpdateStationDB(stored);
    WncApReportMgr* reports = WncApReportMgr::Instance();
    const uint8_t* mac = stored->m_MacAddress.data;
    const uint8_t* bssid = stored->m_BssId.data;
    uint16_t ap = static_cast<uint16_t>(stored->m_AtsId);
    stored->m_RadioType = reports->GetAssignedStationRadioType(mac, ap, bssid);
    stored->m_CurrentRssi = reports->GetAssignedStationCurrentRssi(mac, ap, bssid);
    stored->m_EncryptionProtocol = reports->GetAssignedStationAuthKeyType(mac, ap, bssid);
    uint8_t lane[6] = {};
    const uint8_t* got = reports->GetAssignedStationSoleLane(mac, ap, bssid, lane);
    memcpy(stored->m_SoleLane.data, got ? got : lane, sizeof stored->m_SoleLane.data);
    stored->m_Capabilities = reports->GetAssignedStationCapability(mac, ap, bssid);
    stored->m_AtsName = WncAtsMgr::Instance()->GetNameDescr(ap, names.ap, sizeof names.ap);
    stored->m_VlanName =
        WncCmVlan::Instance()->GetNameByTag(stored->m_VlanTag, names.vlan, sizeof names.vlan);
    return stored;
}

void WncStationAll::Written(_mib_station_all_t* stored) {
    // The names live in the request's buffers only.
    stored->m_AtsName = nullptr;
    stored->m_VlanName = nullptr;
}

bool WncStationAll::Filters(const _mib_station_all_t& request) {
    return (request.m_FieldMask & M_STATION_ALL_LAST_UPDATE_TIME) != 0 &&
           request.m_LastUpdateTime != 0;
}

bool WncStationAll::Passes(const _mib_station_all_t* stored, const _mib_station_all_t& request) {
    return stored->m_LastUpdateTime >= request.m_LastUpdateTime;
}

void WncStationAll::UpdateStationDbFromStation(const _mib_station_t* station,
                                               _mib_station_all_t* record) {
    uint64_t mask = station->m_FieldMask;
    if (mask & M_STATION_MAC_ADDRESS)
        record->m_MacAddress = station->m_MacAddress;
    if ((mask & M_STATION_MAC_ADDRESS) && (mask & M_STATION_ATS) && record->m_AtsId == 0 &&
        station->m_Ats != 0) {
        ++record->m_AssociationCount;
        record->m_LastAssocTime = Now();
        CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationAll::%s -> association %u (AP %d -> %d)",
                  "UpdateStationDbFromStation", record->m_AssociationCount, record->m_AtsId,
                  station->m_Ats);
    }
    if (mask & M_STATION_ATS) {
        if (station->m_Ats != 0)
            record->m_CurrentState = NMS_STATION_STATE_ASSOCIATED;
        if (record->m_AtsId != 0 && station->m_Ats != 0 && record->m_AtsId != station->m_Ats) {
            if (memcmp(record->m_BssId.data, station->m_BssId.data, 6) == 0) {
                ++record->m_SoftHandoffCount;
                record->m_LastHandoffTime = Now();
                CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationAll::%s -> handoff %u (AP %d -> %d)",
                          "UpdateStationDbFromStation", record->m_SoftHandoffCount, record->m_AtsId,
                          station->m_Ats);
            } else {
                ++record->m_AssociationCount;
                record->m_LastAssocTime = Now();
                CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationAll::%s -> association %u (AP %d -> %d)",
                          "UpdateStationDbFromStation", record->m_AssociationCount, record->m_AtsId,
                          station->m_Ats);
            }
        }
        record->m_AtsId = station->m_Ats;
    }
    if ((mask & M_STATION_IP_ADDRESS) && station->m_IpAddress != record->m_IpAddress) {
        ++record->m_IpDiscoveryCount;
        record->m_IpAddress = station->m_IpAddress;
    }
    if (mask & M_STATION_IPV6_ADDRESS)
        record->m_Ipv6Address = station->m_Ipv6Address;
    if (mask & M_STATION_ADDR_ASSIGNMENT_TYPE)
        record->m_AddrAssignmentType = station->m_AddrAssignmentType;
    if (mask & M_STATION_L2_MODE_STATE)
        WncStationSecurity::UpdateStationSecurityState(station, record);
    if (mask & M_STATION_L3_STATE)
        WncStationSecurity::UpdateStationL3SecurityState(station, record);
    if (mask & M_STATION_VLAN_TAG)
        record->m_VlanTag = station->m_VlanTag;
    if (mask & M_STATION_BSS_ID) {
        if (memcmp(record->m_BssId.data, station->m_BssId.data, 6) != 0) {
            record->m_EssId = Freed(record->m_EssId);
            char name[kEssIdLimit + 1] = {};
            if (WncStationMain::Instance()->GetEssidNameFromBssid(station->m_BssId, name,
                                                                  kEssIdLimit) != nullptr)
                record->m_EssId = strdup(name);
        }
        record->m_BssId = station->m_BssId;
        const uint8_t* b = record->m_BssId.data;
        CFG_TRACE(NMS_STAMGR_TRFLG,
                  "WncStationAll::%s -> Found EssId= %s for BssID[%02x:%02x:%02x:%02x:%02x:%02x]",
                  "UpdateStationDbFromStation", record->m_EssId ? record->m_EssId : "", b[0], b[1],
                  b[2], b[3], b[4], b[5]);
    }
    if (mask & M_STATION_RADIO_TYPE)
        record->m_RadioType = station->m_RadioType;
    if (mask & M_STATION_AUTH_USER) {
        record->m_AuthUser = Replaced(record->m_AuthUser, station->m_AuthUser, kUserLimit);
        CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationAll::%s : update username = %s",
                  "UpdateStationDbFromStation", record->m_AuthUser ? record->m_AuthUser : "");
    }
    record->m_LastUpdateTime = Now();
}

void WncStationAll::ResetStationDBState(_mib_station_all_t* r) {
    r->m_CurrentState = NMS_STATION_STATE_DISASSOCIATED;
    r->m_ExpectedState = NMS_STATION_STATE_UNKNOWN;
    r->m_ClientType = NMS_CLIENT_DATA;
    r->m_AtsId = 0;
    r->m_IfIndex = 0;
    r->m_NeighboringApCnt = 0;
    r->m_BssId = NmsMacAddress_t{};
    r->m_SoleLane = NmsMacAddress_t{};
    r->m_RadioType = static_cast<NmsAtsIfModeType_t>(0);
    r->m_Capabilities = 0;
    r->m_Ipv6Address = NmsIpv6Address_t{};
    r->m_AddrAssignmentType = IP_ASSIGNMENT_UNKNOWN;
    r->m_EncryptionProtocol = ENCRYPTION_UNKNOWN;
    r->m_VlanTag = r->m_IgmpGroups = r->m_HomeController = 0;
    r->m_L2ModeState = static_cast<NmsL2SecurityDetailMode_t>(0);
    r->m_L3State = static_cast<NmsVpnDetailStatus_t>(0);
    r->m_SessionTimeout = r->m_InactivityTimeout = 0;
    r->m_TxThroughput = r->m_RxThroughput = 0;
    r->m_CurrentRssi = 0;
    r->m_LossPercentage = r->m_RetryPercentage = 0;
    r->m_ChannelUtilization = r->m_RxDataRate = r->m_TxDataRate = 0;
    r->m_EssId = Freed(r->m_EssId);
    r->m_AuthUser = Freed(r->m_AuthUser);
    r->m_FilterId = Freed(r->m_FilterId);
}

int WncStationAll::ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf) {
    ProcessStationDbData(hdr, msg, buf);
    return 0;
}

void WncStationAll::ProcessStationDbData(_nms_message_header_t&, NmsMailboxMsg&,
                                         _nms_buffer_t& buf) {
    _mib_station_all_t received{};
    nms_msg_station_all_read(&buf, &received);
    DumpStaDB(&received);
    if (IsZeroMac(received.m_MacAddress)) {
        CFG_ERROR("WncStationAll::%s - Invalid MAC Address:0", "ProcessStationDbData");
        return;
    }
    WncStationMain* db = WncStationMain::Instance();
    db->MutexLock();
    StationDBMap& map = db->GetStationContainer();
    auto it = map.find(MacKey(received.m_MacAddress.data));
    if (it != map.end()) {
        const uint8_t* m = received.m_MacAddress.data;
        CFG_TRACE(NMS_STAMGR_TRFLG,
                  "WncStationAll::%s -> Rcv update station_db [%02x:%02x:%02x:%02x:%02x:%02x]",
                  "ProcessStationDbData", m[0], m[1], m[2], m[3], m[4], m[5]);
        UpdateStationDBState(&received, it->second);
        MigrateStaDBCounter(&received, it->second);
        db->MutexUnlock();
        return;
    }
    auto* rec = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
    if (rec == nullptr) {
        db->MutexUnlock();
        CFG_ERROR("WncStationAll::%s -> out of memory", "ProcessStationDbData");
        return;
    }
    nms_msg_station_all_update(&received, rec);
    rec->m_FieldMask = 0;
    // Filed under the address it was looked up by, whatever the mask says.
    rec->m_MacAddress = received.m_MacAddress;
    // No text refers into the received message.
    rec->m_AtsName = rec->m_VlanName = rec->m_AuthUser = nullptr;
    rec->m_EssId = rec->m_FilterId = nullptr;
    if (received.m_FieldMask & M_STATION_ALL_ESS_ID)
        rec->m_EssId = Replaced(nullptr, received.m_EssId, kEssIdLimit);
    if (received.m_FieldMask & M_STATION_ALL_FILTER_ID)
        rec->m_FilterId = Replaced(nullptr, received.m_FilterId, kFilterLimit);
    db->CreateStationDB(rec);
    rec->m_CurrentState = NMS_STATION_STATE_DISASSOCIATED;
    db->MutexUnlock();
    DumpStaDB(&received);
}

void WncStationAll::UpdateStationDBState(const _mib_station_all_t* received,
                                         _mib_station_all_t* stored) {
    uint64_t mask = received->m_FieldMask;
    stored->m_LastUpdateTime = Now();
    if (mask & M_STATION_ALL_ATS_ID)
        stored->m_LastAssocTime = Now();
    if (mask & M_STATION_ALL_AUTH_USER) {
        stored->m_AuthUser = Replaced(stored->m_AuthUser, received->m_AuthUser, kUserLimit);
        CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationAll::%s : update username = %s",
                  "UpdateStationDBState", stored->m_AuthUser ? stored->m_AuthUser : "");
    }
    if (mask & M_STATION_ALL_SESSION_TIMEOUT)
        stored->m_SessionTimeout = received->m_SessionTimeout;
    if (mask & M_STATION_ALL_INACTIVITY_TIMEOUT)
        stored->m_InactivityTimeout = received->m_InactivityTimeout;
    if (mask & M_STATION_ALL_FILTER_ID)
        stored->m_FilterId = Replaced(stored->m_FilterId, received->m_FilterId, kFilterLimit);
    CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationAll::%s : Update SessionTO= %d: InAct= %d FilterId= %s",
              "UpdateStationDBState", stored->m_SessionTimeout, stored->m_InactivityTimeout,
              stored->m_FilterId ? stored->m_FilterId : "");
}

void WncStationAll::MigrateStaDBCounter(const _mib_station_all_t* received,
                                        _mib_station_all_t* stored) {
    uint64_t mask = received->m_FieldMask;
    // The counters a received record adds to the stored ones (not the packet counts, nor
    // the five after the loss count).
#define QUOR_ADD_COUNTER(FIELD, BIT) \
    if (mask & (BIT))                \
        stored->FIELD += received->FIELD;
    QUOR_ADD_COUNTER(m_MacFilterAclCnt, M_STATION_ALL_MAC_FILTER_ACL_CNT)
    QUOR_ADD_COUNTER(m_IpDiscoveryCount, M_STATION_ALL_IP_DISCOVERY_COUNT)
    QUOR_ADD_COUNTER(m_AssociationCount, M_STATION_ALL_ASSOCIATION_COUNT)
    QUOR_ADD_COUNTER(m_SoftHandoffCount, M_STATION_ALL_SOFT_HANDOFF_COUNT)
    QUOR_ADD_COUNTER(m_PowerSavingTransitionCnt, M_STATION_ALL_POWER_SAVING_TRANSITION_CNT)
    QUOR_ADD_COUNTER(m_KeyExchangeCnt, M_STATION_ALL_KEY_EXCHANGE_CNT)
    QUOR_ADD_COUNTER(m_RadiusAuthCnt, M_STATION_ALL_RADIUS_AUTH_CNT)
    QUOR_ADD_COUNTER(m_CPGuestUserCnt, M_STATION_ALL_C_P_GUEST_USER_CNT)
    QUOR_ADD_COUNTER(m_TxByteCount, M_STATION_ALL_TX_BYTE_COUNT)
    QUOR_ADD_COUNTER(m_RxByteCount, M_STATION_ALL_RX_BYTE_COUNT)
    QUOR_ADD_COUNTER(m_QosFlowCount, M_STATION_ALL_QOS_FLOW_COUNT)
    QUOR_ADD_COUNTER(m_VoiceCallCount, M_STATION_ALL_VOICE_CALL_COUNT)
    QUOR_ADD_COUNTER(m_MacFilterAclFailCnt, M_STATION_ALL_MAC_FILTER_ACL_FAIL_CNT)
    QUOR_ADD_COUNTER(m_RadiusAuthFailCnt, M_STATION_ALL_RADIUS_AUTH_FAIL_CNT)
    QUOR_ADD_COUNTER(m_KeyExchangeFailCnt, M_STATION_ALL_KEY_EXCHANGE_FAIL_CNT)
    QUOR_ADD_COUNTER(m_CPGuestUserFailCnt, M_STATION_ALL_C_P_GUEST_USER_FAIL_CNT)
    QUOR_ADD_COUNTER(m_DecryptFailCount, M_STATION_ALL_DECRYPT_FAIL_COUNT)
    QUOR_ADD_COUNTER(m_WepKeyIndexMismatchCnt, M_STATION_ALL_WEP_KEY_INDEX_MISMATCH_CNT)
    QUOR_ADD_COUNTER(m_MicFailCount, M_STATION_ALL_MIC_FAIL_COUNT)
    QUOR_ADD_COUNTER(m_StationAssignFailCount, M_STATION_ALL_STATION_ASSIGN_FAIL_COUNT)
    QUOR_ADD_COUNTER(m_LossCount, M_STATION_ALL_LOSS_COUNT)
#undef QUOR_ADD_COUNTER
}

int WncStationAll::SendStationDiagNot(_mib_station_all_t* record, _NmsOperationType_t op) {
    _nms_message_header_t h{};
    h.m_OperationType = op;
    h.m_Id.m_PlatformType = static_cast<CommNodeType_t>(1);
    h.m_Id.m_PlatformNumber = 1;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(109);
    h.m_NumOfRecords = 1;
    char ap[64] = {};
    _mib_station_all_t sent = *record;
    sent.m_AtsName =
        WncAtsMgr::Instance()->GetNameDescr(static_cast<uint16_t>(record->m_AtsId), ap, sizeof ap);
    DumpStaDB(&sent);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_station_all_write(&buf, &sent);
    int r =
        SendMsg(0, 0, MBX_DIAGD, reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    if (r != 0)
        CFG_ERROR("WncStationAll::%s - Fail to send MSG to Diagd", "SendStationDiagNot");
    return r;
}

}  // namespace Quor

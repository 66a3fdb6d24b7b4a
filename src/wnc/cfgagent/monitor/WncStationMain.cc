// The station database: registrar listings and notifications, the map and its records,
// the forwards to the SNMP agent and the periodic audit.
#include "WncStationMain.h"

#include <stddef.h>
#include <stdlib.h>
#include <time.h>

#include "WncConfigMgr.h"
#include "WncStationAll.h"
#include "WncStationSecurity.h"
#include "agent_common.h"
#include "modules/system/WncCmWncVars.h"
#include "monitor/WncStatMgr.h"
#include "nodes/ap_manager.h"

namespace Quor {

namespace {

_nms_message_header_t StationHeader(_NmsOperationType_t op, uint16_t transaction) {
    _nms_message_header_t h{};
    h.m_OperationType = op;
    h.m_TransactionId = transaction;
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(38);
    return h;
}

}  // namespace

WncStationMain::WncStationMain()
    : m_Lock(PTHREAD_MUTEX_INITIALIZER),
      m_NotSeqNum(0),
      m_GetAll(0),
      m_MsgRecdCnt(0),
      m_CurSeqNum(0),
      m_ResyncNeeded(false),
      m_FullListing(false) {}

WncStationMain::~WncStationMain() {
    CleanupStaMap(m_StationDBMap);
}

WncStationMain* WncStationMain::Instance() {
    static WncStationMain instance;
    return &instance;
}

void WncStationMain::MutexLock() {
    int st = pthread_mutex_lock(&m_Lock);
    if (st != 0)
        CFG_ERROR("WncStationMain::%s - failed to lock mutex (status=%d)", "MutexLock", st);
}

void WncStationMain::MutexUnlock() {
    int st = pthread_mutex_unlock(&m_Lock);
    if (st != 0)
        CFG_ERROR("WncStationMain::%s - failed to unlock mutex (status=%d)", "MutexUnlock", st);
}

int WncStationMain::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncStationMgr::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    m_RemoteMbxId = MBX_WNCREG;
    // The SNMP agent drops what it knows of stations: the bare 56-byte header as the SNMP
    // agent lays it out in memory (little-endian, a 4-byte error-text slot), not codec output.
    _nms_message_header_t flush = StationHeader(NMS_OPERATION_TYPE_FLUSH, 0);
    flush.m_Version = 0;
    char raw[NMS_MSG_HDR_SIZE] = {};
    constexpr size_t kHead = offsetof(_nms_message_header_t, pm_ErrorDescr);
    constexpr size_t kTail = sizeof flush - kHead - sizeof flush.pm_ErrorDescr;
    static_assert(kHead + 4 + kTail == NMS_MSG_HDR_SIZE, "the FLUSH is the 56-byte header");
    memcpy(raw, &flush, kHead);
    memcpy(raw + kHead + 4, reinterpret_cast<const char*>(&flush) + kHead + sizeof(void*), kTail);
    SendMsg(0, 0, MBX_SNMP, raw, sizeof raw);
    return 0;
}

int WncStationMain::SendHeaderTo(int16_t mailbox, _nms_message_header_t& hdr) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &hdr);
    return SendMsg(0, 0, mailbox, reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
}

int WncStationMain::SendRegister(uint32_t sequence) {
    _nms_message_header_t h =
        StationHeader(NMS_OPERATION_TYPE_GET_NEXT_REQUEST, static_cast<uint16_t>(sequence));
    // The answer may be taken on the configuration manager's thread before the send
    // returns here: the listing's number is set first and put back if the send fails.
    MutexLock();
    uint32_t before = m_CurSeqNum;
    bool full = m_FullListing;
    m_CurSeqNum = sequence;
    m_FullListing = sequence == 0;
    MutexUnlock();
    int r = SendHeaderTo(MBX_WNCREG, h);
    if (r != 0) {
        MutexLock();
        m_CurSeqNum = before;
        m_FullListing = full;
        m_ResyncNeeded = true;
        MutexUnlock();
        CFG_ERROR("WncStationMain::%s -> failed to send get-next request to wncreg",
                  "SendRegister");
        return r;
    }
    return 0;
}

int WncStationMain::SendOneSta(const _nms_message_header_t& hdr, const _mib_station_t* station) {
    _nms_message_header_t h = hdr;
    h.m_GetNextHandle = 0;
    h.m_NumOfRecords = 1;
    h.pm_ErrorDescr = nullptr;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_station_write(&buf, station);
    return SendMsg(0, 0, MBX_WNCREG, reinterpret_cast<char*>(NmsBufGetData(&buf)),
                   NmsBufSize(&buf));
}

int WncStationMain::SendAutomaticUpdate(int16_t from, const _nms_message_header_t& hdr,
                                        const _mib_station_t* station) {
    if (from == MBX_SNMP)
        return 0;
    _nms_message_header_t h = hdr;
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_SET_REQUEST:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            h.m_OperationType = NMS_OPERATION_TYPE_AVC_NOTIF;
            break;
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_NOTIF:
            h.m_OperationType = NMS_OPERATION_TYPE_CREATE_NOTIF;
            break;
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
            h.m_OperationType = NMS_OPERATION_TYPE_DELETE_NOTIF;
            break;
        default:
            break;
    }
    h.m_NumOfRecords = 1;
    h.pm_ErrorDescr = nullptr;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_station_write(&buf, station);
    int r = SendMsg(0, 0, MBX_SNMP, reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    if (r != 0)
        CFG_ERROR("WncStationMain::%s - can't send stations update", "SendAutomaticUpdate");
    return r;
}

void WncStationMain::TakeSequence(const _nms_message_header_t& hdr) {
    uint32_t seq = hdr.m_TransactionId;
    if (seq != m_NotSeqNum + 1) {
        m_GetAll = 1;
        m_ResyncNeeded = true;
    }
    m_NotSeqNum = m_CurSeqNum = seq;
    if (m_MsgRecdCnt > 0)
        --m_MsgRecdCnt;
}

void WncStationMain::IncrementMsgReceivedCnt() {
    MutexLock();
    ++m_MsgRecdCnt;
    MutexUnlock();
}

bool WncStationMain::TakenAsUserNames(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf) {
    int16_t from = msg.GetRemoteMbxId();
    if (from != MBX_8021X && from != MBX_SMM)
        return false;
    UpdateStationUserName(hdr, msg, buf, hdr.m_NumOfRecords);
    return true;
}

int WncStationMain::ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                       _nms_buffer_t& buf) {
    int16_t from = msg.GetRemoteMbxId();
    if (TakenAsUserNames(hdr, msg, buf))
        return 0;
    MutexLock();
    m_GetAll = 0;
    UpdateInternalMap(hdr, msg, buf, hdr.m_NumOfRecords);
    if (from != MBX_WNCREG) {
        MutexUnlock();
        return 0;
    }
    if (hdr.m_MoreFlag != 0) {
        bool ask = hdr.m_GetNextHandle != 0xFFFFFFFFu;
        if (ask)
            m_CurSeqNum = hdr.m_TransactionId;
        MutexUnlock();
        if (ask) {
            _nms_message_header_t next =
                StationHeader(NMS_OPERATION_TYPE_GET_NEXT_REQUEST, hdr.m_TransactionId);
            next.m_GetNextHandle = hdr.m_GetNextHandle;
            SendHeaderTo(MBX_WNCREG, next);
        }
        return 0;
    }
    // The last answer: the listing's own bookkeeping and its sweep in one hold of the
    // lock, so that no audit marks the stations between the two.
    m_NotSeqNum = m_CurSeqNum = hdr.m_TransactionId;
    m_ResyncNeeded = false;
    bool full = m_FullListing;
    m_FullListing = false;
    if (m_StationDBMap.empty()) {
        ResetStationFlags();
        MutexUnlock();
        return 0;
    }
    _nms_message_header_t all = StationHeader(NMS_OPERATION_TYPE_GET_ALL_REQUEST, 0);
    if (SendHeaderTo(MBX_8021X, all) != 0)
        CFG_ERROR("WncStationMain::%s -> failed to send get-all request to security_8021x",
                  "ProcessGetResponse");
    all = StationHeader(NMS_OPERATION_TYPE_GET_ALL_REQUEST, 0);
    if (SendHeaderTo(MBX_SMM, all) != 0)
        CFG_ERROR("WncStationMain::%s -> failed to send get-all request to SMM",
                  "ProcessGetResponse");
    // A listing from another number than 0 may hold only the changes since: only a
    // complete one tells which stations the registrar no longer has.
    if (full)
        CleanupInvalidStations();
    MutexUnlock();
    return 0;
}

int WncStationMain::ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _nms_buffer_t& buf) {
    int16_t from = msg.GetRemoteMbxId();
    if (TakenAsUserNames(hdr, msg, buf))
        return 0;
    MutexLock();
    if (from == MBX_WNCREG)
        TakeSequence(hdr);
    UpdateInternalMap(hdr, msg, buf, hdr.m_NumOfRecords);
    MutexUnlock();
    return 0;
}

int WncStationMain::ProcessDeleteNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                       _nms_buffer_t& buf) {
    int16_t from = msg.GetRemoteMbxId();
    MutexLock();
    TakeSequence(hdr);
    for (uint32_t i = 0; i < hdr.m_NumOfRecords; ++i) {
        _mib_station_t sta{};
        nms_msg_station_read(&buf, &sta);
        sta.m_AtsName = nullptr;
        sta.m_AuthUser = nullptr;
        sta.m_FieldMask &=
            ~(M_STATION_ATS_NAME | M_STATION_AUTH_USER | M_STATION_VLAN_TAG | M_STATION_VLAN_NAME);
        auto it = m_StationDBMap.find(MacKey(sta.m_MacAddress.data));
        if (it != m_StationDBMap.end()) {
            _mib_station_all_t* stored = it->second;
            WncStatMgr::Instance()->UpdatePhoneStats(stored->m_MacAddress, stored->m_AtsId);
            WncStatMgr::Instance()->RemoveStationStats(stored->m_MacAddress);
            if (sta.m_FieldMask & M_STATION_ATS)
                sta.m_Ats = WncAtsMgr::Instance()->FindNmsNodeId(sta.m_Ats);
            WncStationAll::Instance()->UpdateStationDbFromStation(&sta, stored);
            WncStationAll::Instance()->ResetStationDBState(stored);
            if (CheckLoggingFlag(sta.m_BssId))
                LogDisconnect(sta.m_MacAddress);
        }
        SendAutomaticUpdate(from, hdr, &sta);
    }
    MutexUnlock();
    return 0;
}

void WncStationMain::UpdateInternalMap(const _nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                       _nms_buffer_t& buf, uint32_t count) {
    _nms_message_header_t copy = hdr;
    int16_t from = msg.GetRemoteMbxId();
    WncStationAll* all = WncStationAll::Instance();
    for (uint32_t i = 0; i < count; ++i) {
        _mib_station_t sta{};
        nms_msg_station_read(&buf, &sta);
        DumpSta(&sta);
        sta.m_AtsName = nullptr;
        sta.m_AuthUser = nullptr;
        sta.m_FieldMask &= ~(M_STATION_ATS_NAME | M_STATION_AUTH_USER | M_STATION_VLAN_NAME);
        if (sta.m_FieldMask & M_STATION_ATS)
            sta.m_Ats = WncAtsMgr::Instance()->FindNmsNodeId(sta.m_Ats);
        copy.m_OperationType = hdr.m_OperationType;
        _mib_static_station_t fixed{};
        auto it = m_StationDBMap.find(MacKey(sta.m_MacAddress.data));
        if (it == m_StationDBMap.end()) {
            auto* stored = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
            if (stored == nullptr) {
                CFG_ERROR("WncStationMain::%s -> out of memory", "UpdateInternalMap");
                continue;
            }
            stored->m_AddrAssignmentType = IP_ASSIGNMENT_UNKNOWN;
            all->UpdateStationDbFromStation(&sta, stored);
            // Filed under the address it was looked up by, also when the report's mask
            // leaves the address out (else it lands under another key, and replaces and
            // loses the station stored there).
            stored->m_MacAddress = sta.m_MacAddress;
            free(const_cast<char*>(stored->m_AuthUser));
            stored->m_AuthUser = nullptr;
            stored->m_InValidFlag = 0;
            if (StaticStationEntryExists(sta.m_MacAddress, fixed)) {
                sta.m_FieldMask |= M_STATION_IP_ADDRESS | M_STATION_ADDR_ASSIGNMENT_TYPE;
                sta.m_IpAddress = fixed.m_IpAddress;
                sta.m_AddrAssignmentType = IP_ASSIGNMENT_STATIC;
                copy.m_OperationType = NMS_OPERATION_TYPE_SET_REQUEST;
                SendOneSta(copy, &sta);
            }
            CreateStationDB(stored);
            if (CheckLoggingFlag(stored->m_BssId))
                LogSta(stored, "New Station Connected");
        } else {
            _mib_station_all_t* stored = it->second;
            stored->m_InValidFlag = 0;
            bool sendBack = false;
            // The address is forced only while the static entry is there: a station whose
            // entry was deleted takes what the registrar reports again.
            bool isStatic = (stored->m_AddrAssignmentType == IP_ASSIGNMENT_STATIC ||
                             stored->m_AddrAssignmentType == IP_ASSIGNMENT_DYNAMIC ||
                             stored->m_AddrAssignmentType == IP_ASSIGNMENT_UNKNOWN) &&
                            StaticStationEntryExists(sta.m_MacAddress, fixed);
            if (isStatic && stored->m_AddrAssignmentType == IP_ASSIGNMENT_STATIC) {
                // The entry's address wins over the one stored from earlier reports: after
                // the entry is given a new address, a report that still carries the old one
                // must not have the old one sent back and kept.
                sta.m_FieldMask |= M_STATION_IP_ADDRESS | M_STATION_ADDR_ASSIGNMENT_TYPE;
                stored->m_IpAddress = fixed.m_IpAddress;
                sta.m_IpAddress = stored->m_IpAddress;
                sta.m_AddrAssignmentType = IP_ASSIGNMENT_STATIC;
                sendBack = true;
            } else if (isStatic) {
                sta.m_FieldMask |= M_STATION_IP_ADDRESS | M_STATION_ADDR_ASSIGNMENT_TYPE;
                sta.m_IpAddress = fixed.m_IpAddress;
                sta.m_AddrAssignmentType = IP_ASSIGNMENT_STATIC;
                sendBack = true;
            }
            if (sta.m_FieldMask & M_STATION_L3_STATE)
                WncStationSecurity::UpdateStationL3SecurityState(&sta, stored);
            if (stored->m_L3State & STATION_VPN_BYPASS) {
                sta.m_L3State = static_cast<NmsVpnStatus_t>(
                    sta.m_L3State & ~(STATION_VPN_BYPASS | STATION_VPN_ACTIVE));
                sta.m_FieldMask |= M_STATION_L3_STATE;
                sendBack = true;
            }
            if (sendBack) {
                copy.m_OperationType = NMS_OPERATION_TYPE_SET_REQUEST;
                SendOneSta(copy, &sta);
            }
            all->UpdateStationDbFromStation(&sta, stored);
            if ((stored->m_L2ModeState & (STATION_SECURITY_MODE_802_1X | STATION_SECURITY_MODE_WPA |
                                          STATION_SECURITY_MODE_WPA2)) == 0 &&
                (stored->m_L3State & STATION_WEB_AUTH_ACTIVE) == 0) {
                free(const_cast<char*>(stored->m_AuthUser));
                stored->m_AuthUser = nullptr;
            }
            if (CheckLoggingFlag(stored->m_BssId))
                LogSta(stored, "Station Info Update");
        }
        SendAutomaticUpdate(from, hdr, &sta);
    }
}

void WncStationMain::CreateStationDB(_mib_station_all_t* rec) {
    if (rec->m_AddrAssignmentType < IP_ASSIGNMENT_STATIC ||
        rec->m_AddrAssignmentType > IP_ASSIGNMENT_UNKNOWN)
        rec->m_AddrAssignmentType = IP_ASSIGNMENT_UNKNOWN;
    rec->m_InValidFlag = 0;
    NmsAbsTime_t now = static_cast<NmsAbsTime_t>(time(nullptr));
    rec->m_StartTime = rec->m_LastUpdateTime = rec->m_LastHandoffTime = now;
    rec->m_IfIndex = 0;
    rec->m_ExpectedState = NMS_STATION_STATE_UNKNOWN;
    rec->m_CurrentState = NMS_STATION_STATE_ASSOCIATED;
    rec->m_Capabilities = 0;
    rec->m_ClientType = NMS_CLIENT_DATA;
    rec->m_EncryptionProtocol = ENCRYPTION_UNKNOWN;
    rec->m_VlanName = nullptr;
    rec->m_AtsName = nullptr;
    m_StationDBMap[MacKey(rec->m_MacAddress.data)] = rec;
    int r = WncStationAll::Instance()->SendStationDiagNot(rec, NMS_OPERATION_TYPE_CREATE_NOTIF);
    CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationMain::%s -> create notification sent (%d)",
              "CreateStationDB", r);
}

void WncStationMain::FreeStationRecord(_mib_station_all_t* rec) {
    if (rec == nullptr)
        return;
    free(const_cast<char*>(rec->m_EssId));
    free(const_cast<char*>(rec->m_AuthUser));
    free(const_cast<char*>(rec->m_FilterId));
    free(rec);
}

void WncStationMain::DeleteStationDB(_mib_station_all_t* rec) {
    WncStationAll::Instance()->SendStationDiagNot(rec, NMS_OPERATION_TYPE_DELETE_NOTIF);
    rec->m_AtsName = nullptr;
    FreeStationRecord(rec);
}

void WncStationMain::Audit() {
    // Read before the lock: the database may wait for the configuration manager's thread,
    // which may be waiting for the lock.
    uint32_t agingOutMinutes = WncCmWncVars::Instance()->GetStationAgingOutPeriod();
    MutexLock();
    FlushStations(agingOutMinutes);
    if (m_NotSeqNum == m_CurSeqNum && !m_ResyncNeeded) {
        MutexUnlock();
        return;
    }
    uint32_t seq = m_GetAll ? 0 : m_NotSeqNum;
    MutexUnlock();
    if (SendRegister(seq) != 0)
        CFG_ERROR("WncCmStation::%s -> Fail to send a getnext request to registrar", "Audit");
}

void WncStationMain::FlushStations(uint32_t agingOutMinutes) {
    // While a complete listing is under way the stations it already reported stay
    // confirmed: marking them again would sweep them at its end.
    bool mark = !m_FullListing;
    uint64_t period = uint64_t{agingOutMinutes} * 60;
    NmsAbsTime_t now = static_cast<NmsAbsTime_t>(time(nullptr));
    for (auto it = m_StationDBMap.begin(); it != m_StationDBMap.end();) {
        _mib_station_all_t* rec = it->second;
        if (mark)
            rec->m_InValidFlag = 1;
        uint32_t age = static_cast<uint32_t>(now - rec->m_LastUpdateTime);
        if (rec->m_CurrentState == NMS_STATION_STATE_DISASSOCIATED && age > period) {
            DeleteStationDB(rec);
            it = m_StationDBMap.erase(it);
        } else {
            ++it;
        }
    }
}

void WncStationMain::CleanupInvalidStations() {
    for (auto it = m_StationDBMap.begin(); it != m_StationDBMap.end();) {
        if (it->second->m_InValidFlag != 0) {
            // The diagnostics daemon hears of it too, or it keeps the station for ever.
            DeleteStationDB(it->second);
            it = m_StationDBMap.erase(it);
        } else {
            ++it;
        }
    }
}

void WncStationMain::ResetStationFlags() {
    for (auto& [mac, rec] : m_StationDBMap)
        rec->m_InValidFlag = 0;
}

void WncStationMain::CleanupStaMap(StationDBMap& map) {
    for (auto& [mac, rec] : map)
        FreeStationRecord(rec);
    map.clear();
}

}  // namespace Quor

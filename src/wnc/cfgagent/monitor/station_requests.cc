// The station requests of class 38: a GET or a filtered, paged GET-ALL of the stations in
// the map, and a DELETE that marks a station gone and tells the coordinator's topology
// interface; the replies of both station classes; and the user names that the
// authenticators send.  Class-98 requests go on to the static stations.
#include <stdlib.h>
#include <string.h>

#include "WncStationAll.h"
#include "WncStationMain.h"
#include "agent_common.h"
#include "modules/wlan/WncCmVlan.h"
#include "monitor/WncStatMgr.h"
#include "nodes/ap_manager.h"
#include "radio/WncApReportMgr.h"

namespace Quor {

namespace {

constexpr uint32_t kStationClass = 38, kStaticStationClass = 98;
constexpr int16_t kCoordTopology = 67;
constexpr size_t kUserNameLimit = 64;

bool IsStatic(const _nms_message_header_t& hdr) {
    return hdr.m_Id.m_ClassType == kStaticStationClass;
}

const char* MailboxText(int16_t mailbox) {
    const char* n = MbxToString(mailbox);
    return n ? n : "unknown";
}

}  // namespace

int WncStationMain::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, void* record) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s BEGIN", "SendReply");
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    AnswerCommitFailure(hdr);
    nms_msg_hdr_write(&buf, &hdr);
    if (record != nullptr && hdr.m_Id.m_ClassType == kStationClass)
        nms_msg_station_write(&buf, static_cast<_mib_station_t*>(record));
    else if (record != nullptr && IsStatic(hdr))
        nms_msg_static_station_write(&buf, static_cast<_mib_static_station_t*>(record));
    int r = SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                    reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    if (r != 0)
        CFG_ERROR("%s - can't send set response", "SendReply");
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s END", "SendReply");
    return r;
}

void WncStationMain::FillReply(const _mib_station_all_t* stored, _mib_station_t* out,
                               StationReplyNames& names) {
    GetStationFromStationDb(stored, out);
    uint16_t ap = static_cast<uint16_t>(stored->m_AtsId);
    out->m_AtsName = WncAtsMgr::Instance()->GetNameDescr(ap, names.ap, sizeof names.ap);
    out->m_VlanName =
        WncCmVlan::Instance()->GetNameByTag(stored->m_VlanTag, names.vlan, sizeof names.vlan);
    WncApReportMgr* reports = WncApReportMgr::Instance();
    const uint8_t* mac = stored->m_MacAddress.data;
    const uint8_t* bssid = stored->m_BssId.data;
    out->m_RadioType = reports->GetAssignedStationRadioType(mac, ap, bssid);
    out->m_CurrentRssi = reports->GetAssignedStationCurrentRssi(mac, ap, bssid);
    uint8_t lane[6] = {};
    const uint8_t* got = reports->GetAssignedStationSoleLane(mac, ap, bssid, lane);
    memcpy(out->m_SoleLane.data, got ? got : lane, sizeof out->m_SoleLane.data);
}

int WncStationMain::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s BEGIN", "ProcessGet");
    hdr.m_MoreFlag = 0;
    if (IsStatic(hdr))
        return ProcessGetStaticStation(hdr, msg, buf);
    _mib_station_t request{};
    nms_msg_station_read(&buf, &request);
    int r;
    {
        StationLock lock(this);
        auto it = m_StationDBMap.find(MacKey(request.m_MacAddress.data));
        if (it == m_StationDBMap.end() ||
            it->second->m_CurrentState == NMS_STATION_STATE_DISASSOCIATED) {
            hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
            r = SendReply(msg, hdr, &request);
        } else {
            _mib_station_all_t* stored = it->second;
            stored->m_FieldMask = ~0ULL;
            hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
            hdr.m_NumOfRecords = 1;
            _mib_station_t reply = request;
            StationReplyNames names{};
            FillReply(stored, &reply, names);
            ProcessIpAddress(&reply);
            DumpSta(&reply);
            r = SendReply(msg, hdr, &reply);
        }
    }
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s END", "ProcessGet");
    return r;
}

bool WncStationMain::PassesFilter(const _mib_station_all_t* stored, const _mib_station_t& filter) {
    uint64_t mask = filter.m_FieldMask;
    bool byAp = mask & M_STATION_ATS, byBss = mask & M_STATION_BSS_ID;
    if (byAp || byBss) {
        if (byAp && static_cast<uint16_t>(stored->m_AtsId) != static_cast<uint16_t>(filter.m_Ats))
            return false;
        return !byBss || memcmp(stored->m_BssId.data, filter.m_BssId.data, 6) == 0;
    }
    if (mask & M_STATION_IP_ADDRESS)
        return stored->m_IpAddress == filter.m_IpAddress;
    if (mask & M_STATION_AUTH_USER)
        // Both names must be there to compare.
        return stored->m_AuthUser != nullptr && filter.m_AuthUser != nullptr &&
               strcmp(stored->m_AuthUser, filter.m_AuthUser) == 0;
    return true;
}

int WncStationMain::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s BEGIN", "ProcessGetAll");
    if (IsStatic(hdr))
        return ProcessGetAllStaticStations(hdr, msg, buf);
    StationLock lock(this);
    // 32 bits: maps of 65,536 stations and more page correctly.
    uint32_t count = static_cast<uint32_t>(m_StationDBMap.size());
    _mib_station_t filter{};
    nms_msg_station_read(&buf, &filter);
    auto none = [&] {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_NumOfRecords = 0;
        hdr.m_MoreFlag = 0;
        int r = SendReply(msg, hdr, nullptr);
        if (r != 0)
            CFG_ERROR("%s - can't send set response", "ProcessGetAll");
        return r;
    };
    if (m_StationDBMap.empty())
        return none();
    uint32_t matches = 0;
    for (auto& [mac, stored] : m_StationDBMap)
        if (stored->m_CurrentState != NMS_STATION_STATE_DISASSOCIATED &&
            PassesFilter(stored, filter))
            ++matches;
    hdr.m_Id.m_ClassType = static_cast<NmsClassType_t>(kStationClass);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    hdr.m_TotalRecords = matches;
    if (hdr.m_EndRecord == 0 || hdr.m_EndRecord > matches)
        hdr.m_EndRecord = matches;
    if (hdr.m_StartRecord == 0)
        hdr.m_StartRecord = 1;
    // No match, or a window beyond the matches: one empty answer ends the requester's wait.
    if (matches == 0 || hdr.m_StartRecord > hdr.m_EndRecord)
        return none();
    const _NmsOperationType_t requestOp = hdr.m_OperationType;
    int16_t to = msg.GetRemoteMbxId();
    uint32_t n = 0;
    for (auto& [mac, stored] : m_StationDBMap) {
        if (stored->m_CurrentState == NMS_STATION_STATE_DISASSOCIATED ||
            !PassesFilter(stored, filter))
            continue;
        ++n;
        uint32_t remaining = matches - n;
        if (n < hdr.m_StartRecord || n > hdr.m_EndRecord)
            continue;
        hdr.m_OperationType = requestOp;
        hdr.m_MoreFlag = remaining == 0 || n == hdr.m_EndRecord ? 0 : 1;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        hdr.m_NumOfRecords = 1;
        _mib_station_t reply{};
        StationReplyNames names{};
        FillReply(stored, &reply, names);
        DumpSta(&reply);
        if (SendReply(msg, hdr, &reply) == 0) {
            const uint8_t* m = stored->m_MacAddress.data;
            CFG_TRACE(NMS_STAMGR_TRFLG,
                      "WncStationMain::%s - SendMsg to [%s] "
                      "STA[%02x:%02x:%02x:%02x:%02x:%02x] OK: %d/%d: R=%d M=%d",
                      "ProcessGetAll", MailboxText(to), m[0], m[1], m[2], m[3], m[4], m[5],
                      static_cast<int>(n), static_cast<int>(count), static_cast<int>(remaining),
                      static_cast<int>(hdr.m_MoreFlag));
        }
    }
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s END", "ProcessGetAll");
    return 0;
}

int WncStationMain::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s BEGIN", "ProcessSet");
    if (IsStatic(hdr))
        return SetStaticStation(msg, hdr, buf);
    return ReplyUnsupported(msg, hdr);
}

int WncStationMain::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s BEGIN", "ProcessCreate");
    if (IsStatic(hdr))
        return CreateStaticStation(msg, hdr, buf);
    return ReplyUnsupported(msg, hdr);
}

int WncStationMain::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s BEGIN", "ProcessCreateUpdate");
    return ProcessCreate(msg, hdr, buf);
}

int WncStationMain::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s BEGIN", "ProcessDelete");
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    if (IsStatic(hdr))
        return ProcessDeleteStaticStation(msg, hdr, buf);
    StationLock lock(this);
    _mib_station_t request{};
    nms_msg_station_read(&buf, &request);
    auto it = m_StationDBMap.find(MacKey(request.m_MacAddress.data));
    if (it == m_StationDBMap.end()) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else {
        _mib_station_all_t* stored = it->second;
        WncStatMgr::Instance()->UpdatePhoneStats(stored->m_MacAddress,
                                                 static_cast<uint16_t>(stored->m_AtsId));
        WncStationAll::Instance()->UpdateStationDbFromStation(&request, stored);
        WncStationAll::Instance()->ResetStationDBState(stored);
        // The topology interface's removal notice: no management header.
        uint8_t notice[20] = {0, 0, 0, 1};
        memcpy(notice + 4, stored->m_MacAddress.data, 6);
        notice[10] = 2;
        notice[19] = 16;
        if (SendMsg(0, 0, kCoordTopology, reinterpret_cast<char*>(notice), sizeof notice) != 0) {
            hdr.m_OpStatus = NMS_OPERATION_STATUS_SEND_ERROR;
            CFG_ERROR("WncStationMain::%s -> Failed to send remove msg to coord", "ProcessDelete");
        }
    }
    DumpSta(&request);
    int r = SendReply(msg, hdr, &request);
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s END", "ProcessDelete");
    return r;
}

int WncStationMain::UpdateStationUserName(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                          _nms_buffer_t& buf, uint32_t count) {
    (void)hdr;
    (void)msg;
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s BEGIN", "UpdateStationUserName");
    for (uint32_t i = 0; i < count; ++i) {
        _mib_station_t sta{};
        nms_msg_station_read(&buf, &sta);
        DumpSta(&sta);
        StationLock lock(this);
        auto it = m_StationDBMap.find(MacKey(sta.m_MacAddress.data));
        if (it == m_StationDBMap.end()) {
            CFG_ERROR(
                "WncStationMain::%s -> Station has not been notified from WNCREG, Cannot "
                "update the station user received from AUTHENTICATOR",
                "UpdateStationUserName");
            continue;
        }
        _mib_station_all_t* stored = it->second;
        if ((sta.m_FieldMask & M_STATION_AUTH_USER) && sta.m_AuthUser != nullptr &&
            strlen(sta.m_AuthUser) <= kUserNameLimit) {
            char* copy = strdup(sta.m_AuthUser);
            if (copy != nullptr) {
                free(const_cast<char*>(stored->m_AuthUser));
                stored->m_AuthUser = copy;
            }
        }
        if (sta.m_FieldMask & M_STATION_VLAN_TAG)
            stored->m_VlanTag = sta.m_VlanTag;
    }
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "WncStationMain::%s END", "UpdateStationUserName");
    return 0;
}

}  // namespace Quor

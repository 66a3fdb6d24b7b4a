// Service records of the ESS-AP bindings: building them from the bindings, sending them
// to the AP (mailbox 28) and to the applications that registered for them, and the
// class-37 GET-ALL.
#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_ess_common.h"
#include "ap_ess_radio.h"
#include "ap_manager.h"
#include "ap_route_keys.h"
#include "modules/wlan/WncCmEss.h"
#include "modules/wlan/WncCmSecurityProfile.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace EssAts;

namespace {

constexpr uint64_t kAllBits = ~0ULL;

// A zeroed service record of one binding (node id, ESS number, radio, mode, BSSID,
// channel and calls limit).
_mib_service_t* ServiceOf(const NosEssAts& row) {
    auto* s = static_cast<_mib_service_t*>(calloc(1, sizeof(_mib_service_t)));
    if (s == nullptr)
        return nullptr;
    s->m_NmsNodeId = static_cast<uint16_t>(row.m_AtsNodeId);
    s->m_EssIdIndex = static_cast<uint16_t>(row.m_EssidNum);
    s->m_IfIndex = static_cast<uint16_t>(row.m_IfIndex);
    s->m_IfMode = static_cast<NmsAtsIfConfigModeType_t>(row.m_IfMode);
    row.GetBssId(s->m_BssId.data);
    s->m_ChannelNumber = static_cast<uint8_t>(row.m_Channel);
    s->m_MaxCalls = static_cast<uint32_t>(row.m_MaxCalls);
    s->m_FieldMask = M_SERVICE_NMS_NODE_ID | M_SERVICE_ESS_ID_INDEX | M_SERVICE_IF_INDEX |
                     M_SERVICE_IF_MODE | M_SERVICE_BSS_ID | M_SERVICE_CHANNEL_NUMBER |
                     M_SERVICE_MAX_CALLS;
    return s;
}

enum class Select { All, Ess, ApEss, ApEssRadio, Ap };

// The services of the selected bindings that are up; 0, 0xFFF50008 when none is selected,
// 0xFFF50002.
int Collect(WncAtsMgr& mgr, Select how, uint16_t ess, uint16_t node, uint16_t radio,
            uint16_t commNodeId, WncAtsMgr::ServiceList& list) {
    static const char* kFn = "CreateAtsServices";
    int selected = 0;
    bool noMemory = false;
    {
        NosEssAtsAction a;
        a.FetchAll();
        for (NosEssAts* row = a.GetFirst(); row != nullptr; row = a.GetNext()) {
            uint16_t e = static_cast<uint16_t>(row->m_EssidNum);
            uint16_t n = static_cast<uint16_t>(row->m_AtsNodeId);
            uint16_t r = static_cast<uint16_t>(row->m_IfIndex);
            bool take = how == Select::All || (how == Select::Ess && e == ess) ||
                        (how == Select::ApEss && e == ess && n == node) ||
                        (how == Select::ApEssRadio && e == ess && n == node && r == radio) ||
                        (how == Select::Ap && n == node);
            if (!take)
                continue;
            ++selected;
            if (row->m_AdminMode != ESS_ATS_ADMIN_MODE_UP)
                continue;
            _mib_service_t* s = ServiceOf(*row);
            if (s == nullptr) {
                noMemory = true;
                break;
            }
            list.push_back(s);
        }
        Nos::instance().EndRead();
    }
    if (noMemory) {
        WncAtsMgr::CleanupServices(list);
        CFG_ERROR("WncAtsMgr::%s -> Can't allocate memory", kFn);
        return QRET_NO_MEMORY;
    }
    if (selected == 0)
        return QRET_NO_ENTRY;
    for (_mib_service_t* s : list) {
        WncCmEss::Instance()->FillInService(s->m_EssIdIndex, s->m_IfMode, s->m_NmsNodeId,
                                            s->m_IfIndex, *s);
        WncCmSecurityProfile::Instance()->FillInService(s->m_SecurityProfileName, *s);
        s->m_CommNodeId = commNodeId != 0 ? commNodeId : mgr.FindCommNodeId(s->m_NmsNodeId);
        s->m_FieldMask |= M_SERVICE_COMM_NODE_ID;
        EssRadio::FillInAtsMacForServices(*s);
    }
    return 0;
}

// Header and service record in buf.
void WriteService(_nms_buffer_t& buf, _nms_message_header_t& h, _mib_service_t& s) {
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_service_write(&buf, &s);
}

}  // namespace

int WncAtsMgr::CreateAtsServices(uint16_t essNumber, uint16_t nodeId, ServiceList& list) {
    Select how = essNumber == 0 && nodeId == 0 ? Select::All
                 : nodeId == 0                 ? Select::Ess
                                               : Select::ApEss;
    return Collect(*this, how, essNumber, nodeId, 0, 0, list);
}

int WncAtsMgr::CreateAtsInterfaceServices(uint16_t essNumber, uint16_t nodeId, uint16_t radio,
                                          ServiceList& list) {
    if (essNumber == 0 || nodeId == 0 || radio == 0)
        return QRET_INVALID_PARAM;
    return Collect(*this, Select::ApEssRadio, essNumber, nodeId, radio, 0, list);
}

void WncAtsMgr::CleanupServices(ServiceList& list) {
    for (_mib_service_t* s : list) {
        free(const_cast<char*>(s->m_SsId));
        free(s);
    }
    list.clear();
}

int WncAtsMgr::MakeServices(uint16_t nodeId, uint16_t commNodeId, ServiceList& list) {
    int r = Collect(*this, Select::Ap, 0, nodeId, 0, commNodeId, list);
    return r == QRET_NO_ENTRY ? kDependNotConfigured : r;
}

int WncAtsMgr::MakeAndSendServices(NmsOperationalState_t state, const _mib_ats_entry_t& record) {
    ServiceList list;
    int r = MakeServices(static_cast<uint16_t>(record.m_NodeId), record.m_CommNodeId, list);
    if (r != 0)
        return r;
    for (_mib_service_t* s : list) {
        if (state == OPERATIONAL_STATE_ENABLED)
            SendServiceCreateNotification(*s);
        else
            SendServiceDeleteNotification(*s);
    }
    CleanupServices(list);
    return r;
}

int WncAtsMgr::SendServiceToAp(uint16_t nodeId, uint16_t commNodeId, _nms_buffer_t& buf) {
    static const char* kFn = "SendAtsChangeService";
    // The record may carry the ESS's keys: the transport encrypts them when the route to
    // the AP has a session key; without one they go in clear, which is logged once per AP.
    bool secure = RouteHasSessionKey(NMS_NODE_TYPE_AP, static_cast<int16_t>(commNodeId));
    bool first;
    {
        NmsMutexGuard guard(&m_Lock);
        first = secure ? (m_ClearKeyLogged.erase(nodeId), false)
                       : m_ClearKeyLogged.insert(nodeId).second;
    }
    if (first)
        CFG_ERROR(
            "WncAtsMgr::%s -> The route to AP %d (%d) has no session key: its service "
            "records travel unencrypted",
            kFn, nodeId, commNodeId);
    uint32_t size = NmsBufSize(&buf);
    UcommMailBoxMsg m(size);
    m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), size);
    return m_pLocalMbx->SendMsg(NMS_NODE_TYPE_AP, static_cast<int16_t>(commNodeId), MBX_AP_AGENT,
                                &m, ApReliableOptions(), secure);
}

int WncAtsMgr::SendAtsChangeService(_mib_service_t& s, _NmsOperationType_t op) {
    static const char* kFn = "SendAtsChangeService";
    if (m_pLocalMbx == nullptr)
        return QRET_NOT_INIT;
    if (!IsNodeOperated(s.m_NmsNodeId))
        return 0;
    s.m_Action = op == NMS_OPERATION_TYPE_CREATE_NOTIF   ? NMS_SERVICE_ACTION_ADD
                 : op == NMS_OPERATION_TYPE_DELETE_NOTIF ? NMS_SERVICE_ACTION_REMOVE
                                                         : NMS_SERVICE_ACTION_CHANGE;
    s.m_FieldMask |= M_SERVICE_ACTION;
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_SERVICE, s.m_NmsNodeId);
    h.m_Id.m_PlatformType = NMS_NODE_TYPE_AP;
    h.m_Id.m_PlatformNumber = s.m_NmsNodeId;
    h.m_Id.m_InstanceId = s.m_NmsNodeId;
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    WriteService(buf, h, s);
    if (SendServiceToAp(s.m_NmsNodeId, s.m_CommNodeId, buf) != 0) {
        CFG_ERROR("%s - can't send service change to ATS %d (%d)", kFn, s.m_NmsNodeId,
                  s.m_CommNodeId);
        return QRET_SEND_FAILED;
    }
    return 0;
}

int WncAtsMgr::SendAtsServices(uint16_t essNumber, const _mib_security_profile_t& profile) {
    ServiceList list;
    int r = CreateAtsServices(essNumber, 0, list);
    if (r != 0)
        return r == QRET_NO_ENTRY ? 0 : r;
    for (_mib_service_t* s : list) {
        uint64_t mask = s->m_FieldMask;
        WncCmSecurityProfile::MapSecurityProfileToServiceFieldMask(profile, mask);
        s->m_FieldMask = mask;
        int sent = SendAtsChangeService(*s, NMS_OPERATION_TYPE_AVC_NOTIF);
        if (sent != 0 && r == 0)
            r = sent;
    }
    CleanupServices(list);
    return r;
}

int WncAtsMgr::SendServiceNotification(_mib_service_t& s, _NmsOperationType_t op) {
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_SERVICE, s.m_IfIndex);
    h.m_Id.m_PlatformType = 1;
    h.m_Id.m_PlatformNumber = 1;
    h.m_Id.m_InstanceId = s.m_IfIndex;
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    WriteService(buf, h, s);
    DumpService(s);
    return BroadcastUpdate(buf, h, s.m_FieldMask);
}

int WncAtsMgr::SendServiceCreateNotification(_mib_service_t& s) {
    s.m_Action = NMS_SERVICE_ACTION_ADD;
    s.m_FieldMask |= M_SERVICE_ACTION;
    return SendServiceNotification(s, NMS_OPERATION_TYPE_CREATE_NOTIF);
}

int WncAtsMgr::SendServiceDeleteNotification(_mib_service_t& s) {
    s.m_Action = NMS_SERVICE_ACTION_REMOVE;
    s.m_FieldMask |= M_SERVICE_ACTION;
    return SendServiceNotification(s, NMS_OPERATION_TYPE_DELETE_NOTIF);
}

int WncAtsMgr::RegisterForUpdate(int16_t nodeType, int16_t instance, uint16_t mailbox,
                                 NmsClassType_t classType, _NmsOperationType_t operation,
                                 uint64_t mask) {
    for (_nms_update_observer_t* o : m_ServiceObservers)
        if (o->m_NodeType == nodeType && o->m_NodeInstance == instance && o->m_MbxId == mailbox &&
            o->m_ClassType == classType && o->m_OperationType == operation)
            return QRET_FAILED;
    auto* o = new (std::nothrow)
        _nms_update_observer_t{nodeType, instance, mailbox, classType, operation, mask, false};
    if (o == nullptr)
        return QRET_NO_MEMORY;
    m_ServiceObservers.push_back(o);
    return 0;
}

void WncAtsMgr::RegisterServiceObservers() {
    for (int16_t mbx : {MBX_WNCREG, MBX_COORD})
        for (_NmsOperationType_t op :
             {NMS_OPERATION_TYPE_CREATE_NOTIF, NMS_OPERATION_TYPE_DELETE_NOTIF})
            RegisterForUpdate(0, 0, static_cast<uint16_t>(mbx), NMS_CLASS_TYPE_SERVICE, op,
                              kAllBits);
}

int WncAtsMgr::BroadcastUpdate(_nms_buffer_t& buf, const _nms_message_header_t& hdr,
                               uint64_t mask) {
    static const char* kFn = "BroadcastUpdate";
    if (m_pLocalMbx == nullptr)
        return QRET_NOT_INIT;
    uint32_t size = NmsBufSize(&buf);
    UcommMailBoxMsg m(size);
    m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), size);
    for (_nms_update_observer_t* o : m_ServiceObservers) {
        if (o->m_ClassType != hdr.m_Id.m_ClassType || o->m_OperationType != hdr.m_OperationType ||
            (o->m_FieldMask & mask) == 0)
            continue;
        if (m_pLocalMbx->SendMsg(o->m_NodeType, o->m_NodeInstance, static_cast<int16_t>(o->m_MbxId),
                                 &m, UnreliableOptions(), false) != 0)
            CFG_ERROR("WncAtsMgr::%s - FAILED TO SEND NOTIFICATION", kFn);
    }
    sched_yield();
    return 0;
}

void WncAtsMgr::DumpService(const _mib_service_t& s) {
    if (!mtrflag(&NMS_TRFLG, 0))
        return;
    CFG_TRACE(NMS_TRFLG,
              " ----------------------- Service for ATS %d.%d - ESS %d -----------------",
              s.m_NmsNodeId, s.m_IfIndex, s.m_EssIdIndex);
    CFG_TRACE(NMS_TRFLG, "   SSID = %s, BSSID = %s, action = %d, transport id = %d",
              s.m_SsId ? s.m_SsId : "", MacText(s.m_BssId.data).c_str(), s.m_Action,
              s.m_CommNodeId);
    CFG_TRACE(NMS_TRFLG, "   mode = %d, AP mode = %d, channel = %d, calls per BSS = %u", s.m_IfMode,
              s.m_IfApMode, s.m_ChannelNumber, s.m_MaxCalls);
    // The key is shown only as present or not, with its length.
    CFG_TRACE(NMS_TRFLG, "   static WEP key %s (length %u), position %d",
              s.m_StaticWepKey.m_Length ? "enabled" : "disabled", s.m_StaticWepKey.m_Length,
              s.m_StaticWepKeyPos);
}

// GET-ALL of class 37: the services of every binding, of one ESS or of one AP's ESS, as
// the request record names them (m_EssIdIndex, m_NmsNodeId).
int WncAtsMgr::ProcessServiceAll(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf) {
    static const char* kFn = "ProcessServiceAll";
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_MoreFlag = 0;
    h.pm_ErrorDescr = nullptr;
    auto answerEmpty = [&](_NmsOperationStatus_t status) {
        h.m_OpStatus = status;
        h.m_NumOfRecords = 0;
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &h);
        return SendToRequester(m_pLocalMbx, msg, out);
    };
    if (!ManagerReady(m_pLocalMbx, kFn))
        return answerEmpty(NMS_OPERATION_STATUS_OTHER_ERROR);
    _mib_service_t req{};
    if (hdr.m_NumOfRecords > 0)
        nms_msg_service_read(&buf, &req);
    uint16_t ess = (req.m_FieldMask & M_SERVICE_ESS_ID_INDEX) ? req.m_EssIdIndex : 0;
    uint16_t node = (req.m_FieldMask & M_SERVICE_NMS_NODE_ID) ? req.m_NmsNodeId : 0;
    ServiceList list;
    int r = node != 0 && ess == 0 ? Collect(*this, Select::Ap, 0, node, 0, 0, list)
                                  : CreateAtsServices(ess, node, list);
    if (r != 0 || list.empty()) {
        CleanupServices(list);
        return answerEmpty(r == QRET_NO_MEMORY ? NMS_OPERATION_STATUS_RESOURCE_ERROR
                                               : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    }
    // Services carry the ESS's keys: to an AP they go encrypted when its route has a key.
    bool secure = msg.GetRemoteNodeType() == NMS_NODE_TYPE_AP &&
                  RouteHasSessionKey(NMS_NODE_TYPE_AP, msg.GetRemoteNodeInstance());
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_NumOfRecords = 1;
    h.m_TotalRecords = static_cast<uint32_t>(list.size());
    size_t i = 0;
    for (_mib_service_t* s : list) {
        h.m_MoreFlag = ++i < list.size() ? 1 : 0;
        _nms_buffer_t out;
        WriteService(out, h, *s);
        r = SendToRequester(m_pLocalMbx, msg, out, secure);
        if (r != 0) {
            CFG_ERROR("WncAtsMgr::%s -> can't send service: %x", kFn, r);
            break;
        }
    }
    CleanupServices(list);
    return r;
}

}  // namespace Quor

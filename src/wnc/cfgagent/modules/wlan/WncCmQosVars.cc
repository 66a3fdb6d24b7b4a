// The QoS settings: the row with its defaults at first start, the push to the QoS
// daemons, SET through the resource manager's confirmation, GET.
#include "WncCmQosVars.h"

#include <string.h>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "modules/system/record_reply.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr short kClassifier = 13;
constexpr short kResourceManager = 15;
constexpr short kH323Detector = 16;
constexpr short kSipDetector = 17;
constexpr uint32_t kSipIdleDefault = 120;

_mib_qos_vars_t Defaults() {
    _mib_qos_vars_t d;
    memset(&d, 0, sizeof d);
    d.m_QosOnOff = static_cast<NmsOnOff_t>(1);
    d.m_PercentBWScaling = 100;
    d.m_QosLoadBalanceMaxStationsPerAp = 128;
    d.m_QosStationAssignAge = 30;
    d.m_QosSipIdleTimeout = kSipIdleDefault;
    return d;
}

// The stored row into rec (its mask kept); false without one.
bool FetchVars(_mib_qos_vars_t& rec) {
    NosQosVarAction a;
    bool found = a.FetchAll() > 0;
    if (found) {
        uint64_t mask = rec.m_FieldMask;
        a.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = mask;
    }
    a.Reset();
    return found;
}

}  // namespace

WncCmQosVars* WncCmQosVars::Instance() {
    static WncCmQosVars instance;
    return &instance;
}

int WncCmQosVars::Init(UcommMailBox* localMailbox) {
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncQosVarsMgr::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    _nms_message_header_t h;
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_SET_REQUEST, NMS_CLASS_TYPE_QOS_VARS, 0);
    memset(&m_Vars, 0, sizeof m_Vars);
    if (!FetchVars(m_Vars)) {
        m_Vars = Defaults();
        NosQosVarAction a;
        if (!a.Insert(&m_Vars))
            CFG_ERROR("Can't create QosVars row in WncCmQosVars::%s", "Init");
    }
    m_Vars.m_FieldMask = ~0ULL;
    Nos::instance().CommitOrReport();
    return SendVars(h, m_Vars, nullptr);
}

int WncCmQosVars::SendVars(const _nms_message_header_t& hdr, const _mib_qos_vars_t& rec,
                           NmsMailboxMsg* requester, int* rmResult) {
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    h.m_Id.m_PlatformType = static_cast<CommNodeType_t>(0);
    h.m_Id.m_PlatformNumber = 0;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_qos_vars_write(&out, &rec);
    char* data = reinterpret_cast<char*>(NmsBufGetData(&out));
    int result = 0;
    for (short mbx :
         {kSipDetector, kH323Detector, kResourceManager, kClassifier, short(MBX_SNMP)}) {
        m_RemoteMbxId = mbx;
        int r =
            ForwardRequest(data, NmsBufSize(&out), mbx == kResourceManager ? requester : nullptr);
        if (mbx == kResourceManager && rmResult != nullptr)
            *rmResult = r;
        if (mbx == MBX_SNMP)
            result = r;
    }
    return result;
}

int WncCmQosVars::SendQosReply(NmsMailboxMsg& requester, _nms_message_header_t h,
                               const _mib_qos_vars_t& rec) {
    h.pm_ErrorDescr = nullptr;
    h.m_MoreFlag = 0;
    return SendRecordAnswer(*this, requester, h, nms_msg_qos_vars_write, &rec, "SendQosReply",
                            "can't send set response");
}

int WncCmQosVars::ModifyRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf) {
    if (hdr.m_OperationType != NMS_OPERATION_TYPE_SET_REQUEST)
        return 0;
    _mib_qos_vars_t req;
    memset(&req, 0, sizeof req);
    nms_msg_qos_vars_read(&buf, &req);
    m_Vars = req;
    if ((req.m_FieldMask & M_QOS_VARS_PERCENT_B_W_SCALING) &&
        (req.m_PercentBWScaling == 0 || req.m_PercentBWScaling > 100))
        return QRET_INVALID_PARAM;
    _mib_qos_vars_t stored;
    memset(&stored, 0, sizeof stored);
    bool found = FetchVars(stored);
    Nos::instance().EndRead();
    if (!found)
        return QRET_NO_ENTRY;
    // The daemons get every setting: the stored ones with the request's changes.
    NosQosVars row;
    row.SetFrom(stored);
    row.SetSomeFieldsUsing(req);
    memset(&m_Vars, 0, sizeof m_Vars);
    row.CopyTo(m_Vars);
    m_Vars.m_FieldMask = req.m_FieldMask;
    return 0;
}

int WncCmQosVars::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    int r = ModifyRequest(hdr, buf);
    int sent = 0;
    if (r == 0) {
        SendVars(hdr, m_Vars, &msg, &sent);
        if (sent == 0)
            return 0;
    }
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    h.m_OpStatus = r != 0 ? MapqretToOpStatus(r) : NMS_OPERATION_STATUS_SEND_ERROR;
    h.m_NumOfRecords = 1;
    hdr.m_OpStatus = h.m_OpStatus;
    return SendQosReply(msg, h, m_Vars);
}

int WncCmQosVars::DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf) {
    if (hdr.m_OperationType != NMS_OPERATION_TYPE_SET_RESPONSE)
        return 0;
    _mib_qos_vars_t answer;
    memset(&answer, 0, sizeof answer);
    nms_msg_qos_vars_read(&buf, &answer);
    NosQosVarAction a;
    if (a.FetchAllForUpdate() <= 0) {
        a.Reset();
        Nos::instance().CommitOrReport();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return 0;
    }
    _mib_qos_vars_t old;
    memset(&old, 0, sizeof old);
    a.GetFirst()->CopyTo(old);
    old.m_FieldMask = answer.m_FieldMask;
    a.GetFirst()->SetSomeFieldsUsing(answer);
    a.UpdateCurrentRow();
    _mib_qos_vars_t merged;
    memset(&merged, 0, sizeof merged);
    a.GetFirst()->CopyTo(merged);
    merged.m_FieldMask = answer.m_FieldMask;
    a.Reset();
    if (!CommitAnswer(hdr))
        return 0;
    if (WncConfigMgr* cm = WncConfigMgr::Instance())
        nms_build_syslog(cm->GetSyslogPtr(), NMS_CLASS_TYPE_QOS_VARS,
                         NMS_OPERATION_TYPE_SET_REQUEST, &merged, &old);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return 0;
}

int WncCmQosVars::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    _mib_qos_vars_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_qos_vars_read(&buf, &rec);
    bool found = FetchVars(rec);
    Nos::instance().EndRead();
    if (rec.m_QosSipIdleTimeout == 0)
        rec.m_QosSipIdleTimeout = kSipIdleDefault;
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = found ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    h.m_NumOfRecords = 1;
    hdr.m_OpStatus = h.m_OpStatus;
    return SendQosReply(msg, h, rec);
}

int WncCmQosVars::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_REQUEST;
    return ProcessGet(hdr, msg, buf);
}

int WncCmQosVars::ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}

int WncCmQosVars::ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) {
    if (AnswerOperation(hdr.m_OperationType) < 0)
        return 0;  // answers and notifications get nothing
    _mib_qos_vars_t zero;
    memset(&zero, 0, sizeof zero);
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
    h.m_NumOfRecords = 1;
    hdr.m_OpStatus = h.m_OpStatus;
    return SendQosReply(msg, h, zero);
}

int WncCmQosVars::GetIpProxyType() {
    NosQosVarAction a;
    int type = 0;
    if (a.FetchAll() > 0) {
        _mib_qos_vars_t rec;
        memset(&rec, 0, sizeof rec);
        a.GetFirst()->CopyTo(rec);
        type = static_cast<int>(rec.m_QosProxyType);
    }
    a.Reset();
    Nos::instance().EndRead();
    return type;
}

}  // namespace Quor

// The authentication server entries: their table, replies and notifications to the SNMP
// agent.
#include "WncCmAuth.h"

#include <sched.h>

#include "agent_common.h"
#include "module_replies.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kDuplicate = static_cast<int32_t>(0xFFF50014);

void Read(_nms_buffer_t& buf, _mib_auth_t& rec) {
    rec = _mib_auth_t{};
    nms_msg_auth_read(&buf, &rec);
}

// The notification type of a request's or response's operation; others stay.
uint32_t NotificationOf(uint32_t op) {
    switch (op) {
        case NMS_OPERATION_TYPE_SET_REQUEST:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return NMS_OPERATION_TYPE_AVC_NOTIF;
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_NOTIF:
            return NMS_OPERATION_TYPE_CREATE_NOTIF;
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
            return NMS_OPERATION_TYPE_DELETE_NOTIF;
        default:
            return op;
    }
}

}  // namespace

WncCmAuth* WncCmAuth::Instance() {
    static WncCmAuth instance;
    return &instance;
}

void WncCmAuth::DumpAuth(const _mib_auth_t& rec) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmAuth: Name=%.64s Secret=%s Ip=%x Port=%u Mask=%llx",
              rec.m_AuthId, rec.m_RadiusSecret[0] != '\0' ? "****" : "", rec.m_RadiusIp,
              rec.m_RadiusPort, static_cast<unsigned long long>(rec.m_FieldMask));
}

int WncCmAuth::CreateAuthInDb(_mib_auth_t& rec) {
    NosAuthAction act;
    act.SetSearchKey(rec.m_AuthId);
    return act.InsertUnique(&rec) == 0 ? kDuplicate : 0;
}

int WncCmAuth::SetAuthEntry(_mib_auth_t& rec) {
    NosAuthAction act;
    act.SetSearchKey(rec.m_AuthId);
    if (act.FetchForUpdate() <= 0 || act.GetFirst() == nullptr) {
        Nos::instance().CommitOrReport();
        return QRET_NO_ENTRY;
    }
    _mib_auth_t old = rec;
    act.GetFirst()->CopyTo(old);
    act.GetFirst()->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    act.GetFirst()->CopyTo(rec);
    AuditChange(NMS_CLASS_TYPE_AUTH, NMS_OPERATION_TYPE_SET_REQUEST, rec, &old);
    Nos::instance().CommitOrReport();
    return 0;
}

int WncCmAuth::SendAutomaticUpdate(int16_t requesterMbx, const _nms_message_header_t& hdr,
                                   const _mib_auth_t& rec) {
    if (requesterMbx == MBX_SNMP)
        return 0;
    _nms_message_header_t n = hdr;
    n.m_OperationType = static_cast<_NmsOperationType_t>(NotificationOf(hdr.m_OperationType));
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &n);
    nms_msg_auth_write(&out, &rec);
    return SendMsg(0, 0, MBX_SNMP, reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
}

int WncCmAuth::SendAuthReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                             const _mib_auth_t& rec) {
    AnswerCommitFailure(hdr);
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    nms_msg_auth_write(&out, &rec);
    int r = SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                    reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("%s - failed to send message (error=%d)", "SendAuthReply", r);
    DumpAuth(rec);
    return r;
}

int WncCmAuth::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_auth_t rec;
    Read(buf, rec);
    int r = CreateAuthInDb(rec);
    Nos::instance().EndRead();
    if (r == 0) {
        SendAutomaticUpdate(msg.GetRemoteMbxId(), hdr, rec);
        AuditChange(NMS_CLASS_TYPE_AUTH, hdr.m_OperationType, rec,
                    static_cast<_mib_auth_t*>(nullptr));
    }
    hdr.m_OpStatus = r == 0 ? NMS_OPERATION_STATUS_SUCCESS : MapqretToOpStatus(r);
    hdr.m_MoreFlag = 0;
    return SendAuthReply(msg, hdr, rec);
}

int WncCmAuth::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_auth_t rec;
    Read(buf, rec);
    int r = SetAuthEntry(rec);
    hdr.m_OpStatus = r == 0 ? NMS_OPERATION_STATUS_SUCCESS : MapqretToOpStatus(r);
    if (r == 0)
        SendAutomaticUpdate(msg.GetRemoteMbxId(), hdr, rec);
    return SendAuthReply(msg, hdr, rec);
}

int WncCmAuth::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_auth_t rec;
    Read(buf, rec);
    NosAuthAction act;
    act.SetSearchKey(rec.m_AuthId);
    if (act.FetchForUpdate() <= 0)
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    else if (act.DeleteSelected() <= 0)
        hdr.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
    else
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    Nos::instance().CommitOrReport();
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS) {
        SendAutomaticUpdate(msg.GetRemoteMbxId(), hdr, rec);
        AuditChange(NMS_CLASS_TYPE_AUTH, NMS_OPERATION_TYPE_DELETE, rec,
                    static_cast<_mib_auth_t*>(nullptr));
    }
    return SendAuthReply(msg, hdr, rec);
}

int WncCmAuth::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf) {
    _mib_auth_t rec;
    Read(buf, rec);
    NosAuthAction act;
    act.SetSearchKey(rec.m_AuthId);
    bool present = act.Fetch() > 0;
    act.Reset();
    int r;
    if (present) {
        r = SetAuthEntry(rec);
    } else {
        r = CreateAuthInDb(rec);
        Nos::instance().EndRead();
    }
    hdr.m_OpStatus = r == 0 ? NMS_OPERATION_STATUS_SUCCESS : MapqretToOpStatus(r);
    if (r == 0)
        SendAutomaticUpdate(msg.GetRemoteMbxId(), hdr, rec);
    hdr.m_MoreFlag = 0;
    return SendAuthReply(msg, hdr, rec);
}

int WncCmAuth::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    _mib_auth_t rec;
    Read(buf, rec);
    NosAuthAction act;
    act.SetSearchKey(rec.m_AuthId);
    if (act.Fetch() > 0 && act.GetFirst() != nullptr) {
        act.GetFirst()->CopyTo(rec);
        hdr.m_NumOfRecords = 1;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    } else {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    }
    int r = SendAuthReply(msg, hdr, rec);
    Nos::instance().EndRead();
    return r;
}

int WncCmAuth::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    _mib_auth_t rec{};
    rec.m_FieldMask = ~0ULL;
    hdr.m_MoreFlag = 1;
    NosAuthAction act;
    int rows = act.FetchAll();
    if (rows <= 0) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_MoreFlag = 0;
        SendAuthReply(msg, hdr, rec);
        Nos::instance().EndRead();
        return 0;
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_TotalRecords = static_cast<uint32_t>(rows);
    int sent = 0;
    uint32_t request = hdr.m_OperationType;
    for (auto* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
        row->CopyTo(rec);
        hdr.m_OperationType = static_cast<_NmsOperationType_t>(request);
        hdr.m_NumOfRecords = 1;
        hdr.m_MoreFlag = ++sent < rows ? 1 : 0;
        SendAuthReply(msg, hdr, rec);
        sched_yield();
    }
    Nos::instance().EndRead();
    return 0;
}

}  // namespace Quor

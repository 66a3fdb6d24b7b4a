// The local administrator accounts: their checks, table, replies and notifications to the
// security management module.
#include "WncCmLocalUserMgmt.h"

#include <sched.h>
#include <string.h>

#include "agent_common.h"
#include "module_replies.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

using Rec = _mib_local_user_mgmt_t;

constexpr uint64_t kName = M_LOCAL_USER_MGMT_USER_NAME;
constexpr uint64_t kPassword = M_LOCAL_USER_MGMT_PASSWORD;
constexpr uint64_t kLevel = M_LOCAL_USER_MGMT_PRIV_LEVEL;
constexpr std::array<const char * Rec::*, 2> kTexts = {&Rec::m_UserName, &Rec::m_Password};

const char* Name(const Rec& rec) {
    return rec.m_UserName != nullptr ? rec.m_UserName : "";
}

// Sets a refusal into the header; true when there is one.
bool Refuse(_nms_message_header_t& hdr, _NmsOperationStatus_t status, const char* text) {
    hdr.m_OpStatus = status;
    hdr.pm_ErrorDescr = text;
    return true;
}

bool IsValidUserName(const char* name, _nms_message_header_t& hdr) {
    size_t n = name != nullptr ? strlen(name) : 0;
    if (n == 0 || n > 64)
        return !Refuse(hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                       "Error: User Name should be [1-64] chars length.");
    if (strcmp(name, "admin") == 0)
        return !Refuse(hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                       "Error: User Name cannot be admin.");
    if (strcmp(name, "guest") == 0)
        return !Refuse(hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                       "Error: User Name cannot be guest.");
    return true;
}

// The checks of the fields a request sets; false with the refusal in the header.
bool FieldsValid(const Rec& rec, _nms_message_header_t& hdr) {
    if ((rec.m_FieldMask & kName) && !IsValidUserName(rec.m_UserName, hdr))
        return false;
    if (rec.m_FieldMask & kPassword) {
        size_t n = rec.m_Password != nullptr ? strlen(rec.m_Password) : 0;
        if (rec.m_Password == nullptr || n < 7 || n > 64)
            return !Refuse(hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                           "Error: Password should be [7-64] chars length.");
    }
    if ((rec.m_FieldMask & kLevel) && (rec.m_PrivLevel == 0 || rec.m_PrivLevel > 15))
        return !Refuse(hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                       "Error: PrivLevel out of range [1-15].");
    return true;
}

// A stored account as reads answer it: without its password.
void LoadForReader(const NosLocalUserMgmt& row, Rec& rec) {
    row.CopyTo(rec);
    rec.m_Password = "";
    rec.m_FieldMask = kName | kLevel;
}

}  // namespace

WncCmLocalUserMgmt* WncCmLocalUserMgmt::Instance() {
    static WncCmLocalUserMgmt instance;
    return &instance;
}

void WncCmLocalUserMgmt::DumpLocalMgmtUser(const Rec& rec) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmLocalUserMgmt: Name=%s Password=%s Level=%u Mask=%llx",
              Name(rec), Hidden(rec.m_Password), rec.m_PrivLevel,
              static_cast<unsigned long long>(rec.m_FieldMask));
}

int WncCmLocalUserMgmt::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    bool withRecord = hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS &&
                      hdr.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE;
    int r = SendToRequester(m_pLocalMailBox, msg, hdr, withRecord ? &rec : nullptr,
                            nms_msg_local_user_mgmt_write);
    if (r != 0)
        CFG_ERROR("WncCmLocalUserMgmt::%s -> Failed to send response to originator. RetCode = %x",
                  "SendReply", static_cast<unsigned>(r));
    sched_yield();
    return r;
}

int WncCmLocalUserMgmt::SendNotification(const Rec& rec, _NmsOperationType_t op) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    _nms_message_header_t hdr =
        ObjectHeader(0, 0, op, NMS_NODE_TYPE_CONTROLLER, 1, NMS_CLASS_TYPE_LOCAL_USER_MGMT, 1);
    hdr.m_NumOfRecords = 1;
    int r = SendRecord(m_pLocalMailBox, 0, 0, MBX_SMM, hdr, &rec, nms_msg_local_user_mgmt_write);
    if (r != 0)
        CFG_ERROR("%s - can't send the message to mbx=%s", "SendNotification", MbxName(MBX_SMM));
    return r;
}

int WncCmLocalUserMgmt::Create(NmsMailboxMsg& msg, _nms_message_header_t& hdr, Rec& rec,
                               bool complete3, _NmsOperationType_t auditOp) {
    NosLocalUserMgmtAction act;
    if (act.FetchAll() >= kMaxUsers) {
        act.Reset();
        Nos::instance().EndRead();
        Refuse(hdr, static_cast<_NmsOperationStatus_t>(3),
               "Error: Maximum Number (10) of Local Admins already configured.");
        return SendReply(msg, hdr, rec);
    }
    act.Reset();
    act.SetSearchKey(Name(rec));
    bool exists = act.Fetch() > 0;
    act.Reset();
    if (exists) {
        CFG_ERROR("%s - Local Admin %s already exist in DB", "ProcessCreate", Name(rec));
        Refuse(hdr, static_cast<_NmsOperationStatus_t>(5),
               "Error: Local Admin already exists in DB");
    } else {
        uint64_t need = kName | kPassword | (complete3 ? kLevel : 0);
        if ((rec.m_FieldMask & need) != need) {
            const char* text = "Error: Local Admin Configuration is not complete.";
            if (!(rec.m_FieldMask & kName))
                text = "Error: User Name must be entered.";
            if (!(rec.m_FieldMask & kPassword))
                text = "Error: Password must be entered.";
            Refuse(hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, text);
            Nos::instance().EndRead();
            return SendReply(msg, hdr, rec);
        }
        if (!FieldsValid(rec, hdr)) {
            Nos::instance().EndRead();
            return SendReply(msg, hdr, rec);
        }
        // Without a level the account gets no rights until a SET gives it some.
        if (!(rec.m_FieldMask & kLevel))
            rec.m_PrivLevel = 0;
        if (act.InsertUnique(&rec) <= 0) {
            CFG_ERROR(
                "WncCmLocalUserMgmt::%s -> Failed to insert new Local Admin in database. RetCode "
                "= %d",
                "ProcessCreate", 0);
            hdr.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
        } else {
            SendNotification(rec, NMS_OPERATION_TYPE_CREATE_NOTIF);
        }
    }
    Nos::instance().CommitOrReport();
    DumpLocalMgmtUser(rec);
    AuditChange(NMS_CLASS_TYPE_LOCAL_USER_MGMT, auditOp, rec, static_cast<Rec*>(nullptr));
    return SendReply(msg, hdr, rec);
}

int WncCmLocalUserMgmt::Modify(NmsMailboxMsg& msg, _nms_message_header_t& hdr, Rec& rec,
                               _NmsOperationType_t auditOp) {
    NosLocalUserMgmtAction act;
    act.SetSearchKey(Name(rec));
    if (act.FetchForUpdate() <= 0 || act.GetFirst() == nullptr) {
        CFG_ERROR("%s - can't find Local Admin %s from DB", "ProcessSet", Name(rec));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        Nos::instance().CommitOrReport();
        return SendReply(msg, hdr, rec);
    }
    Rec old{};
    act.GetFirst()->CopyTo(old);
    old.m_FieldMask = kName | kPassword | kLevel;
    OwnedTexts keep(old, kTexts);
    if (!FieldsValid(rec, hdr)) {
        Nos::instance().EndRead();
        return SendReply(msg, hdr, rec);
    }
    AuditChange(NMS_CLASS_TYPE_LOCAL_USER_MGMT, auditOp, rec, &old);
    act.GetFirst()->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    SendNotification(rec, NMS_OPERATION_TYPE_AVC_NOTIF);
    Nos::instance().CommitOrReport();
    DumpLocalMgmtUser(rec);
    return SendReply(msg, hdr, rec);
}

namespace {

void Start(_nms_message_header_t& hdr, _nms_buffer_t& buf, Rec& rec, _NmsOperationType_t reply) {
    rec = Rec{};
    nms_msg_local_user_mgmt_read(&buf, &rec);
    hdr.m_OperationType = reply;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
}

}  // namespace

int WncCmLocalUserMgmt::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    Rec rec;
    Start(hdr, buf, rec, NMS_OPERATION_TYPE_CREATE_RESPONSE);
    return Create(msg, hdr, rec, false, NMS_OPERATION_TYPE_CREATE_RESPONSE);
}

int WncCmLocalUserMgmt::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf) {
    Rec rec;
    Start(hdr, buf, rec, NMS_OPERATION_TYPE_SET_RESPONSE);
    return Modify(msg, hdr, rec, NMS_OPERATION_TYPE_SET_RESPONSE);
}

int WncCmLocalUserMgmt::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                            _nms_buffer_t& buf) {
    Rec rec;
    Start(hdr, buf, rec, NMS_OPERATION_TYPE_SET_RESPONSE);
    NosLocalUserMgmtAction act;
    act.SetSearchKey(Name(rec));
    bool known = act.Fetch() > 0;
    act.Reset();
    Nos::instance().EndRead();
    if (known)
        return Modify(msg, hdr, rec, NMS_OPERATION_TYPE_SET_REQUEST);
    return Create(msg, hdr, rec, true, NMS_OPERATION_TYPE_CREATE);
}

int WncCmLocalUserMgmt::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    Rec rec;
    Start(hdr, buf, rec, NMS_OPERATION_TYPE_DELETE_RESPONSE);
    NosLocalUserMgmtAction act;
    act.SetSearchKey(Name(rec));
    if (act.FetchForUpdate() <= 0) {
        CFG_ERROR("%s - Local Mgmt User %s not found in DB", "ProcessDelete", Name(rec));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else if (act.DeleteSelected() <= 0) {
        CFG_ERROR("%s - can't delete Local Mgmt User %s from DB", "ProcessDelete", Name(rec));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_DEL_DB_FAILED;
    } else {
        SendNotification(rec, NMS_OPERATION_TYPE_DELETE_NOTIF);
    }
    Nos::instance().CommitOrReport();
    DumpLocalMgmtUser(rec);
    AuditChange(NMS_CLASS_TYPE_LOCAL_USER_MGMT, NMS_OPERATION_TYPE_DELETE_RESPONSE, rec,
                static_cast<Rec*>(nullptr));
    return SendReply(msg, hdr, rec);
}

int WncCmLocalUserMgmt::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_local_user_mgmt_read(&buf, &rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    NosLocalUserMgmtAction act;
    act.SetSearchKey(Name(rec));
    if (act.Fetch() > 0 && act.GetFirst() != nullptr) {
        LoadForReader(*act.GetFirst(), rec);
        hdr.m_NumOfRecords = 1;
    } else {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    }
    Nos::instance().EndRead();
    return SendReply(msg, hdr, rec);
}

int WncCmLocalUserMgmt::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t&) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_MoreFlag = 0;
    NosLocalUserMgmtAction act;
    int rows = act.FetchAll();
    Rec rec{};
    if (rows <= 0) {
        Nos::instance().EndRead();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, rec);
    }
    hdr.m_TotalRecords = static_cast<uint32_t>(rows);
    int sent = 0;
    for (auto* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
        rec = Rec{};
        LoadForReader(*row, rec);
        hdr.m_NumOfRecords = 1;
        hdr.m_MoreFlag = ++sent < rows ? 1 : 0;
        int r = SendReply(msg, hdr, rec);
        if (r != 0) {
            Nos::instance().EndRead();
            CFG_ERROR("WncCmLocalUserMgmt::%s -> Failed to send reply. RetCode = %d",
                      "ProcessGetAll", r);
            return r;
        }
    }
    Nos::instance().EndRead();
    return 0;
}

}  // namespace Quor

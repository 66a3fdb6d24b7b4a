// The SNMPv3 users: the protocol and key checks of creations and changes, the table and
// the replies.
#include "WncSnmpV3User.h"

#include <string.h>

#include "WncConfigMgr.h"
#include "table_replies.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

using Rec = _mib_wnc_snmp_v3_user_t;

constexpr TableReplyRules kRules = {"WncSnmpV3User", true, true};
constexpr std::array<const char * Rec::*, 3> kTexts = {
    &Rec::m_SnmpV3UserName, &Rec::m_UsmUserAuthKey, &Rec::m_UsmUserPrivKey};
constexpr uint64_t kAuthProto = M_WNC_SNMP_V3_USER_USM_USER_AUTH_PROTOCOL;
constexpr uint64_t kPrivProto = M_WNC_SNMP_V3_USER_USM_USER_PRIV_PROTOCOL;
constexpr uint64_t kAuthKey = M_WNC_SNMP_V3_USER_USM_USER_AUTH_KEY;
constexpr uint64_t kPrivKey = M_WNC_SNMP_V3_USER_USM_USER_PRIV_KEY;
constexpr uint64_t kAllBits = 0x3F;

const char kAuthKeyLength[] =
    "Error: Authentication key is not valid. Key length should be from 8 to 32.";
const char kPrivKeyLength[] = "Error: Privacy key is not valid. Key length should be from 8 to 32.";
const char kPrivNeedsAuth[] =
    "Error: Authentication Protocol cannot be no-auth when configuring Privacy Protocol.";

const char* Name(const Rec& rec) {
    return rec.m_SnmpV3UserName != nullptr ? rec.m_SnmpV3UserName : "";
}

bool Empty(const char* s) {
    return s == nullptr || s[0] == '\0';
}

// How a key is judged: present (SET), or of 8 to 32 characters (CREATE-UPDATE, CREATE).
enum class KeyRule { NonEmpty, Length };

bool KeyValid(const char* key, KeyRule rule) {
    if (rule == KeyRule::NonEmpty)
        return !Empty(key);
    size_t n = key != nullptr ? strlen(key) : 0;
    return n >= 8 && n <= 32;
}

const char* AuthText(uint32_t p) {
    return p == SNMP_V3_USM_HMAC_MD5_AUTH   ? "md5-auth"
           : p == SNMP_V3_USM_HMAC_SHA_AUTH ? "sha-auth"
                                            : "no-auth";
}

// A refusal: its status and text, or status SUCCESS.
struct Verdict {
    _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS;
    const char* text = nullptr;
};

Verdict Refuse(_NmsOperationStatus_t status, const char* text, const char* log, const Rec& rec) {
    CFG_ERROR(log, "Validate", Name(rec));
    return Verdict{status, text};
}

// The checks of a creation: keys of 8 to 32 characters for the protocols that need them,
// no privacy without authentication (dropped silently in batch mode).
Verdict CheckNew(Rec& r) {
    if (r.m_FieldMask & kAuthProto) {
        if (r.m_UsmUserAuthProtocol != SNMP_V3_USM_NO_AUTH) {
            if (!KeyValid(r.m_UsmUserAuthKey, KeyRule::Length))
                return Refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, kAuthKeyLength,
                              "%s - can't find authentication key for SNMPv3 User [%s]", r);
        } else {
            r.m_UsmUserAuthKey = nullptr;
            r.m_FieldMask |= kAuthKey;
        }
    }
    if (r.m_FieldMask & kPrivProto) {
        if (r.m_UsmUserPrivProtocol != SNMP_V3_USM_NO_PRIV) {
            if (!KeyValid(r.m_UsmUserPrivKey, KeyRule::Length))
                return Refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, kPrivKeyLength,
                              "%s - can't find privacy key for SNMPv3 User [%s]", r);
        } else {
            r.m_UsmUserPrivKey = nullptr;
            r.m_FieldMask |= kPrivKey;
        }
        if (r.m_UsmUserPrivProtocol != SNMP_V3_USM_NO_PRIV &&
            r.m_UsmUserAuthProtocol == SNMP_V3_USM_NO_AUTH) {
            if (WncConfigMgr::Instance()->GetKivCliExecutionMode() == KIVCLI_BATCH_CMD_MODE) {
                r.m_UsmUserPrivProtocol = SNMP_V3_USM_NO_PRIV;
                r.m_UsmUserPrivKey = nullptr;
                r.m_FieldMask |= kPrivKey;
            } else {
                return Refuse(
                    NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG, kPrivNeedsAuth,
                    "%s - Authentication Protocol cannot be no-auth when configuring Privacy "
                    "Protocol [%s]",
                    r);
            }
        }
    }
    return Verdict{};
}

// The checks of a change R of the stored user S.
Verdict CheckChange(Rec& r, const Rec& s, KeyRule rule) {
    bool lengths = rule == KeyRule::Length;
    if (r.m_FieldMask & kAuthProto) {
        if (r.m_UsmUserAuthProtocol != SNMP_V3_USM_NO_AUTH) {
            if (!KeyValid(r.m_UsmUserAuthKey, rule))
                return Refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER,
                              lengths ? kAuthKeyLength : "Error: Authentication key is not valid.",
                              "%s - can't find authentication key for SNMPv3 User [%s]", r);
        } else if (!(r.m_FieldMask & kPrivProto) &&
                   s.m_UsmUserPrivProtocol != SNMP_V3_USM_NO_PRIV) {
            return Refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          "Error: Authentication Protocol cannot be no-auth as Privacy Protocol "
                          "is configured.",
                          "%s - Authentication Protocol cannot be no-auth as Privacy Protocol is "
                          "configured [%s]",
                          r);
        } else {
            r.m_UsmUserAuthKey = nullptr;
            r.m_FieldMask |= kAuthKey;
        }
    }
    if (r.m_FieldMask & kPrivProto) {
        uint32_t auth =
            (r.m_FieldMask & kAuthProto) ? r.m_UsmUserAuthProtocol : s.m_UsmUserAuthProtocol;
        if (r.m_UsmUserPrivProtocol == SNMP_V3_USM_NO_PRIV) {
            r.m_UsmUserPrivKey = nullptr;
            r.m_FieldMask |= kPrivKey;
        } else if (!KeyValid(r.m_UsmUserPrivKey, rule)) {
            return Refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          lengths ? kPrivKeyLength : "Error: Privacy key is not valid.",
                          "%s - can't find privacy key for SNMPv3 User [%s]", r);
        } else if (auth == SNMP_V3_USM_NO_AUTH) {
            return Refuse(NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG, kPrivNeedsAuth,
                          "%s - Authentication Protocol cannot be no-auth when configuring "
                          "Privacy Protocol [%s]",
                          r);
        }
    }
    return Verdict{};
}

void Load(const NosWncSnmpV3User& row, Rec& rec) {
    row.CopyTo(rec);
    rec.m_FieldMask = kAllBits;
}

void Begin(const char* fn, const Rec& rec) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncSnmpV3User::%s for SNMPv3 User= %s- BEGIN", fn, Name(rec));
}

}  // namespace

WncSnmpV3User* WncSnmpV3User::Instance() {
    static WncSnmpV3User instance;
    return &instance;
}

void WncSnmpV3User::DumpSnmpV3User(const Rec& rec) {
    uint32_t a = rec.m_UsmUserTargetIPAddress;
    CFG_TRACE(NMS_CONFIGMGR_TRFLG,
              "---- SNMPv3 User ----\n   Name = %s\n   Auth = %s\n   Priv = %s\n   Target = "
              "%u.%u.%u.%u\n   AuthKey = %s\n   PrivKey = %s\n   Mask = %llx",
              Name(rec), AuthText(rec.m_UsmUserAuthProtocol),
              rec.m_UsmUserPrivProtocol == SNMP_V3_USM_DES_PRIV ? "des-priv" : "no-priv", a >> 24,
              (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF, Hidden(rec.m_UsmUserAuthKey),
              Hidden(rec.m_UsmUserPrivKey), static_cast<unsigned long long>(rec.m_FieldMask));
}

int WncSnmpV3User::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    return SendTableReply(m_pLocalMailBox, msg, hdr, rec, nms_msg_wnc_snmp_v3_user_write, kRules);
}

int WncSnmpV3User::Finish(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    Nos::instance().EndRead();
    DumpSnmpV3User(rec);
    return SendReply(msg, hdr, rec);
}

_NmsOperationStatus_t WncSnmpV3User::CreateUser(Rec& rec, _nms_message_header_t& hdr) {
    Verdict v = CheckNew(rec);
    if (v.status != NMS_OPERATION_STATUS_SUCCESS) {
        hdr.pm_ErrorDescr = v.text;
        return v.status;
    }
    NosWncSnmpV3UserAction act;
    act.SetSearchKey(Name(rec));
    if (act.InsertUnique(&rec) <= 0) {
        CFG_ERROR("WncSnmpV3User::%s -> Failed to insert new SNMPv3 user in database. RetCode = %d",
                  "CreateUser", 0);
        return NMS_OPERATION_STATUS_DB_FAILED;
    }
    return NMS_OPERATION_STATUS_SUCCESS;
}

int WncSnmpV3User::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_wnc_snmp_v3_user_read(&buf, &rec);
    Begin("ProcessCreate", rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    NosWncSnmpV3UserAction act;
    act.SetSearchKey(Name(rec));
    bool exists = act.FetchForUpdate() > 0;
    act.Reset();
    if (exists) {
        CFG_ERROR("%s - SNMPv3 User %s already exist in DB", "ProcessCreate", Name(rec));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_PARM_DUPLICATED;
    } else {
        hdr.m_OpStatus = CreateUser(rec, hdr);
    }
    Nos::instance().EndRead();
    DumpSnmpV3User(rec);
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
        AuditChange(NMS_CLASS_TYPE_WNC_SNMP_V3_USER, NMS_OPERATION_TYPE_CREATE_RESPONSE, rec,
                    static_cast<Rec*>(nullptr));
    return SendReply(msg, hdr, rec);
}

int WncSnmpV3User::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_wnc_snmp_v3_user_read(&buf, &rec);
    Begin("ProcessDelete", rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    NosWncSnmpV3UserAction act;
    act.SetSearchKey(Name(rec));
    if (act.FetchForUpdate() <= 0) {
        CFG_ERROR("%s - SNMPv3 User %s not found in DB", "ProcessDelete", Name(rec));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else if (act.DeleteSelected() <= 0) {
        CFG_ERROR("%s - can't delete SNMPv3 User %s from DB", "ProcessDelete", Name(rec));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_DEL_DB_FAILED;
    } else {
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncSnmpV3User::%s - SNMPv3 User %s deleted",
                  "ProcessDelete", Name(rec));
    }
    Nos::instance().CommitOrReport();
    DumpSnmpV3User(rec);
    AuditChange(NMS_CLASS_TYPE_WNC_SNMP_V3_USER, NMS_OPERATION_TYPE_DELETE_RESPONSE, rec,
                static_cast<Rec*>(nullptr));
    return SendReply(msg, hdr, rec);
}

int WncSnmpV3User::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_wnc_snmp_v3_user_read(&buf, &rec);
    Begin("ProcessGet", rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    NosWncSnmpV3UserAction act;
    act.SetSearchKey(Name(rec));
    if (act.Fetch() > 0 && act.GetFirst() != nullptr) {
        Load(*act.GetFirst(), rec);
        hdr.m_NumOfRecords = 1;
    } else {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    }
    int r = Finish(msg, hdr, rec);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncSnmpV3User::%s - END", "ProcessGet");
    return r;
}

int WncSnmpV3User::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    return SendAllRows<NosWncSnmpV3UserAction, Rec>(m_pLocalMailBox, msg, hdr,
                                                    nms_msg_wnc_snmp_v3_user_write, kRules, Load);
}

int WncSnmpV3User::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_wnc_snmp_v3_user_read(&buf, &rec);
    Begin("ProcessSet", rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    NosWncSnmpV3UserAction act;
    act.SetSearchKey(Name(rec));
    if (act.FetchForUpdate() <= 0 || act.GetFirst() == nullptr) {
        CFG_ERROR("%s - can't find SNMPv3 User %s from DB", "ProcessSet", Name(rec));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return Finish(msg, hdr, rec);
    }
    return Modify(msg, hdr, rec, act, static_cast<int>(KeyRule::NonEmpty),
                  NMS_OPERATION_TYPE_SET_RESPONSE);
}

int WncSnmpV3User::Modify(NmsMailboxMsg& msg, _nms_message_header_t& hdr, Rec& rec,
                          NosWncSnmpV3UserAction& act, int keyRule, _NmsOperationType_t auditOp) {
    Rec stored{};
    Load(*act.GetFirst(), stored);
    OwnedTexts keep(stored, kTexts);
    Verdict v = CheckChange(rec, stored, static_cast<KeyRule>(keyRule));
    if (v.status != NMS_OPERATION_STATUS_SUCCESS) {
        hdr.m_OpStatus = v.status;
        hdr.pm_ErrorDescr = v.text;
        Nos::instance().EndRead();
        return SendReply(msg, hdr, rec);
    }
    AuditChange(NMS_CLASS_TYPE_WNC_SNMP_V3_USER, auditOp, rec, &stored);
    act.GetFirst()->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    return Finish(msg, hdr, rec);
}

int WncSnmpV3User::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_wnc_snmp_v3_user_read(&buf, &rec);
    Begin("ProcessCreateUpdate", rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    NosWncSnmpV3UserAction act;
    act.SetSearchKey(Name(rec));
    if (act.FetchForUpdate() > 0 && act.GetFirst() != nullptr)
        return Modify(msg, hdr, rec, act, static_cast<int>(KeyRule::Length),
                      NMS_OPERATION_TYPE_SET_REQUEST);
    act.Reset();
    hdr.m_OpStatus = CreateUser(rec, hdr);
    if (hdr.pm_ErrorDescr != nullptr && hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
        Nos::instance().EndRead();
        return SendReply(msg, hdr, rec);
    }
    AuditChange(NMS_CLASS_TYPE_WNC_SNMP_V3_USER, NMS_OPERATION_TYPE_CREATE, rec,
                static_cast<Rec*>(nullptr));
    return Finish(msg, hdr, rec);
}

}  // namespace Quor

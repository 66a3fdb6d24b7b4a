// The IKE policy: its row at start, SET (with the lifetime and DH group checks), GET and
// GET-ALL of the one policy, the answers and notifications, and its queries.
#include "WncCmIkePolicy.h"

#include <stddef.h>

#include "WncCmVpnIpSecComb.h"
#include "modules/system/WncCmWncVars.h"
#include "modules/system/record_reply.h"
#include "vpn_replies.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

using Rec = _mib_ike_policy_t;

constexpr const char* kWho = "WncCmIkePolicy";
constexpr const char* kNoRow =
    "WncCmIkePolicy::%s -> Failed to retrieve vpn global data from database";
constexpr size_t kNameAt = offsetof(Rec, m_IkePolicyName);

// Selects the row of id 1 for reading.
bool SelectPolicyOne(NosIkePolicyAction& a) {
    a.SetSearchKey(1);
    return a.Fetch() > 0 && a.GetFirst() != nullptr;
}

}  // namespace

WncCmIkePolicy* WncCmIkePolicy::Instance() {
    static WncCmIkePolicy instance;
    return &instance;
}

void WncCmIkePolicy::ResetIkePolicyToDefault(Rec& d) {
    d = Rec{};
    d.m_IkePolicyId = 1;
    d.m_IkePolicyName = "default";
    d.m_EncryptionAlgorithm = ENCRYPTION_3DES;
    d.m_AuthenticateAlgorithm = AUTH_PRE_SHARE_KEY;
    d.m_HashAlgorithm = HASH_SHA;
    d.m_PFSEnabled = NMS_OFF;
    d.m_DHGroup = DH_GROUP_2;
    d.m_IkeLifeTime = kMaxIkeLifeTime;
    d.m_FieldMask = ~uint64_t{0};
    WncCmWncVars::Instance()->ReserveNodeId(NMS_CLASS_TYPE_IKE_POLICY, 1);
}

int WncCmIkePolicy::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    Rec d;
    bool made;
    r = MakeDefaultRow<NosIkePolicyAction>(
        d, ResetIkePolicyToDefault,
        "WncCmIkePolicy::%s -> Can't allocate db to store default ike global to database", made);
    if (made)
        InformVpnChangesToAppln(
            VpnStartHeader(NMS_OPERATION_TYPE_AVC_NOTIF, NMS_CLASS_TYPE_IKE_POLICY), MBX_CONFIG, d);
    return r;
}

int WncCmIkePolicy::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    Rec rec{};
    bool read = ReadRequestRecord(buf, hdr, nms_msg_ike_policy_read, rec);
    BeginAnswer(hdr, NMS_OPERATION_TYPE_SET_RESPONSE);
    std::string name;
    int r = read ? DbOperation(hdr, rec, name) : QRET_CORRUPTED;
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG,
              "INFO: IKE Policy changes requested from application %s %s (Reason: %x).",
              MbxName(msg.GetRemoteMbxId()), r == 0 ? "success" : "failed",
              static_cast<unsigned>(r));
    SendReply(msg, hdr, rec);
    Rec line = rec;
    AuditRecord(NMS_CLASS_TYPE_IKE_POLICY, hdr.m_OperationType, &line, nullptr);
    return 0;
}

int WncCmIkePolicy::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmIkePolicy::%s - BEGIN", "ProcessGet");
    Rec rec{};
    bool read = hdr.m_OperationType == NMS_OPERATION_TYPE_GET_ALL_REQUEST ||
                ReadRequestRecord(buf, hdr, nms_msg_ike_policy_read, rec);
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    std::string name;
    int r = read ? DbOperation(hdr, rec, name) : QRET_CORRUPTED;
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    hdr.m_NumOfRecords = 1;
    return SendReply(msg, hdr, rec);
}

int WncCmIkePolicy::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    return ProcessGet(hdr, msg, buf);
}

int WncCmIkePolicy::DbOperation(_nms_message_header_t& hdr, Rec& rec, std::string& name) {
    static const char* kFn = "DbOperation";
    NosIkePolicyAction a;
    int found;
    if (rec.m_FieldMask & M_IKE_POLICY_IKE_POLICY_ID) {
        a.SetSearchKey(static_cast<int>(rec.m_IkePolicyId));
        found = a.FetchForUpdate();
    } else if (rec.m_FieldMask & M_IKE_POLICY_IKE_POLICY_NAME) {
        a.SetIkePolicyNameSearchKey(rec.m_IkePolicyName);
        found = a.FetchPolicyNameKeyForUpdate();
    } else {
        a.SetSearchKey(1);
        found = a.FetchForUpdate();
    }
    NosIkePolicy* row = found > 0 ? a.GetFirst() : nullptr;
    if (row == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR(kNoRow, kFn);
        return QRET_NO_ENTRY;
    }
    int r = 0;
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            if ((rec.m_FieldMask & M_IKE_POLICY_IKE_LIFE_TIME) &&
                rec.m_IkeLifeTime > kMaxIkeLifeTime) {
                r = QRET_INVALID_PARAM;
            } else if ((rec.m_FieldMask & M_IKE_POLICY_D_H_GROUP) &&
                       (rec.m_DHGroup <= 1 || rec.m_DHGroup > DH_GROUP_5)) {
                r = QRET_INVALID_PARAM;
            } else {
                row->SetSomeFieldsUsing(rec);
                a.UpdateCurrentRow();
            }
            break;
        case NMS_OPERATION_TYPE_GET_RESPONSE: {
            row->CopyTo(rec);
            const char* stored = rec.m_IkePolicyName;
            name = stored != nullptr ? stored : "";
            rec.m_IkePolicyName = name.c_str();
            break;
        }
        default:
            CFG_ERROR("WncCmIkePolicy::%s -> Unknown operation type %d", kFn,
                      static_cast<int>(hdr.m_OperationType));
            r = QRET_UNSUPPORTED;
    }
    Nos::instance().CommitOrReport();
    return r;
}

int WncCmIkePolicy::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR(
            "WncCmIkePolicy::%s -> WncCmIkePolicy handler not initialized, no mailbox "
            "assigned",
            "SendReply");
        return QRET_NOT_INIT;
    }
    int r = SendVpnAnswer(m_pLocalMailBox, kWho, msg, hdr, rec, nms_msg_ike_policy_write);
    if (r != 0)
        return r;
    _NmsOperationType_t notif = VpnNotification(hdr, false);
    if (notif == 0)
        return 0;
    RetypeAsNotification(hdr, msg, notif);
    InformVpnChangesToAppln(hdr, msg.GetRemoteMbxId(), rec);
    // The policy holds for every template: each template's combined record changes.
    WncCmVpnIpSecComb::Instance()->NotifyToSmm(rec, hdr);
    return 0;
}

void WncCmIkePolicy::InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                             const Rec& rec) {
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmIkePolicy::%s -> WncCmIkePolicy not initialized, no mailbox assigned",
                  "InformVpnChangesToAppln");
        return;
    }
    NotifySnmp(m_pLocalMailBox, requesterMbx, hdr, rec, nms_msg_ike_policy_write);
}

uint32_t WncCmIkePolicy::GetIkeLifeTime() {
    NosIkePolicyAction a;
    uint32_t lifetime = 0;
    bool found = SelectPolicyOne(a);
    if (found)
        lifetime = static_cast<uint32_t>(a.GetFirst()->m_IkeLifeTime);
    Nos::instance().EndRead();
    if (!found)
        CFG_ERROR(kNoRow, "GetIkeLifeTime");
    return lifetime;
}

int WncCmIkePolicy::GetOneEntry(Rec& rec) {
    static const char* kFn = "GetOneEntry";
    NosIkePolicyAction a;
    rec = Rec{};
    if (!SelectPolicyOne(a)) {
        Nos::instance().EndRead();
        CFG_ERROR(kNoRow, kFn);
        return QRET_NO_ENTRY;
    }
    a.GetFirst()->CopyTo(rec);
    rec.m_FieldMask = ~uint64_t{0};
    int r = MakeStringAttrCopies(&rec, {kNameAt});
    Nos::instance().EndRead();
    if (r != 0)
        CFG_ERROR("WncCmIkePolicy::%s -> Failed to allocate memory", kFn);
    return r;
}

void WncCmIkePolicy::DeallocateEntry(Rec& rec) {
    FreeStringAttrs(&rec, {kNameAt});
}

}  // namespace Quor

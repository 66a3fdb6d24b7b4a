// The MAC permit and deny lists: their requests and their notifications to the security
// management module, written once for both lists.
#include "acl_access_lists.h"

#include <stdio.h>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "keyed_lists.h"
#include "modules/system/record_reply.h"
#include "profile_messages.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

constexpr uint64_t kMacBit = 0x1;

template <class Rec>
const char* MacKey(const Rec& rec) {
    return reinterpret_cast<const char*>(rec.m_Mac.data);
}

}  // namespace

template <class Kind>
_NmsOperationStatus_t AclAccessList<Kind>::CreateInDb(const Rec& rec) {
    const uint8_t* m = rec.m_Mac.data;
    char limit[96];
    snprintf(limit, sizeof limit,
             "Error: Maximum of %d MAC addresses can be configured in %s List.", kMaxEntries,
             Kind::kList);
    const char* text = nullptr;
    _NmsOperationStatus_t status = InsertListRow<typename Kind::Action>(
        rec, MacKey(rec), kMaxEntries, limit,
        [&](const char*& refusal) {
            typename Kind::OtherAction other;
            other.SetSearchKey(MacKey(rec));
            if (other.Fetch() <= 0)
                return NMS_OPERATION_STATUS_SUCCESS;
            snprintf(m_Text, sizeof m_Text,
                     "Error: Mac %x:%x:%x:%x:%x:%x cannot be configured for both deny and permit "
                     "access list.",
                     m[0], m[1], m[2], m[3], m[4], m[5]);
            refusal = m_Text;
            return NMS_OPERATION_STATUS_DB_DUP_KEY;
        },
        text, Kind::kWho);
    if (text != nullptr && text != m_Text)
        snprintf(m_Text, sizeof m_Text, "%s", text);
    return status;
}

template <class Kind>
int AclAccessList<Kind>::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    SwapToResponse(hdr);
    return SendRecordAnswer<Rec>(*this, msg, hdr, &Kind::Write, &rec, "SendReply",
                                 "can't send set response");
}

template <class Kind>
void AclAccessList<Kind>::SendAutomaticUpdate(int requester, const _nms_message_header_t& request,
                                              const Rec& rec) {
    if (requester == MBX_SNMP)
        return;
    _nms_message_header_t hdr = request;
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_operation_type_notif(hdr.m_OperationType));
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    Kind::Write(&out, &rec);
    int r = SendMsg(0, 0, MBX_SMM, reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("%s::%s -> Failed to send message to SMM. RetCode = %x", Kind::kWho,
                  "SendAutomaticUpdate", static_cast<unsigned>(r));
}

template <class Kind>
int AclAccessList<Kind>::ProcessChange(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf, bool create) {
    Rec rec{};
    Kind::Read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return AnswerCorrupted(*this, msg, hdr, Kind::kWho);
    const _nms_message_header_t request = hdr;
    m_Text[0] = '\0';
    _NmsOperationStatus_t status =
        create ? CreateInDb(rec)
               : DeleteListRows<typename Kind::Action>(rec.m_FieldMask & kMacBit, MacKey(rec));
    SetRefusal(hdr, status, m_Text);
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        SendAutomaticUpdate(msg.GetRemoteMbxId(), request, rec);
        if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
            nms_build_syslog(line, Kind::kClass,
                             create ? NMS_OPERATION_TYPE_CREATE : NMS_OPERATION_TYPE_DELETE, &rec,
                             nullptr);
    }
    if (create)
        hdr.m_MoreFlag = 0;
    return SendReply(msg, hdr, rec);
}

template <class Kind>
int AclAccessList<Kind>::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf) {
    return ProcessChange(msg, hdr, buf, true);
}

template <class Kind>
int AclAccessList<Kind>::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf) {
    return ProcessChange(msg, hdr, buf, false);
}

template <class Kind>
int AclAccessList<Kind>::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _nms_buffer_t& buf) {
    Rec rec{};
    Kind::Read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return AnswerCorrupted(*this, msg, hdr, Kind::kWho);
    typename Kind::Action act;
    act.SetSearchKey(MacKey(rec));
    auto* row = act.Fetch() > 0 ? act.GetFirst() : nullptr;
    hdr.pm_ErrorDescr = nullptr;
    if (row == nullptr) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_NumOfRecords = 0;
    } else {
        rec = Rec{};
        row->CopyTo(rec);
        rec.m_FieldMask = ~uint64_t{0};
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        hdr.m_NumOfRecords = 1;
    }
    int r = SendReply(msg, hdr, rec);
    Nos::instance().EndRead();
    return r;
}

template <class Kind>
int AclAccessList<Kind>::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                       _nms_buffer_t&) {
    return SendListRows<typename Kind::Action, Rec>(
        hdr, [&](_nms_message_header_t& h, const Rec& rec) { return SendReply(msg, h, rec); });
}

#define QUOR_ACL_ACCESS_LIST_DEFINE(M, REC, CODEC, ACTION, OTHER, CLS, LIST) \
    template class AclAccessList<M##Kind>;                                   \
    M* M::Instance() {                                                       \
        static M instance;                                                   \
        return &instance;                                                    \
    }
QUOR_ACL_ACCESS_LISTS(QUOR_ACL_ACCESS_LIST_DEFINE)

}  // namespace Quor

// The codec translation rules: validation, the codec rule messages to the flow detectors,
// applying their answers, and the detectors' default rules.
#include "WncCmQosCtr.h"

#include <string.h>

#include <set>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "modules/system/record_reply.h"
#include "qos_answers.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

using Rule = _mib_qos_codec_transl_rule_t;

using QosAnswers::kH323Detector;
using QosAnswers::kSipDetector;
constexpr uint32_t kRecordSize = kQosCtrMsgSize - NMS_MSG_HDR_SIZE;
// Rules up to this id are the detectors' own: deleting one leaves no audit line.
constexpr uint32_t kLastBuiltInId = 22;
constexpr uint64_t kAllFields = 0xFFF;
constexpr uint64_t kRequiredBits = M_QOS_CODEC_TRANSL_RULE_QOS_CTR_CODEC_ENUM |
                                   M_QOS_CODEC_TRANSL_RULE_QOS_CTR_TSPEC_TOKEN_BUCKET_RATE |
                                   M_QOS_CODEC_TRANSL_RULE_QOS_CTR_TSPEC_MAX_DATAGRAM_SIZE |
                                   M_QOS_CODEC_TRANSL_RULE_QOS_CTR_TSPEC_MIN_POLICED_UNIT |
                                   M_QOS_CODEC_TRANSL_RULE_QOS_CTR_SAMPLE_RATE |
                                   M_QOS_CODEC_TRANSL_RULE_QOS_CTR_PROTOCOL;
const char kSameCodec[] = "Error: An entry with the same CODEC type and protocol already exists.";
const char kSameId[] = "Error: An entry with the same Id already exists.";
const char kUnsupported[] = "Error: CODEC is not supported for this protocol.";

short DetectorOf(int protocol) {
    return protocol == 2 ? kH323Detector : protocol == 1 ? kSipDetector : 0;
}

// The stored rule of id into rec (mask kept); false when absent.
bool FetchRule(uint32_t id, Rule& rec) {
    NosQosCtrAction a;
    a.SetSearchKey(static_cast<int>(id));
    bool found = a.Fetch() > 0;
    if (found) {
        uint64_t mask = rec.m_FieldMask;
        a.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = mask;
    }
    a.Reset();
    Nos::instance().EndRead();
    return found;
}

void BuildAuditLine(_NmsOperationType_t op, const Rule& rec, const Rule* old) {
    if (WncConfigMgr* cm = WncConfigMgr::Instance()) {
        Rule copy = rec;
        nms_build_syslog(cm->GetSyslogPtr(), NMS_CLASS_TYPE_QOS_CODEC_TRANSL_RULE, op, &copy, old);
    }
}

}  // namespace

WncCmQosCtr* WncCmQosCtr::Instance() {
    static WncCmQosCtr instance;
    return &instance;
}

int WncCmQosCtr::SendHeader(short mailbox, _NmsOperationType_t op) {
    _nms_message_header_t h;
    nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_QOS_CODEC_TRANSL_RULE, 0);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    int r = SendMsg(0, 0, mailbox, reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR(mailbox == kSipDetector
                      ? "WncCmQosCtr::%s -> Failed to send msg to SIP Flow Detector. RetCode = %x"
                      : "WncCmQosCtr::%s -> Failed to send msg to H323 Flow Detector. RetCode = %x",
                  "Init", static_cast<unsigned>(r));
    return r;
}

int WncCmQosCtr::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncQosCtrMgr::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    SendHeader(kSipDetector, NMS_OPERATION_TYPE_FLUSH);
    SendHeader(kH323Detector, NMS_OPERATION_TYPE_FLUSH);
    SendHeader(kSipDetector, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
    return SendHeader(kH323Detector, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
}

bool WncCmQosCtr::CheckFieldMask(uint64_t mask) {
    return (mask & kRequiredBits) == kRequiredBits;
}

int WncCmQosCtr::IfExists(int codec, int protocol) {
    NosQosCtrAction a;
    a.SetContentsSearchKey(codec, protocol);
    int id = 0;
    if (a.FetchUsingContentsQuery() > 0)
        id = static_cast<int>(a.GetFirst()->GetId());
    a.Reset();
    Nos::instance().EndRead();
    return id;
}

uint32_t WncCmQosCtr::FindNextAvailId() {
    std::set<uint32_t> used;
    NosQosCtrAction a;
    if (a.FetchAll() > 0)
        for (NosQosCtr* row = a.GetFirst(); row != nullptr; row = a.GetNext())
            used.insert(static_cast<uint32_t>(row->GetId()));
    a.Reset();
    Nos::instance().EndRead();
    uint32_t id = 1;
    while (used.count(id) != 0)
        ++id;
    return id;
}

int WncCmQosCtr::SendDefaultCodecRequest(int codec, int protocol) {
    short to = DetectorOf(protocol);
    if (to == 0) {
        CFG_ERROR("WncCmQosCtr::%s -> No default codec supported for this protocol %d",
                  "SendDefaultCodecRequest", protocol);
        return QRET_INVALID_PARAM;
    }
    _nms_message_header_t h;
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_QOS_CODEC_TRANSL_RULE, 0);
    h.m_NumOfRecords = 1;
    Rule rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_QOS_CODEC_TRANSL_RULE_QOS_CTR_CODEC_ENUM;
    rec.m_QosCtrCodecEnum = static_cast<NmsQosCodec_t>(codec);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_qos_codec_transl_rule_write(&out, &rec);
    return SendMsg(0, 0, to, reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
}

int WncCmQosCtr::SendRule(_nms_message_header_t h, const Rule& rec, NmsMailboxMsg* requester) {
    short to = DetectorOf(static_cast<int>(rec.m_QosCtrProtocol));
    if (to == 0) {
        CFG_ERROR("WncCmQosCtr::%s -> Qos Protocol %d does not support", "SendRule",
                  static_cast<int>(rec.m_QosCtrProtocol));
        return NMS_OPERATION_STATUS_UNSUPPORTED;
    }
    h.pm_ErrorDescr = nullptr;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_qos_codec_transl_rule_write(&out, &rec);
    m_RemoteMbxId = to;
    return ForwardRequest(reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out),
                          requester) == 0
               ? 0
               : NMS_OPERATION_STATUS_SEND_ERROR;
}

int WncCmQosCtr::SendQosReply(NmsMailboxMsg& requester, _nms_message_header_t h, const Rule& rec) {
    AnswerCommitFailure(h);
    SwapToResponse(h);
    return SendRecordAnswer(*this, requester, h, nms_msg_qos_codec_transl_rule_write, &rec,
                            "SendQosReply", "can't send set response");
}

int WncCmQosCtr::Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                        _NmsOperationStatus_t status, const char* text, const Rule& rec) {
    return QosAnswers::Refuse(Sender(), msg, hdr, status, text, rec);
}

int WncCmQosCtr::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    Rule rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_qos_codec_transl_rule_read(&buf, &rec);
    return Create(msg, hdr, rec);
}

int WncCmQosCtr::Create(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rule& rec) {
    if (!CheckFieldMask(rec.m_FieldMask))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, "Error: Missing attributes",
                      rec);
    if (IfExists(rec.m_QosCtrCodecEnum, rec.m_QosCtrProtocol) != 0)
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST, kSameCodec, rec);
    Rule stored;
    memset(&stored, 0, sizeof stored);
    if (FetchRule(rec.m_Id, stored))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST, kSameId, rec);
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_CREATE;
    int r = SendRule(h, rec, &msg);
    if (r != 0)
        return Refuse(msg, hdr, static_cast<_NmsOperationStatus_t>(r),
                      r == NMS_OPERATION_STATUS_UNSUPPORTED ? kUnsupported : nullptr, rec);
    return 0;
}

int WncCmQosCtr::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    Rule rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_qos_codec_transl_rule_read(&buf, &rec);
    return Set(msg, hdr, rec);
}

int WncCmQosCtr::Set(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rule& rec) {
    uint64_t mask = rec.m_FieldMask;
    Rule merged;
    memset(&merged, 0, sizeof merged);
    bool stored = FetchRule(rec.m_Id, merged);
    if (stored) {
        NosQosCtr row;
        row.SetFrom(merged);
        Rule req = rec;
        row.SetSomeFieldsUsing(req);
        memset(&merged, 0, sizeof merged);
        row.CopyTo(merged);
    } else {
        merged = rec;
    }
    merged.m_Id = rec.m_Id;
    if ((mask & M_QOS_CODEC_TRANSL_RULE_ID) &&
        (mask &
         (M_QOS_CODEC_TRANSL_RULE_QOS_CTR_CODEC_ENUM | M_QOS_CODEC_TRANSL_RULE_QOS_CTR_PROTOCOL))) {
        int other = IfExists(merged.m_QosCtrCodecEnum, merged.m_QosCtrProtocol);
        if (other != 0 && static_cast<uint32_t>(other) != rec.m_Id)
            return Refuse(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST, kSameCodec, rec);
    }
    // The detector replaces its rule: the merged rule goes as DELETE, then as CREATE, whose
    // answer writes the row.
    merged.m_FieldMask = stored ? kAllFields : mask;
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_DELETE;
    SendRule(h, merged, nullptr);
    h.m_OperationType = NMS_OPERATION_TYPE_CREATE;
    int r = SendRule(h, merged, &msg);
    if (r != 0)
        return Refuse(msg, hdr, static_cast<_NmsOperationStatus_t>(r),
                      r == NMS_OPERATION_STATUS_UNSUPPORTED ? kUnsupported : nullptr, rec);
    return 0;
}

int WncCmQosCtr::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    Rule rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_qos_codec_transl_rule_read(&buf, &rec);
    int id = IfExists(rec.m_QosCtrCodecEnum, rec.m_QosCtrProtocol);
    if (id == 0) {
        Rule stored;
        memset(&stored, 0, sizeof stored);
        if (FetchRule(rec.m_Id, stored))
            return Refuse(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST, kSameId, rec);
        return Create(msg, hdr, rec);
    }
    if (static_cast<uint32_t>(id) == rec.m_Id)
        return Set(msg, hdr, rec);
    return Refuse(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST, kSameCodec, rec);
}

int WncCmQosCtr::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    Rule rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_qos_codec_transl_rule_read(&buf, &rec);
    if (!(rec.m_FieldMask & M_QOS_CODEC_TRANSL_RULE_ID))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr, rec);
    Rule stored;
    memset(&stored, 0, sizeof stored);
    stored.m_FieldMask = kAllFields;
    if (!FetchRule(rec.m_Id, stored))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr, rec);
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_DELETE;
    int r = SendRule(h, stored, &msg);
    if (r != 0)
        return Refuse(msg, hdr, static_cast<_NmsOperationStatus_t>(r), nullptr, rec);
    return 0;
}

int WncCmQosCtr::DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf) {
    uint32_t op = hdr.m_OperationType;
    if (NmsBufRemains(&buf) < kRecordSize) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return QRET_INVALID_PARAM;
    }
    Rule answer;
    memset(&answer, 0, sizeof answer);
    nms_msg_qos_codec_transl_rule_read(&buf, &answer);
    _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS;
    NosQosCtrAction a;
    a.SetSearchKey(static_cast<int>(answer.m_Id));
    bool found = a.FetchForUpdate() > 0;
    Rule old;
    memset(&old, 0, sizeof old);
    if (found) {
        a.GetFirst()->CopyTo(old);
        old.m_FieldMask = answer.m_FieldMask;
    }
    bool audit = false;
    if (op == NMS_OPERATION_TYPE_CREATE_RESPONSE || op == NMS_OPERATION_TYPE_SET_RESPONSE) {
        if (!found && op == NMS_OPERATION_TYPE_SET_RESPONSE) {
            status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        } else if (!found) {
            if (!a.Insert(&answer))
                status = NMS_OPERATION_STATUS_ENTRY_EXIST;
            else
                BuildAuditLine(NMS_OPERATION_TYPE_CREATE, answer, nullptr);
        } else {
            a.GetFirst()->SetSomeFieldsUsing(answer);
            a.UpdateCurrentRow();
            audit = true;
        }
    } else if (op == NMS_OPERATION_TYPE_DELETE_RESPONSE) {
        if (!found) {
            status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        } else {
            if (old.m_QosCtrDefault != 0)
                SendDefaultCodecRequest(old.m_QosCtrCodecEnum, old.m_QosCtrProtocol);
            if (a.DeleteSelected() <= 0)
                status = NMS_OPERATION_STATUS_DB_FAILED;
            else if (old.m_Id > kLastBuiltInId)
                BuildAuditLine(NMS_OPERATION_TYPE_DELETE, old, nullptr);
        }
    }
    a.Reset();
    if (!Nos::instance().Commit() && status == NMS_OPERATION_STATUS_SUCCESS)
        status = NMS_OPERATION_STATUS_DB_FAILED;
    if (audit && status == NMS_OPERATION_STATUS_SUCCESS) {
        Rule now = old;
        NosQosCtr row;
        row.SetFrom(old);
        row.SetSomeFieldsUsing(answer);
        row.CopyTo(now);
        now.m_FieldMask = answer.m_FieldMask;
        BuildAuditLine(NMS_OPERATION_TYPE_SET_REQUEST, now, &old);
    }
    hdr.m_OpStatus = status;
    return 0;
}

int WncCmQosCtr::ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _nms_buffer_t& buf) {
    // Only the detectors' own rules count, and no more records than the message holds.
    short from = msg.GetRemoteMbxId();
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if ((from != kSipDetector && from != kH323Detector) || cm == nullptr ||
        !cm->IsLocalSender(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance())) {
        CFG_ERROR("WncCmQosCtr::%s -> Unknown mailbox id = %d", "ProcessGetResponse", from);
        return 0;
    }
    if (hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
        CFG_TRACE(NMS_TRFLG, "WncCmQosCtr::%s -> status %d from mailbox %d", "ProcessGetResponse",
                  static_cast<int>(hdr.m_OpStatus), from);
        return 0;
    }
    uint32_t count = hdr.m_NumOfRecords;
    if (count > NmsBufRemains(&buf) / kRecordSize)
        count = NmsBufRemains(&buf) / kRecordSize;
    for (uint32_t i = 0; i < count; ++i) {
        Rule rec;
        memset(&rec, 0, sizeof rec);
        nms_msg_qos_codec_transl_rule_read(&buf, &rec);
        rec.m_Id = FindNextAvailId();
        rec.m_QosCtrProtocol = static_cast<MibQosCodecProtocol_t>(from == kH323Detector ? 2 : 1);
        rec.m_QosCtrDefault = static_cast<NmsOnOff_t>(1);
        rec.m_FieldMask = kAllFields;
        NosQosCtrAction a;
        a.SetContentsSearchKey(rec.m_QosCtrCodecEnum, rec.m_QosCtrProtocol);
        if (a.FetchUsingContentsQuery() > 0) {
            a.GetFirst()->SetQosCtrDefault(1);
            a.UpdateCurrentRow();
        } else {
            a.Insert(&rec);
        }
        a.Reset();
        Nos::instance().CommitOrReport();
    }
    return 0;
}

int WncCmQosCtr::ProcessOtherEvent(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    short from = msg.GetRemoteMbxId();
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_NO_OPERATION) {
        if (from == kSipDetector || from == kH323Detector) {
            _nms_message_header_t h;
            nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_ALL_REQUEST,
                            NMS_CLASS_TYPE_QOS_CODEC_TRANSL_RULE, 0);
            _nms_buffer_t out;
            NmsBufInitForWriting(&out);
            nms_msg_hdr_write(&out, &h);
            return SendMsg(0, 0, from, reinterpret_cast<char*>(NmsBufGetData(&out)),
                           NmsBufSize(&out));
        }
        return 0;
    }
    CFG_TRACE(NMS_TRFLG, "WncCmQosCtr::%s Operation %d from mailbox %d not supported",
              "ProcessOtherEvent", static_cast<int>(hdr.m_OperationType), from);
    return ReplyUnsupported(msg, hdr);
}

int WncCmQosCtr::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    Rule rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_qos_codec_transl_rule_read(&buf, &rec);
    bool found = FetchRule(rec.m_Id, rec);
    return QosAnswers::AnswerGet(Sender(), msg, hdr, found, rec);
}

// No record window; a detector gets the rules of its protocol.
int WncCmQosCtr::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    return QosAnswers::AnswerGetAll<NosQosCtrAction, Rule>(
        Sender(), msg, hdr, false, QosAnswers::DetectorProtocol(msg.GetRemoteMbxId(), false),
        [](const Rule& r) { return static_cast<int>(r.m_QosCtrProtocol); });
}

}  // namespace Quor

// The configuration module base: operation dispatch, default handlers and the sends.
#include "WncCmBase.h"

#include <sched.h>
#include <string.h>

#include <new>
#include <string>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "commit_effects.h"
#include "wnc/db/nos.h"

namespace Quor {

_nms_message_header_t ObjectHeader(uint32_t session, uint32_t transaction,
                                   _NmsOperationType_t operation, CommNodeType_t platformType,
                                   uint16_t platformNumber, NmsClassType_t classType,
                                   uint32_t instance) {
    _nms_message_header_t h;
    memset(&h, 0, sizeof h);
    h.m_SessionId = static_cast<uint16_t>(session);
    h.m_TransactionId = static_cast<uint16_t>(transaction);
    h.m_OperationType = operation;
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_Id.m_PlatformType = platformType;
    h.m_Id.m_PlatformNumber = platformNumber;
    h.m_Id.m_ClassType = classType;
    h.m_Id.m_InstanceId = static_cast<uint16_t>(instance);
    return h;
}

const Options_t* UnreliableOptions() {
    static const Options_t options = {UCOMM_UNRELIABLE, 0, false};
    return &options;
}

bool ReadMessageHeader(const char* payload, uint32_t length, _nms_buffer_t& buf,
                       _nms_message_header_t& hdr, bool* oldForm) {
    memset(&hdr, 0, sizeof hdr);
    if (payload == nullptr || length < NMS_MSG_OLD_HDR_SIZE || length > NMS_BUFFER_SIZE)
        return false;
    NmsBufInitCopyForReading(&buf, payload, length);
    bool old = nms_msg_hdr_peek_version(payload, length) < NMS_MSG_HDR_FIRST_NEW_VERSION;
    if (oldForm)
        *oldForm = old;
    if (old) {
        _nms_old_message_header_t o;
        memset(&o, 0, sizeof o);
        nms_old_msg_hdr_read(&buf, &o);
        memcpy(&hdr, &o, sizeof o);
    } else {
        if (length < NMS_MSG_HDR_SIZE)
            return false;
        nms_msg_hdr_read(&buf, &hdr);
    }
    return !NmsBufOverrun(buf);
}

int32_t AnswerOperation(uint32_t operation) {
    switch (operation) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
        case NMS_OPERATION_TYPE_GET_NEXT_REQUEST:
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
        case NMS_OPERATION_TYPE_SET_REQUEST:
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_FLUSH:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
            return static_cast<int32_t>(nms_swap_operation_type(operation));
        case NMS_OPERATION_TYPE_ACTION:
            // Answered with the action's own response type: an answer that came back as
            // operation 8 would read as a new ACTION at the other end.
            return NMS_OPERATION_TYPE_ACTION_RESPONSE;
        default:
            return -1;
    }
}

bool ReadRequestHeader(const NmsMailboxMsg* m, const char* who, const char* fn, _nms_buffer_t& buf,
                       _nms_message_header_t& hdr) {
    if (m == nullptr) {
        CFG_ERROR("%s::%s -> Invalid input parameter pNmsMgs", who, fn);
        return false;
    }
    if (m->GetPayload() == nullptr || m->GetPayloadLen() == 0 ||
        !ReadMessageHeader(m->GetPayload(), m->GetPayloadLen(), buf, hdr)) {
        CFG_ERROR("%s::%s -> Mailbox message is corrupted", who, fn);
        return false;
    }
    return true;
}

bool RecordCountFits(const _nms_message_header_t& hdr, const char* who, const char* fn) {
    uint32_t cls = hdr.m_Id.m_ClassType;
    int32_t max = GetMaxRecordsInMsg(static_cast<NmsClassType_t>(cls));
    if (hdr.m_NumOfRecords <= static_cast<uint32_t>(max))
        return true;
    CFG_ERROR(
        "%s::%s -> Number of Records (%d) in the incoming message is too big. Max = %d for "
        "class %d",
        who, fn, static_cast<int>(hdr.m_NumOfRecords), max, static_cast<int>(cls));
    return false;
}

bool CommitAnswer(_nms_message_header_t& hdr) {
    if (Nos::instance().Commit())
        return true;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_RESOURCE_ERROR;
    hdr.pm_ErrorDescr = Nos::CommitError();
    return false;
}

int CommitCode(_nms_message_header_t& hdr) {
    return CommitAnswer(hdr) ? 0 : QRET_COMMIT_FAILED;
}

int CommitCode() {
    return Nos::instance().Commit() ? 0 : QRET_COMMIT_FAILED;
}

namespace {
// The failed-commit and failed-read counts of the calling thread when its request began;
// none outside one.
thread_local bool t_InRequest = false;
thread_local uint64_t t_RequestStart = 0;
thread_local uint64_t t_RequestReadsStart = 0;
thread_local std::string t_FailureText;

// The statuses a module gives a change whose write or commit failed (a failed insert
// taken for a row that exists, a failed delete, an internal error) and success: they
// become the database's failure. A refusal of the request itself (a bad value, a right)
// stays.
bool SaysCommitOutcome(int32_t status) {
    switch (status) {
        case NMS_OPERATION_STATUS_SUCCESS:
        case NMS_OPERATION_STATUS_RESOURCE_ERROR:
        case NMS_OPERATION_STATUS_DB_FAILED:
        case NMS_OPERATION_STATUS_DEL_DB_FAILED:
        case NMS_OPERATION_STATUS_ENTRY_EXIST:
        case NMS_OPERATION_STATUS_OTHER_ERROR:
            return true;
        default:
            return false;
    }
}

// The statuses a module gives an answer built on a read that failed: what it did not
// find (no such instance, no rows) or took for a fault of its own.
bool SaysReadOutcome(int32_t status) {
    return SaysCommitOutcome(status) || status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
}

// hdr's status and text: status, the module's own text (if any) then reason.
void SayDatabaseFailure(_nms_message_header_t& hdr, _NmsOperationStatus_t status,
                        const char* reason) {
    std::string own = hdr.pm_ErrorDescr != nullptr ? hdr.pm_ErrorDescr : "";
    if (own.find(reason) == std::string::npos)
        t_FailureText = own.empty() ? reason : own + ": " + reason;
    else
        t_FailureText = own;
    hdr.m_OpStatus = status;
    hdr.pm_ErrorDescr = t_FailureText.c_str();
}
}  // namespace

RequestCommits::RequestCommits(uint32_t op) {
    t_InRequest = true;
    t_RequestStart = Nos::FailedCommits();
    t_RequestReadsStart = Nos::FailedReads();
    BeginRequestEffects(op);
}

RequestCommits::~RequestCommits() {
    End();
    t_InRequest = false;
}

void RequestCommits::End() {
    EndRequestEffects();
}

bool RequestCommits::Failed() const {
    return Nos::FailedCommits() != t_RequestStart;
}

bool AnswerCommitFailure(_nms_message_header_t& hdr) {
    if (!t_InRequest)
        return false;
    if (Nos::FailedCommits() != t_RequestStart) {
        if (!SaysCommitOutcome(hdr.m_OpStatus))
            return false;
        SayDatabaseFailure(hdr, NMS_OPERATION_STATUS_RESOURCE_ERROR, Nos::CommitError());
        return true;
    }
    if (Nos::FailedReads() != t_RequestReadsStart) {
        if (!SaysReadOutcome(hdr.m_OpStatus))
            return false;
        SayDatabaseFailure(hdr, NMS_OPERATION_STATUS_DB_FAILED, Nos::ReadError());
        return true;
    }
    return false;
}

bool AnswerUndoneChange(_nms_message_header_t& hdr) {
    if (!SaysCommitOutcome(hdr.m_OpStatus))
        return false;
    SayDatabaseFailure(hdr, NMS_OPERATION_STATUS_RESOURCE_ERROR, Nos::CommitError());
    return true;
}

int32_t SendHeaderAnswer(UcommMailBox* mailbox, const NmsMailboxMsg& request,
                         const _nms_message_header_t& header, _NmsOperationStatus_t status,
                         const char* who) {
    _nms_message_header_t copy = header;
    copy.m_OpStatus = status;
    copy.m_MoreFlag = 0;
    AnswerCommitFailure(copy);
    int32_t answer = AnswerOperation(header.m_OperationType);
    if (answer < 0) {
        CFG_ERROR("%s::%s -> incoming message discarded.", who, "SendResponse");
        return 0;
    }
    copy.m_OperationType = static_cast<_NmsOperationType_t>(answer);
    if (mailbox == nullptr)
        return QRET_NOT_INIT;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &copy);
    UcommMailBoxMsg msg(NmsBufSize(&buf));
    msg.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    return mailbox->SendMsg(request.GetRemoteNodeType(), request.GetRemoteNodeInstance(),
                            request.GetRemoteMbxId(), &msg, UnreliableOptions(), false);
}

WncCmBase::WncCmBase()
    : m_pLocalMailBox(nullptr), m_RemoteNodeType(0), m_RemoteNodeInstance(0), m_RemoteMbxId(0) {
    pthread_mutex_init(&m_OutStdRequestsMutex, nullptr);
}

WncCmBase::~WncCmBase() {
    for (auto* o : m_UpdateObservers)
        delete o;
    for (auto& [id, saved] : m_OutStdRequests)
        delete saved;
    pthread_mutex_destroy(&m_OutStdRequestsMutex);
}

int WncCmBase::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncCmBase::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    return 0;
}

int WncCmBase::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessMsg";
    CFG_TRACE(NMS_TRFLG, "WncCmBase::%s START", kFn);
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            CFG_TRACE(NMS_TRFLG, "%s - GET", kFn);
            return ProcessGet(hdr, msg, buf);
        case NMS_OPERATION_TYPE_GET_NEXT_REQUEST:
            CFG_TRACE(NMS_TRFLG, "%s - GET-NEXT", kFn);
            return ProcessGetNext(hdr, msg, buf);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            CFG_TRACE(NMS_TRFLG, "%s - GET-ALL", kFn);
            return ProcessGetAll(hdr, msg, buf);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            CFG_TRACE(NMS_TRFLG, "%s - GET-REPLY", kFn);
            return ProcessGetResponse(hdr, msg, buf);
        case NMS_OPERATION_TYPE_SET_REQUEST:
            CFG_TRACE(NMS_TRFLG, "%s - SET", kFn);
            return ProcessSet(msg, hdr, buf);
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            CFG_TRACE(NMS_TRFLG, "%s - SET-RESPONSE", kFn);
            return ProcessSetResponse(msg, hdr, buf);
        case NMS_OPERATION_TYPE_ACTION:
            CFG_TRACE(NMS_TRFLG, "%s - ACTION", kFn);
            return ProcessAction(hdr, msg, buf);
        case NMS_OPERATION_TYPE_ACTION_RESPONSE:
            CFG_TRACE(NMS_TRFLG, "%s - ACTION-RESPONSE", kFn);
            return ProcessActionResponse(hdr, msg, buf);
        case NMS_OPERATION_TYPE_CREATE:
            CFG_TRACE(NMS_TRFLG, "WncCmBase::%s - CREATE-REQUEST", kFn);
            return ProcessCreate(msg, hdr, buf);
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
            CFG_TRACE(NMS_TRFLG, "WncCmBase::%s - CREATE-RESPONSE", kFn);
            return ProcessCreateResponse(msg, hdr, buf);
        case NMS_OPERATION_TYPE_DELETE:
            CFG_TRACE(NMS_TRFLG, "%s - DELETE", kFn);
            return ProcessDelete(msg, hdr, buf);
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
            CFG_TRACE(NMS_TRFLG, "%s - DELETE-REPLY", kFn);
            return ProcessDeleteResponse(msg, hdr, buf);
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
            CFG_TRACE(NMS_TRFLG, "%s - DELETE-NOTIF", kFn);
            return ProcessDeleteNotif(hdr, msg, buf);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            CFG_TRACE(NMS_TRFLG, "%s - AVC-NOTIF-", kFn);
            return ProcessAvcNotif(hdr, msg, buf);
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
            CFG_TRACE(NMS_TRFLG, "WncCmBase::%s - CREATE-UPDATE-REQUEST", kFn);
            return ProcessCreateUpdate(msg, hdr, buf);
        default:
            return ProcessOtherEvent(hdr, msg, buf);
    }
}

int WncCmBase::SendMsg(short nodeType, short nodeInstance, short mailbox, char* data,
                       unsigned length) {
    auto* msg = new (std::nothrow) UcommMailBoxMsg(length);
    if (msg == nullptr)
        return NMS_OPERATION_STATUS_SEND_ERROR;
    msg->SetMsgData(data, length);
    if (mailbox == MBX_SNMP) {
        int r = SendMsgToSnmp(msg);
        delete msg;
        return r;
    }
    int r = 0;
    if (m_pLocalMailBox == nullptr || m_pLocalMailBox->SendMsg(nodeType, nodeInstance, mailbox, msg,
                                                               UnreliableOptions(), false) != 0) {
        CFG_ERROR("%s - can't send the message to mbx[%s]", "SendMsg", MbxName(mailbox));
        r = NMS_OPERATION_STATUS_SEND_ERROR;
    }
    sched_yield();
    delete msg;
    return r;
}

int WncCmBase::SendMsgToSnmp(UcommMailBoxMsg* msg) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || !cm->SnmpRegistered() || msg == nullptr)
        return 0;
    int r = 0;
    if (m_pLocalMailBox == nullptr ||
        m_pLocalMailBox->SendMsg(0, 0, MBX_SNMP, msg, UnreliableOptions(), false) != 0) {
        CFG_ERROR("%s - can't send the message to mbx[%s]", "SendMsgToSnmp", MbxName(MBX_SNMP));
        r = NMS_OPERATION_STATUS_SEND_ERROR;
    }
    sched_yield();
    return r;
}

int WncCmBase::ProcessRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    // A module without a forwarding destination has nowhere to pass the request on.
    if (m_RemoteNodeType == 0 && m_RemoteNodeInstance == 0 && m_RemoteMbxId == 0)
        return ReplyUnsupported(msg, hdr);
    ModifyRequest(hdr, buf);
    uint8_t* data = NmsBufGetData(&buf);
    uint32_t size = NmsBufSize(&buf);
    if (ForwardRequest(reinterpret_cast<char*>(data), size, &msg) == 0)
        return 0;
    // The requester gets its own request back, with its own transaction id, as the
    // answer SEND_ERROR.
    _nms_message_header_t answer = hdr;
    answer.m_OpStatus = NMS_OPERATION_STATUS_SEND_ERROR;
    answer.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    answer.m_MoreFlag = 0;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &answer);
    uint32_t bodyAt = NmsBufPos(&buf);
    if (bodyAt < size) {
        for (uint32_t i = bodyAt; i < size; ++i)
            NmsBufPushBackChar(&out, data[i]);
    }
    return SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                   reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
}

int WncCmBase::ProcessResponse(NmsMailboxMsg& msg, _nms_message_header_t&, _nms_buffer_t& buf) {
    int r = ForwardReply(msg, &buf);
    return r == QRET_NO_ENTRY ? 0 : r;
}

int WncCmBase::ModifyRequest(_nms_message_header_t&, _nms_buffer_t&) {
    return 0;
}

int WncCmBase::DbOperation(_nms_message_header_t&, _nms_buffer_t&) {
    return 0;
}

int WncCmBase::ProcessCreate(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    return ProcessRequest(m, h, b);
}
int WncCmBase::ProcessCreateResponse(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    return ProcessResponse(m, h, b);
}
int WncCmBase::ProcessSet(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    return ProcessRequest(m, h, b);
}
int WncCmBase::ProcessSetResponse(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    return ProcessResponse(m, h, b);
}
int WncCmBase::ProcessDelete(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    return ProcessRequest(m, h, b);
}
int WncCmBase::ProcessDeleteResponse(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    return ProcessResponse(m, h, b);
}
int WncCmBase::ProcessGet(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t& b) {
    return ProcessRequest(m, h, b);
}
int WncCmBase::ProcessGetResponse(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t& b) {
    return ProcessResponse(m, h, b);
}
int WncCmBase::ProcessGetAll(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) {
    return ReplyUnsupported(m, h);
}
int WncCmBase::ProcessGetNext(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) {
    return ReplyUnsupported(m, h);
}
int WncCmBase::ProcessAvcNotif(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) {
    return ReplyUnsupported(m, h);
}
int WncCmBase::ProcessDeleteNotif(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) {
    return ReplyUnsupported(m, h);
}
int WncCmBase::ProcessOtherEvent(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) {
    return ReplyUnsupported(m, h);
}
int WncCmBase::ProcessCreateUpdate(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t&) {
    return ReplyUnsupported(m, h);
}
int WncCmBase::ProcessAction(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) {
    return ReplyUnsupported(m, h);
}
int WncCmBase::ProcessActionResponse(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t& b) {
    return ProcessResponse(m, h, b);
}

int WncCmBase::ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) {
    CFG_ERROR("WncCmBase::%s -> Unsupported operation type %d, classType = %d", "ReplyUnsupported",
              static_cast<int>(hdr.m_OperationType), static_cast<int>(hdr.m_Id.m_ClassType));
    // Only requests are answered: an answer to a notification or a response could make
    // two agents answer each other for ever.
    int32_t answer = AnswerOperation(hdr.m_OperationType);
    int32_t r =
        SendHeaderAnswer(m_pLocalMailBox, msg, hdr, NMS_OPERATION_STATUS_UNSUPPORTED, "WncCmBase");
    if (answer >= 0)
        hdr.m_OperationType = static_cast<_NmsOperationType_t>(answer);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
    return r;
}

bool WncCmBase::IsThisBrandOUI(unsigned char* a) {
    bool brand = a != nullptr && a[0] == 0x02 && a[1] == 0x4B && a[2] == 0x9D;
    if (a != nullptr) {
        if (brand)
            CFG_TRACE(NMS_DEBUG_TRFLG,
                      "WncCmBase::%s -> BSSID[%02x:%02x:%02x:%02x:%02x:%02x] is brand-oui",
                      "IsThisBrandOUI", a[0], a[1], a[2], a[3], a[4], a[5]);
        else
            CFG_TRACE(NMS_DEBUG_TRFLG,
                      "WncCmBase::%s -> MAC[%02x:%02x:%02x:%02x:%02x:%02x] is not brand-oui",
                      "IsThisBrandOUI", a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    return brand;
}

int WncCmBase::MakeStringAttrCopy(char*& field) {
    if (field == nullptr) {
        CFG_TRACE(NMS_DEBUG_TRFLG, "WncCmBase::%s -> pAttr == NULL", "MakeStringAttrCopy");
        return 0;
    }
    size_t n = strlen(field);
    char* copy = new (std::nothrow) char[n + 1];
    if (copy == nullptr) {
        CFG_ERROR("WncCmBase::%s -> Failed to alloc memory", "MakeStringAttrCopy");
        return QRET_NO_MEMORY;
    }
    memcpy(copy, field, n + 1);
    field = copy;
    return 0;
}

int WncCmBase::MakeStringAttrCopies(void* record, std::initializer_list<size_t> offsets) {
    int first = 0;
    for (size_t at : offsets) {
        char* text;
        memcpy(&text, static_cast<char*>(record) + at, sizeof text);
        int r = MakeStringAttrCopy(text);
        if (r != 0) {
            text = nullptr;
            if (first == 0)
                first = r;
        }
        memcpy(static_cast<char*>(record) + at, &text, sizeof text);
    }
    return first;
}

void WncCmBase::FreeStringAttrs(void* record, std::initializer_list<size_t> offsets) {
    for (size_t at : offsets) {
        char* text;
        memcpy(&text, static_cast<char*>(record) + at, sizeof text);
        delete[] text;
        text = nullptr;
        memcpy(static_cast<char*>(record) + at, &text, sizeof text);
    }
}

void WncCmBase::DumpHex(const char* title, unsigned length, const unsigned char* data) {
    if (!mtrflag(&NMS_DEBUG_TRFLG, 0))
        return;
    if (title == nullptr || data == nullptr || length == 0) {
        qtrace_uncond(&NMS_DEBUG_TRFLG, 0, "WncCmBase::%s -> Failed to dump hex", "DumpHex");
        return;
    }
    qtrace_uncond(&NMS_DEBUG_TRFLG, 0, "%s (Length=%d)", title, length);
    char line[16 * 3 + 1];
    for (unsigned at = 0; at < length; at += 16) {
        int pos = 0;
        for (unsigned i = at; i < length && i < at + 16; ++i)
            pos += snprintf(line + pos, sizeof line - pos, " %02x", data[i]);
        qtrace_uncond(&NMS_DEBUG_TRFLG, 0, "%s", line);
    }
}

size_t WncCmBase::OutStdRequestCount() {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    return m_OutStdRequests.size();
}

UcommMailBoxMsg* WncCmBase::WriteHeaderRequest(_nms_message_header_t& h, _nms_buffer_t& buf,
                                               _NmsOperationType_t op, CommNodeType_t nodeType,
                                               uint16_t nodeNumber, NmsClassType_t classType,
                                               uint16_t transactionId) {
    h = ObjectHeader(0, transactionId, op, nodeType, nodeNumber, classType, 0);
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    auto* payload = new (std::nothrow) UcommMailBoxMsg(NmsBufSize(&buf));
    if (payload != nullptr)
        payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    return payload;
}

}  // namespace Quor

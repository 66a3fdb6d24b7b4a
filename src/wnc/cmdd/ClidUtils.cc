/* The request engine: sessions, replies, sending and waiting. */
#include "ClidUtils.h"

#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "CliCommonUtils.h"
#include "ClidRecords.h"
#include "UCommMgr.h"
#include "comm/comm_mailbox_ids.h"
#include "comm/kpost_control.h"
#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"
#include "nms/nms_texts.h"
#include "util/CliCtlrContext.h"
#include "util/atomic_file.h"
#include "util/quor_root.h"

using namespace Quor;

Quor::UcommMailBox* gClidReplyMbox = nullptr;

namespace {

/* Both counters are touched only by the CLI server thread. */
uint16_t g_RequestCounter = 0;
uint16_t g_SessionCounter = 0;
/* The session and sequence of a request to mailbox 39 (read by the reply loop). */
std::atomic<uint32_t> g_KpostWaiter{0};

constexpr uint32_t kMsgSize = UCOMM_RCV_MSG_SIZE;

const Nms::ClassInfo* ClassOf(uint32_t class_type) {
    return Nms::FindClass(class_type);
}

/* Whether a session of a connection has this id; under gCliThreadMutex. */
bool SessionIdInUse(uint16_t id) {
    for (_cli_context_t* c : gContextList) {
        auto* s = static_cast<ClidSession*>(c->ctlr ? c->ctlr->m_WaitData : nullptr);
        if (s && s->m_SessionId == id)
            return true;
    }
    return false;
}

void ClidSessionCleanup(int, void* data) {
    delete static_cast<ClidSession*>(data);
}

}  // namespace

/* ClidReplyMsg */

ClidReplyMsg::ClidReplyMsg(uint16_t session, uint16_t transaction, uint32_t class_type)
    : m_Status(QRET_FAILED) {
    memset(&m_Hdr, 0, sizeof m_Hdr);
    m_Hdr.m_SessionId = session;
    m_Hdr.m_TransactionId = transaction;
    m_Hdr.m_Id.m_ClassType = NmsClassType_t(class_type);
    m_Hdr.m_Version = NMS_MSG_HDR_VERSION;
    m_Hdr.m_OpStatus = NMS_OPERATION_STATUS_OTHER_ERROR;
    m_Error << "Operation interrupted or timed out.";
}

int32_t ClidReplyMsg::Receive() {
    int16_t mbx = -1;
    int32_t r = UCommMgr::pUserComm ? UCommMgr::pUserComm->ServiceMailBoxes(nullptr, &mbx)
                                    : int32_t(QRET_UCOMM_MGR_NOT_RUNNING);
    m_Error.str("");
    if (r != 0) {
        m_Status = r;
        m_Errno = errno;
        m_Error << "Internal #" << r << "; " << strerror(m_Errno) << " servicing mailbox.";
        return m_Status;
    }
    if (mbx < 0) {
        m_Status = QRET_FAILED;
        m_Error << "Invalid active mailbox.";
        return m_Status;
    }
    UcommMailBoxMsg msg(kMsgSize);
    UcommMailBoxMsg* pmsg = &msg;
    int16_t node, inst, from;
    r = gClidReplyMbox->RecvMsg(&node, &inst, &from, &pmsg);
    if (r != 0) {
        m_Status = r;
        m_Errno = errno;
        m_Error << "Internal #" << r << "; " << strerror(m_Errno) << " reading mailbox.";
        return m_Status;
    }
    m_From = from;
    m_Bytes.assign(msg.GetMsgPtr(), msg.GetDataLen());
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, m_Bytes.data(), uint32_t(m_Bytes.size()));
    nms_msg_hdr_read(&buf, &m_Hdr);
    /* The text points into the read buffer, which goes now. */
    m_ErrorDescr = m_Hdr.pm_ErrorDescr ? m_Hdr.pm_ErrorDescr : "";
    m_Hdr.pm_ErrorDescr = nullptr;
    m_Status = 0;
    return m_Status;
}

void ClidReplyMsg::SetTimedOut(unsigned seconds, bool changes) {
    m_Hdr.m_OpStatus = NMS_OPERATION_STATUS_TIMEOUT;
    m_Error.str("");
    m_Error << "Operation timed out: no answer from the agent in " << seconds << " s"
            << (changes ? "; the change may still be applied." : ".");
}

void ClidReplyMsg::TakeAsKpostAnswer(uint16_t session, uint16_t transaction) {
    kpost_control_message_t answer;
    memset(&answer, 0, sizeof answer);
    memcpy(&answer, m_Bytes.data(),
           m_Bytes.size() < sizeof answer ? m_Bytes.size() : sizeof answer);
    memset(&m_Hdr, 0, sizeof m_Hdr);
    m_Hdr.m_SessionId = session;
    m_Hdr.m_TransactionId = transaction;
    m_Hdr.m_OperationType = NMS_OPERATION_TYPE_ACTION_RESPONSE;
    m_Hdr.m_Id.m_ClassType = NmsClassType_t(CLID_KPOST_CLASS);
    m_Hdr.m_Version = NMS_MSG_HDR_VERSION;
    m_Hdr.m_OpStatus = answer.message_type == KCM_OK ? NMS_OPERATION_STATUS_SUCCESS
                                                     : NMS_OPERATION_STATUS_OTHER_ERROR;
}

void ClidReplyMsg::Decode(void* record) {
    const Nms::ClassInfo* cls = ClassOf(GetClassType());
    /* An answer without records (a bare confirmation) leaves the record as it was. */
    if (!cls || !record || m_Hdr.m_NumOfRecords == 0)
        return;
    m_Buf.reset(new _nms_buffer_t);
    NmsBufInitCopyForReading(m_Buf.get(), m_Bytes.data(), uint32_t(m_Bytes.size()));
    _nms_message_header_t hdr;
    nms_msg_hdr_read(m_Buf.get(), &hdr);
    cls->read(m_Buf.get(), record);
}

/* ClidSession */

ClidSession::ClidSession(uint16_t id) : m_SessionId(id) {
    pthread_mutex_init(&m_Mutex, nullptr);
    if (pipe2(m_Pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        m_Pipe[0] = m_Pipe[1] = -1;
}

ClidSession::~ClidSession() {
    for (ClidReplyMsg* r : m_Queue)
        delete r;
    m_Queue.clear();
    if (m_Pipe[0] >= 0)
        close(m_Pipe[0]);
    if (m_Pipe[1] >= 0)
        close(m_Pipe[1]);
    pthread_mutex_destroy(&m_Mutex);
}

void ClidSession::Push(ClidReplyMsg* reply) {
    pthread_mutex_lock(&m_Mutex);
    m_Queue.push_back(reply);
    pthread_mutex_unlock(&m_Mutex);
    /* A full pipe already wakes the waiter; the queue holds the reply either way. */
    ssize_t w = write(m_Pipe[1], "*", 1);
    (void)w;
}

bool ClidSession::IsEmpty() {
    pthread_mutex_lock(&m_Mutex);
    bool e = m_Queue.empty();
    pthread_mutex_unlock(&m_Mutex);
    return e;
}

size_t ClidSession::Size() {
    pthread_mutex_lock(&m_Mutex);
    size_t n = m_Queue.size();
    pthread_mutex_unlock(&m_Mutex);
    return n;
}

ClidReplyMsg* ClidSession::Front() {
    pthread_mutex_lock(&m_Mutex);
    ClidReplyMsg* r = m_Queue.empty() ? nullptr : m_Queue.front();
    pthread_mutex_unlock(&m_Mutex);
    return r;
}

ClidReplyMsg* ClidSession::PopFront() {
    pthread_mutex_lock(&m_Mutex);
    ClidReplyMsg* r = nullptr;
    if (!m_Queue.empty()) {
        r = m_Queue.front();
        m_Queue.pop_front();
    }
    pthread_mutex_unlock(&m_Mutex);
    return r;
}

void ClidSession::DropFront() {
    delete PopFront();
}

void ClidSession::DropStale() {
    pthread_mutex_lock(&m_Mutex);
    while (!m_Queue.empty()) {
        ClidReplyMsg* r = m_Queue.front();
        if (r->GetTransactionId() == m_Sequence && r->GetClassType() == m_Class)
            break;
        m_Queue.pop_front();
        delete r;
    }
    pthread_mutex_unlock(&m_Mutex);
}

void ClidSession::ReadWake() {
    char c;
    ssize_t r = read(m_Pipe[0], &c, 1);
    (void)r;
}

/* Sending and waiting */

ClidSession* ClidGetSession(_cli_context_t* ctx, bool make) {
    if (!ctx || ctx == CLI_NULL_CONTEXT || !ctx->ctlr)
        return nullptr;
    CliCtlrContext* c = ctx->ctlr;
    if (c->m_WaitData || !make)
        return static_cast<ClidSession*>(c->m_WaitData);
    /* Under the session-list lock, which the reply loop holds while it routes. */
    pthread_mutex_lock(&gCliThreadMutex);
    /* A wrapped counter skips 0 (the id of a failed receive) and ids still in use. */
    do {
        ++g_SessionCounter;
    } while (g_SessionCounter == 0 || SessionIdInUse(g_SessionCounter));
    ClidSession* s = new ClidSession(g_SessionCounter);
    c->m_WaitData = s;
    c->m_WaitFd = s->WakeFd();
    c->m_WaitRelease = ClidSessionCleanup;
    pthread_mutex_unlock(&gCliThreadMutex);
    return s;
}

namespace {

/* Starts the session's next request: its sequence, class and whether it changes
 * anything. */
ClidSession* BeginRequest(_cli_context_t* ctx, uint32_t class_type, bool changes) {
    ClidSession* s = ClidGetSession(ctx);
    if (!s)
        return nullptr;
    s->m_Sequence = ++g_RequestCounter;
    s->m_Class = class_type;
    s->m_Changes = changes;
    return s;
}

// Who serves a mailbox of this node: the agent for its managers' mailboxes, else the
// mailbox's name.
std::string ServedBy(int16_t mailbox) {
    switch (mailbox) {
        case COMM_MBXID_NMS_CONFIG_MANAGER:
        case COMM_MBXID_NMS_STAT_MANAGER:
        case COMM_MBXID_NMS_ALARM_HANDLER:
        case COMM_MBXID_NMS_STATION_MANAGER:
            return "The agent";
        default: {
            const char* name = MbxToString(mailbox);
            return name ? name : "Its daemon";
        }
    }
}

int Transmit(_cli_context_t* ctx, int16_t mailbox, int16_t node, int16_t instance,
             const void* bytes, uint32_t length) {
    UcommMailBoxMsg msg(kMsgSize);
    msg.SetMsgData(static_cast<const char*>(bytes), length);
    Options_t options = {UCOMM_UNRELIABLE, 0, false};
    int32_t r = gClidReplyMbox && length <= kMsgSize
                    ? gClidReplyMbox->SendMsg(node, instance, mailbox, &msg, &options, false)
                    : QRET_FAILED;
    if (r != 0) {
        // A mailbox of this node that is not open: its daemon is not running, and the
        // request went nowhere.
        if (node == 0 && errno == ENOENT)
            cli_printf(ctx, "Error: %s is not running (mailbox %d is not open).\n",
                       ServedBy(mailbox).c_str(), int(mailbox));
        else
            cli_printf(ctx, node == 0 ? "Error: System not fully operational.\n"
                                      : "Error: Unable to send to device.\n");
        return QRET_FAILED;
    }
    return 0;
}

}  // namespace

int ClidSendRequest(_cli_context_t* ctx, int16_t mailbox, uint32_t op, uint32_t class_type,
                    const void* record, uint16_t platform_type, uint16_t platform_number,
                    int16_t node, int16_t instance) {
    bool changes = op != NMS_OPERATION_TYPE_GET_REQUEST &&
                   op != NMS_OPERATION_TYPE_GET_NEXT_REQUEST &&
                   op != NMS_OPERATION_TYPE_GET_ALL_REQUEST;
    ClidSession* s = BeginRequest(ctx, class_type, changes);
    const Nms::ClassInfo* cls = ClassOf(class_type);
    if (!s || !cls) {
        cli_printf(ctx, "Error: System not fully operational.\n");
        return QRET_FAILED;
    }
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_SessionId = s->m_SessionId;
    hdr.m_TransactionId = s->m_Sequence;
    hdr.m_OperationType = _NmsOperationType_t(op);
    hdr.m_Id.m_ClassType = NmsClassType_t(class_type);
    hdr.m_Id.m_PlatformType = CommNodeType_t(platform_type);
    hdr.m_Id.m_PlatformNumber = platform_number;
    hdr.m_Version = NMS_MSG_HDR_VERSION;
    hdr.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    if (!nms_msg_hdr_write(&buf, &hdr) || !cls->write(&buf, record)) {
        cli_printf(ctx, "Error: System not fully operational.\n");
        return QRET_FAILED;
    }
    return Transmit(ctx, mailbox, node, instance, NmsBufGetData(&buf), NmsBufSize(&buf));
}

int ClidSendBytes(_cli_context_t* ctx, int16_t mailbox, uint32_t class_type, const void* bytes,
                  uint32_t length) {
    ClidSession* s = BeginRequest(ctx, class_type, true);
    if (!s) {
        cli_printf(ctx, "Error: System not fully operational.\n");
        return QRET_FAILED;
    }
    if (mailbox == COMM_MBXID_KPOST_CONTROL_MAILBOIX)
        g_KpostWaiter = uint32_t(s->m_SessionId) << 16 | s->m_Sequence;
    return Transmit(ctx, mailbox, 0, 0, bytes, length);
}

void ClidKpostWaiter(uint16_t* session, uint16_t* sequence) {
    uint32_t w = g_KpostWaiter;
    *session = uint16_t(w >> 16);
    *sequence = uint16_t(w);
}

ClidReplyMsg* ClidWaitReply(ClidSession* s, _cli_context_t* ctx, void* record, bool report) {
    CliCtlrContext* c = ctx->ctlr;
    s->DropStale();
    while (s->IsEmpty()) {
        if (c->m_BreakRequested)
            break;
        if (CliProcessIO(ctx, int(s->m_Timeout)) < 1)
            break;
        if (!c->m_BreakRequested)
            s->ReadWake();
        s->DropStale();
    }
    if (s->IsEmpty()) {
        auto* made = new ClidReplyMsg(s->m_SessionId, s->m_Sequence, s->m_Class);
        if (!c->m_BreakRequested) {
            made->SetTimedOut(s->m_Timeout / 1000, s->m_Changes);
            cli_note_timed_out(ctx);
        }
        s->Push(made);
    }
    ClidReplyMsg* r = s->Front();
    if (!r->IsOk()) {
        if (report)
            cli_printf(ctx, "Error: %s\n", r->GetError().c_str());
    } else if (r->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS && record)
        r->Decode(record);
    return r;
}

ClidReplyMsg* ClidWait(_cli_context_t* ctx, void* record, bool report) {
    return ClidWaitReply(ClidGetSession(ctx), ctx, record, report);
}

void ClidDropReply(_cli_context_t* ctx) {
    if (ClidSession* s = ClidGetSession(ctx, false))
        s->DropFront();
}

int ClidRequestOne(_cli_context_t* ctx, int16_t mailbox, uint32_t op, uint32_t class_type,
                   void* record, uint16_t platform_type, uint16_t platform_number, int16_t node,
                   int16_t instance) {
    if (ClidSendRequest(ctx, mailbox, op, class_type, record, platform_type, platform_number, node,
                        instance) != 0)
        return QRET_FAILED;
    ClidReplyMsg* r = ClidWait(ctx, record);
    int result = 0;
    if (!r->IsOk()) {
        result = QRET_FAILED;
    } else if (r->GetOpStatus() != NMS_OPERATION_STATUS_SUCCESS) {
        cli_print_nms_err(ctx, r->GetOpStatus());
        result = QRET_FAILED;
    }
    ClidDropReply(ctx);
    return result;
}

int ClidCollectAll(_cli_context_t* ctx, int16_t mailbox, uint32_t class_type, const void* record,
                   ClidReplyList* out, bool stop_on_error) {
    if (ClidSendRequest(ctx, mailbox, NMS_OPERATION_TYPE_GET_ALL_REQUEST, class_type, record) != 0)
        return CLID_CAUGHT;
    ClidSession* s = ClidGetSession(ctx);
    int status = 0;
    for (;;) {
        ClidReplyMsg* r = ClidWaitReply(s, ctx, nullptr);
        bool more = r->IsMore();
        if (!r->IsOk()) {
            status = CLID_CAUGHT;
            s->DropFront();
        } else {
            status = r->GetOpStatus();
            if (stop_on_error && status != 0) {
                s->DropFront();
                break;
            }
            out->emplace_back(s->PopFront());
        }
        if (!more)
            break;
    }
    return status;
}

int ClidListAllImpl(_cli_context_t* ctx, int16_t mailbox, uint32_t class_type, void* record,
                    const char* heading, void (*row)(void* arg, ClidReplyMsg* reply), void* arg) {
    if (ClidSendRequest(ctx, mailbox, NMS_OPERATION_TYPE_GET_ALL_REQUEST, class_type, record) != 0)
        return CLID_CAUGHT;
    ClidSession* s = ClidGetSession(ctx);
    int result = 0;
    bool headed = false;
    for (;;) {
        ClidReplyMsg* r = ClidWaitReply(s, ctx, nullptr);
        bool more = r->IsMore();
        if (!r->IsOk()) {
            result = CLID_CAUGHT;
        } else if (r->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS) {
            if (heading && !headed)
                cli_write_string(ctx, heading);
            headed = true;
            result = 0;
            ClidEachRecord(r, record, [&] { row(arg, r); });
        } else if (r->GetOpStatus() == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
            cli_printf(ctx, "No entries.\n");
            result = 0;
        } else {
            result = r->GetOpStatus();
        }
        s->DropFront();
        if (!more)
            break;
    }
    return result;
}

/* Shared routines of the groups */

int ClidParseApId(_cli_context_t* ctx, _mib_ats_entry_t* key, const char* text) {
    static char serial[18];
    uint32_t id;
    if (ClidParseUInt32(ctx, &id, text, 0, 0xffffffffu, false) == 0) {
        key->m_FieldMask = 1;
        key->m_NodeId = id;
        return 0;
    }
    uint8_t mac[6];
    if (ClidParseMac(ctx, mac, text, false) != 0) {
        cli_printf(ctx, "Error: ID is not an integer or in serial number format (n:n:n:n:n:n).\n");
        return QRET_FAILED;
    }
    MacToString(serial, mac);
    key->m_SerialNumber = serial;
    key->m_FieldMask = 8;
    return 0;
}

void ClidRebootNotice(_cli_context_t* ctx) {
    cli_printf(ctx,
               "Notice: A reboot is required for the requested changes to become effective.\n");
}

void ClidPrintAgentError(_cli_context_t* ctx, const ClidReplyMsg* reply) {
    if (reply == nullptr || reply->GetErrorDescr().empty())
        return;
    const std::string& text = reply->GetErrorDescr();
    cli_printf(ctx, "%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
}

int ClidReplyStatus(_cli_context_t* ctx, const ClidReplyMsg* reply) {
    if (!reply->IsOk())
        return CLID_CAUGHT;
    int status = reply->GetOpStatus();
    if (status == NMS_OPERATION_STATUS_SUCCESS || reply->GetErrorDescr().empty())
        return status;
    cli_print_nms_err(ctx, status);
    ClidPrintAgentError(ctx, reply);
    return CLID_CAUGHT;
}

int ClidParseScriptName(_cli_context_t* ctx, const char* name, char* path, const char** dest,
                        const char* too_long) {
    static const char kDir[] = "/opt/quor/ATS/scripts/";
    const int longest = 79 - int(sizeof kDir - 1);
    if (int(sizeof kDir - 1 + strlen(name) + 1) >= 80) {
        cli_printf(ctx, too_long, longest);
        return QRET_FAILED;
    }
    if (!*name) {
        *dest = "";
        return 0;
    }
    /* The path reaches the AP's boot: it must stay inside the scripts folder. */
    if (strchr(name, '/') || strstr(name, "..")) {
        cli_printf(ctx, "Error: Script name '%s' may not contain '/' or '..'.\n", name);
        return QRET_FAILED;
    }
    snprintf(path, 80, "%s%s", kDir, name);
    struct stat st;
    if (stat(QuorPath(path).c_str(), &st) != 0) {
        cli_printf(ctx, "Error: Script '%s' does not appear to exist.\n", name);
        return QRET_FAILED;
    }
    *dest = path;
    return 0;
}

const char* ClidIfIndexName(uint32_t index, char* buffer, size_t size) {
    if (!buffer || size < IF_NAMESIZE)
        return nullptr;
    if (!if_indextoname(index, buffer))
        snprintf(buffer, size, "%u", index);
    return buffer;
}

/* Persistent name-value files */

namespace {

const char kResolverFile[] = "/opt/quor/var/run/running-db/resolv.conf";

/* The key (first word) and value (second word) of a line; empty when it has none. */
void SplitLine(const std::string& line, std::string* key, std::string* value) {
    static const char kBlanks[] = " \t\r\n";
    key->clear();
    value->clear();
    size_t b = line.find_first_not_of(kBlanks);
    if (b == std::string::npos)
        return;
    size_t e = line.find_first_of(kBlanks, b);
    *key = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (e == std::string::npos)
        return;
    b = line.find_first_not_of(kBlanks, e);
    if (b == std::string::npos)
        return;
    e = line.find_first_of(kBlanks, b);
    *value = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

int StoreError(_cli_context_t* ctx, int err) {
    cli_printf(ctx, "Error: Internal problem with persistent store. %s\n", strerror(err));
    return QRET_FAILED;
}

}  // namespace

std::vector<std::string> ClidPersistentStore::Values(const char* key) const {
    std::vector<std::string> out;
    std::string k, v;
    for (const std::string& l : lines) {
        SplitLine(l, &k, &v);
        if (k == key && !v.empty())
            out.push_back(v);
    }
    return out;
}

bool ClidPersistentStore::Has(const char* key, const char* value) const {
    std::string k, v;
    for (const std::string& l : lines) {
        SplitLine(l, &k, &v);
        if (k == key && v == value)
            return true;
    }
    return false;
}

void ClidPersistentStore::Insert(const char* key, const char* value) {
    size_t at = lines.size();
    std::string k, v;
    for (size_t i = 0; i < lines.size(); ++i) {
        SplitLine(lines[i], &k, &v);
        if (k == key && !v.empty())
            at = i + 1;
    }
    lines.insert(lines.begin() + long(at), std::string(key) + " " + value);
}

bool ClidPersistentStore::Remove(const char* key, const char* value) {
    bool removed = false;
    std::string k, v;
    for (size_t i = lines.size(); i-- > 0;) {
        SplitLine(lines[i], &k, &v);
        if (k == key && !v.empty() && (!value || v == value)) {
            lines.erase(lines.begin() + long(i));
            removed = true;
        }
    }
    return removed;
}

void ClidPersistentStore::Set(const char* key, const char* value) {
    std::string k, v;
    size_t at = lines.size();
    for (size_t i = 0; i < lines.size() && at == lines.size(); ++i) {
        SplitLine(lines[i], &k, &v);
        if (k == key && !v.empty())
            at = i;
    }
    std::string line = std::string(key) + " " + value;
    if (at == lines.size()) {
        lines.push_back(line);
        return;
    }
    Remove(key);
    lines.insert(lines.begin() + long(at), line);
}

int ClidReadPersistentValue(ClidPersistentStore* store, _cli_context_t* ctx, const char* path) {
    store->path = path ? path : kResolverFile;
    store->lines.clear();
    std::string real = QuorPath(store->path);
    if (!store->lock.Lock(real))
        return StoreError(ctx, errno);
    std::ifstream in(real);
    if (!in) {
        int err = errno;
        /* A missing file is an empty one, made now as the readers expect it to exist. */
        if (err != ENOENT || !WriteFileAtomic(real, "", 0644)) {
            err = err == ENOENT ? errno : err;
            store->lock.Unlock();
            return StoreError(ctx, err);
        }
        return 0;
    }
    for (std::string line; std::getline(in, line);)
        store->lines.push_back(line);
    if (in.bad()) {
        int err = errno;
        store->lock.Unlock();
        return StoreError(ctx, err);
    }
    return 0;
}

int ClidWritePersistentValue(ClidPersistentStore* store, _cli_context_t* ctx) {
    std::string text;
    for (const std::string& l : store->lines)
        text += l + "\n";
    bool ok = WriteFileAtomic(QuorPath(store->path), text, 0644);
    int err = errno;
    store->lock.Unlock();
    return ok ? 0 : StoreError(ctx, err);
}

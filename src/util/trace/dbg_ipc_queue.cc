// The debug queues, the trace log writer and the command sender.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>

#include "trace_errors.h"
#include "util/qdebug_ipc.h"
#include "util/trace_shmem.h"

namespace Quor {

namespace {
constexpr int kMaxRecord = 512;

struct HostMsg {
    long mtype;
    char mtext[kMaxRecord];
};
}  // namespace

DbgIpcQueue::DbgIpcQueue(const char* name, int key, bool create, bool exclusive)
    : m_Name(name), m_Key(key), m_Flags(QDBG_IPC_MODE), m_QueueId(-1) {
    if (create)
        m_Flags |= IPC_CREAT;
    if (create && exclusive)
        m_Flags |= IPC_EXCL;
    int id = msgget(key, m_Flags);
    if (id != -1) {
        m_QueueId = id;
        return;
    }
    int err = errno;
    if (!create) {
        m_Error = err;
        QError(&gDbgErrIpc, 0, "Can't open %s: %s", name, strerror(err));
        return;
    }
    if (err != EEXIST) {
        m_Error = err;
        QError(&gDbgErrIpc, 0, "Can't create %s: %s", name, strerror(err));
        return;
    }
    // A queue left over from an earlier run: remove it and create a fresh one.
    id = msgget(key, QDBG_IPC_MODE);
    if (id == -1 || msgctl(id, IPC_RMID, nullptr) == -1) {
        m_Error = errno;
        QError(&gDbgErrIpc, 0, "Can't create or open %s: %s", name, strerror(m_Error));
        return;
    }
    id = msgget(key, m_Flags);
    if (id == -1) {
        m_Error = errno;
        QError(&gDbgErrIpc, 0, "Can't recreate %s: %s", name, strerror(m_Error));
        return;
    }
    m_QueueId = id;
    if (mtrflag(&DBG_TR_SHMEM_DET, 0))
        qtrace_uncond(&DBG_TR_SHMEM_DET, 0, "Deleted & recreated %s", name);
}

DbgIpcQueue::~DbgIpcQueue() {
    if (!IsCreator() || m_QueueId == -1)
        return;
    if (msgctl(m_QueueId, IPC_RMID, nullptr) == 0)
        return;
    int err = errno;
    if (err == EINVAL || err == EIDRM) {
        int id = msgget(m_Key, QDBG_IPC_MODE);
        if (id != -1 && msgctl(id, IPC_RMID, nullptr) == 0)
            return;
        err = errno;
        if (err == ENOENT)
            return;
    }
    QError(&gDbgErrIpc, 0, "Can't delete %s: %s", m_Name, strerror(err));
}

int DbgIpcQueue::SendMsg(void* record, int size) {
    if (size < (int)sizeof(QdbgMsgHdr_t) || size - 4 > kMaxRecord)
        return EINVAL;
    QdbgMsgHdr_t* h = static_cast<QdbgMsgHdr_t*>(record);
    h->length = (uint16_t)size;
    h->zero = 0;
    h->pid = getpid();
    HostMsg m;
    m.mtype = h->type;
    memcpy(m.mtext, static_cast<char*>(record) + 4, size - 4);
    int id = m_QueueId;
    if (id != -1 && msgsnd(id, &m, size - 4, IPC_NOWAIT) == 0)
        return 0;
    int err = id == -1 ? EINVAL : errno;
    if ((err == EINVAL || err == EIDRM) && h->type > 0) {
        // Removed under us: a daemon started again made the queue anew under its key.
        m_QueueId = -1;
        if (!Reopen() || m_QueueId == id)
            return err;
        if (msgsnd(m_QueueId, &m, size - 4, IPC_NOWAIT) == 0)
            return 0;
        err = errno;
    }
    return err;
}

bool DbgIpcQueue::Reopen() {
    if (IsCreator())
        return m_QueueId != -1;
    int id = msgget(m_Key, QDBG_IPC_MODE);
    m_QueueId = id;
    return id != -1;
}

int DbgIpcQueue::RecvMsg(void* record, int size, int* received) {
    if (size < 4 || size - 4 > kMaxRecord)
        return EINVAL;
    int id = m_QueueId;
    if (id == -1)
        return EINVAL;
    HostMsg m;
    // MSG_NOERROR: a record longer than the reader takes is cut, not left blocking the queue.
    ssize_t n = msgrcv(id, &m, size - 4, 0, MSG_NOERROR);
    if (n < 0)
        return errno;
    int32_t type = (int32_t)m.mtype;
    memcpy(record, &type, 4);
    memcpy(static_cast<char*>(record) + 4, m.mtext, n);
    if (received)
        *received = (int)n + 4;
    return 0;
}

namespace {
std::atomic<DbgLogQueue*> gLogQueue{nullptr};
}

void TraceLogShutdownForTest() {
    delete gLogQueue.exchange(nullptr);
}

}  // namespace Quor

using namespace Quor;

int trace_log_init(void) {
    if (gLogQueue.load() != nullptr)
        return 0;
    DbgLogQueue* q = new DbgLogQueue(false, false);
    if (q->IsValid()) {
        gLogQueue.store(q);
        if (mtrflag(&DBG_TR_SHMEM_DET, 0))
            qtrace_uncond(&DBG_TR_SHMEM_DET, 0, "Opened Qdebug Log Queue");
        return 0;
    }
    int err = q->GetError();
    QError(&gDbgErrIpc, 0, "Can't open Qdebug Log Queue: %s", strerror(err));
    delete q;
    return err ? err : EINVAL;
}

int trace_log_add(SeverityType_t sev, ModuleType_t module, ContextType_t ctx, uint16_t inst,
                  const char* line, int length) {
    DbgLogQueue* q = gLogQueue.load();
    // A queue that went with its daemon is looked for again: a daemon started since has
    // made it anew.
    if (q != nullptr && (q->IsValid() || q->Reopen())) {
        QdbgLogMsg_t rec;
        memset(&rec, 0, offsetof(QdbgLogMsg_t, text));
        rec.hdr.type = 1;
        int n = length;
        if (n > QDBG_LOG_TEXT_MAX) {
            n = QDBG_LOG_TEXT_MAX;
            rec.hdr.flags |= QDBG_LOG_FLAG_CUT;
        }
        if (n < 0)
            n = 0;
        rec.severity = sev;
        rec.module = module;
        rec.contextType = ctx;
        rec.instance = inst;
        rec.length = n;
        memcpy(rec.text, line, n);
        rec.text[n] = '\0';
        int rc = q->SendMsg(&rec, n + 40);
        // A full queue loses the line (the send does not wait); without a queue it goes
        // to standard error.
        if (rc == 0 || q->IsValid())
            return rc;
    }
    fwrite(line, 1, length, stderr);
    return 0;
}

int TraceExecCmd(const char* cmd, int out_key) {
    QdbgMsg_t msg;
    memset(&msg, 0, sizeof msg);
    msg.hdr.type = EXEC_CMD;
    msg.region = out_key;
    snprintf(msg.u.text, sizeof msg.u.text, "%s", cmd ? cmd : "");
    int rc = TraceShmem::SendCmd(&msg);
    if (rc == 0)
        TraceShmem::Trace(&DBG_TR_SHMEM_DET, 0, "Sent EXEC_CMD command to debug server");
    return rc;
}

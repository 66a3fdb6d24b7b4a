// The debug daemon.
#include "qdebugd.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "qtrace_log.h"
#include "quor_debug.h"
#include "util/daemon_start.h"
#include "util/quor_root.h"
#include "util/startup_error.h"
#include "util/trace_shmem.h"

namespace Quor {
namespace {

Error_t kErr = {MODULE_DEBUG, CONTEXT_GLOBAL, SEV_ERROR_RECOVERABLE, 16};

QdebugdArrayTable gArrays;
// Modules whose array the daemon registered for itself (its own debug flags): clients
// that register the same array are counted, and never deregister the daemon's own.
bool gOwnArray[NUM_MODULE_TYPES];
// Set by the signal handler and by QdebugdRequestStop, read by the log thread too.
std::atomic<int> gStop{0};
std::atomic<int> gLogThreadState{0};  // 0 not started, 1 running, 2 ended

void OnSignal(int) {
    gStop = 1;
}

// SIGINT and SIGTERM stop the daemon through a thread of their own: they are blocked in
// every other thread of the daemon, and this one waits for them, sets gStop and wakes the
// command wait with a record of its own. A handler that only set gStop could run between the
// loop's test of it and the wait's start, and the daemon then waited on until a command came.
// A signal that comes before the thread waits stays pending until it does.
class StopOnSignal {
  public:
    StopOnSignal() {
        sigemptyset(&m_Set);
        sigaddset(&m_Set, SIGINT);
        sigaddset(&m_Set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_Set, &m_Old);
        m_Error = pthread_create(&m_Thread, nullptr, Wait, &m_Set);
        m_Started = m_Error == 0;
    }
    ~StopOnSignal() {
        if (m_Started) {
            // The daemon stops for another reason: the waiting thread ends without a wake.
            gStop = 1;
            pthread_kill(m_Thread, SIGTERM);
            pthread_join(m_Thread, nullptr);
        }
        pthread_sigmask(SIG_SETMASK, &m_Old, nullptr);
    }
    bool Started() const { return m_Started; }
    int Error() const { return m_Error; }

  private:
    static void* Wait(void* set) {
        int sig = 0;
        if (sigwait(static_cast<const sigset_t*>(set), &sig) == 0 && gStop.exchange(1) == 0)
            TraceShmem::WakeCmdWait();
        return nullptr;
    }
    sigset_t m_Set, m_Old;
    pthread_t m_Thread{};
    bool m_Started = false;
    int m_Error = 0;
};

#define DTRACE(pid, ...) TraceShmem::Trace(&DBG_TR_SHMEM, pid, __VA_ARGS__)
#define DERROR(pid, ...) TraceShmem::Error(&kErr, pid, __VA_ARGS__)

int WritePidFile(const char* sysPath) {
    return StartDaemon(sysPath);
}

constexpr const char* kPidFile = "/opt/wlan/var/run/qdebugd.pid";

// The pid of a live debug daemon that the pid file names (not this process), or 0.  A
// pid file left by a daemon that died, or naming a process that reused its pid, names
// none.
int RunningDaemon() {
    FILE* f = fopen(QuorPath(kPidFile).c_str(), "r");
    if (f == nullptr)
        return 0;
    int pid = 0;
    if (fscanf(f, "%d", &pid) != 1)
        pid = 0;
    fclose(f);
    if (pid <= 0 || pid == (int)getpid() || (kill(pid, 0) != 0 && errno != EPERM))
        return 0;
    char path[64], name[32] = "";
    snprintf(path, sizeof path, "/proc/%d/comm", pid);
    FILE* comm = fopen(path, "r");
    if (comm == nullptr)
        return 0;
    bool read = fgets(name, sizeof name, comm) != nullptr;
    fclose(comm);
    return read && strcmp(name, "qdebugd\n") == 0 ? pid : 0;
}

// Output of one EXEC_CMD: text messages on the asker's queue, at most 259 characters each.
class ReplySink {
  public:
    explicit ReplySink(DbgIpcQueue* q) : m_Queue(q) {}
    void Write(const char* text, int length) {
        if (m_Queue == nullptr)
            return;
        while (length > 0) {
            int n = length > QDBG_REPLY_TEXT_MAX ? QDBG_REPLY_TEXT_MAX : length;
            QdbgReplyMsg m;
            memset(&m, 0, sizeof m);
            m.hdr.type = QDBG_REPLY_TEXT;
            memcpy(m.u.text, text, n);
            Send(&m, 16 + n + 1);
            text += n;
            length -= n;
        }
    }
    void Done(int result, uint16_t word8) {
        if (m_Queue == nullptr)
            return;
        QdbgReplyMsg m;
        memset(&m, 0, sizeof m);
        m.hdr.type = QDBG_REPLY_DONE;
        m.hdr.word8 = word8;
        m.u.result = result;
        Send(&m, 20);
    }

  private:
    // The asker reads while the daemon writes; a full queue is given a moment to drain.
    void Send(QdbgReplyMsg* m, int size) {
        for (int i = 0; i < 200; ++i) {
            int rc = m_Queue->SendMsg(m, size);
            if (rc != EAGAIN)
                return;
            usleep(10000);
        }
    }
    DbgIpcQueue* m_Queue;
};

void SinkWriter(void* out, const char* text, int length) {
    static_cast<ReplySink*>(out)->Write(text, length);
}

// The uid of a running process, or -1.
long ProcessUid(int pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d", pid);
    struct stat st;
    if (pid <= 0 || stat(HostProcPath(path).c_str(), &st) != 0)
        return -1;
    return (long)st.st_uid;
}

// Output goes only to the debug tool's queue or to a queue that the asker's user created.
bool MayReplyTo(int key, int senderPid) {
    if (key == QCMD_OUT_Q_KEY)
        return true;
    int id = msgget(key, 0);
    if (id == -1)
        return false;
    struct msqid_ds ds;
    if (msgctl(id, IPC_STAT, &ds) != 0)
        return false;
    long uid = ProcessUid(senderPid);
    return uid >= 0 && (uid_t)uid == ds.msg_perm.cuid;
}

void ExecCmd(const QdbgMsg_t& msg) {
    const int pid = msg.hdr.pid;
    const int key = msg.region;
    char text[QDBG_CMD_TEXT_LEN];
    memcpy(text, msg.u.text, sizeof text);
    text[sizeof text - 1] = '\0';
    DTRACE(pid, "Received EXEC_CMD: \"%s\" (handle = 0x%x)", text, key);

    char words[5][64];
    char* argv[5];
    int argc = trace_split_words(text, words, argv);

    DbgIpcQueue* out = nullptr;
    if (key != 0) {
        if (MayReplyTo(key, pid)) {
            out = new DbgIpcQueue("CliOutputQ", key, false, false);
            if (!out->IsValid()) {
                delete out;
                out = nullptr;
            }
        } else {
            DERROR(pid, "Output queue 0x%x does not belong to the sender - no output", key);
        }
    }
    ReplySink sink(out);
    int result = 0;
    if (argc > 0 && argv[0][0] != '#') {
        const char* w = argv[0];
        if (!strcmp(w, "help") || !strcmp(w, "?") || !strcmp(w, "trmask") || !strcmp(w, "tr")) {
            trace_set_thread_output_writer(SinkWriter);
            result = trace_process_command(&sink, argc, argv);
            trace_set_thread_output_writer(nullptr);
        } else if (!strcmp(w, "trace")) {
            result = 0;
        } else {
            static const char kInvalid[] = "Invalid command - try help\n";
            sink.Write(kInvalid, sizeof kInvalid - 1);
        }
    }
    sink.Done(result, msg.hdr.word8);
    delete out;  // opened, not created: the queue stays with the asker
}

int TrmaskHandler(void* session, int argc, char** argv) {
    return trace_process_command(session, argc, argv);
}

const DebugCliCategory kTrmask = {
    "trmask",
    "tr",
    "Views and modifies trace masks.",
    "Views and modifies trace masks.",
    TrmaskHandler,
    3,
    0,
    nullptr,
};

void RegisterTrmask() {
    DebugCliGet()->RegisterCategory(kTrmask);
}

void CliWriter(void* out, const char* text, int length) {
    DebugCliGet()->Write(out, text, length);
}

}  // namespace

const DebugCliCategory& QdebugdTrmaskCategory() {
    return kTrmask;
}
const QdebugdArrayTable& QdebugdArrays() {
    return gArrays;
}
std::string QdebugdPidFile() {
    return QuorPath(kPidFile);
}

int QdebugdRunningPid() {
    return RunningDaemon();
}

void QdebugdRequestStop() {
    gStop = 1;
}

QdebugdArrayEntry* QdebugdFindArray(int32_t module) {
    for (int i = 0; i < gArrays.used; ++i) {
        if (gArrays.entries[i].module == module)
            return &gArrays.entries[i];
    }
    return nullptr;
}

namespace {

// Registers a client's array h (already checked) for `clients` processes: counted on an
// array registered already, else registered with the default mask.
void RegisterClientArray(int pid, TraceMaskArrayHdr_t* h, uint32_t defaultMask, int clients) {
    if (trace_get_registered_array(h->module, h->contextType)) {
        DTRACE(pid, "Array is already registered, so request is ignored");
        if (QdebugdArrayEntry* e = QdebugdFindArray(h->module)) {
            e->clients += clients;
            DTRACE(pid, "Subsequent client registers for Array that is already registered");
        } else {
            DERROR(pid, "Module previously registered, but now found");
        }
        return;
    }
    if (gArrays.used >= kQdebugdMaxArrays) {
        DERROR(pid, "Registered-array table full (%d arrays) - ignoring msg", kQdebugdMaxArrays);
        return;
    }
    int rc = trace_register_array(h, defaultMask);
    if (rc != 0) {
        DERROR(pid, "trace_register_array failed (%d)\n", rc);
    } else {
        DTRACE(pid, "Array registered successfully");
        gArrays.entries[gArrays.used++] = {h->module, clients};
    }
}

// The regions that running clients kept using while no daemon ran (it was killed, or
// stopped while they ran): mapped again, and the arrays their record names registered
// again for as many clients as registered them, with the masks the clients hold.
void AdoptRunningClients() {
    for (int n = 0; n < TraceShmem::GetNumRegions(); ++n) {
        TraceShmemRegion* r = TraceShmem::GetRegion(n);
        if (r == nullptr || !r->IsKept() || r->MapKept() != 0)
            continue;
        const TraceShmemRegionArrays* a = r->GetArrays();
        for (int c = 0; a != nullptr && c < NUM_CONTEXT_TYPES; ++c) {
            TraceMaskArrayHdr_t* h = (TraceMaskArrayHdr_t*)(uintptr_t)a->hdr[c];
            int clients = a->clients[c];
            if (h == nullptr || clients <= 0)
                continue;
            const char* what = nullptr;
            if (!TraceShmem::IsValidArray(h, &what) || (int)h->contextType != c) {
                DERROR(0, "Invalid address %p (%s) in the record of region %d - ignored", (void*)h,
                       what ? what : "pArray->contextType", n);
                continue;
            }
            DTRACE(0, "Found \"%s\" at %p registered by %d running clients", h->pDescription,
                   (void*)h, clients);
            RegisterClientArray(0, h, 0, clients);
        }
    }
}

}  // namespace

void QdebugdHandleCmd(const QdbgMsg_t& msg, int received) {
    const int pid = msg.hdr.pid;
    if (received < 24 && msg.hdr.type != EXEC_CMD) {
        DERROR(pid, "Received unknown Dbg MsgType %ld - ignoring msg", (long)msg.hdr.type);
        return;
    }
    switch (msg.hdr.type) {
        case ATTACH_REGION: {
            DTRACE(pid, "Received ATTACH_REGION (%d) at %p for data size 0x%x", msg.region,
                   (void*)(uintptr_t)msg.u.r.addr, msg.u.r.arg);
            TraceShmemRegion* r = TraceShmem::GetRegion(msg.region);
            if (r == nullptr || msg.u.r.arg > QDEBUG_SHM_SECT_SIZE) {
                DERROR(pid, "Invalid region %d or data size 0x%x - ignoring msg", msg.region,
                       msg.u.r.arg);
                break;
            }
            r->MapServer(msg.u.r.arg);
            break;
        }
        case DETACH_REGION:
            DTRACE(pid, "Received DETACH_REGION for region %d", msg.region);
            break;
        case TRACE_REGISTER:
        case TRACE_DEREGISTER: {
            TraceMaskArrayHdr_t* h = (TraceMaskArrayHdr_t*)(uintptr_t)msg.u.r.addr;
            const char* what = nullptr;
            // The address comes from the client: use it only inside a region we have mapped.
            if (!TraceShmem::IsValidArray(h, &what)) {
                DERROR(pid, "Invalid address %p (%s) in %s - ignoring msg", (void*)h, what,
                       msg.hdr.type == TRACE_REGISTER ? "TRACE_REGISTER" : "TRACE_DEREGISTER");
                break;
            }
            if (msg.hdr.type == TRACE_REGISTER) {
                DTRACE(pid, "Received TRACE_REGISTER for \"%s\" at %p", h->pDescription, (void*)h);
                RegisterClientArray(pid, h, msg.u.r.arg, 1);
            } else {
                DTRACE(pid, "Received TRACE_DEREGISTER for \"%s\" at %p", h->pDescription,
                       (void*)h);
                if (!trace_get_registered_array(h->module, h->contextType)) {
                    DTRACE(pid, "Array is not registered, so request is ignored");
                    break;
                }
                QdebugdArrayEntry* e = QdebugdFindArray(h->module);
                if (e == nullptr) {
                    DERROR(pid, "Module previously registered, but now found");
                } else if (gOwnArray[h->module]) {
                    if (e->clients > 0)
                        e->clients--;
                    DTRACE(pid, "Subsequent client registration removed");
                } else if (e->clients <= 1) {
                    int rc = trace_deregister_array(h);
                    if (rc != 0) {
                        DERROR(pid, "trace_deregister_array failed (%d)", rc);
                    } else {
                        DTRACE(pid, "Array deregistered successfully");
                    }
                    *e = gArrays.entries[--gArrays.used];
                } else {
                    e->clients--;
                    DTRACE(pid, "Subsequent client registration removed");
                }
            }
            break;
        }
        case EXEC_CMD:
            ExecCmd(msg);
            break;
        default:
            DERROR(pid, "Received unknown Dbg MsgType %ld - ignoring msg", (long)msg.hdr.type);
    }
}

int QdebugdCmdLoop() {
    QdbgMsg_t msg;
    memset(&msg, 0, sizeof msg);
    int received = 0;
    int rc = TraceShmem::WaitForCmd(msg, received);
    if (rc == 0 && gStop)
        return EINTR;  // woken to stop: the record is no command
    if (rc != 0) {
        if (rc != EINTR)
            DERROR(0, "Error receiving dbg cmd msg: %s", strerror(rc));
        return rc;
    }
    QdebugdHandleCmd(msg, received);
    return 0;
}

void* QdebugdLogThread(void* arg) {
    DbgIpcQueue* q = static_cast<DbgIpcQueue*>(arg);
    DTRACE(0, "Started Log Thread...");
    gLogThreadState = 1;
    while (!gStop) {
        QdbgLogMsg_t rec;
        int received = 0;
        int rc = q->RecvMsg(&rec, QDBG_LOG_RECV_SIZE, &received);
        if (rc == EINTR)
            continue;
        if (rc != 0) {
            // The queue going away is how a stopping daemon ends this thread.
            if (!((rc == EIDRM || rc == EINVAL) && gStop))
                DERROR(0, "Error receiving log msg: %s", strerror(rc));
            break;
        }
        if (rec.hdr.type != 1 || received < 36)
            continue;
        // The length is the sender's word: keep it inside what arrived.
        int n = rec.length;
        if (n < 0)
            n = 0;
        if (n > received - 36)
            n = received - 36;
        if (n > QDBG_LOG_TEXT_MAX)
            n = QDBG_LOG_TEXT_MAX;
        QtraceLogAdd(rec.severity, rec.module, rec.contextType, rec.instance, rec.text, n);
    }
    DTRACE(0, "Ended Log Thread...");
    gLogThreadState = 2;
    return nullptr;
}

int QdebugdMain(int argc, char** argv) {
    memset(&gArrays, 0, sizeof gArrays);
    memset(gOwnArray, 0, sizeof gOwnArray);
    trace_set_server_cli_hook(RegisterTrmask);
    trace_set_output_writer(CliWriter);
    const bool cleanup = argc > 1 && strcmp(argv[1], "cleanup") == 0;
    // A server start (and a cleanup) deletes the queues and regions it finds: with a
    // live daemon they are that daemon's, not left over.
    if (int other = RunningDaemon()) {
        fprintf(stderr, "qdebugd: another qdebugd is running (pid %d, %s); not started\n", other,
                QuorPath(kPidFile).c_str());
        return 1;
    }
    TraceShmem::Init(true);
    if (!cleanup) {
        DbgLogQueue* logQ = new DbgLogQueue(true, true);
        if (!logQ->IsValid()) {
            int err = logQ->GetError();
            DERROR(0, "Can't create log Q: %s", strerror(err));
            char key[16];
            snprintf(key, sizeof key, "0x%x", (unsigned)DBG_LOG_Q_KEY);
            StartupFailed("create the debug log queue", key, err);
            delete logQ;
            TraceShmem::Shutdown(true);
            return err ? err : 1;
        }
        QtraceLogInit();
        trace_init("qdebugd.trc");
        for (int m = 0; m < NUM_MODULE_TYPES; ++m) {
            if (trace_get_registered_array((ModuleType_t)m, CONTEXT_GLOBAL)) {
                gOwnArray[m] = true;
                gArrays.entries[gArrays.used++] = {m, 0};
            }
        }
        AdoptRunningClients();

        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = OnSignal;  // no SA_RESTART: the waits end with EINTR
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);

        // Signals stop the daemon through their own thread from here on, the log thread
        // started below inheriting their block.
        auto stopper = std::make_unique<StopOnSignal>();
        if (!stopper->Started()) {
            StartupFailed("start the signal thread", "", stopper->Error());
            stopper.reset();
            delete logQ;
            TraceShmem::Shutdown(true);
            return 1;
        }
        if (WritePidFile(kPidFile) != 0) {
            stopper.reset();
            delete logQ;
            TraceShmem::Shutdown(true);
            return 1;
        }
        pthread_t logThread;
        bool started = pthread_create(&logThread, nullptr, QdebugdLogThread, logQ) == 0;

        TraceShmem::Trace(&DBG_TR_INIT, 0, "Debug daemon now active");
        while (!gStop) {
            if (QdebugdCmdLoop() != 0)
                break;
        }
        stopper.reset();
        // Removing the queue ends the log thread's receive; the object goes once the
        // thread no longer uses it.
        msgctl(logQ->GetQueueId(), IPC_RMID, nullptr);
        if (started) {
            while (gLogThreadState == 1 || gLogThreadState == 0)
                sched_yield();
            pthread_join(logThread, nullptr);
        }
        delete logQ;
        // The regions of clients that still run stay theirs, for the next daemon.
        TraceShmem::Shutdown(true);
        memset(&gArrays, 0, sizeof gArrays);
        return 0;
    } else {
        // A log queue left by a crashed daemon goes too, so the next start is clean.
        int id = msgget(DBG_LOG_Q_KEY, 0);
        if (id != -1)
            msgctl(id, IPC_RMID, nullptr);
    }
    TraceShmem::Shutdown();
    memset(&gArrays, 0, sizeof gArrays);
    return 0;
}

}  // namespace Quor

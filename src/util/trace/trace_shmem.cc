// The shared trace regions, client and server side.
#include "util/trace_shmem.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "trace_errors.h"

// Section bounds, defined by the trace sections linker script.  Weak: a program linked
// without it (a shared object, say) has no fixed sections and keeps its flags to itself.
#define QTRACE_BOUNDS_(NN)                                             \
    extern "C" char __qdebug_shm_##NN##_start[] __attribute__((weak)); \
    extern "C" char __qdebug_shm_##NN##_end[] __attribute__((weak));
#define QTRACE_ALL_REGIONS_(X)                                                                \
    X(00)                                                                                     \
    X(01)                                                                                     \
    X(02)                                                                                     \
    X(03)                                                                                     \
    X(04)                                                                                     \
    X(05)                                                                                     \
    X(06)                                                                                     \
    X(07)                                                                                     \
    X(08) X(09) X(0a) X(0b) X(0c) X(0d) X(0e) X(0f) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
        X(17) X(18) X(19) X(1a) X(1b) X(1c) X(1d) X(1e) X(1f)
QTRACE_ALL_REGIONS_(QTRACE_BOUNDS_)

namespace Quor {

namespace {
#define QTRACE_START_(NN) __qdebug_shm_##NN##_start,
#define QTRACE_END_(NN) __qdebug_shm_##NN##_end,
char* const kSectionStart[QDEBUG_SHM_NUM_SECTIONS] = {QTRACE_ALL_REGIONS_(QTRACE_START_)};
char* const kSectionEnd[QDEBUG_SHM_NUM_SECTIONS] = {QTRACE_ALL_REGIONS_(QTRACE_END_)};

constexpr uintptr_t kGuardPage = 0x51fff000;  // the linker script's end marker

uintptr_t PageUp(uintptr_t a) {
    uintptr_t pg = (uintptr_t)sysconf(_SC_PAGESIZE);
    return (a + pg - 1) & ~(pg - 1);
}

void VFormat(char* buf, size_t len, const char* fmt, va_list ap) {
    int n = vsnprintf(buf, len, fmt, ap);
    if (n < 0)
        buf[0] = '\0';
}

static_assert(sizeof(((TraceShmemRegionArrays*)nullptr)->hdr) / sizeof(uint32_t) ==
                  NUM_CONTEXT_TYPES,
              "one array per context type");

// The lock on the first byte of a region's object that each client holds while it maps
// the region: an open file description's lock, so that it goes with the process.
bool UseLock(int fd, short type, int cmd, struct flock* fl) {
    memset(fl, 0, sizeof *fl);
    fl->l_type = type;
    fl->l_whence = SEEK_SET;
    fl->l_start = 0;
    fl->l_len = 1;
    return fcntl(fd, cmd, fl) == 0;
}

// The start of a trace or error line: who writes it and about what.
struct Origin {
    char text[48];
};

// The start of a line about a region: who writes it, and the region.
Origin RegionOrigin(int region) {
    Origin o;
    if (TraceShmem::IsServer()) {
        snprintf(o.text, sizeof o.text, "Server (Region %d): ", region);
    } else {
        snprintf(o.text, sizeof o.text, "Client %d (Region %d): ", (int)getpid(), region);
    }
    return o;
}

// The start of a line of the debug IPC: this client (pid 0: this process), or the server
// about a client (pid 0: about itself).
Origin IpcOrigin(int pid) {
    Origin o;
    if (!TraceShmem::IsServer()) {
        snprintf(o.text, sizeof o.text, "Client %d: ", pid ? pid : (int)getpid());
    } else if (pid != 0) {
        snprintf(o.text, sizeof o.text, "Server: Client %d: ", pid);
    } else {
        snprintf(o.text, sizeof o.text, "Server: ");
    }
    return o;
}

// Writes origin and the formatted text as one trace line under flag.
__attribute__((format(printf, 3, 0))) void TraceLine(const TraceFlag_t* flag, const Origin& origin,
                                                     const char* fmt, va_list ap) {
    char text[512];
    VFormat(text, sizeof text, fmt, ap);
    qtrace_uncond(flag, 0, "%s%s", origin.text, text);
}

// Writes origin and the formatted text as one error line of err.
__attribute__((format(printf, 3, 0))) void ErrorLine(const Error_t* err, const Origin& origin,
                                                     const char* fmt, va_list ap) {
    char text[512];
    VFormat(text, sizeof text, fmt, ap);
    QError(err, 0, "%s%s", origin.text, text);
}
}  // namespace

bool TraceShmem::s_Initialized = false;
bool TraceShmem::s_Server = false;
int TraceShmem::s_NumRegions = QDEBUG_SHM_NUM_SECTIONS;
TraceShmemRegion* TraceShmem::s_Regions[QDEBUG_SHM_NUM_SECTIONS];
DebugctlQueue* TraceShmem::s_CmdQueue = nullptr;

// ---------------------------------------------------------------- TraceShmemRegion

TraceShmemRegion::TraceShmemRegion(int region) : m_Region(region) {
    if (TraceShmem::GetNumRegions() != QDEBUG_SHM_NUM_SECTIONS)
        abort();
    snprintf(m_Name, sizeof m_Name, "qdebug_shm_%02x", region);
    m_Base = GetRegionBaseAddr(region);
    m_DataStart = (uintptr_t)kSectionStart[region];
    m_DataEnd = (uintptr_t)kSectionEnd[region];
    m_Fixed = m_DataStart == m_Base + QDEBUG_SHM_HDR_SIZE && m_DataEnd >= m_DataStart &&
              m_DataEnd - m_DataStart <= QDEBUG_SHM_SECT_SIZE;
    if (!m_Fixed) {
        m_DataStart = m_DataEnd = m_Base + QDEBUG_SHM_HDR_SIZE;
    }
    m_DataSize = (uint32_t)(m_DataEnd - m_DataStart);
    ReserveRest();
}

// Keeps the part of the region's slot that the program image does not hold free of other
// mappings, so that mapping the region there later replaces nothing.
void TraceShmemRegion::ReserveRest() {
    if (!m_Fixed)
        return;
    uintptr_t from = m_DataSize ? PageUp(m_DataEnd) : m_Base;
    uintptr_t to = m_Base + QDEBUG_SHM_SECT_OFFSET;
    if (to > kGuardPage && from < kGuardPage + 0x1000)
        to = kGuardPage;
    if (from >= to)
        return;
    void* p = mmap((void*)from, to - from, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != MAP_FAILED && p != (void*)from)
        munmap(p, to - from);
}

void TraceShmemRegion::Trace(const TraceFlag_t* flag, const char* fmt, ...) {
    if (!mtrflag(flag, 0))
        return;
    va_list ap;
    va_start(ap, fmt);
    TraceLine(flag, RegionOrigin(m_Region), fmt, ap);
    va_end(ap);
}

void TraceShmemRegion::Error(const Error_t* err, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ErrorLine(err, RegionOrigin(m_Region), fmt, ap);
    va_end(ap);
}

bool TraceShmemRegion::IsMappedRange(const void* p, size_t len) const {
    if (!IsMapped())
        return false;
    uintptr_t a = (uintptr_t)p;
    uintptr_t lo = m_Base + QDEBUG_SHM_HDR_SIZE, hi = m_Base + m_MappedSize;
    return a >= lo && a <= hi && len <= hi - a;
}

bool TraceShmemRegion::IsMappedString(const char* s) const {
    if (!IsMappedRange(s, 1))
        return false;
    return memchr(s, '\0', m_Base + m_MappedSize - (uintptr_t)s) != nullptr;
}

int TraceShmemRegion::AttachClient() {
    Trace(&DBG_TR_SHMEM_DET, "AttachClient() called at %p (data size 0x%x)", (void*)m_DataStart,
          m_DataSize);
    const uint32_t total = GetTotalSizeFromDataSize(m_DataSize);
    if (!m_Fixed || m_DataSize == 0) {
        Error(&gDbgErrIpc, "Can't map region at %p for total size 0x%x: %s", (void*)m_Base, total,
              strerror(EFAULT));
        return EFAULT;
    }
    int fd = shm_open(m_Name, O_RDWR, 0);
    if (fd < 0) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't open region: %s", strerror(err));
        return err;
    }
    // Only one client initialises a fresh region.
    flock(fd, LOCK_EX);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't get size of region: %s", strerror(err));
        close(fd);
        return err;
    }
    if ((uint64_t)st.st_size < total) {
        if (ftruncate(fd, total) != 0) {
            int err = errno;
            Error(&gDbgErrIpc, "Can't set size of region to 0x%x: %s", total, strerror(err));
            close(fd);
            return err;
        }
        Trace(&DBG_TR_SHMEM_DET, "Resized region to 0x%x (from 0x%lx)", total, (long)st.st_size);
    }
    void* saved = malloc(m_DataSize);
    if (saved == nullptr) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't alloc temp storage for data size 0x%x: %s", m_DataSize,
              strerror(err));
        close(fd);
        return err;
    }
    memcpy(saved, (void*)m_DataStart, m_DataSize);
    void* p = mmap((void*)m_Base, total, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (p == MAP_FAILED) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't map region at %p for total size 0x%x: %s", (void*)m_Base, total,
              strerror(err));
        free(saved);
        close(fd);
        return err;
    }
    m_MappedSize = total;
    TraceShmemRegionHdr* h = GetHdr();
    int result = 0;
    if (memcmp(h->magic, "GBDQ", 4) != 0) {
        memcpy(h->magic, "GBDQ", 4);
        h->dataStart = (uint32_t)m_DataStart;
        h->dataEnd = (uint32_t)m_DataEnd;
        h->version = 0;
        h->pid = (uint32_t)getpid();
        h->module = (uint32_t)m_Region;
        memcpy((void*)m_DataStart, saved, m_DataSize);
        Trace(&DBG_TR_SHMEM, "Attached & initialized region (since we're the first client)");
    } else {
        if (h->dataStart != (uint32_t)m_DataStart) {
            Error(&gDbgErrMismatch, "Existing StartAddr %p doesn't match our %p",
                  (void*)(uintptr_t)h->dataStart, (void*)m_DataStart);
            result = QTRACE_FAILED;
        }
        if (h->dataEnd != (uint32_t)m_DataEnd) {
            Error(&gDbgErrMismatch, "Existing EndAddr %p doesn't match our %p",
                  (void*)(uintptr_t)h->dataEnd, (void*)m_DataEnd);
            result = QTRACE_FAILED;
        }
        if (h->version != 0) {
            Error(&gDbgErrMismatch, "Existing Version %u doesn't match our %u", h->version, 0u);
            result = QTRACE_FAILED;
        }
        if (h->module != (uint32_t)m_Region) {
            Error(&gDbgErrMismatch, "Existing Module %d doesn't match our %d", (int)h->module,
                  m_Region);
            result = QTRACE_FAILED;
        }
        if (result != 0) {
            // Another program's layout: keep our own data instead of pointers into theirs.
            // Should the private pages not replace the shared ones, the other program's
            // region stays mapped here and is not written: the process is told and must not
            // go on tracing.
            if (mmap((void*)m_Base, total, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
                result = errno;
                Error(&gDbgErrIpc,
                      "Can't unmap the mismatched region from %p for total size 0x%x: %s",
                      (void*)m_Base, total, strerror(result));
            } else {
                memcpy((void*)m_DataStart, saved, m_DataSize);
                m_MappedSize = 0;
            }
        } else {
            Trace(&DBG_TR_SHMEM, "Attached existing region");
        }
    }
    struct flock fl;
    if (result == 0 && UseLock(fd, F_RDLCK, F_OFD_SETLK, &fl)) {
        m_UseFd = fd;
        flock(fd, LOCK_UN);
    } else {
        flock(fd, LOCK_UN);
        close(fd);
    }
    free(saved);
    if (result != 0)
        return result;

    QdbgMsg_t msg;
    memset(&msg, 0, sizeof msg);
    msg.hdr.type = ATTACH_REGION;
    msg.region = m_Region;
    msg.u.r.addr = (uint32_t)m_Base;
    msg.u.r.arg = m_DataSize;
    if (TraceShmem::SendCmd(&msg) == 0)
        Trace(&DBG_TR_SHMEM_DET, "Sent ATTACH_REGION command to debug server");
    return 0;
}

int TraceShmemRegion::DetachClient() {
    if (!IsMapped())
        return 0;
    // The program keeps a private copy of its data, so flags stay readable afterwards.
    uint32_t total = m_MappedSize;
    void* copy = malloc(m_DataSize ? m_DataSize : 1);
    if (copy)
        memcpy(copy, (void*)m_DataStart, m_DataSize);
    if (mmap((void*)m_Base, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
             -1, 0) == MAP_FAILED) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't unmap region from %p for total size 0x%x: %s", (void*)m_Base,
              total, strerror(err));
        free(copy);
        return err;
    }
    if (copy)
        memcpy((void*)m_DataStart, copy, m_DataSize);
    free(copy);
    m_MappedSize = 0;
    if (m_UseFd >= 0) {
        close(m_UseFd);
        m_UseFd = -1;
    }
    Trace(&DBG_TR_SHMEM_DET, "Unmapped client region from %p for total size 0x%x", (void*)m_Base,
          total);
    QdbgMsg_t msg;
    memset(&msg, 0, sizeof msg);
    msg.hdr.type = DETACH_REGION;
    msg.region = m_Region;
    if (TraceShmem::SendCmd(&msg) == 0)
        Trace(&DBG_TR_SHMEM_DET, "Sent DETACH_REGION command to debug server");
    return 0;
}

void TraceShmemRegion::RecordArray(const TraceMaskArrayHdr_t* hdr, int delta) {
    TraceShmemRegionArrays* a = GetArrays();
    if (a == nullptr || m_UseFd < 0 || (unsigned)hdr->contextType >= NUM_CONTEXT_TYPES)
        return;
    flock(m_UseFd, LOCK_EX);
    int c = hdr->contextType;
    if (delta > 0) {
        a->hdr[c] = (uint32_t)(uintptr_t)hdr;
        a->clients[c]++;
    } else if (a->clients[c] > 0 && --a->clients[c] == 0) {
        a->hdr[c] = 0;
    }
    flock(m_UseFd, LOCK_UN);
}

bool TraceShmemRegion::InUse() const {
    int fd = shm_open(m_Name, O_RDWR, 0);
    if (fd < 0)
        return false;
    struct flock fl;
    bool used = UseLock(fd, F_WRLCK, F_OFD_GETLK, &fl) && fl.l_type != F_UNLCK;
    close(fd);
    return used;
}

// The header of a region's object as a client of this program's layout wrote it: its
// data size, or -1.
static long KeptDataSize(int fd, int region, uintptr_t base) {
    TraceShmemRegionHdr h;
    struct stat st;
    if (fstat(fd, &st) != 0 || pread(fd, &h, sizeof h, 0) != (ssize_t)sizeof h)
        return -1;
    if (memcmp(h.magic, "GBDQ", 4) != 0 || h.version != 0 || h.module != (uint32_t)region ||
        h.dataStart != base + QDEBUG_SHM_HDR_SIZE || h.dataEnd < h.dataStart ||
        h.dataEnd - h.dataStart > QDEBUG_SHM_SECT_SIZE ||
        (uint64_t)st.st_size < QDEBUG_SHM_HDR_SIZE + (uint64_t)(h.dataEnd - h.dataStart))
        return -1;
    return (long)(h.dataEnd - h.dataStart);
}

int TraceShmemRegion::MapKept() {
    int fd = shm_open(m_Name, O_RDWR, 0);
    if (fd < 0) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't open region: %s", strerror(err));
        return err;
    }
    long size = KeptDataSize(fd, m_Region, m_Base);
    close(fd);
    if (size < 0) {
        Error(&gDbgErrMismatch, "Kept region has no valid header");
        return QTRACE_FAILED;
    }
    return MapServer((uint32_t)size);
}

int TraceShmemRegion::AttachServer() {
    // A region that running clients map is theirs: a daemon started again (after it was
    // killed, or stopped while they ran) keeps it, and with it their masks and arrays.
    m_Kept = false;
    int kept = shm_open(m_Name, O_RDWR, 0);
    if (kept >= 0) {
        bool keep = InUse() && KeptDataSize(kept, m_Region, m_Base) >= 0;
        close(kept);
        if (keep) {
            m_Kept = true;
            Trace(&DBG_TR_SHMEM, "Kept region in use by running clients");
            return 0;
        }
    }
    int fd = shm_open(m_Name, O_RDWR | O_CREAT | O_EXCL, QDBG_IPC_MODE);
    if (fd < 0 && errno == EEXIST) {
        if (shm_unlink(m_Name) != 0) {
            int err = errno;
            Error(&gDbgErrIpc, "Can't create or delete existing region: %s", strerror(err));
            return err;
        }
        fd = shm_open(m_Name, O_RDWR | O_CREAT | O_EXCL, QDBG_IPC_MODE);
        if (fd < 0) {
            int err = errno;
            Error(&gDbgErrIpc, "Can't recreate region: %s", strerror(err));
            return err;
        }
        Trace(&DBG_TR_SHMEM_DET, "Deleted & recreated region");
    } else if (fd < 0) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't create region: %s", strerror(err));
        return err;
    }
    // shm_open applies the umask; the region is the owner's alone either way.
    fchmod(fd, QDBG_IPC_MODE);
    Trace(&DBG_TR_SHMEM_DET, "Created region");
    int rc = 0;
    if (ftruncate(fd, sizeof(TraceShmemRegionHdr)) != 0) {
        rc = errno;
        Error(&gDbgErrIpc, "Can't set size of region to 0x%x: %s",
              (unsigned)sizeof(TraceShmemRegionHdr), strerror(rc));
    }
    close(fd);
    return rc;
}

int TraceShmemRegion::DetachServer() {
    if (shm_unlink(m_Name) != 0) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't delete region: %s", strerror(err));
        return err;
    }
    Trace(&DBG_TR_SHMEM_DET, "Deleted region");
    return 0;
}

int TraceShmemRegion::MapServer(uint32_t dataSize) {
    if (dataSize > QDEBUG_SHM_SECT_SIZE) {
        Error(&gDbgErrIpc, "Can't map region for 0x%x data bytes: %s", dataSize, strerror(EINVAL));
        return EINVAL;
    }
    const uint32_t total = GetTotalSizeFromDataSize(dataSize);
    if (m_MappedSize >= total)
        return 0;
    int fd = shm_open(m_Name, O_RDWR, 0);
    if (fd < 0) {
        int err = errno;
        Error(&gDbgErrIpc, "Can't open region: %s", strerror(err));
        return err;
    }
    // Reading past the object's end would fault: the client must have sized it first.
    struct stat st;
    if (fstat(fd, &st) != 0 || (uint64_t)st.st_size < total) {
        Error(&gDbgErrIpc, "Can't map region for 0x%x data bytes: %s", dataSize, strerror(EINVAL));
        close(fd);
        return EINVAL;
    }
    const bool expand = IsMapped();
    void* p = mmap((void*)m_Base, total, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    int err = errno;
    close(fd);
    if (p == MAP_FAILED) {
        if (expand) {
            Error(&gDbgErrIpc, "Can't expand region to data size 0x%x (from 0x%lx): %s", dataSize,
                  (long)GetDataSizeFromTotalSize(m_MappedSize), strerror(err));
        } else {
            Error(&gDbgErrIpc, "Can't map region for 0x%x data bytes: %s", dataSize, strerror(err));
        }
        return err;
    }
    if (expand) {
        Trace(&DBG_TR_SHMEM_DET, "Expanded region to data size 0x%x (from 0x%lx)", dataSize,
              (long)GetDataSizeFromTotalSize(m_MappedSize));
    } else {
        Trace(&DBG_TR_SHMEM_DET, "Mapped region for 0x%x data bytes", dataSize);
    }
    m_MappedSize = total;
    return 0;
}

// ---------------------------------------------------------------- TraceShmem

void TraceShmem::EnsureRegions() {
    for (int n = 0; n < QDEBUG_SHM_NUM_SECTIONS; ++n) {
        if (s_Regions[n] == nullptr)
            s_Regions[n] = new TraceShmemRegion(n);
    }
}

int TraceShmem::Init(bool server) {
    if (s_Initialized)
        return 0;
    s_Server = server;
    EnsureRegions();
    if (server) {
        for (auto* r : s_Regions)
            r->AttachServer();
    }
    Trace(&DBG_TR_SHMEM_DET, 0, "Initialized TraceShmem regions");
    s_CmdQueue = new DebugctlQueue(server, server);
    if (!s_CmdQueue->IsValid()) {
        int err = s_CmdQueue->GetError();
        Error(&gDbgErrIpc, 0,
              server ? "Can't create Qdebug Command Queue" : "Can't open Qdebug Command Queue");
        delete s_CmdQueue;
        s_CmdQueue = nullptr;
        return err ? err : EINVAL;
    }
    Trace(&DBG_TR_SHMEM_DET, 0,
          server ? "Created Qdebug Command Queue" : "Opened Qdebug Command Queue");
    s_Initialized = true;
    return 0;
}

int TraceShmem::Shutdown(bool keepInUse) {
    EnsureRegions();
    if (s_Server) {
        int left = 0;
        for (auto* r : s_Regions) {
            if (keepInUse && r->InUse())
                ++left;
            else
                r->DetachServer();
        }
        if (left > 0)
            Trace(&DBG_TR_SHMEM, 0, "Deleted the shared mem regions but %d in use by clients",
                  left);
        else
            Trace(&DBG_TR_SHMEM, 0, "Deleted all shared mem regions");
        delete s_CmdQueue;
        s_CmdQueue = nullptr;
        Trace(&DBG_TR_SHMEM, 0, "Deleted Qdebug Command Queue");
    } else {
        for (auto* r : s_Regions)
            r->DetachClient();
        Trace(&DBG_TR_SHMEM, 0, "Detached all shared mem regions");
        delete s_CmdQueue;
        s_CmdQueue = nullptr;
    }
    s_Initialized = false;
    return 0;
}

TraceShmemRegion* TraceShmem::GetRegion(int n) {
    if (!IsIndexValid(n))
        return nullptr;
    EnsureRegions();
    return s_Regions[n];
}

bool TraceShmem::IsValidDataAddr(const void* p) {
    TraceShmemRegion* r = GetRegion(TraceShmemRegion::GetIndexFromAddr(p));
    return r != nullptr && r->IsValidDataAddr(p);
}

int TraceShmem::SendCmd(QdbgMsg_t* msg) {
    msg->hdr.word8 = 0;
    msg->hdr.flags = 0;
    int rc = s_CmdQueue ? s_CmdQueue->SendMsg(msg, QDBG_MSG_SIZE) : ENOENT;
    if (rc != 0) {
        Error(&gDbgErrIpc, 0, "Failed to send debugctl msg type %ld: %s", (long)msg->hdr.type,
              strerror(rc));
    }
    return rc;
}

int TraceShmem::WaitForCmd(QdbgMsg_t& msg, int& received) {
    if (s_CmdQueue == nullptr)
        return ENOENT;
    return s_CmdQueue->RecvMsg(&msg, QDBG_MSG_SIZE, &received);
}

int TraceShmem::WakeCmdWait() {
    if (s_CmdQueue == nullptr)
        return ENOENT;
    QdbgMsg_t msg;
    memset(&msg, 0, sizeof msg);
    msg.hdr.type = DETACH_REGION;
    return s_CmdQueue->SendMsg(&msg, sizeof msg);
}

void TraceShmem::Trace(const TraceFlag_t* flag, int pid, const char* fmt, ...) {
    if (!mtrflag(flag, 0))
        return;
    va_list ap;
    va_start(ap, fmt);
    TraceLine(flag, IpcOrigin(pid), fmt, ap);
    va_end(ap);
}

void TraceShmem::Error(const Error_t* err, int pid, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ErrorLine(err, IpcOrigin(pid), fmt, ap);
    va_end(ap);
}

bool TraceShmem::IsValidArray(const TraceMaskArrayHdr_t* hdr, const char** what) {
    *what = "pArray";
    TraceShmemRegion* r = GetRegion(TraceShmemRegion::GetIndexFromAddr(hdr));
    if (r == nullptr || !r->IsMappedRange(hdr, sizeof *hdr))
        return false;
    if ((unsigned)hdr->module >= NUM_MODULE_TYPES || (int)hdr->module != r->GetRegionNum() ||
        (unsigned)hdr->contextType >= NUM_CONTEXT_TYPES)
        return false;
    *what = "pArray->masks";
    if (!r->IsMappedRange(trace_array_masks(hdr),
                          gContextInstances[hdr->contextType] * sizeof(TraceMask_t)))
        return false;
    *what = "pArray->hdr.pDescription";
    if (!r->IsMappedString(hdr->pDescription))
        return false;
    for (TraceFlag_t** pp = hdr->ppFlags;; ++pp) {
        *what = "pArray->hdr.ppFlags";
        if (!r->IsMappedRange(pp, sizeof *pp))
            return false;
        TraceFlag_t* f = *pp;
        if (f == nullptr)
            break;
        *what = "pFlag";
        if (!r->IsMappedRange(f, sizeof *f))
            return false;
        *what = "pFlag->pDescription";
        if (!r->IsMappedString(f->pDescription))
            return false;
        *what = "pFlag->pParentArray";
        if (f->pParentArray != hdr)
            return false;
    }
    *what = nullptr;
    return true;
}

}  // namespace Quor

using namespace Quor;

int trace_shmem_init(void) {
    return TraceShmem::Init(false);
}

int TraceShmemIsServer(void) {
    return TraceShmem::IsServer() ? 1 : 0;
}

namespace {
[[noreturn]] void OutOfRange(const char* what, const void* p) {
    printf("ERROR: %s out of range, ptr = %p\n", what, p);
    fflush(stdout);
    abort();
}

// Asks the debug server to register (with default_mask) or deregister the array at hdr of
// region n; name is the command's name for the trace line of a sent command.
int SendArrayCmd(int32_t type, const char* name, int n, const TraceMaskArrayHdr_t* hdr,
                 uint32_t default_mask) {
    QdbgMsg_t msg;
    memset(&msg, 0, sizeof msg);
    msg.hdr.type = type;
    msg.region = n;
    msg.u.r.addr = (uint32_t)(uintptr_t)hdr;
    msg.u.r.arg = default_mask;
    int rc = TraceShmem::SendCmd(&msg);
    if (rc == 0)
        TraceShmem::Trace(&DBG_TR_SHMEM_DET, 0, "Sent %s command to debug server", name);
    return rc;
}
}  // namespace

int trace_shmem_register_array(TraceMaskArrayHdr_t* hdr, uint32_t default_mask) {
    if (TraceShmem::IsServer())
        return 0;
    int n = TraceShmemRegion::GetIndexFromAddr(hdr);
    TraceShmemRegion* r = TraceShmem::GetRegion(n);
    // Without fixed sections the array stays the process's own.
    if (r == nullptr || !r->HasFixedSection())
        return QTRACE_FAILED;
    if (n != (int)hdr->module)
        OutOfRange("pArray", hdr);
    if (!r->IsValidDataAddr(hdr))
        OutOfRange("pArray", hdr);
    if (!r->IsValidDataAddr(hdr->pDescription))
        OutOfRange("pArray->hdr.pDescription", hdr->pDescription);
    if (!r->IsValidDataAddr(hdr->ppFlags))
        OutOfRange("pArray->hdr.ppFlags", hdr->ppFlags);
    for (TraceFlag_t** pp = hdr->ppFlags; *pp; ++pp) {
        if (!r->IsValidDataAddr(*pp))
            OutOfRange("pFlag", *pp);
        if (!r->IsValidDataAddr((*pp)->pDescription))
            OutOfRange("pFlag->pDescription", (*pp)->pDescription);
        if (!r->IsValidDataAddr((*pp)->pParentArray))
            OutOfRange("pFlag->pParentArray", (*pp)->pParentArray);
    }
    if (!r->IsMapped())
        r->AttachClient();
    r->RecordArray(hdr, 1);
    return SendArrayCmd(TRACE_REGISTER, "TRACE_REGISTER", n, hdr, default_mask);
}

int trace_shmem_deregister_array(TraceMaskArrayHdr_t* hdr) {
    if (TraceShmem::IsServer())
        return 0;
    int n = TraceShmemRegion::GetIndexFromAddr(hdr);
    TraceShmemRegion* r = TraceShmem::GetRegion(n);
    if (r == nullptr || !r->HasFixedSection())
        return QTRACE_FAILED;
    r->RecordArray(hdr, -1);
    return SendArrayCmd(TRACE_DEREGISTER, "TRACE_DEREGISTER", n, hdr, 0);
}

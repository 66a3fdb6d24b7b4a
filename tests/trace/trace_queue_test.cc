// The debug queues and the shared regions, in this binary's own IPC namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <string>

#include "nms/nms_qtraces.h"
#include "quor_debug.h"
#include "trace_internal.h"
#include "util/qdebug_ipc.h"
#include "util/trace_shmem.h"

using namespace Quor;

// The address at which the next private anonymous fixed mapping fails as the kernel's
// refusal would (ENOMEM); 0 for none.  Every other mapping of this program is made as
// asked.
static std::atomic<uintptr_t> g_FailPrivateFixedAt{0};

extern "C" void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
    const int kPrivateFixed = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
    if ((flags & kPrivateFixed) == kPrivateFixed && addr != nullptr &&
        g_FailPrivateFixedAt.exchange(0) == reinterpret_cast<uintptr_t>(addr)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(syscall(SYS_mmap, addr, len, prot, flags, fd, off));
}

namespace {

int QueueMode(int key) {
    int id = msgget(key, 0);
    struct msqid_ds ds;
    if (id == -1 || msgctl(id, IPC_STAT, &ds) != 0)
        return -1;
    return ds.msg_perm.mode & 0777;
}

TEST(TraceQueue, LogRecordsCarryTheLineAndLongOnesAreCut) {
    DbgLogQueue daemonSide(true, true);
    ASSERT_TRUE(daemonSide.IsValid());
    EXPECT_EQ(QueueMode(DBG_LOG_Q_KEY), 0600);
    ASSERT_EQ(trace_log_init(), 0);

    NmsMask.mask[0] = NMS_TRFLG.bitValue;  // local: no region is attached here
    qtrace_uncond(&NMS_TRFLG, 0, "short %d", 1);
    std::string longText(250, 'z');
    Error_t err = {MODULE_NMS, CONTEXT_ATS, SEV_ERROR_RECOVERABLE, 2};
    QError(&err, 9, "%s", longText.c_str());

    QdbgLogMsg_t rec;
    int received = 0;
    ASSERT_EQ(daemonSide.RecvMsg(&rec, QDBG_LOG_RECV_SIZE, &received), 0);
    std::string text(rec.text, rec.length);
    EXPECT_EQ(rec.hdr.type, 1);
    EXPECT_EQ(rec.hdr.flags, 0);
    EXPECT_EQ(rec.hdr.pid, getpid());
    EXPECT_EQ(rec.severity, SEV_TRACE);
    EXPECT_EQ(rec.module, MODULE_NMS);
    EXPECT_EQ(rec.contextType, CONTEXT_GLOBAL);
    EXPECT_EQ(received, rec.length + 40);
    EXPECT_EQ(rec.hdr.length, rec.length + 40);
    EXPECT_EQ(text.substr(text.size() - 12), std::string("MS: short 1\n")) << text;
    EXPECT_EQ(rec.text[rec.length], '\0');

    ASSERT_EQ(daemonSide.RecvMsg(&rec, QDBG_LOG_RECV_SIZE, &received), 0);
    EXPECT_EQ(rec.hdr.flags & QDBG_LOG_FLAG_CUT, QDBG_LOG_FLAG_CUT);
    EXPECT_EQ(rec.length, 200);
    EXPECT_EQ(received, 240);
    EXPECT_EQ(rec.severity, SEV_ERROR_RECOVERABLE);
    EXPECT_EQ(rec.contextType, CONTEXT_ATS);
    EXPECT_EQ(rec.instance, 9);
    text.assign(rec.text, 200);
    EXPECT_NE(text.find("*****ERROR***** (ATS 9) NMS: zzz"), std::string::npos) << text;
    EXPECT_EQ(text.back(), 'z');
    TraceLogShutdownForTest();
}

TEST(TraceQueue, StaleQueueIsDeletedAndRecreatedOwnerOnly) {
    int stale = msgget(DEBUGCTL_Q_KEY, IPC_CREAT | 0666);
    ASSERT_NE(stale, -1);
    DebugTraceMask.mask[0] |= DBG_TR_SHMEM_DET.bitValue;
    testing::internal::CaptureStderr();
    {
        DebugctlQueue q(true, true);
        ASSERT_TRUE(q.IsValid());
        EXPECT_NE(q.GetQueueId(), stale);
        EXPECT_EQ(QueueMode(DEBUGCTL_Q_KEY), 0600);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Deleted & recreated DebugctlQ"), std::string::npos) << err;
    EXPECT_EQ(msgget(DEBUGCTL_Q_KEY, 0), -1);  // the creator removed it
    DebugTraceMask.mask[0] &= ~DBG_TR_SHMEM_DET.bitValue;
}

TEST(TraceQueue, ServerCreatesRegionsAndQueueAndExecCmdIsCut) {
    ASSERT_EQ(TraceShmem::Init(true), 0);
    for (int n : {0, 9, 31}) {
        char path[64];
        snprintf(path, sizeof path, "/dev/shm/qdebug_shm_%02x", n);
        struct stat st;
        ASSERT_EQ(stat(path, &st), 0) << path;
        EXPECT_EQ(st.st_size, 24);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(QueueMode(DEBUGCTL_Q_KEY), 0600);

    std::string cmd(200, 'c');
    ASSERT_EQ(TraceExecCmd(cmd.c_str(), QCMD_OUT_Q_KEY), 0);
    QdbgMsg_t msg;
    int received = 0;
    ASSERT_EQ(TraceShmem::WaitForCmd(msg, received), 0);
    EXPECT_EQ(received, QDBG_MSG_SIZE);
    EXPECT_EQ(msg.hdr.type, EXEC_CMD);
    EXPECT_EQ(msg.hdr.length, QDBG_MSG_SIZE);
    EXPECT_EQ(msg.region, QCMD_OUT_Q_KEY);
    EXPECT_EQ(std::string(msg.u.text), cmd.substr(0, 127));

    testing::internal::CaptureStderr();
    TraceShmem::Shutdown();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(access("/dev/shm/qdebug_shm_00", F_OK), 0);
    EXPECT_EQ(msgget(DEBUGCTL_Q_KEY, 0), -1);
}

// This process plays the first client of region 9 against a region object and command
// queue made as the daemon makes them.
TEST(TraceQueue, FirstClientInitialisesTheSharedRegionAndTheDaemonCheckFindsIt) {
    int fd = shm_open("qdebug_shm_09", O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 24), 0);
    DebugctlQueue daemonQueue(true, true);
    ASSERT_TRUE(daemonQueue.IsValid());
    ASSERT_EQ(TraceShmem::Init(false), 0);
    TraceResetForTest();

    ASSERT_EQ(trace_register_array(&NmsMask.hdr, 0), 0);
    TraceShmemRegion* r = TraceShmem::GetRegion(9);
    ASSERT_TRUE(r->IsMapped());
    EXPECT_EQ((uintptr_t)&NmsMask, r->GetDataStartAddr() + ((uintptr_t)&NmsMask - 0x50900100));
    EXPECT_EQ(r->GetDataStartAddr(), 0x50900100u);

    // What the daemon receives: ATTACH_REGION, then TRACE_REGISTER.
    QdbgMsg_t msg;
    int received;
    ASSERT_EQ(daemonQueue.RecvMsg(&msg, QDBG_MSG_SIZE, &received), 0);
    EXPECT_EQ(msg.hdr.type, ATTACH_REGION);
    EXPECT_EQ(msg.region, 9);
    EXPECT_EQ(msg.u.r.addr, 0x50900000u);
    EXPECT_EQ(msg.u.r.arg, r->GetDataSize());
    ASSERT_EQ(daemonQueue.RecvMsg(&msg, QDBG_MSG_SIZE, &received), 0);
    EXPECT_EQ(msg.hdr.type, TRACE_REGISTER);
    EXPECT_EQ(msg.u.r.addr, (uint32_t)(uintptr_t)&NmsMask.hdr);

    // Another mapping of the object sees the header and every mask change.
    size_t total = r->GetMappedSize();
    char* other = (char*)mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(other, MAP_FAILED);
    auto* hdr = reinterpret_cast<TraceShmemRegionHdr*>(other);
    EXPECT_EQ(std::string(hdr->magic, 4), "GBDQ");
    EXPECT_EQ(hdr->dataStart, 0x50900100u);
    EXPECT_EQ(hdr->dataEnd, (uint32_t)r->GetDataEndAddr());
    EXPECT_EQ(hdr->module, 9u);
    EXPECT_EQ(hdr->pid, (uint32_t)getpid());
    uint32_t* sharedMask = (uint32_t*)(other + ((uintptr_t)&NmsMask.mask[0] - 0x50900000));
    NmsMask.mask[0] = 0x1234;
    EXPECT_EQ(*sharedMask, 0x1234u);
    *sharedMask = 0x4;
    EXPECT_TRUE(mtrflag(&NMS_TRFLG, 0));

    // The daemon-side address check.
    const char* what = nullptr;
    EXPECT_TRUE(TraceShmem::IsValidArray(&NmsMask.hdr, &what));
    TraceMaskArrayHdr_t fake = NmsMask.hdr;
    EXPECT_FALSE(TraceShmem::IsValidArray(&fake, &what));
    EXPECT_STREQ(what, "pArray");
    EXPECT_FALSE(TraceShmem::IsValidArray((TraceMaskArrayHdr_t*)0x50a00100, &what));
    EXPECT_FALSE(TraceShmem::IsValidArray((TraceMaskArrayHdr_t*)(0x50900000 + total - 8), &what));
    TraceFlag_t* heapList[] = {nullptr};
    TraceFlag_t** saved = NmsMask.hdr.ppFlags;
    NmsMask.hdr.ppFlags = heapList;
    EXPECT_FALSE(TraceShmem::IsValidArray(&NmsMask.hdr, &what));
    EXPECT_STREQ(what, "pArray->hdr.ppFlags");
    NmsMask.hdr.ppFlags = saved;

    // A region laid out by another program is refused, and ours stays intact and private.
    hdr->dataEnd += 8;
    testing::internal::CaptureStderr();
    TraceShmemRegion again(9);
    EXPECT_EQ(again.AttachClient(), QTRACE_FAILED);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Existing EndAddr"), std::string::npos) << err;
    EXPECT_STREQ(NmsMask.hdr.pDescription, "Network Management subsystem Global Flags");
    EXPECT_EQ(NmsMask.mask[0], 0x4u);
    NmsMask.mask[0] = 0x8;
    EXPECT_EQ(*sharedMask, 0x4u);

    munmap(other, total);
    close(fd);
    shm_unlink("qdebug_shm_09");
}

// A region laid out by another program, whose shared pages cannot be replaced by private
// ones again: the attach fails and says so, and the other program's region is not written
// with this program's data.
TEST(TraceQueue, AMismatchedRegionThatStaysMappedIsNotWrittenWithOurData) {
    TraceShmemRegion probe(9);
    ASSERT_GT(probe.GetDataSize(), 0u);
    const uint32_t total = TraceShmemRegion::GetTotalSizeFromDataSize(probe.GetDataSize());
    const uintptr_t base = probe.GetBaseAddr(), start = probe.GetDataStartAddr();
    shm_unlink("qdebug_shm_09");
    int fd = shm_open("qdebug_shm_09", O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, total), 0);
    char* other = (char*)mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(other, MAP_FAILED);
    // The other program's data: ours, but for the mask, and other bounds in its header.
    memcpy(other + (start - base), (const void*)start, probe.GetDataSize());
    auto* hdr = reinterpret_cast<TraceShmemRegionHdr*>(other);
    memcpy(hdr->magic, "GBDQ", 4);
    hdr->dataStart = (uint32_t)start;
    hdr->dataEnd = (uint32_t)probe.GetDataEndAddr() + 8;
    hdr->module = 9;
    uint32_t* theirMask = (uint32_t*)(other + ((uintptr_t)&NmsMask.mask[0] - base));
    *theirMask = 0xE0E0E0E0;
    NmsMask.mask[0] = 0x55;

    g_FailPrivateFixedAt = base;
    testing::internal::CaptureStderr();
    TraceShmemRegion again(9);
    EXPECT_NE(again.AttachClient(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    g_FailPrivateFixedAt = 0;
    EXPECT_NE(err.find("Existing EndAddr"), std::string::npos) << err;
    EXPECT_NE(err.find("Can't unmap the mismatched region"), std::string::npos) << err;
    EXPECT_NE(err.find("Cannot allocate memory"), std::string::npos) << err;
    EXPECT_EQ(*theirMask, 0xE0E0E0E0u);

    testing::internal::CaptureStderr();
    again.DetachClient();
    testing::internal::GetCapturedStderr();
    munmap(other, total);
    close(fd);
    shm_unlink("qdebug_shm_09");
}

}  // namespace

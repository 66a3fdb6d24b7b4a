/*
 * The shared trace regions: region n holds the trace data of module n, at
 * 0x50000000 + n * 0x100000 in every process (a 0x100-byte header space, then the data
 * the program's section .qdebug_shmNN holds).  Clients map the POSIX shared-memory object
 * "qdebug_shm_NN" over their own section; the debug daemon creates the objects and maps
 * the ones clients attach.
 */
#ifndef QUOR_UTIL_TRACE_SHMEM_H
#define QUOR_UTIL_TRACE_SHMEM_H

#include <stddef.h>
#include <stdint.h>

#include "quor_debug.h"
#include "util/qdebug_ipc.h"

#define QDEBUG_SHM_NUM_SECTIONS 0x20
#define QDEBUG_SHM_START 0x50000000u
#define QDEBUG_SHM_SECT_OFFSET 0x100000u
#define QDEBUG_SHM_HDR_SIZE 0x100u
#define QDEBUG_SHM_SECT_SIZE 0x80000u

namespace Quor {

/* Header at the base of a mapped region (native byte order). */
struct TraceShmemRegionHdr {
    char magic[4]; /* "GBDQ" */
    uint32_t dataStart;
    uint32_t dataEnd;
    uint16_t version;
    uint16_t reserved;
    uint32_t pid;
    uint32_t module;
};
static_assert(sizeof(TraceShmemRegionHdr) == 24, "region header is 24 bytes");

/* The flag arrays that the clients of a region registered, kept in the header space right
 * after the header (written by the clients under the region's lock): a debug daemon
 * started again while they run learns them from here. */
struct TraceShmemRegionArrays {
    uint32_t hdr[5];    /* per context type: address of the array's header, 0 for none */
    int32_t clients[5]; /* per context type: processes that registered it */
};
static_assert(sizeof(TraceShmemRegionHdr) + sizeof(TraceShmemRegionArrays) <= QDEBUG_SHM_HDR_SIZE,
              "the arrays' record fits the header space");

class TraceShmemRegion {
  public:
    explicit TraceShmemRegion(int region);

    int AttachClient();
    int DetachClient();
    int AttachServer();
    int DetachServer();
    int MapServer(uint32_t dataSize);
    /* Server: maps a region kept at the start (IsKept) for the data size its header gives. */
    int MapKept();
    /* Server: the region was in use by running clients when the daemon started, and kept
     * with what they hold instead of being created afresh. */
    bool IsKept() const { return m_Kept; }
    /* Server: running clients still use the region. */
    bool InUse() const;
    /* Client: counts a registration (delta 1) or deregistration (-1) of an array of this
     * region in the region's record of arrays. */
    void RecordArray(const TraceMaskArrayHdr_t* hdr, int delta);
    /* The region's record of arrays, while mapped (else null). */
    TraceShmemRegionArrays* GetArrays() const {
        return IsMapped() ? (TraceShmemRegionArrays*)(m_Base + sizeof(TraceShmemRegionHdr))
                          : nullptr;
    }

    static uintptr_t GetRegionBaseAddr(int n) {
        return QDEBUG_SHM_START + (uintptr_t)n * QDEBUG_SHM_SECT_OFFSET;
    }
    static int GetIndexFromAddr(const void* p) {
        uintptr_t a = (uintptr_t)p;
        if (a < QDEBUG_SHM_START)
            return -1;
        return (int)((a - QDEBUG_SHM_START) / QDEBUG_SHM_SECT_OFFSET);
    }
    static uintptr_t GetGlobalStartAddr() { return QDEBUG_SHM_START; }
    static uintptr_t GetRegionOffset() { return QDEBUG_SHM_SECT_OFFSET; }
    static uint32_t GetHdrRsvdSpace() { return QDEBUG_SHM_HDR_SIZE; }
    static uint32_t GetDataSizeFromTotalSize(uint32_t t) { return t - QDEBUG_SHM_HDR_SIZE; }
    static uint32_t GetTotalSizeFromDataSize(uint32_t d) { return d + QDEBUG_SHM_HDR_SIZE; }

    int GetRegionNum() const { return m_Region; }
    const char* GetName() const { return m_Name; }
    uintptr_t GetBaseAddr() const { return m_Base; }
    uintptr_t GetDataStartAddr() const { return m_DataStart; }
    uintptr_t GetDataEndAddr() const { return m_DataEnd; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint32_t GetMappedSize() const { return m_MappedSize; }
    TraceShmemRegionHdr* GetHdr() const { return (TraceShmemRegionHdr*)m_Base; }
    bool IsMapped() const { return m_MappedSize != 0; }
    /* start <= p <= end of this program's data. */
    bool IsValidDataAddr(const void* p) const {
        return (uintptr_t)p >= m_DataStart && (uintptr_t)p <= m_DataEnd;
    }
    /* [p, p + len) lies inside the mapped data of the region (the daemon's check of the
     * addresses clients send). */
    bool IsMappedRange(const void* p, size_t len) const;
    /* A zero-terminated text that starts and ends inside the mapped data. */
    bool IsMappedString(const char* s) const;
    /* The program was linked with its trace sections at the fixed addresses. */
    bool HasFixedSection() const { return m_Fixed; }

    void Trace(const TraceFlag_t* flag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void Error(const Error_t* err, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  private:
    void ReserveRest();

    int m_Region;
    int m_Second = 0;
    char m_Name[35];
    uintptr_t m_Base;
    uintptr_t m_DataStart;
    uintptr_t m_DataEnd;
    uint32_t m_DataSize;
    uint32_t m_MappedSize = 0;
    bool m_Fixed;
    bool m_Kept = false;
    /* Client: the region's object, open for as long as the region is mapped; it holds a
     * shared lock on the object's first byte, which tells a starting daemon that the
     * region is in use. */
    int m_UseFd = -1;
};

class TraceShmem {
  public:
    static int Init(bool server);
    /* keepInUse: the server leaves the regions that running clients still use (a daemon
     * that stops while they run); otherwise it removes every region. */
    static int Shutdown(bool keepInUse = false);
    static TraceShmemRegion* GetRegion(int n);
    static bool IsIndexValid(int n) { return n >= 0 && n < QDEBUG_SHM_NUM_SECTIONS; }
    static bool IsValidDataAddr(const void* p);
    static int GetNumRegions() { return s_NumRegions; }
    static bool IsServer() { return s_Server; }
    static bool IsInitialized() { return s_Initialized; }

    static int SendCmd(QdbgMsg_t* msg);
    static int WaitForCmd(QdbgMsg_t& msg, int& received);
    // Ends a wait of WaitForCmd with a record of no command (a region's detach, which only
    // traces): for a daemon that stops on a signal. 0 or an error number.
    static int WakeCmdWait();

    static void Trace(const TraceFlag_t* flag, int pid, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));
    static void Error(const Error_t* err, int pid, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));

    /* Checks that a flag array header sent by a client, its description, flag list, flags
     * and their texts and its mask words all lie in the daemon's mapping of its region.
     * The failing item is named in *what. */
    static bool IsValidArray(const TraceMaskArrayHdr_t* hdr, const char** what);

  private:
    static void EnsureRegions();
    static bool s_Initialized;
    static bool s_Server;
    static int s_NumRegions;
    static TraceShmemRegion* s_Regions[QDEBUG_SHM_NUM_SECTIONS];
    static DebugctlQueue* s_CmdQueue;
};

}  // namespace Quor

#endif

/*
 * The debug queues: System V message queues between every tracing process and the debug
 * daemon, and the records they carry.
 *
 * Records are laid out as the queue carries them: a 32-bit message type at offset 0, then
 * the common head and the body.  SendMsg/RecvMsg move the type into the host's `long`
 * message type, so the bytes after it travel exactly as laid out here.
 */
#ifndef QUOR_UTIL_QDEBUG_IPC_H
#define QUOR_UTIL_QDEBUG_IPC_H

#include <stddef.h>
#include <stdint.h>

#include "quor_debug.h"

#define DEBUGCTL_Q_KEY 0x12345678
#define DBG_LOG_Q_KEY ((int)0xaa00aa00)
#define QCMD_OUT_Q_KEY ((int)0xaabbccdd)

/* Command types on DebugctlQ. */
enum QdbgMsgType_t {
    ATTACH_REGION = 1,
    DETACH_REGION = 2,
    TRACE_REGISTER = 3,
    TRACE_DEREGISTER = 4,
    EXEC_CMD = 5,
};

/* Common head of every record. */
typedef struct _QdbgMsgHdr_t {
    int32_t type;    /* message type, at least 1 */
    uint16_t length; /* record length including this head (SendMsg) */
    uint16_t zero;   /* 0 (SendMsg) */
    uint16_t word8;  /* 0 in commands; copied into a reply's done message */
    uint16_t flags;  /* log records: bit 0 = text cut */
    int32_t pid;     /* sender (SendMsg) */
} QdbgMsgHdr_t;

#define QDBG_CMD_TEXT_LEN 128
#define QDBG_MSG_SIZE 148

typedef struct _QdbgMsg_t {
    QdbgMsgHdr_t hdr;
    int32_t region; /* region number (types 1-4) or output queue key (type 5) */
    union {
        struct {
            uint32_t addr; /* base address of the region / address of the array header */
            uint32_t arg;  /* data size (type 1) / default mask (type 3) */
        } r;
        char text[QDBG_CMD_TEXT_LEN]; /* EXEC_CMD text, zero-terminated */
    } u;
} QdbgMsg_t;

#define QDBG_LOG_TEXT_MAX 200
#define QDBG_LOG_RECV_SIZE 240
#define QDBG_LOG_FLAG_CUT 0x0001

typedef struct _QdbgLogMsg_t {
    QdbgMsgHdr_t hdr;
    int32_t severity;
    int32_t module;
    int32_t contextType;
    uint16_t instance;
    uint16_t pad;
    int32_t length;
    char text[QDBG_LOG_TEXT_MAX + 1 + 3];
} QdbgLogMsg_t;

/* Replies of the debug daemon on the asker's output queue. */
enum QdbgReplyType_t { QDBG_REPLY_TEXT = 1, QDBG_REPLY_DONE = 2 };
#define QDBG_REPLY_MAX 276
#define QDBG_REPLY_TEXT_MAX (QDBG_REPLY_MAX - 16 - 1) /* 259 characters */

typedef struct _QdbgReplyMsg {
    QdbgMsgHdr_t hdr;
    union {
        char text[QDBG_REPLY_MAX - 16];
        int32_t result;
    } u;
} QdbgReplyMsg;

#ifdef __cplusplus
static_assert(sizeof(QdbgMsgHdr_t) == 16, "head is 16 bytes");
static_assert(sizeof(QdbgMsg_t) == QDBG_MSG_SIZE, "command record is 148 bytes");
static_assert(offsetof(QdbgMsg_t, u) == 20, "address/text at offset 20");
static_assert(offsetof(QdbgLogMsg_t, text) == 36, "log text at offset 36");
static_assert(sizeof(QdbgReplyMsg) == QDBG_REPLY_MAX, "reply is 276 bytes");

/* Permission of every debug queue and region: owner only. */
#define QDBG_IPC_MODE 0600

#include <atomic>

namespace Quor {

/* One System V message queue. */
class DbgIpcQueue {
  public:
    DbgIpcQueue(const char* name, int key, bool create, bool exclusive);
    virtual ~DbgIpcQueue();
    /* Fills length, zero word and pid, sends size - 4 bytes after the type without
     * waiting; 0 or an error number.  A queue opened (not created) that was removed under
     * the sender (its daemon was started again) is looked up again by its key. */
    virtual int SendMsg(void* record, int size);
    /* Waits for the next record of any type; *received = bytes + 4; 0 or error number. */
    virtual int RecvMsg(void* record, int size, int* received);
    /* An opened queue: looks the queue up again by its key; whether it is valid now. */
    bool Reopen();
    bool IsValid() const { return m_QueueId.load(std::memory_order_relaxed) != -1; }
    bool IsCreator() const { return (m_Flags & 0x200) != 0; }
    int GetQueueId() const { return m_QueueId.load(std::memory_order_relaxed); }
    int GetKey() const { return m_Key; }
    /* The error number of a failed construction (0 when valid). */
    int GetError() const { return m_Error; }

  protected:
    const char* m_Name;
    int m_Key;
    int m_Flags;
    /* Read and written by every thread that traces. */
    std::atomic<int> m_QueueId;
    int m_Error = 0;
};

class DebugctlQueue : public DbgIpcQueue {
  public:
    DebugctlQueue(bool create, bool exclusive)
        : DbgIpcQueue("DebugctlQ", DEBUGCTL_Q_KEY, create, exclusive) {}
};

class DbgLogQueue : public DbgIpcQueue {
  public:
    DbgLogQueue(bool create, bool exclusive)
        : DbgIpcQueue("DbgLogQ", DBG_LOG_Q_KEY, create, exclusive) {}
};

}  // namespace Quor
#endif

#endif

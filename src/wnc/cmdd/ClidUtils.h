/*
 * The request engine of the CLI daemon.  Every command handler builds one management
 * request, sends it from the reply mailbox 43 (ClidSendRequest) and waits for the
 * matching reply while the CLI connections stay served (ClidWaitReply).  The main
 * thread's reply loop (CmddMain.cc) reads mailbox 43 and queues each reply on the
 * session whose id it carries; the waiting session drops replies of older requests.
 */
#ifndef QUOR_CMDD_CLIDUTILS_H
#define QUOR_CMDD_CLIDUTILS_H

#include <pthread.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comm/UcommMailBox.h"
#include "nms/nms_mib.h"
#include "util/cli_core.h"
#include "util/file_lock.h"

/* The result of a table callback that has printed its own message. */
constexpr int CLID_CAUGHT = 10;
/* The session class of a request to the transport's control mailbox. */
constexpr uint32_t CLID_KPOST_CLASS = 0x10000;

extern Quor::UcommMailBox* gClidReplyMbox;

/* One received or made-up reply. */
class ClidReplyMsg {
  public:
    ClidReplyMsg(uint16_t session, uint16_t transaction, uint32_t class_type);
    ClidReplyMsg(const ClidReplyMsg&) = delete;
    ClidReplyMsg& operator=(const ClidReplyMsg&) = delete;

    /* Blocks until a message is on mailbox 43, reads it and decodes its header. */
    int32_t Receive();
    /* Reads the first record with the reader of the reply's class (a reply without
     * records changes nothing); the record's texts point into this reply, which must
     * outlive them. */
    void Decode(void* record);

    uint32_t GetOpType() const { return m_Hdr.m_OperationType; }
    uint32_t GetClassType() const { return m_Hdr.m_Id.m_ClassType; }
    uint16_t GetSessionId() const { return m_Hdr.m_SessionId; }
    uint16_t GetTransactionId() const { return m_Hdr.m_TransactionId; }
    int32_t GetOpStatus() const { return m_Hdr.m_OpStatus; }
    const _nms_naming_type_t& GetId() const { return m_Hdr.m_Id; }
    const _nms_message_header_t& GetHeader() const { return m_Hdr; }
    bool IsMore() const { return m_Hdr.m_MoreFlag != 0; }
    bool IsOk() const { return m_Status == 0; }
    /* The errno of a failed receive (0 when the receive did not fail on the socket). */
    int GetErrno() const { return m_Errno; }
    std::string GetError() const { return m_Error.str(); }
    int16_t GetFromMailbox() const { return m_From; }
    const std::string& Bytes() const { return m_Bytes; }
    /* The header's error text ("" when it has none). */
    const std::string& GetErrorDescr() const { return m_ErrorDescr; }
    /* Makes a made-up reply say that no answer came in time (seconds), and that the
     * request's change may still be applied when it asked for one. */
    void SetTimedOut(unsigned seconds, bool changes);
    /* Makes a transport control answer (120 bytes from mailbox 39) read as a reply of
     * the session that asked: KCM_OK becomes SUCCESS, anything else OTHER_ERROR. */
    void TakeAsKpostAnswer(uint16_t session, uint16_t transaction);

  private:
    std::string m_Bytes;
    std::string m_ErrorDescr;
    std::unique_ptr<_nms_buffer_t> m_Buf;
    _nms_message_header_t m_Hdr;
    int32_t m_Status;
    int m_Errno = 0;
    std::ostringstream m_Error;
    int16_t m_From = -1;
};

/* The request state of one CLI connection, made on its first request. */
class ClidSession {
  public:
    explicit ClidSession(uint16_t id);
    ~ClidSession();
    ClidSession(const ClidSession&) = delete;
    ClidSession& operator=(const ClidSession&) = delete;

    /* Queues a reply (the session owns it) and writes one wake-up byte. */
    void Push(ClidReplyMsg* reply);
    bool IsEmpty();
    size_t Size();
    ClidReplyMsg* Front();
    ClidReplyMsg* PopFront();
    void DropFront();
    /* Frees queued replies of other requests than the current one. */
    void DropStale();
    int WakeFd() const { return m_Pipe[0]; }
    void ReadWake();

    uint16_t m_Sequence = 0;
    uint16_t m_SessionId;
    uint32_t m_Class = NMS_CLASS_TYPE_NO_ENTRY;
    /* Whether the current request may change anything (not a read). */
    bool m_Changes = false;
    uint32_t m_Timeout = 5000;

  private:
    std::deque<ClidReplyMsg*> m_Queue;
    pthread_mutex_t m_Mutex;
    int m_Pipe[2] = {-1, -1};
};

/* The connection's session, made when make is set and it has none; null otherwise. */
ClidSession* ClidGetSession(_cli_context_t* ctx, bool make = true);

/* Sends one request of one record; 0, or QRET_FAILED after the operator's message. */
int ClidSendRequest(_cli_context_t* ctx, int16_t mailbox, uint32_t op, uint32_t class_type,
                    const void* record, uint16_t platform_type = 1, uint16_t platform_number = 1,
                    int16_t node = 0, int16_t instance = 0);
/* Sends raw bytes (not a management message) as the session's request of class
 * class_type; 0 or QRET_FAILED after the operator's message. */
int ClidSendBytes(_cli_context_t* ctx, int16_t mailbox, uint32_t class_type, const void* bytes,
                  uint32_t length);
/* Waits for the reply of the session's current request and returns it at the head of
 * the queue (never null); record, when given, receives the first record of a successful
 * reply.  A missing reply is made up: "Operation interrupted or timed out." after a break,
 * else the time-out's own text, and the command, should it fail, ends with
 * QRET_TIMED_OUT. */
ClidReplyMsg* ClidWaitReply(ClidSession* session, _cli_context_t* ctx, void* record,
                            bool report = true);
/* The same for the connection's own session; report clear: a missing reply is not
 * reported. */
ClidReplyMsg* ClidWait(_cli_context_t* ctx, void* record, bool report = true);
/* Drops the head of the connection's reply queue, if any. */
void ClidDropReply(_cli_context_t* ctx);
/* Sends one request of one record and waits for its reply, decoded into record when it
 * succeeds; 0 then. A refusal's status is printed; the result is QRET_FAILED for it and for
 * a reply that did not come. */
int ClidRequestOne(_cli_context_t* ctx, int16_t mailbox, uint32_t op, uint32_t class_type,
                   void* record, uint16_t platform_type = 1, uint16_t platform_number = 1,
                   int16_t node = 0, int16_t instance = 0);

/* The replies of one GET-ALL, taken out of the session's queue; they free themselves. */
using ClidReplyList = std::vector<std::unique_ptr<ClidReplyMsg>>;
/* Sends the GET_ALL_REQUEST and collects replies up to the first without the more flag
 * (stop_on_error: also at the first with a non-zero status, which is not collected).
 * The result is the last reply's status, CLID_CAUGHT when one was not OK or the send
 * failed. */
int ClidCollectAll(_cli_context_t* ctx, int16_t mailbox, uint32_t class_type, const void* record,
                   ClidReplyList* out, bool stop_on_error = false);
/* Sends the GET_ALL_REQUEST and hands every record of every successful reply to row(),
 * one record at a time, decoded into record (its texts valid during the call); the heading (when
 * given) is printed before the first row. A NO_SUCH_INSTANCE reply prints "No entries." and counts
 * as success; a reply that is not OK gives CLID_CAUGHT; any other status becomes the result. */
template <typename Row>
int ClidListAll(_cli_context_t* ctx, int16_t mailbox, uint32_t class_type, void* record,
                const char* heading, Row row);
int ClidListAllImpl(_cli_context_t* ctx, int16_t mailbox, uint32_t class_type, void* record,
                    const char* heading, void (*row)(void* arg, ClidReplyMsg* reply), void* arg);
template <typename Row>
int ClidListAll(_cli_context_t* ctx, int16_t mailbox, uint32_t class_type, void* record,
                const char* heading, Row row) {
    return ClidListAllImpl(
        ctx, mailbox, class_type, record, heading,
        [](void* arg, ClidReplyMsg* reply) { (*static_cast<Row*>(arg))(reply); }, &row);
}

/* An AP id from a command argument: a number, or a serial number n:n:n:n:n:n. */
int ClidParseApId(_cli_context_t* ctx, _mib_ats_entry_t* key, const char* text);
void ClidRebootNotice(_cli_context_t* ctx);
/* Prints the agent's own error text of a refused reply (the header's error description,
 * which carries its "Error: " prefix), on a line of its own; nothing when it has none.
 * Groups call it after their own message for the status. */
void ClidPrintAgentError(_cli_context_t* ctx, const ClidReplyMsg* reply);
/* The status a table callback returns for a reply: CLID_CAUGHT for a reply that is not OK;
 * for a refusal that carries the agent's error text, the status's line and then that text
 * are printed here and the result is CLID_CAUGHT (the command still fails); otherwise the
 * reply's status, which the CLI core prints. */
int ClidReplyStatus(_cli_context_t* ctx, const ClidReplyMsg* reply);
/* A boot-script name of the AP scripts folder: the full path (in path, 80 bytes) into
 * *dest, or an empty text for an empty name; too_long is the message for a long name (its
 * %d the longest name).  Names that would leave the folder are refused. */
int ClidParseScriptName(_cli_context_t* ctx, const char* name, char* path, const char** dest,
                        const char* too_long);
const char* ClidIfIndexName(uint32_t index, char* buffer, size_t size);

/* A persistent name-value file (the resolver file by default): its lines as they were
 * read, in order, comments and lines of one word included; a line's key is its first word
 * and its value the second.  The file stays locked against other writers (the agent's DNS
 * module) from the read to the write, or until the store goes. */
struct ClidPersistentStore {
    std::string path; /* the system path (below the root prefix) */
    std::vector<std::string> lines;
    Quor::FileLock lock;

    /* The values of the key's lines, in order. */
    std::vector<std::string> Values(const char* key) const;
    bool Has(const char* key, const char* value) const;
    /* Adds "key value" after the key's last line, or at the end. */
    void Insert(const char* key, const char* value);
    /* Removes the key's lines with that value (every line of the key for a null value);
     * false when there was none. */
    bool Remove(const char* key, const char* value = nullptr);
    /* Makes "key value" the key's only line, at the place of its first one (or at the end). */
    void Set(const char* key, const char* value);
};
/* Reads the file (null path: the resolver file), creating it empty when it does not
 * exist; 0, or QRET_FAILED after the store error. */
int ClidReadPersistentValue(ClidPersistentStore* store, _cli_context_t* ctx,
                            const char* path = nullptr);
/* Replaces the file with the store's lines (mode 0644) and unlocks it; 0, or QRET_FAILED
 * after the store error, the file then as it was. */
int ClidWritePersistentValue(ClidPersistentStore* store, _cli_context_t* ctx);

/* The kpost answer routing: the session and sequence waiting for mailbox 39, 0 when none. */
void ClidKpostWaiter(uint16_t* session, uint16_t* sequence);

#endif

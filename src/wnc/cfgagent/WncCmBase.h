// WncCmBase: the base of every configuration module of the agent.  It keeps the module's
// sending mailbox, dispatches a received management message by operation type to one
// handler per operation, forwards requests to the module's remote destination and relays
// the answers back (saved requests with their time-outs), and sends update notifications
// to the module's observers.
#ifndef QUOR_WNC_CFGAGENT_WNCCMBASE_H
#define QUOR_WNC_CFGAGENT_WNCCMBASE_H

#include <pthread.h>
#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <set>

#include "comm/NmsItSignal.h"
#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_buffer.h"
#include "nms/nms_enums.h"
#include "nms/nms_msg_io.h"

namespace Quor {

typedef struct _nms_update_observer_t {
    int16_t m_NodeType;
    int16_t m_NodeInstance;
    uint16_t m_MbxId;
    NmsClassType_t m_ClassType;
    _NmsOperationType_t m_OperationType;
    uint64_t m_FieldMask;
    bool m_Flag;
} _nms_update_observer_t;

// The options of every send of the agent core: unreliable, no resends, no notice.
const Options_t* UnreliableOptions();

// Reads the management header of a received payload into buf and hdr, in the old form
// when the version field reads 25 or less (oldForm set), else in the current form.
// False when the payload is too short for the header it announces.
bool ReadMessageHeader(const char* payload, uint32_t length, _nms_buffer_t& buf,
                       _nms_message_header_t& hdr, bool* oldForm = nullptr);

// Reads the header of a received request into buf and hdr. False, with
// "<who>::<fn> -> Invalid input parameter pNmsMgs" logged, when there is no message, and with
// "<who>::<fn> -> Mailbox message is corrupted" when its payload is empty or unreadable.
bool ReadRequestHeader(const NmsMailboxMsg* m, const char* who, const char* fn, _nms_buffer_t& buf,
                       _nms_message_header_t& hdr);

// True when hdr announces no more records than one message of its class may carry; else
// logs "<who>::<fn> -> Number of Records ... is too big" and gives false.
bool RecordCountFits(const _nms_message_header_t& hdr, const char* who, const char* fn);

// True when reading has run past the bytes the buffer holds.
inline bool NmsBufOverrun(const _nms_buffer_t& buf) {
    return buf.m_OutPos > buf.m_Size;
}

// The header of a message about one object of classType: the session and transaction
// ids, the operation, the current header version and the object's naming; all else zero.
_nms_message_header_t ObjectHeader(uint32_t session, uint32_t transaction,
                                   _NmsOperationType_t operation, CommNodeType_t platformType,
                                   uint16_t platformNumber, NmsClassType_t classType,
                                   uint32_t instance);

// The operation that answers a request: GET-RESPONSE for GET, GET-NEXT and GET-ALL,
// SET-RESPONSE, CREATE-RESPONSE, DELETE-RESPONSE for DELETE and FLUSH, ACTION-RESPONSE,
// CREATE-UPDATE-RESP; -1 for every operation that is no request (responses, notifications,
// alarms, no-operation), which gets no answer.
int32_t AnswerOperation(uint32_t operation);

// Sends a header-only answer to the request's sender from mailbox: the header with the
// answer operation, status and more flag 0.  A message that is not a request gets nothing:
// "<who>::SendResponse -> incoming message discarded." and 0.
int32_t SendHeaderAnswer(UcommMailBox* mailbox, const NmsMailboxMsg& request,
                         const _nms_message_header_t& header, _NmsOperationStatus_t status,
                         const char* who);

// Commits the change a request made: true when it is stored. When the database cannot
// store it, the change is undone (the database has reported why to the agent log and the
// system log) and hdr, the request's answer, becomes RESOURCE_ERROR with the database's
// reason as its text: the caller answers so, and neither audits, notifies nor passes on
// the change.
bool CommitAnswer(_nms_message_header_t& hdr);
// The same for steps that give a result code: 0, or QRET_COMMIT_FAILED (hdr's text set).
int CommitCode(_nms_message_header_t& hdr);
// The same for steps that give a result code and see no header: 0 or QRET_COMMIT_FAILED.
int CommitCode();

// The commits of one request: the configuration manager keeps one while a module handles
// a request, and the shared answer writers (AnswerCommitFailure) then answer a change
// whose commit failed, wherever in the module that commit was. The request's answers,
// notifications and work wait for its change's commit (commit_effects.h); op is the
// request's operation.
class RequestCommits {
  public:
    explicit RequestCommits(uint32_t op);
    ~RequestCommits();
    RequestCommits(const RequestCommits&) = delete;
    RequestCommits& operator=(const RequestCommits&) = delete;
    // Ends the request's part in its effects (commit_effects.h: its last change committed,
    // what it held sent); the destructor does so when it was not called.
    void End();
    // A commit of the calling thread has failed since this request began.
    bool Failed() const;
};
// When a commit of the request being handled has failed and hdr, its answer, says
// SUCCESS (or what a module makes of a failed write: DB_FAILED, DEL_DB_FAILED, ENTRY_EXIST,
// OTHER_ERROR): hdr becomes RESOURCE_ERROR with the database's reason as its text (after
// the module's own text, if any), and the result is true. The caller then sends it,
// without the change's notification. When a read of the request failed instead, an answer
// that says so or what a module makes of finding nothing (NO_SUCH_INSTANCE) becomes
// DB_FAILED with the database's reason: an operator is not told that what he asked for
// does not exist when it could not be read.
bool AnswerCommitFailure(_nms_message_header_t& hdr);
// The same for an answer made before its change's commit, which then failed: whether hdr
// was made RESOURCE_ERROR with the reason of the calling thread's last failed commit.
bool AnswerUndoneChange(_nms_message_header_t& hdr);

class WncCmBase {
  public:
    // Where a forwarded request went: only that mailbox may answer it.
    struct Destination {
        int16_t node, instance, mailbox;
    };

    WncCmBase();
    virtual ~WncCmBase();
    WncCmBase(const WncCmBase&) = delete;
    WncCmBase& operator=(const WncCmBase&) = delete;

    virtual int Init(UcommMailBox* localMailbox);
    virtual int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual void CleanupOutStdRequests();
    virtual int SendMsg(short nodeType, short nodeInstance, short mailbox, char* data,
                        unsigned length);
    virtual int SendMsgToSnmp(UcommMailBoxMsg* msg);
    virtual int ProcessRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ProcessResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ModifyRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ForwardRequest(char* data, unsigned length, NmsMailboxMsg* request);
    virtual int ForwardReply(NmsMailboxMsg& msg, _nms_buffer_t* buf);
    virtual int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ProcessCreateResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf);
    virtual int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ProcessSetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf);
    virtual int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ProcessDeleteResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf);
    virtual int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    virtual int ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf);
    virtual int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    virtual int ProcessGetNext(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    virtual int ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    virtual int ProcessDeleteNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf);
    virtual int ProcessOtherEvent(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf);
    virtual int ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr);
    virtual int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    _nms_buffer_t& buf);
    virtual int RegisterForUpdate(short nodeType, short nodeInstance, unsigned short mailbox,
                                  NmsClassType_t classType, _NmsOperationType_t operation,
                                  uint64_t fieldMask, bool flag);
    virtual int BroadcastUpdate(_nms_buffer_t& buf, const _nms_message_header_t& hdr,
                                uint64_t fieldMask, bool flag);
    virtual int ProcessAction(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    virtual int ProcessActionResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf);
    virtual void SendTimeoutResponse(const NmsMailboxMsg& request);
    virtual bool IsThisBrandOUI(unsigned char* address);
    // Called on the configuration manager's thread each time it has emptied its queues:
    // where a module finishes work it put off during a stream of messages.  The
    // milliseconds after which the module wants to be called again though no message
    // came (work it put off further), or 0.
    virtual uint32_t QueueDrained() { return 0; }

    static int MakeStringAttrCopy(char*& field);
    // MakeStringAttrCopy of each string field of a record at the given offsets (records
    // are packed: the fields are read and written by offset): 0, or the first failure, the
    // field that failed left null.
    static int MakeStringAttrCopies(void* record, std::initializer_list<size_t> offsets);
    // Frees the string fields at the given offsets of a record and sets them to null.
    static void FreeStringAttrs(void* record, std::initializer_list<size_t> offsets);
    static void DumpHex(const char* title, unsigned length, const unsigned char* data);

    UcommMailBox* GetLocalMailBox() const { return m_pLocalMailBox; }
    // Saved forwarded requests (for tests and the node managers).
    size_t OutStdRequestCount();
    size_t ObserverCount() const { return m_UpdateObservers.size(); }

  protected:
    // Writes into buf a request that is only a header (a GET or GET-ALL of one class at one
    // node) under the given transaction id, leaves that header in h, and returns a copy of
    // the message for the pending entry (null when memory is short).
    static UcommMailBoxMsg* WriteHeaderRequest(_nms_message_header_t& h, _nms_buffer_t& buf,
                                               _NmsOperationType_t op, CommNodeType_t nodeType,
                                               uint16_t nodeNumber, NmsClassType_t classType,
                                               uint16_t transactionId);

    // The outstanding requests, by the transaction id their answers carry.
    // Files a copy of msg under txid for the saved-request passes: 0, QRET_NO_MEMORY, or
    // QRET_NOT_INIT when txid is taken.
    int FilePending(uint16_t txid, const NmsMailboxMsg& msg);
    // The next transaction id that no outstanding request of this module holds.  The ids
    // are few (4,096) and a request nobody answers keeps its id for the saved-request
    // passes, so requests to thousands of APs come round to it again; the last one drawn
    // when every id is held.
    uint16_t FreeTransactionId();
    // A copy of the request txid for the caller to own: 0, QRET_NO_ENTRY when there is no
    // such request, or QRET_NO_MEMORY.
    int CopyPending(uint16_t txid, NmsMailboxMsg*& copy);
    // Forgets the request txid: its last answer came, or it could not be sent.
    void ForgetPending(uint16_t txid);
    // Forgets, without an answer to anyone, the requests of the agent's own (mailbox 29 of
    // this node) that went to node nodeId of type nodeType: a node that went away answers
    // none of them, and its next requests are filed afresh.  Relayed requests stay for
    // their answer or their time-out.
    void ForgetOwnRequestsTo(int16_t nodeType, uint16_t nodeId);
    // What CleanupOutStdRequests does with a request of the agent's own that timed out
    // (nobody waits for its answer).
    virtual void OwnRequestTimedOut();
    // Called once a forwarded message's exchange has ended (its last answer came, it timed
    // out, or it could not be sent), with the transaction id it went out under; may run on
    // the audit thread.  Modules that keep data for a forwarded message release it here.
    virtual void ForwardEnded(uint16_t /*txid*/) {}
    // The audit line of a change a peer has confirmed: clears the configuration manager's
    // line, lets build fill it (true when the change was applied), writes it to syslog when
    // the kept requester is the XML CLI (mailbox 71) and clears it again.
    static void WriteConfirmedAuditLine(const NmsMailboxMsg& request,
                                        const std::function<bool()>& build);

    UcommMailBox* m_pLocalMailBox;
    std::map<uint16_t, NmsMailboxMsg*> m_OutStdRequests;
    std::map<uint16_t, Destination> m_OutStdDestinations;
    int16_t m_RemoteNodeType;
    int16_t m_RemoteNodeInstance;
    int16_t m_RemoteMbxId;
    std::list<_nms_update_observer_t*> m_UpdateObservers;
    pthread_mutex_t m_OutStdRequestsMutex;

  private:
    // Files the saved request under txid (the caller holds m_OutStdRequestsMutex and has
    // checked that txid is free), and erases the request at it with its destination and
    // its place among the node's own requests (the caller deletes the message).
    void FileOutStd(uint16_t txid, NmsMailboxMsg* saved);
    std::map<uint16_t, NmsMailboxMsg*>::iterator EraseOutStd(
        std::map<uint16_t, NmsMailboxMsg*>::iterator at);

    // The agent's own outstanding requests by the node they went to (node type in the high
    // half, node id in the low), so that forgetting one node's requests costs what that node
    // holds, not what every node of a large fleet holds.  Kept with m_OutStdRequests under its
    // mutex: every request filed or forgotten goes through FileOutStd or EraseOutStd.
    std::map<uint32_t, std::set<uint16_t>> m_OwnRequestsByNode;
};

}  // namespace Quor

#endif

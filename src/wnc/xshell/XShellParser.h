/*
 * The XML CLI daemon's sessions.  XShellParser is one client session: the libxml2 SAX
 * user data (so its first member is the SAX table), the state of the request grammar,
 * the transaction being built and the answer being written.  XShellPipeParser is a
 * session on an accepted connection of the socket /opt/quor/var/run/xshell-pipe/pipe.
 */
#ifndef QUOR_XSHELL_XSHELLPARSER_H
#define QUOR_XSHELL_XSHELLPARSER_H

#include <libxml/parser.h>
#include <stdint.h>

#include <chrono>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "XShellQpapi.h"
#include "XShellSender.h"
#include "XShellWriter.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_msg_io.h"

extern bool gXShellTracing;

/* The five table entry points of the platform library, in this order. */
struct XShellQpapiTable {
    XShellQpapiIsTableFn IsTable;
    XShellQpapiClassNameFn ClassName;
    XShellQpapiPrintFn Print;
    XShellQpapiMsgToBufferFn MsgToBuffer;
    XShellQpapiClassMbxFn ClassMbx;
};

/* States of the request grammar. */
enum XShellState : int32_t {
    XS_BEFORE_ROOT = 0,
    XS_IN_SESSION = 1,
    XS_IN_TRANSACTION = 2,
    XS_IN_TABLE = 3,
    XS_IN_ENTRY = 4,
    XS_IN_ENTRY_FIELD = 5,
    XS_IN_FORM = 6,
    XS_IN_FORM_FIELD = 7,
    XS_ERROR = 8,
    XS_ENDED = 9,
};

class XShellParser {
  public:
    XShellParser();
    virtual ~XShellParser();
    XShellParser(const XShellParser&) = delete;
    XShellParser& operator=(const XShellParser&) = delete;

    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual ssize_t Read(char* buffer, size_t size, size_t* length) = 0;
    virtual void Write(const char* data, size_t length) = 0;
    virtual int GetFd() = 0;
    /* The session ends on bad input: the error line and the end of the session are
     * written even though the client has sent more. */
    virtual void EndWithError(const std::string& error) = 0;

    /* The id that the session's requests carry and its answers repeat. */
    uint16_t GetSessionId() const { return m_sessionId; }
    /* Feeds one chunk of client bytes to the push parser; its result. */
    int Feed(const char* bytes, size_t length);
    int32_t GetState() const { return m_state; }
    /* Why the grammar ended the session, "" when it did not. */
    const std::string& GetError() const { return m_error; }

    using Clock = std::chrono::steady_clock;
    /* A transaction sent gets its answer, or after this long without any message of it,
     * an error that says so. */
    static constexpr int kAgentSilenceMs = 5000;
    /* The client sends no more (end of file, or its Session closed): the session ends once
     * every transaction it sent is answered or timed out. */
    virtual void EndInput() { m_inputEnded = true; }
    /* Whether the client can no longer be written to. */
    virtual bool ClientGone() const { return false; }
    /* Whether the session has nothing left to do: its input ended and no transaction
     * waits for its answer (or no client is there to take it). */
    bool Done() const { return m_inputEnded && (m_waiting.empty() || ClientGone()); }
    /* Bad input after transactions were sent: the session reads no more, and ends with the
     * error (EndWithError) once those transactions are answered; false (nothing done) when
     * none waits for its answer or the client is gone. */
    bool EndAfterAnswers(const std::string& error);
    /* Answers each transaction whose agent has been silent too long with an error; the
     * next deadline of the others, when earlier than *next, goes into *next. */
    void ExpireOverdue(Clock::time_point now, Clock::time_point* next);

    /* Binds the table entry points of the library; false (naming the missing one in
     * *missing) when one is not there. */
    static bool BindLibrary(void* handle, const char** missing);
    /* Runs the daemon's loop; returns only when set-up fails, with the exit status. */
    static int RunSessionManager(void* handle);
    /* The open session with this id, or null. */
    static XShellParser* FindSession(uint16_t id);
    /* Handles one answer from the agent. */
    static void OutDispatch(Quor::UcommMailBoxMsg* message);

    static std::list<XShellParser*> m_sessions;
    static Quor::UcommMailBox* m_mbx;
    // Sends the requests of every session from m_mbx.
    static XShellSender* m_sender;
    // This node as a sender of answers (the mailbox's own address, read once).
    static int16_t m_ownNode;
    static int16_t m_ownInstance;
    static void* m_qpapiFuncs;
    static XShellQpapiTable m_qpapiFuncTable;

  protected:
    /* The error the session ends with once its transactions are answered ("" for none). */
    const std::string& LateError() const { return m_lateError; }
    void WriteStr(const std::string& text) { Emit(text.data(), text.size()); }
    // Text for the client: gathered while one answer message is written out (so that the
    // message goes to the client in one write), else written at once.
    void Emit(const char* data, size_t length) {
        if (m_gather)
            m_gathered.append(data, length);
        else
            Write(data, length);
    }
    void SetSessionId(uint16_t id) { m_sessionId = id; }

  private:
    static void StartDoc(void* ctx);
    static void EndDoc(void* ctx);
    static void StartEle(void* ctx, const xmlChar* name, const xmlChar** attributes);
    static void EndEle(void* ctx, const xmlChar* name);
    static void Characters(void* ctx, const xmlChar* text, int length);
    static void RefuseDtd(void* ctx, const xmlChar* name, const xmlChar* external_id,
                          const xmlChar* system_id);
    static int sWrite(void* context, const char* text, int length);

    void StartElement(const char* name, const xmlChar** attributes);
    void EndElement(const char* name);
    void StartTableOrForm(bool table, const xmlChar** attributes);
    void GrammarError(const std::string& why);
    /* Refuses the open transaction (the first reason kept): none of its requests is sent,
     * and its answer says status 6 (INVALID_PARAMETER) and why. */
    void RefuseTransaction(const std::string& why);
    /* Checks a Field's name and value against the Table's or Form's class. */
    void CheckField(const void* field);
    void WriteRefusal();
    void ReqSetReady();
    void SendRequest(const void* message, bool get_next);
    void Answer(const _nms_message_header_t& hdr, _nms_buffer_t* buf);
    void OpenAnswer(const _nms_message_header_t& hdr);
    void CloseAnswer();
    /* An answer of the transaction that is one error element (its status and text). */
    void WriteTransactionError(uint16_t transaction, int32_t status, const std::string& text);
    /* The open transaction is answered with an error for this part of it (status 6). */
    void Refuse(const std::string& why) { m_refusals.push_back(why); }
    /* The library's entry point symbol for a class of the registry and one of its fields
     * (their ClassInfo and FieldInfo; no field for the class's create), or null; null when
     * the name was not the registry's (cls null). */
    void* LookUp(const void* cls, const void* field, const std::string& symbol);

  public:
    xmlSAXHandler m_saxHandler;
    int32_t m_state = XS_BEFORE_ROOT;
    uint16_t m_agentMbx = 29;
    bool m_tagged = false;
    uint16_t m_transactionId = 0;
    std::string m_name;
    int32_t m_opType = 21;
    int32_t m_batchCmd = 0;
    std::string m_fieldName;
    std::string m_fieldValue;
    uint32_t m_startRecord = 0;
    uint32_t m_endRecord = 0;
    XShellRequestSet* m_requestSet = nullptr;
    xmlParserCtxtPtr m_parserCtxt = nullptr;
    uint16_t m_replyTransaction = 0;
    int32_t m_replyClass = 125;
    // The answer being written is a refused form's, inside a Body line of its status.
    bool m_replyFormBody = false;
    // The Table being read holds an Entry already: a request carries one record.
    bool m_entrySeen = false;

  private:
    uint16_t m_sessionId = 0;
    std::string m_error;
    // The transactions sent and not yet answered in full, by id: how many of their
    // requests wait for their last message, until when, and whether they change anything.
    struct Awaited {
        int requests = 0;
        Clock::time_point deadline;
        bool changes = false;
        int16_t mailbox = 0;  // where its last request went
    };
    std::map<uint16_t, Awaited> m_waiting;
    int16_t m_lastMailbox = 0;  // of the last request sent
    std::string m_lateError;
    // Why parts of the open transaction are not sent (answered at its end).
    std::vector<std::string> m_refusals;
    bool m_inputEnded = false;
    // Elements open in the document, and bytes the parser holds unparsed, both bounded.
    int m_depth = 0;
    // The class and field of the Table or Form being read (null when not the library's).
    const void* m_class = nullptr;
    // The fields the open Entry or Form has given: a field given twice is refused.
    std::vector<const void*> m_givenFields;
    // Why the open transaction is refused ("" while it is not), its id as the client gave
    // it, and the name and kind of its first Table or Form.
    std::string m_refusal;
    std::string m_transactionText;
    std::string m_refusedName;
    bool m_refusedTable = true;
    bool m_gather = false;
    std::string m_gathered;
};

class XShellPipeParser : public XShellParser {
  public:
    explicit XShellPipeParser(int fd, uint16_t session_id);
    ~XShellPipeParser() override;

    int Open() override;
    int Close() override;
    ssize_t Read(char* buffer, size_t size, size_t* length) override;
    void Write(const char* data, size_t length) override;
    int GetFd() override { return m_fd; }
    void EndWithError(const std::string& error) override;
    void EndInput() override;
    bool ClientGone() const override { return !m_client || m_client->Broken(); }

    static const char* const DIR_BASE;

  private:
    int m_fd;
    // The socket, written through the writer; closed once its last answer is written.
    std::shared_ptr<XShellWriter::Client> m_client;
    bool m_closed = false;
    // Tracing redacts secret field values, also across reads.
    int m_readRedact = 0;
    int m_writeRedact = 0;
};

/* Traces bytes to standard error with the values of fields named like a password, secret
 * or key replaced by "***"; state carries an open value from one call to the next. */
void XShellTraceRedacted(const char* prefix, int fd, const char* data, size_t length, int* state);
/* Whether a field's name calls for its value to be kept out of traces. */
bool XShellIsSecretName(const std::string& name);

#endif

/*
 * Requests to the agent and their answers: a closed transaction sends each request of
 * its set to the mailbox of the request's class; each answer on mailbox 71 finds its
 * session by the session id it repeats and is written back as XML, the records through
 * the platform library.
 */
#include <stdio.h>

#include <chrono>
#include <memory>
#include <string>

#include "XShellParser.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_registry.h"

namespace {

// Formatted lines are built as in a 1,024-byte buffer: at most 1,023 characters.
constexpr size_t kLine = 1023;

// Whether a class has fields whose values are kept out of traces.
bool HasSecretFields(uint32_t class_type) {
    const Quor::Nms::ClassInfo* cls = Quor::Nms::FindClass(class_type);
    if (cls == nullptr)
        return false;
    for (const Quor::Nms::FieldInfo& f : cls->Fields())
        if (XShellIsSecretName(f.shortName))
            return true;
    return false;
}

void HexDump(const uint8_t* bytes, size_t length, uint32_t class_type) {
    if (HasSecretFields(class_type)) {
        fprintf(stderr, "\n(%zu bytes, redacted)\n", length);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        if (i % 20 == 0)
            fputc('\n', stderr);
        fprintf(stderr, "%02x", bytes[i]);
    }
    fputc('\n', stderr);
}

// prefix, then text escaped and cut so that the line with suffix fits the line buffer.
std::string Line(const std::string& prefix, const char* text, const std::string& suffix) {
    std::string line = prefix;
    size_t room = kLine > suffix.size() ? kLine - suffix.size() : 0;
    Quor::Nms::AppendXmlEscaped(line, text ? text : "", room);
    line += suffix;
    return line.size() > kLine ? line.substr(0, kLine) : line;
}

// Whether a request of this operation may change the configuration.
bool Changes(uint32_t op) {
    return op != NMS_OPERATION_TYPE_GET_REQUEST && op != NMS_OPERATION_TYPE_GET_NEXT_REQUEST &&
           op != NMS_OPERATION_TYPE_GET_ALL_REQUEST;
}

}  // namespace

void XShellParser::ReqSetReady() {
    XShellRequestSet* set = m_requestSet;
    m_requestSet = nullptr;
    int sent = 0;
    bool changes = false;
    for (auto& entry : set->m_byOrder) {
        if (entry.second.m_message == nullptr)
            continue;
        changes =
            changes ||
            Changes(
                static_cast<const _nms_message_header_t*>(entry.second.m_message)->m_OperationType);
        SendRequest(entry.second.m_message, false);
        ++sent;
    }
    delete set;
    if (sent > 0) {
        // Awaited until its last message, or until the agent has been silent too long.
        Awaited& a = m_waiting[m_transactionId];
        a.requests += sent;
        a.deadline = Clock::now() + std::chrono::milliseconds(kAgentSilenceMs);
        a.changes = a.changes || changes;
        a.mailbox = m_lastMailbox;
    }
    if (!m_refusals.empty()) {
        std::string why;
        for (const std::string& r : m_refusals)
            why += (why.empty() ? "" : "; ") + r;
        m_refusals.clear();
        WriteTransactionError(m_transactionId, NMS_OPERATION_STATUS_INVALID_PARAMETER, why);
    }
}

void XShellParser::WriteTransactionError(uint16_t transaction, int32_t status,
                                         const std::string& text) {
    std::string error = "<Error status=\"" + std::to_string(status) + "\">";
    Quor::Nms::AppendXmlEscaped(error, text, kLine);
    error += "</Error>\n";
    if (m_replyTransaction != 0 && m_replyTransaction != transaction)
        CloseAnswer();
    if (m_replyTransaction == transaction) {
        // Inside the answer begun for it: the error ends it.
        WriteStr(error);
        CloseAnswer();
        return;
    }
    WriteStr(m_tagged ? std::string("<Transaction>\n")
                      : "<Transaction id=\"" + std::to_string(transaction) + "\">\n");
    WriteStr(error);
    WriteStr("</Transaction>\n");
}

bool XShellParser::EndAfterAnswers(const std::string& error) {
    if (m_waiting.empty() || ClientGone())
        return false;
    m_lateError = error;
    EndInput();
    return true;
}

void XShellParser::ExpireOverdue(Clock::time_point now, Clock::time_point* next) {
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->second.deadline > now) {
            if (it->second.deadline < *next)
                *next = it->second.deadline;
            ++it;
            continue;
        }
        uint16_t transaction = it->first;
        bool changes = it->second.changes;
        int16_t mailbox = it->second.mailbox;
        it = m_waiting.erase(it);
        // A request whose mailbox was not open never reached the agent: nothing of it
        // is applied.
        if (m_sender != nullptr && m_sender->Closed(mailbox))
            WriteTransactionError(transaction, NMS_OPERATION_STATUS_TIMEOUT,
                                  "the agent is not running: its mailbox " +
                                      std::to_string(mailbox) + " is not open");
        else
            WriteTransactionError(transaction, NMS_OPERATION_STATUS_TIMEOUT,
                                  "no answer from the agent in " +
                                      std::to_string(kAgentSilenceMs / 1000) + " s" +
                                      (changes ? "; the change may still be applied" : ""));
    }
}

void XShellParser::SendRequest(const void* message, bool get_next) {
    auto* hdr = static_cast<_nms_message_header_t*>(const_cast<void*>(message));
    if (!get_next) {
        hdr->m_StartRecord = 0;
        hdr->m_EndRecord = 0;
        hdr->m_TotalRecords = 0;
    }
    if (m_startRecord != 0 && m_endRecord != 0) {
        hdr->m_StartRecord = m_startRecord;
        hdr->m_EndRecord = m_endRecord;
        m_startRecord = 0;
        m_endRecord = 0;
        if (gXShellTracing)
            fprintf(stderr, "Setting msg header start %d end %d\n", int(hdr->m_StartRecord),
                    int(hdr->m_EndRecord));
    }
    auto msg = std::make_unique<Quor::UcommMailBoxMsg>(sizeof(_nms_buffer_t));
    auto* buf = reinterpret_cast<_nms_buffer_t*>(msg->GetMsgPtr());
    NmsBufInitForWriting(buf);
    m_qpapiFuncTable.MsgToBuffer(message, buf);
    msg->SetDataLen(NmsBufSize(buf));
    uint32_t class_type = hdr->m_Id.m_ClassType;
    if (gXShellTracing) {
        if (get_next)
            fprintf(stderr, "Sending getnext, Start record %d End record %d\n",
                    int(hdr->m_StartRecord), int(hdr->m_EndRecord));
        fputs(get_next ? "Sending getnext req\n" : "Sending req\n", stderr);
        HexDump(buf->m_Data, NmsBufSize(buf), class_type);
    }
    uint16_t mbx = m_agentMbx != COMM_MBXID_NMS_CONFIG_MANAGER
                       ? m_agentMbx
                       : m_qpapiFuncTable.ClassMbx(static_cast<int32_t>(class_type));
    // The sending thread waits for the transport; this loop goes on with the others.
    m_lastMailbox = static_cast<int16_t>(mbx);
    m_sender->Send(static_cast<int16_t>(mbx), std::move(msg));
}

int XShellParser::sWrite(void* context, const char* text, int length) {
    if (length > 0)
        static_cast<XShellParser*>(context)->Emit(text, static_cast<size_t>(length));
    return length;
}

void XShellParser::OutDispatch(Quor::UcommMailBoxMsg* message) {
    uint32_t length = message->GetDataLen();
    if (length < NMS_MSG_HDR_SIZE) {
        fprintf(stderr, "Short message of %u bytes dropped\n", length);
        return;
    }
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, message->GetMsgPtr(), length);
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
    if (gXShellTracing) {
        fputs("Msg rcvd\n", stderr);
        HexDump(reinterpret_cast<const uint8_t*>(message->GetMsgPtr()), length,
                hdr.m_Id.m_ClassType);
    }
    if (XShellParser* s = FindSession(hdr.m_SessionId)) {
        s->Answer(hdr, &buf);
        if (s->Done())
            delete s;
        return;
    }
    fprintf(stderr, "Cant find session %d\n", int(hdr.m_SessionId));
}

void XShellParser::Answer(const _nms_message_header_t& hdr, _nms_buffer_t* buf) {
    auto awaited = m_waiting.find(hdr.m_TransactionId);
    if (awaited == m_waiting.end()) {
        // Answered already as timed out, or never asked: the client has its answer.
        if (gXShellTracing)
            fprintf(stderr, "Answer of transaction %d dropped: not awaited\n",
                    int(hdr.m_TransactionId));
        return;
    }
    awaited->second.deadline = Clock::now() + std::chrono::milliseconds(kAgentSilenceMs);
    m_gather = true;
    if (m_replyTransaction != 0 && m_replyTransaction != hdr.m_TransactionId)
        CloseAnswer();
    if (m_replyTransaction == 0)
        OpenAnswer(hdr);
    void* next = nullptr;
    m_qpapiFuncTable.Print(&hdr, buf, sWrite, this, &next, m_tagged);
    if (next != nullptr) {
        SendRequest(next, true);
        delete[] static_cast<char*>(next);
    } else if (hdr.m_MoreFlag == 0 && --awaited->second.requests <= 0) {
        m_waiting.erase(awaited);
    }
    if (hdr.m_MoreFlag == 0)
        CloseAnswer();
    m_gather = false;
    if (!m_gathered.empty())
        Write(m_gathered.data(), m_gathered.size());
    m_gathered.clear();
}

void XShellParser::OpenAnswer(const _nms_message_header_t& answer) {
    // A refusal its module gave no text for says what the status means.
    _nms_message_header_t hdr = answer;
    if (hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS &&
        (hdr.pm_ErrorDescr == nullptr || hdr.pm_ErrorDescr[0] == 0))
        hdr.pm_ErrorDescr = StatusName(hdr.m_OpStatus);
    m_replyTransaction = hdr.m_TransactionId;
    m_replyClass = static_cast<int32_t>(hdr.m_Id.m_ClassType);
    WriteStr(m_tagged ? std::string("<Transaction>\n")
                      : "<Transaction id=\"" + std::to_string(hdr.m_TransactionId) + "\">\n");
    if (m_tagged)
        return;
    if (!m_qpapiFuncTable.IsTable(m_replyClass)) {
        // A refused form says why, as a table's Body line does; a form's answer that
        // succeeded stands alone between the Transaction lines.
        m_replyFormBody = hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS;
        if (m_replyFormBody)
            WriteStr(Line("<Body status=\"" + std::to_string(int32_t(hdr.m_OpStatus)) +
                              "\" statusdescription=\"",
                          hdr.pm_ErrorDescr, "\">\n"));
        return;
    }
    WriteStr(Line("<Table name=\"", m_qpapiFuncTable.ClassName(m_replyClass), "\">\n"));
    // The window answered is the one asked for within the rows there are: a window past
    // the last row ends at it, one that starts past it is empty (0 to 0), whatever window
    // the manager's header repeats.
    uint32_t start = hdr.m_StartRecord, end = hdr.m_EndRecord, total = hdr.m_TotalRecords;
    if (total != 0 && end > total)
        end = total;
    if (start > end)
        start = end = 0;
    WriteStr(Line(
        "<Body status=\"" + std::to_string(int32_t(hdr.m_OpStatus)) + "\" statusdescription=\"",
        hdr.pm_ErrorDescr,
        "\" startrecord=\"" + std::to_string(start) + "\" endrecord=\"" + std::to_string(end) +
            "\" totalrecords=\"" + std::to_string(total) + "\">\n"));
}

void XShellParser::CloseAnswer() {
    if (m_qpapiFuncTable.IsTable(m_replyClass) && !m_tagged)
        WriteStr("</Body>\n</Table>\n");
    else if (m_replyFormBody)
        WriteStr("</Body>\n");
    m_replyFormBody = false;
    WriteStr("</Transaction>\n");
    m_replyTransaction = 0;
    m_replyClass = NMS_CLASS_TYPE_NO_ENTRY;
}

// The log manager: event texts and numbered LOG records as system-log lines.
#include "WncLogMgr.h"

#include <string.h>

#include "WncCmBase.h"
#include "agent_common.h"
#include "nms/nms_msg_io.h"
#include "quor_debug.h"

namespace Quor {

WncLogMgr WncLogMgr::m_WncLogMgr;

WncLogMgr::WncLogMgr() : m_SeqCounter(0), m_pMailbox(nullptr) {
    pthread_mutex_init(&m_Mutex, nullptr);
}

WncLogMgr::~WncLogMgr() {
    pthread_mutex_destroy(&m_Mutex);
}

int32_t WncLogMgr::Init(UcommMailBox* mailbox, const char* fileName) {
    if (mailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncLogMgr::%s", "Init");
        return QRET_CORRUPTED;
    }
    m_pMailbox = mailbox;
    m_FileName = fileName ? fileName : "";
    return 0;
}

void WncLogMgr::PostLog(QuorLogType_t type, unsigned int code, QuorLogSeverity_t severity,
                        const char* text) {
    (void)type;
    (void)code;
    (void)severity;
    SendSysLog("system", "notice", "NOT", "%s", text ? text : "");
}

unsigned int WncLogMgr::GetNextSeqNumber() {
    return m_SeqCounter++ % 65535u;
}

void WncLogMgr::WriteLogToFile(_mib_log_entry_t& rec, unsigned int seq) {
    (void)rec;
    (void)seq;
}

void WncLogMgr::WriteLogToSyslog(_mib_log_entry_t& rec, unsigned int seq) {
    (void)rec;
    (void)seq;
}

void WncLogMgr::PostLog(_mib_log_entry_t& rec) {
    unsigned int seq = GetNextSeqNumber();
    WriteLogToFile(rec, seq);
    WriteLogToSyslog(rec, seq);
    _nms_message_header_t hdr =
        ObjectHeader(0, 0, NMS_OPERATION_TYPE_LOG, static_cast<CommNodeType_t>(1), 1,
                     static_cast<NmsClassType_t>(33), 0);
    hdr.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &hdr);
    nms_msg_log_entry_write(&buf, &rec);
    ForwardLog(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf), seq);
}

void WncLogMgr::ProcessLog(_nms_message_header_t& hdr, _nms_buffer_t& buf, NmsMailboxMsg& msg) {
    (void)hdr;
    unsigned int seq = GetNextSeqNumber();
    _mib_log_entry_t rec{};
    nms_msg_log_entry_read(&buf, &rec);
    WriteLogToFile(rec, seq);
    WriteLogToSyslog(rec, seq);
    ForwardLog(msg.GetPayload(), static_cast<int>(msg.GetPayloadLen()), seq);
}

void WncLogMgr::ForwardLog(const char* data, int len, unsigned int seq) {
    if (data == nullptr || len <= 0)
        return;
    if (m_pMailbox == nullptr) {
        CFG_ERROR("WncLogMgr::%s -> Mailbox has not been created", "ForwardLog");
        return;
    }
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    if (!ReadMessageHeader(data, static_cast<uint32_t>(len), buf, hdr) || hdr.m_NumOfRecords == 0)
        return;
    _mib_log_entry_t rec{};
    nms_msg_log_entry_read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return;
    SendSysLog("system", "notice", "NOT", "Log %u (id %u, type %u, node %u:%u, severity %u): %s",
               seq, static_cast<unsigned>(rec.m_LogId), static_cast<unsigned>(rec.m_LogType),
               static_cast<unsigned>(rec.m_NodeType), static_cast<unsigned>(rec.m_NodeId),
               static_cast<unsigned>(rec.m_Severity), rec.m_pLogDescr ? rec.m_pLogDescr : "");
}

}  // namespace Quor

// WncLogMgr: the agent's log manager.  Components post event texts as system-log lines;
// the alarm handler gives it its mailbox and the log file's name at start and hands it the
// LOG records that reach the alarm mailbox, which it numbers and writes to the system log.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_WNCLOGMGR_H
#define QUOR_WNC_CFGAGENT_MONITOR_WNCLOGMGR_H

#include <pthread.h>
#include <stdint.h>

#include <string>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_buffer.h"
#include "nms/nms_log_entry_mib.h"

namespace Quor {

// Log types and severities of the events the agent posts.
enum QuorLogType_t {
    LOG_CONFIG_MOD = 2,
    LOG_CONFIG_DEL = 3,
    LOG_SW_UPGRADE = 4,
    LOG_AP_ADMINISTRATIVE_REBOOT = 16,
    LOG_CONTROLLER_ADMINISTRATIVE_REBOOT = 17,
};
enum QuorLogSeverity_t { LOG_SEV_INFO = 6 };

class WncLogMgr {
  public:
    WncLogMgr();
    virtual ~WncLogMgr();
    WncLogMgr(const WncLogMgr&) = delete;
    WncLogMgr& operator=(const WncLogMgr&) = delete;
    static WncLogMgr* Instance() { return &m_WncLogMgr; }

    // Keeps the mailbox and the log file's name: 0, or 0xFFF50005 for a null mailbox.
    int32_t Init(UcommMailBox* mailbox, const char* fileName);
    // One system-log line (facility "system", level notice, tag "NOT") holding text as it
    // is; type, code and severity do not reach it.  Any thread.
    static void PostLog(QuorLogType_t type, unsigned int code, QuorLogSeverity_t severity,
                        const char* text);
    // Numbers the record and passes it on as a LOG message (the alarm handler's thread).
    void PostLog(_mib_log_entry_t& rec);
    // A LOG message received on the alarm mailbox (the alarm handler's thread).
    void ProcessLog(_nms_message_header_t& hdr, _nms_buffer_t& buf, NmsMailboxMsg& msg);
    // Nothing is kept in a file, and the line is written by ForwardLog.
    void WriteLogToFile(_mib_log_entry_t& rec, unsigned int seq);
    void WriteLogToSyslog(_mib_log_entry_t& rec, unsigned int seq);
    // The bytes of a LOG message with the sequence number its record got: written as one
    // system-log line (facility "system", level notice, tag "NOT"); no message is sent.
    void ForwardLog(const char* data, int len, unsigned int seq = 0);
    // 0, 1, ..., 65534, then 0 again.
    unsigned int GetNextSeqNumber();

    // For tests.
    UcommMailBox* Mailbox() const { return m_pMailbox; }
    const std::string& FileName() const { return m_FileName; }

  private:
    static WncLogMgr m_WncLogMgr;

    uint32_t m_SeqCounter;
    std::string m_FileName;
    UcommMailBox* m_pMailbox;
    pthread_mutex_t m_Mutex;
};

}  // namespace Quor

#endif

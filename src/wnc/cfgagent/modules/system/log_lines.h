// What the log list (class 83) and the syslog transfer (class 84) share: the log files of
// the syslog facility table, the fields of a log line ("time | - | priority | mnemonic |
// message"), the GET-ALL window over the records to send and the answer that there is
// nothing to send.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_LOG_LINES_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_LOG_LINES_H

#include <stdint.h>
#include <string.h>

#include <string>

#include "WncCmBase.h"
#include "quor_debug.h"
#include "record_reply.h"

namespace Quor {

// The longest line read (longer lines are read in pieces), with its terminator.
constexpr size_t kLogListLine = 2023;
constexpr size_t kSyslogLine = 2024;

// The file of a facility row under the root prefix; "" for a row without one.
std::string LogFilePath(const syslog_facility_t& row);
// The rows with a file whose status can be read.
bool LogFileExists(const syslog_facility_t& row);
// Cuts the line end (CR, LF) off line.
void StripLineEnd(char* line);

// The fields of a log line, each cut to its buffer.
struct LogLineFields {
    char time[1028];
    char priority[128];
    char mnemonic[128];
    char message[1024];
};
// Splits line into its time, priority, mnemonic and message fields (the second field is
// skipped; runs of blanks and "|" separate fields); false when fewer than those four read.
bool SplitLogLine(const char* line, LogLineFields& fields);
// The time stamp of a time field: the unsigned number after its last ":", else 0.
uint32_t LogTimeStamp(const char* timeField);
// A line of the log list's count: four non-empty fields each ended by one "|", blanks,
// then a non-empty fifth field, which goes to last (cut to size).
bool LogListLine(const char* line, char* last, size_t size);

// The window a GET-ALL's start and end record numbers make over count records.
struct RecordWindow {
    bool valid = false;
    uint32_t start = 0, end = 0;
    bool Holds(uint32_t n) const { return n >= start && n <= end; }
};
// Valid when the start is 0 or at most count and not above the end as received; then the
// header's total becomes count, its end count when 0 or above, its start 1 when 0.
RecordWindow ApplyWindow(_nms_message_header_t& hdr, uint32_t count);

// One answer with the empty record rec: status NO_SUCH_INSTANCE, more flag 0, start and
// end 0.
template <class R>
int SendNothingToSend(WncCmBase& module, NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                      int (*write)(_nms_buffer_t*, const R*), const R& rec) {
    hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    hdr.m_MoreFlag = 0;
    hdr.m_StartRecord = 0;
    hdr.m_EndRecord = 0;
    SwapToResponse(hdr);
    return SendRecordAnswer(module, msg, hdr, write, &rec, "SendSyslogReply");
}

}  // namespace Quor

#endif

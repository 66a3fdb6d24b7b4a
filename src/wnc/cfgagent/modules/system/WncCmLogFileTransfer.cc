// The log list: each existing log file of the facility table with its size, its count of
// well-formed lines and the message of the last one.
#include "WncCmLogFileTransfer.h"

#include <stdio.h>
#include <sys/stat.h>

#include "agent_common.h"
#include "log_lines.h"

namespace Quor {

WncCmLogFileTransfer* WncCmLogFileTransfer::Instance() {
    static WncCmLogFileTransfer instance;
    return &instance;
}

int WncCmLogFileTransfer::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}

int WncCmLogFileTransfer::SendSyslogReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                          const _mib_log_transfer_t& record) {
    SwapToResponse(hdr);
    return SendRecordAnswer(*this, msg, hdr, nms_msg_log_transfer_write, &record,
                            "SendSyslogReply");
}

int WncCmLogFileTransfer::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                        _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    _mib_log_transfer_t rec;
    ReadRequestRecord(buf, hdr, nms_msg_log_transfer_read, rec);  // its fields are not used
    hdr.m_NumOfRecords = 1;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = ~0ULL;
    rec.m_facility = rec.m_description = rec.m_lastrecord = "";

    uint32_t count = 0;
    const syslog_facility_t* lastRow = nullptr;
    for (const syslog_facility_t* row = syslogfacilitynames; row->name != nullptr; ++row) {
        if (row->path != nullptr)
            lastRow = row;
        if (LogFileExists(*row))
            ++count;
    }
    RecordWindow w = ApplyWindow(hdr, count);
    if (!w.valid || count == 0) {
        CFG_ERROR("WncCmLogFileTransfer::%s -> No entry found for IfTable", "ProcessGetAll");
        return SendNothingToSend(*this, msg, hdr, nms_msg_log_transfer_write, rec);
    }
    char last[2048];
    int r = 0;
    uint32_t n = 0;
    bool ended = false;
    for (const syslog_facility_t* row = syslogfacilitynames; row->name != nullptr && !ended;
         ++row) {
        std::string path = LogFilePath(*row);
        struct stat st;
        if (row->path == nullptr || stat(path.c_str(), &st) != 0)
            continue;
        if (!w.Holds(++n))
            continue;
        rec.m_facility = row->name;
        rec.m_description = row->description != nullptr ? row->description : "";
        rec.m_lastaccess = static_cast<NmsAbsTime_t>(st.st_mtime);
        rec.m_size = static_cast<uint32_t>(st.st_size / 1024 + 1);
        rec.m_nblines = 0;
        last[0] = '\0';
        if (FILE* f = fopen(path.c_str(), "r")) {
            char line[kLogListLine];
            char field[sizeof last];
            while (fgets(line, sizeof line, f) != nullptr) {
                StripLineEnd(line);
                if (LogListLine(line, field, sizeof field)) {
                    ++rec.m_nblines;
                    memcpy(last, field, sizeof field);
                }
            }
            fclose(f);
        }
        // The last record as far as it fits in one answer with the other fields.
        size_t room = NMS_BUFFER_SIZE - NMS_MSG_HDR_SIZE - 64 - strlen(rec.m_facility) -
                      strlen(rec.m_description);
        if (strlen(last) > room)
            last[room] = '\0';
        rec.m_lastrecord = last;
        ended = n == w.end || row == lastRow;
        hdr.m_MoreFlag = ended ? 0 : 1;
        r = SendSyslogReply(msg, hdr, rec);
    }
    if (!ended) {
        // A file went away since the count: the stream still ends.
        memset(&rec, 0, sizeof rec);
        rec.m_FieldMask = ~0ULL;
        rec.m_facility = rec.m_description = rec.m_lastrecord = "";
        hdr.m_MoreFlag = 0;
        r = SendSyslogReply(msg, hdr, rec);
    }
    return r;
}

}  // namespace Quor

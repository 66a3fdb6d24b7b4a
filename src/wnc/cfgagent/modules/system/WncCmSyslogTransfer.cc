// The syslog transfer: a log file's lines through the request's filter, counted once into
// the facility table's line count and then sent in the request's window.
#include "WncCmSyslogTransfer.h"

#include <stdio.h>
#include <strings.h>

#include "agent_common.h"
#include "log_lines.h"

namespace Quor {

namespace {

constexpr uint32_t kAnyTime = 0xFFFFFFFF;

bool Empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

bool PrefixNoCase(const char* prefix, const char* text) {
    return strncasecmp(prefix, text, strlen(prefix)) == 0;
}

void EmptyRecord(_mib_syslog_t& rec) {
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = ~0ULL;
    rec.m_syslogname = rec.m_priority = rec.m_mnemonic = rec.m_record = "";
}

}  // namespace

WncCmSyslogTransfer* WncCmSyslogTransfer::Instance() {
    static WncCmSyslogTransfer instance;
    return &instance;
}

int WncCmSyslogTransfer::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}

int WncCmSyslogTransfer::SendSyslogReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                         const _mib_syslog_t& record) {
    SwapToResponse(hdr);
    return SendRecordAnswer(*this, msg, hdr, nms_msg_syslog_write, &record, "SendSyslogReply");
}

int WncCmSyslogTransfer::FilterLine(const _mib_syslog_t& filter, int lineNumber, const char* line) {
    LogLineFields f;
    if (!SplitLogLine(line, f))
        return QRET_FAILED;
    bool pass = (filter.m_linenb == 0 || static_cast<uint32_t>(lineNumber) >= filter.m_linenb) &&
                (static_cast<uint32_t>(filter.m_timestamp) == kAnyTime ||
                 static_cast<uint32_t>(filter.m_timestamp) <= LogTimeStamp(f.time)) &&
                (Empty(filter.m_priority) || PrefixNoCase(filter.m_priority, f.priority)) &&
                (Empty(filter.m_mnemonic) || PrefixNoCase(filter.m_mnemonic, f.mnemonic)) &&
                (Empty(filter.m_record) || strstr(f.message, filter.m_record) != nullptr);
    return pass ? 0 : QRET_FAILED;
}

int WncCmSyslogTransfer::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                       _nms_buffer_t& buf) {
    static const char* kFn = "ProcessGetAll";
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    _mib_syslog_t filter;
    ReadRequestRecord(buf, hdr, nms_msg_syslog_read, filter);
    hdr.m_NumOfRecords = 1;
    _mib_syslog_t rec;
    EmptyRecord(rec);

    syslog_facility_t* row = nullptr;
    if (!Empty(filter.m_syslogname))
        for (syslog_facility_t* f = syslogfacilitynames; f->name != nullptr && row == nullptr; ++f)
            if (strcmp(f->name, filter.m_syslogname) == 0)
                row = f;
    if (row == nullptr || row->path == nullptr) {
        CFG_ERROR("ProcessGetAll::%s -> No entry found for table", kFn);
        return SendNothingToSend(*this, msg, hdr, nms_msg_syslog_write, rec);
    }
    FILE* file = fopen(LogFilePath(*row).c_str(), "r");
    char line[kSyslogLine];
    if (file != nullptr && hdr.m_StartRecord <= 1) {
        int count = 0, number = 0;
        while (fgets(line, sizeof line, file) != nullptr) {
            StripLineEnd(line);
            if (FilterLine(filter, ++number, line) == 0)
                ++count;
        }
        row->size = count;
    }
    uint32_t count = static_cast<uint32_t>(row->size);
    RecordWindow w = ApplyWindow(hdr, count);
    if (file == nullptr || !w.valid || count == 0) {
        if (file != nullptr)
            fclose(file);
        CFG_ERROR("ProcessGetAll::%s -> No entry found for table", kFn);
        return SendNothingToSend(*this, msg, hdr, nms_msg_syslog_write, rec);
    }
    rewind(file);
    int r = 0, number = 0;
    uint32_t n = 0;
    bool ended = false;
    LogLineFields f;
    while (!ended && fgets(line, sizeof line, file) != nullptr) {
        StripLineEnd(line);
        if (FilterLine(filter, ++number, line) != 0 || !w.Holds(++n))
            continue;
        EmptyRecord(rec);
        rec.m_linenb = static_cast<uint32_t>(number);
        rec.m_syslogname = row->description != nullptr ? row->description : "";
        SplitLogLine(line, f);  // it passed the filter: its fields read
        rec.m_timestamp = LogTimeStamp(f.time);
        rec.m_priority = f.priority;
        rec.m_mnemonic = f.mnemonic;
        rec.m_record = f.message;
        ended = n == count || n == w.end;
        hdr.m_MoreFlag = ended ? 0 : 1;
        r = SendSyslogReply(msg, hdr, rec);
    }
    fclose(file);
    if (!ended) {
        // The file ends before the count it had when it was counted: the stream still ends.
        EmptyRecord(rec);
        hdr.m_MoreFlag = 0;
        r = SendSyslogReply(msg, hdr, rec);
    }
    return r;
}

}  // namespace Quor

// The throughput history view: the collector's history file read item by item.
#include "WncCmThruputandStations.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "agent_common.h"
#include "monitor/stat_history.h"
#include "record_reply.h"

namespace Quor {

namespace {

constexpr size_t kItem = 128;  // an item's buffer, with its terminator

// The next blank-separated item of f into out, cut to the buffer; false at the end.
bool ReadItem(FILE* f, char (&out)[kItem]) {
    int c;
    while ((c = getc(f)) != EOF && isspace(c)) {
    }
    if (c == EOF)
        return false;
    size_t n = 0;
    for (; c != EOF && !isspace(c); c = getc(f))
        if (n + 1 < kItem)
            out[n++] = static_cast<char>(c);
    if (c != EOF)
        ungetc(c, f);
    out[n] = '\0';
    return true;
}

}  // namespace

WncCmThruputandStations* WncCmThruputandStations::Instance() {
    static WncCmThruputandStations instance;
    return &instance;
}

int WncCmThruputandStations::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}

int WncCmThruputandStations::SendThruputandStationsReply(NmsMailboxMsg& msg,
                                                         _nms_message_header_t& hdr,
                                                         const _mib_thruputandstations_t& record) {
    SwapToResponse(hdr);
    return SendRecordAnswer(*this, msg, hdr, nms_msg_thruputandstations_write, &record,
                            "SendThruputandStationsReply");
}

int WncCmThruputandStations::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                           _nms_buffer_t&) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    hdr.m_MoreFlag = 1;
    FILE* f = fopen(ThroughputHistoryPath().c_str(), "r");
    if (f == nullptr) {
        // Before the first polling cycle: say so rather than leave the requester waiting.
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_MoreFlag = 0;
        hdr.m_NumOfRecords = 0;
        return SendRecordAnswer<_mib_thruputandstations_t>(*this, msg, hdr, nullptr, nullptr,
                                                           "SendThruputandStationsReply");
    }
    int r = 0;
    for (bool more = true; more;) {
        char date[kItem] = "00/00/00", time[kItem] = "00:00:00";
        unsigned long long stations = 0, bytes = 0;
        // The items of a record, as far as they read.
        (void)(ReadItem(f, date) && ReadItem(f, time) && fscanf(f, "%llu", &stations) == 1 &&
               fscanf(f, "%llu", &bytes) == 1);
        more = feof(f) == 0;
        hdr.m_MoreFlag = more ? 1 : 0;
        _mib_thruputandstations_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_FieldMask = ~0ULL;
        rec.m_date = date;
        rec.m_timestamp = time;
        rec.m_stations = stations;
        rec.m_atsThruput = bytes;
        r = SendThruputandStationsReply(msg, hdr, rec);
    }
    fclose(f);
    return r;
}

}  // namespace Quor

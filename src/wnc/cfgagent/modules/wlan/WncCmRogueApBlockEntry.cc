// The blocked-AP list: the packed GET-ALL and the last-reported times.
#include "WncCmRogueApBlockEntry.h"

#include <time.h>

#include <vector>

namespace Quor {

WncCmRogueApBlockEntry* WncCmRogueApBlockEntry::Instance() {
    static WncCmRogueApBlockEntry instance;
    return &instance;
}

WncCmRogueApBlockEntry::WncCmRogueApBlockEntry() {
    pthread_mutex_init(&m_SlotsLock, nullptr);
}

WncCmRogueApBlockEntry::~WncCmRogueApBlockEntry() {
    pthread_mutex_destroy(&m_SlotsLock);
}

void WncCmRogueApBlockEntry::Accepting(Record& rec) {
    rec.m_CreationDate = static_cast<NmsAbsTime_t>(time(nullptr));
    rec.m_LastReported = 0;
    rec.m_FieldMask |= M_ROGUEAP_BLOCK_ENTRY_CREATION_DATE | M_ROGUEAP_BLOCK_ENTRY_LAST_REPORTED;
}

void WncCmRogueApBlockEntry::Confirmed(uint32_t operation, const Record& rec) {
    NmsMutexGuard guard(&m_SlotsLock);
    if (operation == NMS_OPERATION_TYPE_CREATE_RESPONSE)
        m_LastReported.emplace(MacAddress(rec.m_BssId.data), 0);  // an existing slot stays
    else
        m_LastReported.erase(MacAddress(rec.m_BssId.data));
}

// A stored entry gets its slot at start, so that reports after a restart count.
void WncCmRogueApBlockEntry::Loaded(const Record& rec) {
    NmsMutexGuard guard(&m_SlotsLock);
    m_LastReported.emplace(MacAddress(rec.m_BssId.data), 0);
}

void WncCmRogueApBlockEntry::Answering(Record& rec) {
    rec.m_LastReported = GetLastReported(rec.m_BssId.data);
}

int WncCmRogueApBlockEntry::UpdateLastReported(const unsigned char* bssid) {
    if (bssid == nullptr)
        return 0;
    NmsMutexGuard guard(&m_SlotsLock);
    auto it = m_LastReported.find(MacAddress(bssid));
    if (it != m_LastReported.end())
        it->second = static_cast<NmsAbsTime_t>(time(nullptr));
    else
        CFG_TRACE(NMS_TRFLG, "WncCmRogueApBlockEntry::%s -> BSSID not blocked",
                  "UpdateLastReported");
    return 0;
}

NmsAbsTime_t WncCmRogueApBlockEntry::GetLastReported(const unsigned char* bssid) {
    if (bssid == nullptr)
        return 0;
    NmsMutexGuard guard(&m_SlotsLock);
    auto it = m_LastReported.find(MacAddress(bssid));
    return it == m_LastReported.end() ? 0 : it->second;
}

int WncCmRogueApBlockEntry::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                          _nms_buffer_t&) {
    static const char* kFn = "ProcessGetAll";
    std::vector<Record> rows;
    {
        Action a;
        a.FetchAll();
        for (auto* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
            Record rec;
            memset(&rec, 0, sizeof rec);
            r->CopyTo(rec);
            rec.m_FieldMask = BlockedApTraits::kAnswerMask;
            rows.push_back(rec);
        }
        a.Reset();
        Nos::instance().EndRead();
    }
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_TotalRecords = static_cast<uint32_t>(rows.size());
    if (rows.empty()) {
        Record zero;
        memset(&zero, 0, sizeof zero);
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        h.m_MoreFlag = 0;
        h.m_NumOfRecords = 1;
        hdr.m_OpStatus = h.m_OpStatus;
        return SendRecordAnswer(*this, msg, h, BlockedApTraits::Write, &zero, kFn);
    }
    for (Record& rec : rows)
        Answering(rec);
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    for (size_t at = 0; at < rows.size(); at += kRecordsPerAnswer) {
        size_t n = std::min(kRecordsPerAnswer, rows.size() - at);
        h.m_NumOfRecords = static_cast<uint32_t>(n);
        h.m_MoreFlag = at + n < rows.size() ? 1 : 0;
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        bool fits = nms_msg_hdr_write(&out, &h);
        for (size_t i = 0; i < n && fits; ++i)
            fits = BlockedApTraits::Write(&out, &rows[at + i]);
        if (!fits) {
            CFG_ERROR("WncCmRogueApBlockEntry::%s -> the answer does not fit in one message", kFn);
            return QRET_FAILED;
        }
        if (SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                    reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out)) != 0) {
            CFG_ERROR("WncCmRogueApBlockEntry::%s -> can't send set response", kFn);
            return QRET_SEND_FAILED;
        }
    }
    return 0;
}

}  // namespace Quor

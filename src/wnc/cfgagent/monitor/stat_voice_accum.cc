// Per-AP voice statistics (class 88): the live counts of registered phones, pending and
// active call parties and rejected calls of each AP, or those combined over closed
// accumulation periods (counts as maxima, rejected calls as sums).  The collector makes
// the live and running-period maps; a rotation closes the running period into the
// history of at most 300 periods.
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "stat_answers.h"
#include "stat_voice_rows.h"

namespace Quor {

namespace {

constexpr size_t kVoiceHistoryLimit = 300;  // closed periods kept
constexpr uint64_t kHistoryAndAp = M_VOICE_STATUS_ENTRY_HISTORY | M_VOICE_STATUS_ENTRY_AP;
constexpr uint64_t kApAndReject = M_VOICE_STATUS_ENTRY_AP | M_VOICE_STATUS_ENTRY_REJECT_COUNT;

const _mib_voice_status_entry_t* Find(const VoiceStatusMap* map, uint16_t apId) {
    if (map == nullptr)
        return nullptr;
    auto it = map->find(apId);
    return it != map->end() ? it->second : nullptr;
}

// Raises the counts of into to row's and adds row's rejected calls.
void Combine(_mib_voice_status_entry_t* into, const _mib_voice_status_entry_t* row) {
    WncStatMgr::VoiceStatusMax(into, row);
    into->m_RejectCount = into->m_RejectCount + row->m_RejectCount;
}

}  // namespace

uint32_t WncStatMgr::ProcessVoiceStatusMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                           _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGetHistoryVoiceStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAllHistoryVoiceStats(m, h, b);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessUpdateRejectVoiceStats(m, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", "ProcessVoiceStatusMsg");
            return static_cast<uint32_t>(QRET_UNSUPPORTED);
    }
}

void WncStatMgr::PollVoiceAccumulativeStats() {
    // The maps are published under the statistics lock, and the rows stored before them
    // are counted into them.
    CreateVoiceCounterMaps();
}

void WncStatMgr::VoiceStatusMax(_mib_voice_status_entry_t* dst,
                                const _mib_voice_status_entry_t* src) {
    if (src->m_ActiveCallCount > dst->m_ActiveCallCount)
        dst->m_ActiveCallCount = src->m_ActiveCallCount;
    if (src->m_PhoneCount > dst->m_PhoneCount)
        dst->m_PhoneCount = src->m_PhoneCount;
    if (src->m_PendingCallCount > dst->m_PendingCallCount)
        dst->m_PendingCallCount = src->m_PendingCallCount;
}

void WncStatMgr::CleanupVoiceStatusMap(VoiceStatusMap& map) {
    for (auto& entry : map)
        delete entry.second;
    map.clear();
}

void WncStatMgr::TickVoiceAccumulativeStats() {
    static const char* kFn = "TickVoiceAccumulativeStats";
    if (m_voiceStatusHistory.size() >= kVoiceHistoryLimit) {
        VoiceStatusMap* oldest = m_voiceStatusHistory.back();
        m_voiceStatusHistory.pop_back();
        CleanupVoiceStatusMap(*oldest);
        delete oldest;
    }
    VoiceStatusMap* closed = m_pCurrentPhoneAccumulativeStatus;
    if (closed != nullptr)
        m_voiceStatusHistory.push_front(closed);
    m_pCurrentPhoneAccumulativeStatus = new (std::nothrow) VoiceStatusMap();
    VoiceStatusMap* running = m_pCurrentPhoneAccumulativeStatus;
    if (running == nullptr) {
        CFG_ERROR("WncStatMgr::%s -> Failed to allocate memory", kFn);
        return;
    }
    // Every maximum of the new period starts at the live value.
    if (m_pCurrentPhoneStatus != nullptr)
        for (const auto& [ap, live] : *m_pCurrentPhoneStatus) {
            auto* row = new (std::nothrow) _mib_voice_status_entry_t(*live);
            if (row == nullptr) {
                CFG_ERROR("WncStatMgr::%s -> Failed to allocate memory", kFn);
                return;
            }
            running->emplace(ap, row);
        }
    // An AP of the closed period stays listed in the new one.
    if (closed != nullptr)
        for (const auto& entry : *closed)
            if (VoiceStatusRow(*running, entry.first) == nullptr) {
                CFG_ERROR("WncStatMgr::%s -> Failed to allocate memory", kFn);
                return;
            }
}

_mib_voice_status_entry_t* WncStatMgr::VoiceStatusAccumGet(unsigned int history,
                                                           unsigned short apId) {
    if (history == 0) {
        const _mib_voice_status_entry_t* live = Find(m_pCurrentPhoneStatus, apId);
        return live != nullptr ? new (std::nothrow) _mib_voice_status_entry_t(*live) : nullptr;
    }
    auto* out = new (std::nothrow) _mib_voice_status_entry_t();
    if (out == nullptr)
        return nullptr;
    out->m_Ap = apId;
    if (const _mib_voice_status_entry_t* running = Find(m_pCurrentPhoneAccumulativeStatus, apId))
        Combine(out, running);
    bool found = false;
    unsigned int walked = 0;
    for (auto it = m_voiceStatusHistory.begin();
         it != m_voiceStatusHistory.end() && walked < history; ++it, ++walked)
        if (const _mib_voice_status_entry_t* row = Find(*it, apId)) {
            Combine(out, row);
            found = true;
        }
    if (!found) {
        delete out;
        return nullptr;
    }
    return out;
}

uint32_t WncStatMgr::ProcessGetHistoryVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                 _nms_buffer_t& b) {
    _mib_voice_status_entry_t rec{};
    voice_status_entry_read_from_msg(&b, &rec);
    _mib_voice_status_entry_t out = rec;  // the request's record on errors
    char name[kNameLength];
    if ((rec.m_FieldMask & kHistoryAndAp) != kHistoryAndAp) {
        h.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    } else if (m_pCurrentPhoneStatus == nullptr) {
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else {
        unsigned int depth = std::min<size_t>(rec.m_History, m_voiceStatusHistory.size());
        _mib_voice_status_entry_t* row = VoiceStatusAccumGet(depth, rec.m_Ap);
        if (row == nullptr) {
            h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        } else {
            out = *row;
            delete row;
            out.m_ApName = LookupName(NMS_NODE_TYPE_AP, out.m_Ap, name);
            h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        }
    }
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    int32_t rc = SendRecordAnswer(*this, m, h, nms_msg_voice_status_entry_write, out);
    if (rc != 0)
        CFG_ERROR("WncStatMgr::%s - can't send set response", "ProcessGetHistoryVoiceStats");
    return static_cast<uint32_t>(rc);
}

uint32_t WncStatMgr::ProcessGetAllHistoryVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                    _nms_buffer_t& b) {
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    _mib_voice_status_entry_t rec{};
    voice_status_entry_read_from_msg(&b, &rec);
    unsigned int depth = 0;
    if (rec.m_FieldMask & M_VOICE_STATUS_ENTRY_HISTORY)
        depth = std::min<size_t>(rec.m_History, m_voiceStatusHistory.size());
    // The APs of the running period (every AP a phone or call was ever counted on), each
    // with its combined row; an AP that no walked period holds has none and is left out.
    std::vector<_mib_voice_status_entry_t> rows;
    char name[kNameLength];  // each row is written as soon as its name is filled
    if (m_pCurrentPhoneAccumulativeStatus != nullptr) {
        rows.reserve(m_pCurrentPhoneAccumulativeStatus->size());
        for (const auto& entry : *m_pCurrentPhoneAccumulativeStatus) {
            _mib_voice_status_entry_t* row = VoiceStatusAccumGet(depth, entry.first);
            if (row == nullptr)
                continue;
            rows.push_back(*row);
            delete row;
        }
    }
    h.m_MoreFlag = 0;
    return SendPagedAnswers(
        *this, m, h, b, static_cast<uint32_t>(rows.size()),
        static_cast<uint32_t>(GetMaxRecordsInMsg(NMS_CLASS_TYPE_VOICE_STATUS_ENTRY)), rows.begin(),
        [&](std::vector<_mib_voice_status_entry_t>::iterator row)
            -> const _mib_voice_status_entry_t& {
            row->m_ApName = LookupName(NMS_NODE_TYPE_AP, row->m_Ap, name);
            return *row;
        },
        nms_msg_voice_status_entry_write, "WncStatMgr::ProcessGetAllHistoryVoiceStats");
}

uint32_t WncStatMgr::ProcessUpdateRejectVoiceStats(NmsMailboxMsg&, _nms_message_header_t&,
                                                   _nms_buffer_t& b) {
    static const char* kFn = "ProcessUpdateRejectVoiceStats";
    _mib_voice_status_entry_t rec{};
    voice_status_entry_read_from_msg(&b, &rec);
    if ((rec.m_FieldMask & kApAndReject) != kApAndReject) {
        CFG_TRACE(NMS_STATMGR_TRFLG, "WncStatMgr::%s -> field mask %llx lacks the AP or count", kFn,
                  static_cast<unsigned long long>(rec.m_FieldMask));
        return static_cast<uint32_t>(QRET_INVALID_PARAM);
    }
    if (m_pCurrentPhoneStatus == nullptr) {
        CFG_ERROR("WncStatMgr::%s -> CurrentPhoneStatus not allocated", kFn);
        return static_cast<uint32_t>(QRET_NO_ENTRY);
    }
    _mib_voice_status_entry_t* row = VoiceStatusRow(*m_pCurrentPhoneStatus, rec.m_Ap);
    if (row == nullptr) {
        CFG_ERROR("WncStatMgr::%s -> Failed to allocate memory", kFn);
        return static_cast<uint32_t>(QRET_NO_MEMORY);
    }
    row->m_RejectCount = row->m_RejectCount + rec.m_RejectCount;
    return 0;
}

size_t WncStatMgr::VoiceHistoryCount() {
    LockStats();
    size_t n = m_voiceStatusHistory.size();
    UnlockStats();
    return n;
}

}  // namespace Quor

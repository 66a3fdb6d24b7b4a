// The per-AP voice counters beside the phone and call tables: every AP's registered phones
// and the parties on it of pending and of active calls, live and as the running period's
// maxima, recounted from the rows; and the polls of the three flow detectors that fill the
// two tables.
#include <new>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "stat_voice_rows.h"

namespace Quor {

namespace {

// The flow detectors in the order they are polled: mailbox, bit of the poll-pending sets,
// protocol, name.
const struct Detector {
    int16_t mailbox;
    uint8_t bit;
    MibQosProtocol_t protocol;
    const char* who;
} kDetectors[] = {
    {16, 0x02, QosProtocolH323, "H323 flow detector"},
    {17, 0x01, QosProtocolSip, "SIP flow detector"},
    {82, 0x04, QosProtocolSccp, "SCCP flow detector"},
};

struct Counts {
    uint32_t phones = 0, pending = 0, active = 0;
};

void CountParty(std::map<uint16_t, Counts>& counts, uint16_t apId, NmsOnOff_t pending) {
    if (apId == 0)
        return;  // a party without an AP is counted nowhere
    Counts& c = counts[apId];
    if (pending == NMS_ON)
        ++c.pending;
    else
        ++c.active;
}

}  // namespace

void WncStatMgr::RecountVoiceCounters() {
    static const char* kFn = "RecountVoiceCounters";
    if (m_pCurrentPhoneStatus == nullptr || m_pCurrentPhoneAccumulativeStatus == nullptr) {
        if (!m_phoneStats.empty() || !m_phoneCallStats.empty())
            CFG_ERROR("WncStatMgr::%s -> CurrentPhoneStatus not allocated", kFn);
        return;
    }
    std::map<uint16_t, Counts> counts;
    for (const auto& [key, phone] : m_phoneStats)
        if (phone->m_Ap != 0)
            ++counts[phone->m_Ap].phones;
    for (const auto& [key, call] : m_phoneCallStats) {
        CountParty(counts, call->m_FromAp, call->m_FromPending);
        CountParty(counts, call->m_ToAp, call->m_ToPending);
    }
    // Rows are never removed: an AP without rows now falls back to 0.
    for (auto& [ap, row] : *m_pCurrentPhoneStatus) {
        row->m_PhoneCount = 0;
        row->m_PendingCallCount = 0;
        row->m_ActiveCallCount = 0;
    }
    for (const auto& [ap, c] : counts) {
        _mib_voice_status_entry_t* live = VoiceStatusRow(*m_pCurrentPhoneStatus, ap);
        _mib_voice_status_entry_t* peak = VoiceStatusRow(*m_pCurrentPhoneAccumulativeStatus, ap);
        if (live == nullptr || peak == nullptr) {
            CFG_ERROR("WncStatMgr::%s -> Failed to allocate memory", kFn);
            return;
        }
        live->m_PhoneCount = c.phones;
        live->m_PendingCallCount = c.pending;
        live->m_ActiveCallCount = c.active;
        if (peak->m_PhoneCount < c.phones)
            peak->m_PhoneCount = c.phones;
        if (peak->m_PendingCallCount < c.pending)
            peak->m_PendingCallCount = c.pending;
        if (peak->m_ActiveCallCount < c.active)
            peak->m_ActiveCallCount = c.active;
    }
}

void WncStatMgr::CreateVoiceCounterMaps() {
    LockStats();
    if (m_pCurrentPhoneStatus == nullptr || m_pCurrentPhoneAccumulativeStatus == nullptr) {
        if (m_pCurrentPhoneStatus == nullptr)
            m_pCurrentPhoneStatus = new (std::nothrow) VoiceStatusMap();
        if (m_pCurrentPhoneAccumulativeStatus == nullptr)
            m_pCurrentPhoneAccumulativeStatus = new (std::nothrow) VoiceStatusMap();
        if (m_pCurrentPhoneStatus == nullptr || m_pCurrentPhoneAccumulativeStatus == nullptr)
            CFG_ERROR("WncStatMgr::%s -> Failed to allocate memory", "PollVoiceAccumulativeStats");
        else
            RecountVoiceCounters();
    }
    UnlockStats();
}

void WncStatMgr::DumpVoiceStatus(const _mib_voice_status_entry_t& r) {
    CFG_TRACE(NMS_STATMGR_TRFLG, "VOICE AP %u active %u registered %u pending %u rejected %llu",
              static_cast<unsigned>(r.m_Ap), static_cast<unsigned>(r.m_ActiveCallCount),
              static_cast<unsigned>(r.m_PhoneCount), static_cast<unsigned>(r.m_PendingCallCount),
              static_cast<unsigned long long>(r.m_RejectCount));
}

_mib_voice_status_entry_t WncStatMgr::VoiceCounters(uint16_t apId, bool period) {
    _mib_voice_status_entry_t out{};
    LockStats();
    VoiceStatusMap* map = period ? m_pCurrentPhoneAccumulativeStatus : m_pCurrentPhoneStatus;
    if (map != nullptr) {
        auto it = map->find(apId);
        if (it != map->end())
            out = *it->second;
    }
    UnlockStats();
    out.m_ApName = nullptr;
    return out;
}

size_t WncStatMgr::PhoneStatsCount() {
    LockStats();
    size_t n = m_phoneStats.size();
    UnlockStats();
    return n;
}

size_t WncStatMgr::PhoneCallStatsCount() {
    LockStats();
    size_t n = m_phoneCallStats.size();
    UnlockStats();
    return n;
}

void WncStatMgr::PollDetectors(NmsClassType_t cls, std::atomic<uint8_t>& pending, const char* fn) {
    for (const Detector& d : kDetectors) {
        // The bit is set before the request goes, so that an answer arriving at once finds
        // it; a request that could not be sent awaits no answer.
        pending.fetch_or(d.bit);
        if (SendRequest(0, 0, d.mailbox, cls, 1, NMS_OPERATION_TYPE_GET_ALL_REQUEST) != 0) {
            pending.fetch_and(static_cast<uint8_t>(~d.bit));
            CFG_ERROR("WncStatMgr::%s - Failed to send GET_ALL to %s", fn, d.who);
        }
    }
}

void WncStatMgr::PollPhoneStats() {
    PollDetectors(NMS_CLASS_TYPE_PHONE_ENTRY, m_phonePollPending, "PollPhoneStats");
}

void WncStatMgr::PollActiveVoiceStats() {
    PollDetectors(NMS_CLASS_TYPE_PHONE_CALL_ENTRY, m_phoneCallPollPending, "PollActiveVoiceStats");
}

bool WncStatMgr::FirstAnswerAfterPoll(const NmsMailboxMsg& m, std::atomic<uint8_t>& pending,
                                      MibQosProtocol_t& protocol) {
    // Tested in this order: SIP, H.323, SCCP.
    static const int kOrder[] = {1, 0, 2};
    for (int i : kOrder) {
        const Detector& d = kDetectors[i];
        if (m.GetRemoteMbxId() != d.mailbox)
            continue;
        uint8_t before = pending.fetch_and(static_cast<uint8_t>(~d.bit));
        if ((before & d.bit) == 0)
            return false;
        protocol = d.protocol;
        return true;
    }
    return false;
}

}  // namespace Quor

// Active voice calls (class 87): one row per (caller address, callee address) as the flow
// detectors report the calls, each party resolved to its station and AP through the
// station database; the first answer of a detector after a poll replaces that detector's
// rows; GET, GET-ALL, the detectors' notifications and the clear of a flush.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "WncStatMgr.h"
#include "WncStationMain.h"
#include "agent_common.h"
#include "nodes/ap_manager.h"
#include "stat_answers.h"
#include "stat_detector_rows.h"

namespace Quor {

namespace {

// A delete record with this caller AP asks for every held call of its caller's address to
// go.
constexpr uint16_t kHeldCallSweep = 1729;

// The mask bits of the caller's side; the callee's are the same seven bits 7 places up.
constexpr uint64_t kFromBits = 0x7F;
constexpr int kSideShift = 7;

// Exchanges two fields of a packed record (no references to them can be taken).
#define SWAP_SIDES(r, from, to) \
    do {                        \
        auto kept = (r).from;   \
        (r).from = (r).to;      \
        (r).to = kept;          \
    } while (0)

// A record seen from the other party: its caller's side is the row's callee's side.
void Mirror(_mib_phone_call_entry_t& r) {
    SWAP_SIDES(r, m_FromMac, m_ToMac);
    SWAP_SIDES(r, m_FromIp, m_ToIp);
    SWAP_SIDES(r, m_FromAp, m_ToAp);
    SWAP_SIDES(r, m_FromApName, m_ToApName);
    SWAP_SIDES(r, m_FromUsername, m_ToUsername);
    SWAP_SIDES(r, m_FromFlowtag, m_ToFlowtag);
    SWAP_SIDES(r, m_FromPending, m_ToPending);
#undef SWAP_SIDES
    const uint64_t from = r.m_FieldMask & kFromBits;
    const uint64_t to = (r.m_FieldMask >> kSideShift) & kFromBits;
    r.m_FieldMask =
        (r.m_FieldMask & ~((kFromBits << kSideShift) | kFromBits)) | (from << kSideShift) | to;
}

struct comp_phone_call_entry_mac_id {
    bool operator()(const _mib_phone_call_entry_t* a, const _mib_phone_call_entry_t* b) const {
        return memcmp(a->m_FromMac.data, b->m_FromMac.data, 6) < 0;
    }
};

}  // namespace

void WncStatMgr::FreeCallRow(_mib_phone_call_entry_t* row) {
    free(const_cast<char*>(row->m_FromUsername));
    free(const_cast<char*>(row->m_ToUsername));
    delete row;
}

uint32_t WncStatMgr::ProcessActiveVoiceStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                _nms_buffer_t& b) {
    static const DetectorFamily kCalls = {&WncStatMgr::ProcessGetActiveVoiceStats,
                                          &WncStatMgr::ProcessGetAllActiveVoiceStats,
                                          &WncStatMgr::ProcessGetResponseActiveVoiceStats,
                                          &WncStatMgr::ProcessDeleteActiveVoiceStats,
                                          &WncStatMgr::FlushActiveVoiceStats,
                                          "ProcessActiveVoiceStatsMsg"};
    return DispatchDetectorFamily(*this, kCalls, m, h, b);
}

void WncStatMgr::FlushActiveVoiceStats() {
    ClearActiveVoiceStatistics();
    PollActiveVoiceStats();
}

void WncStatMgr::ResolveCallParties(_mib_phone_call_entry_t& row) {
    WncStationMain* stations = WncStationMain::Instance();
    row.m_FromAp = stations->GetMacAndApId(row.m_FromIp, row.m_FromMac);
    row.m_ToAp = stations->GetMacAndApId(row.m_ToIp, row.m_ToMac);
}

void WncStatMgr::CleanupPhoneCallStatsTable(MibQosProtocol_t protocol) {
    EraseRowsOfProtocol(m_phoneCallStats, protocol, &WncStatMgr::FreeCallRow);
}

void WncStatMgr::ClearActiveVoiceStatistics() {
    for (auto& [key, row] : m_phoneCallStats)
        FreeCallRow(row);
    m_phoneCallStats.clear();
    RecountVoiceCounters();
}

uint32_t WncStatMgr::ProcessGetResponseActiveVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                        _nms_buffer_t& b) {
    static const char* kFn = "ProcessGetResponseActiveVoiceStats";
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
        CFG_TRACE(NMS_STATMGR_TRFLG, "WncStatMgr::%s -> failed answer (status %d) ignored", kFn,
                  static_cast<int>(h.m_OpStatus));
        return 0;
    }
    MibQosProtocol_t protocol;
    if (h.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE &&
        FirstAnswerAfterPoll(m, m_phoneCallPollPending, protocol))
        CleanupPhoneCallStatsTable(protocol);
    uint32_t result = 0;
    for (uint32_t i = 0; i < h.m_NumOfRecords; ++i) {
        _mib_phone_call_entry_t rec{};
        nms_msg_phone_call_entry_read(&b, &rec);
        CFG_ERROR("WncStatMgr::%s -> Op = %d, from Ip %x To Ip %x, State[%d]", kFn,
                  static_cast<int>(h.m_OperationType), static_cast<unsigned>(rec.m_FromIp),
                  static_cast<unsigned>(rec.m_ToIp), static_cast<int>(rec.m_State));
        auto it = m_phoneCallStats.find(PhoneToPhoneKey{rec.m_FromIp, rec.m_ToIp});
        if (it == m_phoneCallStats.end()) {
            it = m_phoneCallStats.find(PhoneToPhoneKey{rec.m_ToIp, rec.m_FromIp});
            if (it != m_phoneCallStats.end())
                Mirror(rec);  // reported by the callee's side of the stored call
        }
        if (it == m_phoneCallStats.end()) {
            if (rec.m_State == QosCallHoldState)
                continue;  // a call first heard of on hold is not kept
            auto* row = new (std::nothrow) _mib_phone_call_entry_t(rec);
            if (row == nullptr) {
                CFG_ERROR("WncStatMgr::%s -> Failed to allocate memory", kFn);
                result = static_cast<uint32_t>(QRET_NO_MEMORY);
                break;
            }
            row->m_FromApName = nullptr;  // not kept: every answer names the APs afresh
            row->m_ToApName = nullptr;
            row->m_FromUsername = CopyText(rec.m_FromUsername);
            row->m_ToUsername = CopyText(rec.m_ToUsername);
            ResolveCallParties(*row);
            m_phoneCallStats.emplace(PhoneToPhoneKey{row->m_FromIp, row->m_ToIp}, row);
            continue;
        }
        _mib_phone_call_entry_t& row = *it->second;
        ResolveCallParties(row);
        const uint64_t mask = rec.m_FieldMask;
        if (mask & M_PHONE_CALL_ENTRY_FROM_FLOWTAG)
            row.m_FromFlowtag = rec.m_FromFlowtag;
        if (mask & M_PHONE_CALL_ENTRY_FROM_PENDING)
            row.m_FromPending = rec.m_FromPending;
        if (mask & M_PHONE_CALL_ENTRY_TO_FLOWTAG)
            row.m_ToFlowtag = rec.m_ToFlowtag;
        if (mask & M_PHONE_CALL_ENTRY_TO_PENDING)
            row.m_ToPending = rec.m_ToPending;
        if (mask & M_PHONE_CALL_ENTRY_STATE)
            row.m_State = rec.m_State;
        if (mask & M_PHONE_CALL_ENTRY_TYPE)
            row.m_Type = rec.m_Type;
        row.m_FromUsername = TakeText(row.m_FromUsername, rec.m_FromUsername,
                                      mask & M_PHONE_CALL_ENTRY_FROM_USERNAME);
        row.m_ToUsername =
            TakeText(row.m_ToUsername, rec.m_ToUsername, mask & M_PHONE_CALL_ENTRY_TO_USERNAME);
    }
    RecountVoiceCounters();
    return result;
}

uint32_t WncStatMgr::ProcessDeleteActiveVoiceStats(NmsMailboxMsg&, _nms_message_header_t& h,
                                                   _nms_buffer_t& b) {
    static const char* kFn = "ProcessDeleteActiveVoiceStats";
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
        CFG_ERROR("WncStatMgr::%s -> Fail response received from remote node. OpStatus = %d", kFn,
                  static_cast<int>(h.m_OpStatus));
        return 0;
    }
    for (uint32_t i = 0; i < h.m_NumOfRecords; ++i) {
        _mib_phone_call_entry_t rec{};
        nms_msg_phone_call_entry_read(&b, &rec);
        CFG_ERROR("WncStatMgr::%s -> From Ip = %x To Ip = %x State[%d)", kFn,
                  static_cast<unsigned>(rec.m_FromIp), static_cast<unsigned>(rec.m_ToIp),
                  static_cast<int>(rec.m_State));
        if (rec.m_FromAp == kHeldCallSweep) {
            for (auto it = m_phoneCallStats.begin(); it != m_phoneCallStats.end();) {
                _mib_phone_call_entry_t* row = it->second;
                if ((row->m_FromIp != rec.m_FromIp && row->m_ToIp != rec.m_FromIp) ||
                    row->m_State != QosCallHoldState) {
                    ++it;
                    continue;
                }
                it = m_phoneCallStats.erase(it);
                FreeCallRow(row);
            }
            break;  // the sweep ends the message
        }
        auto it = m_phoneCallStats.find(PhoneToPhoneKey{rec.m_FromIp, rec.m_ToIp});
        if (it == m_phoneCallStats.end())
            continue;
        _mib_phone_call_entry_t* row = it->second;
        m_phoneCallStats.erase(it);
        FreeCallRow(row);
    }
    RecountVoiceCounters();
    return 0;
}

uint32_t WncStatMgr::ProcessGetActiveVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                _nms_buffer_t& b) {
    _mib_phone_call_entry_t rec{};
    nms_msg_phone_call_entry_read(&b, &rec);
    _mib_phone_call_entry_t out = rec;
    char from[kNameLength], to[kNameLength];
    const uint64_t both = M_PHONE_CALL_ENTRY_FROM_IP | M_PHONE_CALL_ENTRY_TO_IP;
    auto it = m_phoneCallStats.end();
    if ((rec.m_FieldMask & both) != both) {
        h.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    } else if ((it = m_phoneCallStats.find(PhoneToPhoneKey{rec.m_FromIp, rec.m_ToIp})) ==
               m_phoneCallStats.end()) {
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else {
        _mib_phone_call_entry_t& row = *it->second;
        WncStationMain* stations = WncStationMain::Instance();
        uint16_t fromAp = stations->GetApIdAssociatedWithStation(row.m_FromMac);
        uint16_t toAp = stations->GetApIdAssociatedWithStation(row.m_ToMac);
        if (fromAp != row.m_FromAp || toAp != row.m_ToAp) {
            row.m_FromAp = fromAp;
            row.m_ToAp = toAp;
            RecountVoiceCounters();
        }
        out = row;
        out.m_FromApName = WncAtsMgr::Instance()->GetNameDescr(row.m_FromAp, from, kNameLength);
        out.m_ToApName = WncAtsMgr::Instance()->GetNameDescr(row.m_ToAp, to, kNameLength);
        h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    }
    return SendGetAnswer(*this, m, h, nms_msg_phone_call_entry_write, out,
                         "ProcessGetActiveVoiceStats");
}

uint32_t WncStatMgr::ProcessGetAllActiveVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                   _nms_buffer_t& b) {
    _mib_phone_call_entry_t filter{};
    nms_msg_phone_call_entry_read(&b, &filter);
    WncStationMain* stations = WncStationMain::Instance();
    bool moved = false;
    std::vector<_mib_phone_call_entry_t*> rows;
    rows.reserve(m_phoneCallStats.size());
    for (auto& [key, row] : m_phoneCallStats) {
        uint16_t fromAp = stations->GetApIdAssociatedWithStation(row->m_FromMac);
        uint16_t toAp = stations->GetApIdAssociatedWithStation(row->m_ToMac);
        moved = moved || fromAp != row->m_FromAp || toAp != row->m_ToAp;
        row->m_FromAp = fromAp;
        row->m_ToAp = toAp;
        if ((filter.m_FieldMask & M_PHONE_CALL_ENTRY_FROM_AP) && row->m_FromAp != filter.m_FromAp)
            continue;
        rows.push_back(row);
    }
    if (moved)
        RecountVoiceCounters();
    // Calls of one caller MAC keep their key order.
    std::stable_sort(rows.begin(), rows.end(), comp_phone_call_entry_mac_id());
    return SendChosenRows(
        *this, m, h, b, rows,
        [](const _mib_phone_call_entry_t& row, _mib_phone_call_entry_t& out,
           char(*name)[kNameLength]) {
            out = row;
            out.m_FromApName =
                WncAtsMgr::Instance()->GetNameDescr(row.m_FromAp, name[0], kNameLength);
            out.m_ToApName = WncAtsMgr::Instance()->GetNameDescr(row.m_ToAp, name[1], kNameLength);
        },
        nms_msg_phone_call_entry_write, "ProcessGetAllActiveVoiceStats");
}

}  // namespace Quor

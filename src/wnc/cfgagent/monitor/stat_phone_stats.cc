// Phone statistics (class 86): one row per voice phone the flow detectors report, keyed by
// the MAC of the phone's station, with the AP that station is on; the first answer of a
// detector after a poll replaces that detector's rows; GET, GET-ALL, the detectors'
// notifications and the removal of a station's phone when the station database deletes
// the station.
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "WncStatMgr.h"
#include "WncStationMain.h"
#include "agent_common.h"
#include "nodes/ap_manager.h"
#include "stat_answers.h"
#include "stat_detector_rows.h"

namespace Quor {

void WncStatMgr::FreePhoneRow(_mib_phone_entry_t* row) {
    free(const_cast<char*>(row->m_Username));
    free(const_cast<char*>(row->m_Server));
    delete row;
}

uint32_t WncStatMgr::ProcessPhoneStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                          _nms_buffer_t& b) {
    static const DetectorFamily kPhones = {&WncStatMgr::ProcessGetPhoneStats,
                                           &WncStatMgr::ProcessGetAllPhoneStats,
                                           &WncStatMgr::ProcessGetResponsePhoneStats,
                                           &WncStatMgr::ProcessDeletePhoneStats,
                                           &WncStatMgr::PollPhoneStats,
                                           "ProcessPhoneStatsMsg"};
    return DispatchDetectorFamily(*this, kPhones, m, h, b);
}

void WncStatMgr::CleanupPhoneStatsTable(MibQosProtocol_t protocol) {
    EraseRowsOfProtocol(m_phoneStats, protocol, &WncStatMgr::FreePhoneRow);
}

uint32_t WncStatMgr::ProcessGetResponsePhoneStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                  _nms_buffer_t& b) {
    static const char* kFn = "ProcessGetResponsePhoneStats";
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
        CFG_TRACE(NMS_STATMGR_TRFLG, "WncStatMgr::%s -> failed answer (status %d) ignored", kFn,
                  static_cast<int>(h.m_OpStatus));
        return 0;
    }
    MibQosProtocol_t protocol;
    if (h.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE &&
        FirstAnswerAfterPoll(m, m_phonePollPending, protocol))
        CleanupPhoneStatsTable(protocol);
    WncStationMain* stations = WncStationMain::Instance();
    uint32_t result = 0;
    for (uint32_t i = 0; i < h.m_NumOfRecords; ++i) {
        _mib_phone_entry_t rec{};
        nms_msg_phone_entry_read(&b, &rec);
        rec.m_Ap = stations->GetMacAndApId(rec.m_Ip, rec.m_Mac);
        if (IsZeroMac(rec.m_Mac)) {
            // Neither reported nor found through the address: this record only is left out.
            CFG_ERROR("%s: *** (memcmp) Failed to find entry in StationMap", kFn);
            continue;
        }
        stations->UpdateClientTypeData(rec.m_Mac, NMS_CLIENT_SIP_PHONE);
        auto it = m_phoneStats.find(rec.m_Mac.data);
        if (it != m_phoneStats.end()) {
            _mib_phone_entry_t& row = *it->second;
            row.m_FieldMask = rec.m_FieldMask;
            row.m_Ip = rec.m_Ip;
            row.m_Ap = rec.m_Ap;
            row.m_Type = rec.m_Type;
            row.m_Username =
                TakeText(row.m_Username, rec.m_Username, rec.m_FieldMask & M_PHONE_ENTRY_USERNAME);
            row.m_Server =
                TakeText(row.m_Server, rec.m_Server, rec.m_FieldMask & M_PHONE_ENTRY_SERVER);
            continue;
        }
        auto* row = new (std::nothrow) _mib_phone_entry_t(rec);
        if (row == nullptr) {
            CFG_ERROR("WncStatMgr::%s -> Failed to allocate memory", kFn);
            result = static_cast<uint32_t>(QRET_NO_MEMORY);
            break;
        }
        row->m_ApName = nullptr;  // not kept: every answer names the AP afresh
        row->m_Username = CopyText(rec.m_Username);
        row->m_Server = CopyText(rec.m_Server);
        m_phoneStats.emplace(row->m_Mac.data, row);
    }
    RecountVoiceCounters();
    return result;
}

uint32_t WncStatMgr::ProcessDeletePhoneStats(NmsMailboxMsg&, _nms_message_header_t& h,
                                             _nms_buffer_t& b) {
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return 0;
    WncStationMain* stations = WncStationMain::Instance();
    for (uint32_t i = 0; i < h.m_NumOfRecords; ++i) {
        _mib_phone_entry_t rec{};
        nms_msg_phone_entry_read(&b, &rec);
        stations->GetMacAndApId(rec.m_Ip, rec.m_Mac);
        auto it = m_phoneStats.find(rec.m_Mac.data);
        if (it == m_phoneStats.end())
            continue;
        _mib_phone_entry_t* row = it->second;
        m_phoneStats.erase(it);
        FreePhoneRow(row);
    }
    RecountVoiceCounters();
    return 0;
}

void WncStatMgr::RemovePhoneRow(const NmsMacAddress_t& mac) {
    auto it = m_phoneStats.find(mac.data);
    if (it == m_phoneStats.end())
        return;
    _mib_phone_entry_t* row = it->second;
    m_phoneStats.erase(it);
    FreePhoneRow(row);
    RecountVoiceCounters();
}

int WncStatMgr::UpdatePhoneStats(NmsMacAddress_t mac, uint16_t apId) {
    // Called with the station database's lock held, which the message thread takes while it
    // holds m_Lock: the removal goes to the message thread rather than waiting for m_Lock.
    PostInternal(kInternalPhoneGone, mac, apId);
    return 0;
}

uint32_t WncStatMgr::ProcessGetPhoneStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                          _nms_buffer_t& b) {
    _mib_phone_entry_t rec{};
    nms_msg_phone_entry_read(&b, &rec);
    _mib_phone_entry_t out = rec;
    char name[kNameLength];
    auto it = m_phoneStats.end();
    if (!(rec.m_FieldMask & M_PHONE_ENTRY_MAC)) {
        h.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    } else if ((it = m_phoneStats.find(rec.m_Mac.data)) == m_phoneStats.end()) {
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else {
        _mib_phone_entry_t& row = *it->second;
        uint16_t ap = WncStationMain::Instance()->GetApIdAssociatedWithStation(row.m_Mac);
        if (ap != row.m_Ap) {
            row.m_Ap = ap;
            RecountVoiceCounters();
        }
        out = row;
        out.m_ApName = WncAtsMgr::Instance()->GetNameDescr(row.m_Ap, name, kNameLength);
        h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    }
    return SendGetAnswer(*this, m, h, nms_msg_phone_entry_write, out, "ProcessGetPhoneStats");
}

uint32_t WncStatMgr::ProcessGetAllPhoneStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                             _nms_buffer_t& b) {
    _mib_phone_entry_t filter{};
    nms_msg_phone_entry_read(&b, &filter);
    WncStationMain* stations = WncStationMain::Instance();
    bool moved = false;
    // The table's order is the answer's: ascending MAC.
    std::vector<_mib_phone_entry_t*> rows;
    rows.reserve(m_phoneStats.size());
    for (auto& [key, row] : m_phoneStats) {
        uint16_t ap = stations->GetApIdAssociatedWithStation(row->m_Mac);
        moved = moved || ap != row->m_Ap;
        row->m_Ap = ap;
        if ((filter.m_FieldMask & M_PHONE_ENTRY_AP) && row->m_Ap != filter.m_Ap)
            continue;
        rows.push_back(row);
    }
    if (moved)
        RecountVoiceCounters();
    return SendChosenRows(
        *this, m, h, b, rows,
        [](const _mib_phone_entry_t& row, _mib_phone_entry_t& out, char(*name)[kNameLength]) {
            out = row;
            out.m_ApName = WncAtsMgr::Instance()->GetNameDescr(row.m_Ap, name[0], kNameLength);
        },
        nms_msg_phone_entry_write, "ProcessGetAllPhoneStats");
}

}  // namespace Quor

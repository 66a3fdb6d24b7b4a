// Station statistics (class 39): one row per station, rebuilt every polling cycle from the
// topology's hand-off counts and the station database's address-discovery counts, changed
// between cycles by the daemons' notifications (39), the registrar's station records (38)
// and the topology's station records (43); GET, GET-ALL windows and the counter reset.
// Also the statistics manager's empty answer.
#include <stddef.h>
#include <string.h>

#include <new>

#include "WncStatMgr.h"
#include "WncStationMain.h"
#include "agent_common.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_texts.h"
#include "nodes/WncIfBaseMgr.h"
#include "radio/WncCmTopo.h"
#include "stat_answers.h"
#include "stat_control.h"

namespace Quor {

namespace {

constexpr uint64_t kNewRowMask = 0x00000000FFFFFFFFULL;
constexpr uint32_t kWalkEnd = 0xFFFFFFFFu;
// The packed image of a topology station record as the coordinator sends it.
constexpr uint32_t kTopoImageSize = 82;
constexpr uint32_t kTopoMacAt = 12, kTopoVoluntaryAt = 62, kTopoInvoluntaryAt = 66;

// The eighteen QoS counters, in the order of their mask bits from 0x100 (the 64-bit ones)
// and from 0x100000 (the 32-bit ones).
#define QOS_AT(f) offsetof(_mib_station_stats_t, f)
const size_t kQos64[] = {
    QOS_AT(m_SipVideoRsvBandwidth),  QOS_AT(m_SipVideoBandwidth),  QOS_AT(m_SipVideoFlowCount),
    QOS_AT(m_SipAudioRsvBandwidth),  QOS_AT(m_SipAudioBandwidth),  QOS_AT(m_SipAudioFlowCount),
    QOS_AT(m_H323VideoRsvBandwidth), QOS_AT(m_H323VideoBandwidth), QOS_AT(m_H323VideoFlowCount),
    QOS_AT(m_H323AudioRsvBandwidth), QOS_AT(m_H323AudioBandwidth), QOS_AT(m_H323AudioFlowCount),
};
const size_t kQos32[] = {
    QOS_AT(m_SccpVideoRsvBandwidth), QOS_AT(m_SccpVideoBandwidth), QOS_AT(m_SccpVideoFlowCount),
    QOS_AT(m_SccpAudioRsvBandwidth), QOS_AT(m_SccpAudioBandwidth), QOS_AT(m_SccpAudioFlowCount),
};
#undef QOS_AT

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The hand-off counts of a topology record whose mask names them.
void TakeHandoffs(_mib_station_stats_t& row, uint64_t mask, uint32_t voluntary,
                  uint32_t involuntary) {
    if (mask & M_TOPO_STA_VOLUNTARY_HANDOFF_COUNT)
        row.m_VoluntaryHandoffCount = voluntary;
    if (mask & M_TOPO_STA_INVOLUNTARY_HANDOFF_COUNT)
        row.m_InvoluntaryHandoffCount = involuntary;
}

}  // namespace

_mib_station_stats_t* WncStatMgr::StationStatsRow(StationStatsMap& table,
                                                  const NmsMacAddress_t& mac, uint64_t mask) {
    StationKey key(mac);
    auto it = table.find(key);
    if (it != table.end())
        return it->second;
    auto* row = new (std::nothrow) _mib_station_stats_t{};
    if (row == nullptr)
        return nullptr;
    row->m_FieldMask = mask;
    row->m_MacAddress = mac;
    table.emplace(key, row);
    return row;
}

_mib_station_stats_t WncStatMgr::StationStatsRowCopy(const NmsMacAddress_t& mac) {
    _mib_station_stats_t out{};
    LockStats();
    auto it = m_stationStats.find(StationKey(mac));
    if (it != m_stationStats.end())
        out = *it->second;
    UnlockStats();
    return out;
}

void WncStatMgr::ResetStationStats(_mib_station_stats_t& row) {
    _mib_station_stats_t kept{};
    kept.m_Id = row.m_Id;
    kept.m_MacAddress = row.m_MacAddress;
    row = kept;
}

uint32_t WncStatMgr::SendNullResponseMessage(NmsMailboxMsg& m, _nms_message_header_t& h,
                                             _nms_buffer_t&) {
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    h.m_NumOfRecords = 0;  // the answer carries no record
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    int32_t rc = SendBuffer(m, out);
    if (rc != 0)
        CFG_ERROR("%s - can't send set response", "SendNullResponseMessage");
    return static_cast<uint32_t>(rc);
}

void WncStatMgr::CollectHandoffStatsFromTopoSta(StationStatsMap& table) {
    static const char* kFn = "CollectHandoffStatsFromTopoSta";
    std::map<MacBssKey, _mib_topo_sta_t*> copies;
    int rc = WncCmTopo::Instance()->CollectHandoffStats(copies);
    if (rc != 0) {
        WncCmTopo::CleanupTopoStaMap(copies);
        CFG_ERROR("WncStatMgr::%s -> Can't collect hand-off stats from WncCmTopo. RetCode = %x",
                  kFn, static_cast<unsigned>(rc));
        return;
    }
    for (const auto& [key, topo] : copies) {
        _mib_station_stats_t* row = StationStatsRow(table, topo->m_MacAddress, kNewRowMask);
        if (row == nullptr) {
            CFG_ERROR("WncStatMgr::%s -> Can't allocate memory", kFn);
            break;
        }
        TakeHandoffs(*row, topo->m_FieldMask, topo->m_VoluntaryHandoffCount,
                     topo->m_InvoluntaryHandoffCount);
    }
    WncCmTopo::CleanupTopoStaMap(copies);
}

void WncStatMgr::CollectDhcpStatsFromStation(StationStatsMap& table) {
    WncStationMain* stations = WncStationMain::Instance();
    for (auto& [key, row] : table)
        row->m_AddressChangeCount = stations->GetStationIpDiscoveryCount(row->m_MacAddress);
}

void WncStatMgr::PollStationStats() {
    // The rebuild runs into a table of its own, which replaces the served one at once: the
    // message thread never sees a half-built table.
    StationStatsMap fresh;
    CollectHandoffStatsFromTopoSta(fresh);
    CollectDhcpStatsFromStation(fresh);
    LockStats();
    m_stationStats.swap(fresh);
    UnlockStats();
    for (auto& [key, row] : fresh)
        delete row;
}

uint32_t WncStatMgr::ProcessStationStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGetStationStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAllStationStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return ProcessGetResponseStation(m, h, b);
        case NMS_OPERATION_TYPE_DELETE:
            return ProcessResetStationStats(m, h, b);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessNotifStationStats(m, h, b);
        default: {
            const char* op = ToString(h.m_OperationType);
            CFG_ERROR("WncStatMgr::%s - invalid operation: %s", "ProcessStationStatsMsg",
                      op != nullptr ? op : "?");
            return 0;
        }
    }
}

uint32_t WncStatMgr::ProcessTopoStaStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b) {
    if (h.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE ||
        h.m_OperationType == NMS_OPERATION_TYPE_AVC_NOTIF)
        return ProcessGetResponseStationStats(m, h, b);
    const char* op = ToString(h.m_OperationType);
    CFG_ERROR("WncStatMgr::%s - invalid operation: %s", "ProcessTopoStaStatsMsg",
              op != nullptr ? op : "?");
    return 0;
}

uint32_t WncStatMgr::ProcessGetStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b) {
    if (h.m_Id.m_ClassType != NMS_CLASS_TYPE_STATION_STATS)
        return static_cast<uint32_t>(QRET_UNSUPPORTED);
    _mib_station_stats_t rec{};
    nms_msg_station_stats_read(&b, &rec);
    _mib_station_stats_t out = rec;
    auto it = m_stationStats.find(StationKey(rec.m_MacAddress));
    if (it != m_stationStats.end()) {
        out = *it->second;
        h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    } else {
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    }
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_MoreFlag = 0;
    int32_t rc = SendRecordAnswer(*this, m, h, nms_msg_station_stats_write, out);
    if (rc != 0)
        CFG_ERROR("%s - can't send set response", "ProcessGetStationStats");
    return static_cast<uint32_t>(rc);
}

uint32_t WncStatMgr::ProcessGetAllStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                               _nms_buffer_t&) {
    if (h.m_Id.m_ClassType != NMS_CLASS_TYPE_STATION_STATS)
        return static_cast<uint32_t>(QRET_UNSUPPORTED);
    const _mib_station_stats_t empty{};
    return SendGetAllAnswers(
        *this, m, h, m_stationStats, [](const _mib_station_stats_t&) { return true; },
        [](const _mib_station_stats_t& row, _mib_station_stats_t& out, char*) { out = row; },
        nms_msg_station_stats_write, empty, "ProcessGetAllStationStats");
}

uint32_t WncStatMgr::ProcessNotifStationStats(NmsMailboxMsg&, _nms_message_header_t& h,
                                              _nms_buffer_t& b) {
    if (h.m_Id.m_ClassType != NMS_CLASS_TYPE_STATION_STATS)
        return static_cast<uint32_t>(QRET_UNSUPPORTED);
    _mib_station_stats_t rec{};
    nms_msg_station_stats_read(&b, &rec);
    _mib_station_stats_t* row = StationStatsRow(m_stationStats, rec.m_MacAddress, kNewRowMask);
    if (row == nullptr) {
        CFG_ERROR("WncStatMgr::%s -> Can't allocate memory", "ProcessNotifStationStats");
        return static_cast<uint32_t>(QRET_NO_MEMORY);
    }
    const uint32_t mask = static_cast<uint32_t>(rec.m_FieldMask);
    const uint32_t flag = rec.m_ControlFlag;
    uint32_t bit = M_STATION_STATS_SIP_VIDEO_RSV_BANDWIDTH;
    for (size_t at : kQos64) {
        if (mask & bit)
            ApplyControlFlagAt<uint64_t>(row, &rec, at, flag);
        bit <<= 1;
    }
    for (size_t at : kQos32) {
        if (mask & bit)
            ApplyControlFlagAt<uint32_t>(row, &rec, at, flag);
        bit <<= 1;
    }
    if (mask & M_STATION_STATS_DHCP_REQUEST_COUNT)
        row->m_DhcpRequestCount = rec.m_DhcpRequestCount;
    if (mask & M_STATION_STATS_ADDRESS_CHANGE_COUNT)
        row->m_AddressChangeCount = rec.m_AddressChangeCount;
    if (mask & M_STATION_STATS_VOLUNTARY_HANDOFF_COUNT)
        row->m_VoluntaryHandoffCount = 0;
    if (mask & M_STATION_STATS_INVOLUNTARY_HANDOFF_COUNT)
        row->m_InvoluntaryHandoffCount = 0;
    return 0;
}

uint32_t WncStatMgr::ProcessGetResponseStation(NmsMailboxMsg&, _nms_message_header_t& h,
                                               _nms_buffer_t& b) {
    static const char* kFn = "ProcessGetResponseStation";
    if (h.m_Id.m_ClassType != NMS_CLASS_TYPE_STATION)
        return static_cast<uint32_t>(QRET_UNSUPPORTED);
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return static_cast<uint32_t>(QRET_FAILED);
    const uint32_t count = h.m_NumOfRecords;
    for (uint32_t i = 0; i < count; ++i) {
        _mib_station_t rec{};
        nms_msg_station_read(&b, &rec);
        _mib_station_stats_t* row = StationStatsRow(m_stationStats, rec.m_MacAddress, 0);
        if (row == nullptr) {
            CFG_ERROR("WncStatMgr::%s -> Can't allocate memory", kFn);
            return static_cast<uint32_t>(QRET_NO_MEMORY);
        }
        if (rec.m_FieldMask & M_STATION_DHCP_REQUEST_COUNT)
            row->m_DhcpRequestCount = rec.m_DhcpRequestCount;
        if (rec.m_FieldMask & M_STATION_ADDRESS_CHANGE_COUNT)
            row->m_AddressChangeCount = rec.m_AddressChangeCount;
        row->m_TTL = 1;
    }
    if (h.m_MoreFlag == 0 || count == 0 || h.m_GetNextHandle == kWalkEnd)
        return 0;
    // The walk goes on: the next piece of the registrar's table.
    _nms_message_header_t next = h;
    next.m_OperationType = NMS_OPERATION_TYPE_GET_NEXT_REQUEST;
    next.m_NumOfRecords = 1;
    next.pm_ErrorDescr = nullptr;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &next);
    int32_t rc = SendNmsBuffer(m_pLocalMbx, 0, 0, COMM_MBXID_IP_WNCREG, out, false);
    if (rc != 0)
        CFG_ERROR("%s - can't send the message", kFn);
    return static_cast<uint32_t>(rc);
}

uint32_t WncStatMgr::ProcessGetResponseStationStats(NmsMailboxMsg&, _nms_message_header_t& h,
                                                    _nms_buffer_t& b) {
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return static_cast<uint32_t>(QRET_FAILED);
    if (NmsBufRemains(&b) < kTopoImageSize)
        return static_cast<uint32_t>(QRET_CORRUPTED);  // no whole record behind the header
    const uint8_t* image = NmsBufGetData(&b) + NmsBufPos(&b);
    uint64_t mask = static_cast<uint64_t>(ReadLe32(image + 4)) << 32 | ReadLe32(image);
    NmsMacAddress_t mac;
    memcpy(mac.data, image + kTopoMacAt, sizeof mac.data);
    uint32_t voluntary = ReadLe32(image + kTopoVoluntaryAt);
    uint32_t involuntary = ReadLe32(image + kTopoInvoluntaryAt);
    NmsBufAdvance(&b, kTopoImageSize);
    _mib_station_stats_t* row = StationStatsRow(m_stationStats, mac, kNewRowMask);
    if (row == nullptr) {
        CFG_ERROR("WncStatMgr::%s -> Can't allocate memory", "ProcessGetResponseStationStats");
        return static_cast<uint32_t>(QRET_NO_MEMORY);
    }
    TakeHandoffs(*row, mask, voluntary, involuntary);
    return 0;
}

uint32_t WncStatMgr::ProcessResetStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                              _nms_buffer_t& b) {
    _nms_message_header_t reply = h;
    _mib_station_stats_t rec{};
    nms_msg_station_stats_read(&b, &rec);
    reply.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    if (!(rec.m_FieldMask & M_STATION_STATS_MAC_ADDRESS)) {
        for (auto& [key, row] : m_stationStats)
            ResetStationStats(*row);
    } else {
        auto it = m_stationStats.find(StationKey(rec.m_MacAddress));
        if (it == m_stationStats.end())
            reply.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        else
            ResetStationStats(*it->second);
    }
    reply.m_OperationType = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    int32_t rc = SendRecordAnswer(*this, m, reply, nms_msg_station_stats_write, rec);
    if (rc != 0)
        CFG_ERROR("WncStatMgr::%s - can't send set response", "ProcessResetStationStats");
    return static_cast<uint32_t>(rc);
}

}  // namespace Quor

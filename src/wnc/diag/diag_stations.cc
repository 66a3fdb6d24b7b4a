// The station table, the station query and the inference pass.  The dispatcher (main
// thread) writes the table and Process_StaDiagnostics reads it and writes the growth and
// previous copies: every operation holds the table's mutex.
#include "diag_stations.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "comm/comm_mailbox_ids.h"
#include "diag_families.h"
#include "diag_log.h"
#include "diag_types.h"
#include "nms/nms_enum_texts.h"

namespace Quor {

namespace {

// The fourteen counters: their names and the record fields whose growth they are
// (counter 11 is a percentage of the received packets, computed apart).
struct StationCounter {
    const char* name;
    uint32_t _mib_station_all_t::*field;
};
const StationCounter kCounters[kDiagStationCounters + 1] = {
    {nullptr, nullptr},
    {"Mac Filter ACL Success", &_mib_station_all_t::m_MacFilterAclCnt},
    {"Mac Filter ACL Failure", &_mib_station_all_t::m_MacFilterAclFailCnt},
    {"Radius Authentication Success", &_mib_station_all_t::m_RadiusAuthCnt},
    {"Radius Authentication Failure", &_mib_station_all_t::m_RadiusAuthFailCnt},
    {"Assignment Failure", &_mib_station_all_t::m_StationAssignFailCount},
    {"Association", &_mib_station_all_t::m_AssociationCount},
    {"Key Exchange Success", &_mib_station_all_t::m_KeyExchangeCnt},
    {"Key Exchange Failure", &_mib_station_all_t::m_KeyExchangeFailCnt},
    {"Mic Failure", &_mib_station_all_t::m_MicFailCount},
    {"IP Address Update", &_mib_station_all_t::m_IpDiscoveryCount},
    {"Data Decryption Failure", &_mib_station_all_t::m_DecryptFailCount},
    {"CP Guest User Success", &_mib_station_all_t::m_CPGuestUserCnt},
    {"CP Guest User Failure", &_mib_station_all_t::m_CPGuestUserFailCnt},
    {"Soft Handoff", &_mib_station_all_t::m_SoftHandoffCount},
};
constexpr int kDecryptCounter = 11;

// The counters a create starts from zero.
uint32_t _mib_station_all_t::*const kZeroedOnCreate[] = {
    &_mib_station_all_t::m_MacFilterAclCnt,    &_mib_station_all_t::m_IpDiscoveryCount,
    &_mib_station_all_t::m_AssociationCount,   &_mib_station_all_t::m_SoftHandoffCount,
    &_mib_station_all_t::m_KeyExchangeCnt,     &_mib_station_all_t::m_RadiusAuthCnt,
    &_mib_station_all_t::m_CPGuestUserCnt,     &_mib_station_all_t::m_MacFilterAclFailCnt,
    &_mib_station_all_t::m_RadiusAuthFailCnt,  &_mib_station_all_t::m_KeyExchangeFailCnt,
    &_mib_station_all_t::m_CPGuestUserFailCnt, &_mib_station_all_t::m_DecryptFailCount,
    &_mib_station_all_t::m_MicFailCount,       &_mib_station_all_t::m_StationAssignFailCount,
};

uint32_t Reverse(uint8_t x) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        r |= ((x >> i) & 1u) << (7 - i);
    return r;
}

uint32_t Half(uint8_t x) {
    return (Reverse(x) & 0x7f) | ((x & 1u) << 8);
}

bool ZeroMac(const uint8_t* mac) {
    static const uint8_t zero[6] = {};
    return memcmp(mac, zero, 6) == 0;
}

DiagStationEntry* Slot(uint32_t home, int step) {
    return &g_Diag.state->stationTable[(home + (uint32_t)step) % kDiagStationSlots];
}

// The first entry holding the MAC, probing every slot from its home slot.
DiagStationEntry* FindAnywhere(const uint8_t* mac) {
    uint32_t home = Diag_stationHome(mac);
    for (int step = 0; step < kDiagStationSlots; ++step) {
        DiagStationEntry* e = Slot(home, step);
        if (memcmp(e->mac, mac, 6) == 0)
            return e;
    }
    return nullptr;
}

DiagStationEntry* FirstFree(const uint8_t* mac) {
    uint32_t home = Diag_stationHome(mac);
    for (int step = 0; step < kDiagStationSlots; ++step) {
        DiagStationEntry* e = Slot(home, step);
        if (!e->inUse)
            return e;
    }
    return nullptr;
}

// Copies a received record (all its fields) into the entry's copy, with the texts the
// findings print held by the entry and the others dropped.
void Store(DiagStationEntry* e, _mib_station_all_t record, _mib_station_all_t* to) {
    if (record.m_AtsName)
        snprintf(e->atsName, sizeof e->atsName, "%s", record.m_AtsName);
    if (record.m_EssId)
        snprintf(e->essId, sizeof e->essId, "%s", record.m_EssId);
    record.m_FieldMask = ~0ULL;
    nms_msg_station_all_update(&record, to);
    to->m_AtsName = e->atsName;
    to->m_EssId = e->essId;
    to->m_VlanName = to->m_AuthUser = to->m_FilterId = nullptr;
}

// A fresh entry for the record: both copies hold it.
void Take(DiagStationEntry* e, const _mib_station_all_t& record) {
    memset(e, 0, sizeof *e);
    e->inUse = 1;
    memcpy(e->mac, record.m_MacAddress.data, 6);
    Store(e, record, &e->current);
    Store(e, record, &e->previous);
}

uint32_t Growth(uint32_t now, uint32_t before) {
    return now > before ? now - before : 0;
}

void ComputeGrowth(DiagStationEntry* e) {
    const _mib_station_all_t &c = e->current, &p = e->previous;
    e->diff[0] = 0;
    for (int i = 1; i <= kDiagStationCounters; ++i)
        e->diff[i] =
            Growth(DiagFieldGet(c, kCounters[i].field), DiagFieldGet(p, kCounters[i].field));
    uint32_t failures = e->diff[kDecryptCounter];
    uint32_t packets = Growth(c.m_RxPackets, p.m_RxPackets);
    e->diff[kDecryptCounter] =
        failures && packets ? (uint32_t)((uint64_t)failures * 100 / packets) : 0;
}

// Appends to a 1,400-byte text, cut at its end.
void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
    char piece[1400];
    va_list ap;
    va_start(ap, format);
    vsnprintf(piece, sizeof piece, format, ap);
    va_end(ap);
    text += piece;
    if (text.size() > 1399)
        text.resize(1399);
}

std::string StationPart(const DiagStationEntry& e) {
    const _mib_station_all_t& c = e.current;
    const uint8_t* b = c.m_BssId.data;
    uint32_t ip = c.m_IpAddress;
    std::string text;
    Append(text,
           "\t| [IP %d.%d.%d.%d] [%s] [%s] [AP-%d %s] [BSSID %02x:%02x:%02x:%02x:%02x:%02x] "
           "[ESSID %s]\n\t| [Vlan Tag %d] [L2 State %s] [L3 State %s] ",
           (int)(ip >> 24), (int)((ip >> 16) & 0xff), (int)((ip >> 8) & 0xff), (int)(ip & 0xff),
           ToString(c.m_AddrAssignmentType), ToString(c.m_ClientType), (int)c.m_AtsId, e.atsName,
           b[0], b[1], b[2], b[3], b[4], b[5], e.essId, (int)c.m_VlanTag, ToString(c.m_L2ModeState),
           ToString(c.m_L3State));
    char seen[128] = "";
    time_t start = (time_t)c.m_StartTime;
    struct tm tm;
    if (localtime_r(&start, &tm))
        strftime(seen, sizeof seen, "%Z %b %e %T", &tm);
    Append(text, "[First Seen @ %s]\n\t| Diff ", seen);
    for (int i = 1; i <= kDiagStationCounters; ++i)
        Append(text, "[%d:%d]", i, (int)e.diff[i]);
    return text;
}

// Whether every counter the rule selects lies outside its bounds (and one is selected).
bool Matches(const DiagRuleSlot& rule, const uint32_t* diff) {
    if ((rule.counterMask & ((1u << kDiagStationCounters) - 1)) == 0)
        return false;
    for (int j = 1; j <= kDiagStationCounters; ++j) {
        if (!(rule.counterMask & (1u << (j - 1))))
            continue;
        const DiagRuleSlot& bounds = g_Diag.rules->rule[91 + j][8];
        uint32_t lower = bounds.threshold[0], upper = bounds.threshold[1];
        bool outside = (lower != 0 && diff[j] < lower) || diff[j] > upper;
        if (!outside)
            return false;
    }
    return true;
}

void InferStation(DiagStationEntry* e) {
    ComputeGrowth(e);
    std::string station;
    bool composed = false;
    for (int i = 1; i <= kDiagStationCounters; ++i) {
        const DiagRuleSlot& rule = g_Diag.rules->rule[91 + i][8];
        if (!rule.enabled || !Matches(rule, e->diff))
            continue;
        if (!composed) {
            station = StationPart(*e);
            composed = true;
        }
        std::string text = "Station\n";
        Append(text, "\t| %s - Inference Rule #%d matched : ", rule.severityText, i);
        bool first = true;
        for (int j = 1; j <= kDiagStationCounters; ++j) {
            if (!(rule.counterMask & (1u << (j - 1))))
                continue;
            Append(text, "%s%s %d %s ", first ? "" : "and ", kCounters[j].name, (int)e->diff[j],
                   e->diff[j] < 2 ? "time" : "times");
            first = false;
        }
        Append(text, "within %d seconds.\n", (int)DiagWordGet(DIAG_W_STATION_IT));
        Append(text, "%s\r", station.c_str());
        Diag_sendFinding(9, e->mac, 91 + (uint32_t)i, text.c_str(), 0);
    }
    e->current.m_FieldMask = ~0ULL;
    e->previous = e->current;
}

}  // namespace

uint32_t Diag_stationHome(const uint8_t mac[6]) {
    uint8_t a = mac[0], b = mac[1], c = mac[2], d = mac[3], e = mac[4], f = mac[5];
    uint32_t h = (Half(f) | Reverse(e)) ^ (Half(e) | Reverse(d)) ^ (Half(d) | Reverse(c)) ^
                 (Half(b) | Reverse(a)) ^ ((Reverse(b) & 0x7f) | ((b & 1u) << 9));
    return h % kDiagStationSlots;
}

void diag_create_station_db(const _mib_station_all_t& station) {
    if (ZeroMac(station.m_MacAddress.data)) {
        Diag_log("[%s] diag_create_station_db:: received station NULL mac address... ignored.\n",
                 Diag_timeStamp());
        return;
    }
    DiagLocked lock(g_Diag.stationLock);
    // A station already held starts again in its own entry: a second entry of the same
    // MAC would outlive the station's delete.
    DiagStationEntry* e = FindAnywhere(station.m_MacAddress.data);
    if (!e)
        e = FirstFree(station.m_MacAddress.data);
    if (!e)
        return;
    _mib_station_all_t record = station;
    for (uint32_t _mib_station_all_t::*field : kZeroedOnCreate)
        DiagFieldSet(record, field, 0u);
    Take(e, record);
}

void diag_append_station_db(const _mib_station_all_t& station) {
    if (ZeroMac(station.m_MacAddress.data)) {
        Diag_log("[%s] diag_append_station_db:: received station NULL mac address... ignored.\n",
                 Diag_timeStamp());
        return;
    }
    DiagLocked lock(g_Diag.stationLock);
    uint32_t home = Diag_stationHome(station.m_MacAddress.data);
    for (int step = 0; step < kDiagStationSlots; ++step) {
        DiagStationEntry* e = Slot(home, step);
        if (!e->inUse) {
            Take(e, station);
            return;
        }
        if (memcmp(e->mac, station.m_MacAddress.data, 6) == 0) {
            Store(e, station, &e->current);
            return;
        }
    }
}

void diag_delete_station_db(const _mib_station_all_t& station) {
    if (ZeroMac(station.m_MacAddress.data)) {
        Diag_log("[%s] diag_delete_station_db:: received station NULL mac address... ignored.\n",
                 Diag_timeStamp());
        return;
    }
    DiagLocked lock(g_Diag.stationLock);
    if (DiagStationEntry* e = FindAnywhere(station.m_MacAddress.data))
        memset(e, 0, sizeof *e);
}

void diag_reset_station_db(const _mib_station_all_t& station) {
    if (ZeroMac(station.m_MacAddress.data))
        return;
    DiagLocked lock(g_Diag.stationLock);
    if (DiagStationEntry* e = FindAnywhere(station.m_MacAddress.data)) {
        memset(e->diff, 0, sizeof e->diff);
        memset(&e->current, 0, sizeof e->current);
        memset(&e->previous, 0, sizeof e->previous);
        e->atsName[0] = e->essId[0] = '\0';
    }
}

void diag_clear_station_db() {
    DiagLocked lock(g_Diag.stationLock);
    for (int i = 0; i < kDiagStationSlots; ++i) {
        DiagStationEntry* e = &g_Diag.state->stationTable[i];
        if (e->inUse)
            memset(e, 0, sizeof *e);
    }
}

void Diag_inferStations() {
    DiagLocked lock(g_Diag.stationLock);
    for (int i = 0; i < kDiagStationSlots; ++i) {
        DiagStationEntry* e = &g_Diag.state->stationTable[i];
        if (e->inUse)
            InferStation(e);
    }
}

void Diag_buildStationQuery(_nms_buffer_t* buf, int32_t since) {
    NmsBufInitForWriting(buf);
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_ALL_REQUEST;
    hdr.m_Id.m_PlatformType = 1;
    hdr.m_Id.m_PlatformNumber = 1;
    hdr.m_Id.m_ClassType = NMS_CLASS_TYPE_STATION_ALL;
    hdr.m_NumOfRecords = 1;
    nms_msg_hdr_write(buf, &hdr);
    _mib_station_all_t record;
    memset(&record, 0, sizeof record);
    record.m_FieldMask = M_STATION_ALL_LAST_UPDATE_TIME;
    record.m_LastUpdateTime = since;
    nms_msg_station_all_write(buf, &record);
}

void diag_get_event() {
    DiagState* s = g_Diag.state;
    UcommMailBoxMsg* msg = g_Diag.queryMsg;
    if (!g_Diag.mainBox || !msg)
        return;
    _nms_buffer_t buf;
    Diag_buildStationQuery(&buf, (int32_t)s->lastEventQuery);
    // The message is the whole buffer structure: data area, byte order, position, size.
    msg->SetMsgData(reinterpret_cast<const char*>(&buf), sizeof buf);
    Options_t options = {};
    if (g_Diag.mainBox->SendMsg(0, 0, COMM_MBXID_NMS_STATION_MANAGER, msg, &options, false) < 0) {
        Diag_log("diag_get_event:: fail to send query to WncStationMgr. Err= %s\n",
                 strerror(errno));
        return;
    }
    s->lastEventQuery = (uint32_t)time(nullptr);
}

}  // namespace Quor

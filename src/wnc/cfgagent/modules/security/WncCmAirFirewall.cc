// The air-firewall settings: the row, SET (all checked before anything changes), GET, and
// the daily out-of-service window the audit watches.
#include "WncCmAirFirewall.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "module_replies.h"
#include "modules/system/record_reply.h"
#include "nodes/ap_manager.h"
#include "radio/WncChannelMgr.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr const char* kMidnight = "00:00";
constexpr const char* kSameTimesText = "Error: Start Time and End Time cannot be the same.";
constexpr const char* kBadTimeText =
    "Error: Start Time and End Time must be HH:MM, from 00:00 to 23:59.";
// The mode and the four OUIs: what the APs are told.
constexpr uint64_t kApBits = M_AIR_FIREWALL_AIR_FIREWALL | M_AIR_FIREWALL_OUI1 |
                             M_AIR_FIREWALL_OUI2 | M_AIR_FIREWALL_OUI3 | M_AIR_FIREWALL_OUI4;

// A copy of the row that owns its texts.
struct Row {
    _mib_air_firewall_t rec;
    std::string start, end;

    void Take(const NosAirFirewall& row) {
        memset(&rec, 0, sizeof rec);
        row.CopyTo(rec);
        start = rec.m_off_start != nullptr ? rec.m_off_start : "";
        end = rec.m_off_end != nullptr ? rec.m_off_end : "";
        rec.m_off_start = start.c_str();
        rec.m_off_end = end.c_str();
    }
};

NmsDailyOutOfService_t StateOf(uint32_t offHours) {
    if (offHours == OFFHOURS)
        return DAILY_OUT_OF_SERVICE_OFF;
    return NO_DAILY_OUT_OF_SERVICE;
}

}  // namespace

WncCmAirFirewall* WncCmAirFirewall::Instance() {
    static WncCmAirFirewall instance;
    return &instance;
}

WncCmAirFirewall::WncCmAirFirewall() {
    pthread_mutex_init(&m_WindowLock, nullptr);
}

WncCmAirFirewall::~WncCmAirFirewall() {
    pthread_mutex_destroy(&m_WindowLock);
}

bool WncCmAirFirewall::ParseTime(const char* text, uint32_t& minutes) {
    if (text == nullptr)
        return false;
    unsigned h, m;
    char tail;
    if (strlen(text) != 5 || text[2] != ':' || sscanf(text, "%2u:%2u%c", &h, &m, &tail) != 2 ||
        h > 23 || m > 59)
        return false;
    for (int i : {0, 1, 3, 4})
        if (text[i] < '0' || text[i] > '9')
            return false;
    minutes = h * 60 + m;
    return true;
}

uint32_t WncCmAirFirewall::LocalMinutes() {
    if (const char* file = getenv("CFGAGENT_CLOCK_FILE")) {
        char text[16] = "";
        if (FILE* f = fopen(file, "r")) {
            if (fgets(text, sizeof text, f) == nullptr)
                text[0] = '\0';
            fclose(f);
        }
        text[strcspn(text, "\r\n")] = '\0';
        uint32_t minutes;
        if (ParseTime(text, minutes))
            return minutes;
    }
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return static_cast<uint32_t>(local.tm_hour * 60 + local.tm_min);
}

bool WncCmAirFirewall::IsServiceOnOffHourExpired(NmsDailyOutOfService_t state, uint32_t start,
                                                 uint32_t end) {
    if (start == end)
        return false;
    uint32_t now = LocalMinutes();
    bool inside = start < end ? start <= now && now < end : now >= start || now < end;
    if (state == DAILY_OUT_OF_SERVICE_OFF)
        return inside;  // the window has begun
    if (state == DAILY_OUT_OF_SERVICE_ON)
        return !inside;  // the window is over
    return false;
}

int WncCmAirFirewall::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    m_State = NO_DAILY_OUT_OF_SERVICE;
    NosAirFirewallAction a;
    if (a.FetchAll() <= 0) {
        a.Reset();
        _mib_air_firewall_t d;
        memset(&d, 0, sizeof d);
        d.m_AirFirewall = static_cast<NmsBitmask_t>(AIRFIREWALL_NONE);
        memcpy(d.m_OUI_1.data, kQuorOui, 3);
        d.m_OffHours = OFFHOURS_NONE;
        d.m_Service = OFFHOURS_NOSERVICE;
        d.m_off_start = kMidnight;
        d.m_off_end = kMidnight;
        d.m_FieldMask = ~0ULL;
        if (!a.Insert(&d))
            CFG_ERROR("Can't create AirFirewall row in WncCmAirFirewall::%s", "Init");
    } else {
        Row row;
        row.Take(*a.GetFirst());
        uint32_t start = 0, end = 0;
        ParseTime(row.rec.m_off_start, start);
        ParseTime(row.rec.m_off_end, end);
        m_Start = start;
        m_End = end;
        m_State = StateOf(row.rec.m_OffHours);
    }
    a.Reset();
    Nos::instance().CommitOrReport();
    return 0;
}

void WncCmAirFirewall::Audit() {
    NmsMutexGuard guard(&m_WindowLock);
    NmsDailyOutOfService_t state = GetDailyOutOfServiceType();
    if (!IsServiceOnOffHourExpired(state, m_Start, m_End))
        return;
    if (state == DAILY_OUT_OF_SERVICE_OFF) {
        WncAtsMgr::Instance()->StopAllServicesByOffHoursStart();
        m_State = DAILY_OUT_OF_SERVICE_ON;
    } else {
        m_State = DAILY_OUT_OF_SERVICE_OFF;
        WncAtsMgr::Instance()->StartAllServicesByOffHoursEnd();
    }
}

int WncCmAirFirewall::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf) {
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    _mib_air_firewall_t req;
    auto answer = [&](_NmsOperationStatus_t status, const _mib_air_firewall_t& rec,
                      const char* text) {
        h.m_OpStatus = hdr.m_OpStatus = status;
        h.pm_ErrorDescr = text;
        return SendRecordAnswer(*this, msg, h, nms_msg_air_firewall_write, &rec,
                                "SendFirewallReply", "can't send set response");
    };
    if (!ReadRequestRecord(buf, hdr, nms_msg_air_firewall_read, req))
        return answer(NMS_OPERATION_STATUS_CORRUPTED_DATA, req, nullptr);
    uint64_t mask = req.m_FieldMask;
    // Everything is checked before anything changes.
    uint32_t start = m_Start, end = m_End;
    if (((mask & M_AIR_FIREWALL_offSTART) && !ParseTime(req.m_off_start, start)) ||
        ((mask & M_AIR_FIREWALL_offEND) && !ParseTime(req.m_off_end, end)))
        return answer(NMS_OPERATION_STATUS_INVALID_PARAMETER, req, kBadTimeText);
    if ((mask & (M_AIR_FIREWALL_offSTART | M_AIR_FIREWALL_offEND)) && start == end)
        return answer(NMS_OPERATION_STATUS_OTHER_ERROR, req, kSameTimesText);
    Row old, now;
    bool found;
    {
        NosAirFirewallAction a;
        found = a.FetchAllForUpdate() == 1;
        if (found) {
            old.Take(*a.GetFirst());
            a.GetFirst()->SetSomeFieldsUsing(req);
            a.UpdateCurrentRow();
            now.Take(*a.GetFirst());
        }
        a.Reset();
    }
    if (!Nos::instance().Commit() && found)
        return answer(NMS_OPERATION_STATUS_DB_FAILED, req, nullptr);
    if (!found)
        return answer(NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, req, nullptr);
    {
        NmsMutexGuard guard(&m_WindowLock);
        if (mask & M_AIR_FIREWALL_OFF_HOURS) {
            if (req.m_OffHours == OFFHOURS_NONE) {
                if (GetDailyOutOfServiceType() == DAILY_OUT_OF_SERVICE_ON) {
                    m_State = DAILY_OUT_OF_SERVICE_OFF;
                    WncAtsMgr::Instance()->StartAllServicesByOffHoursEnd();
                }
                m_State = NO_DAILY_OUT_OF_SERVICE;
            } else if (req.m_OffHours == OFFHOURS) {
                m_State = DAILY_OUT_OF_SERVICE_OFF;
            }
        }
        m_Start = start;
        m_End = end;
    }
    now.rec.m_FieldMask = mask;
    int r = answer(NMS_OPERATION_STATUS_SUCCESS, now.rec, nullptr);
    if (mask & kApBits) {
        // The APs get the mode and the OUIs, never the window.
        _mib_air_firewall_t ap = now.rec;
        ap.m_OffHours = OFFHOURS_NONE;
        ap.m_Service = OFFHOURS_NOSERVICE;
        ap.m_off_start = kMidnight;
        ap.m_off_end = kMidnight;
        ap.m_FieldMask = kApBits;
        WncAtsMgr::Instance()->BroadcastRogueApUpdate(&ap, NMS_CLASS_TYPE_AIR_FIREWALL,
                                                      NMS_OPERATION_TYPE_SET_REQUEST);
    }
    _mib_air_firewall_t line = now.rec;
    nms_build_syslog(WncConfigMgr::Instance()->GetSyslogPtr(), NMS_CLASS_TYPE_AIR_FIREWALL,
                     NMS_OPERATION_TYPE_SET_REQUEST, &line, &old.rec);
    SendChangeAvc(*this, msg, hdr, NMS_CLASS_TYPE_AIR_FIREWALL, now.rec,
                  nms_msg_air_firewall_write);
    return r;
}

int WncCmAirFirewall::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                 _nms_buffer_t& buf) {
    _mib_air_firewall_t rec;
    if (!ReadRequestRecord(buf, hdr, nms_msg_air_firewall_read, rec))
        memset(&rec, 0, sizeof rec);
    if (hdr.m_NumOfRecords == 0)
        rec.m_FieldMask = ~0ULL;
    Row row;
    bool found;
    {
        NosAirFirewallAction a;
        found = a.FetchAll() > 0;
        if (found)
            row.Take(*a.GetFirst());
        a.Reset();
        Nos::instance().EndRead();
    }
    if (found) {
        uint64_t mask = rec.m_FieldMask;
        rec = row.rec;
        rec.m_FieldMask = mask;
    }
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = hdr.m_OpStatus =
        found ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    return SendRecordAnswer(*this, msg, h, nms_msg_air_firewall_write, &rec, "SendFirewallReply",
                            "can't send set response");
}

}  // namespace Quor

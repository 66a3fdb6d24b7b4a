// The AP statistics monitors: requests to the agent, the replies of mailboxes 113 and
// 114, the AP interface table and the counter checks.  The reply threads write the
// table while ProcessAtsMain and the dispatcher may empty it: every access holds the
// table's mutex.
#include "diag_apstats.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "comm/comm_mailbox_ids.h"
#include "diag_families.h"
#include "diag_log.h"
#include "diag_monitor.h"
#include "diag_types.h"

namespace Quor {

namespace {

constexpr int32_t kSerialError = -131071;
constexpr int kIfCounters = 12;
constexpr int kRfCounters = 26;
constexpr uint32_t kApSubType = 12;

// The counters' names by rule type, as the rule files' show labels give them.
const char* CounterName(uint32_t type) {
    struct Label {
        uint32_t type;
        const char* name;
    };
    static const Label kLabels[] = {
#define DIAG_CTRL(stem, type, slot, grammar, label, sublabel, format)
#define DIAG_STA(key, type, name, format)
#define DIAG_APIF(stem, type, label) {type, label},
#define DIAG_RN20(stem, type, label) {type, label},
#define DIAG_RN30(stem, type, external, label, kind) {type, label},
#include "diag_rule_keys.def"
#undef DIAG_CTRL
#undef DIAG_STA
#undef DIAG_APIF
#undef DIAG_RN20
#undef DIAG_RN30
    };
    for (const Label& l : kLabels) {
        if (l.type == type)
            return l.name;
    }
    return "";
}

// Interface counter n (1-12) of a record: 1-8 are counts, 9-12 current values (the
// noise level sign-extended).
uint64_t IfCounter(const _mib_if_802_11_stats_t& s, int n) {
    switch (n) {
        case 1:
            return s.m_TxFailedHwRetryExceeded;
        case 2:
            return s.m_TxRetryLimitExCountAggr;
        case 3:
            return s.m_RxDataForAssignedStations;
        case 4:
            return s.m_TxFrameCount;
        case 5:
            return s.m_RxMgmtFramesForAssignedStations;
        case 6:
            return s.m_RxAllDataFrameCount;
        case 7:
            return s.m_TotalRxMgmtFrames;
        case 8:
            return s.m_TotalRxControlFrames;
        case 9:
            return s.m_MgmtFrameOverheadInAirtime;
        case 10:
            return s.m_AssociatedStationCount;
        case 11:
            return s.m_LossPercentage;
        case 12:
            return (uint64_t)(int64_t)s.m_NoiseLevel;
    }
    return 0;
}

uint64_t _mib_rf6_diag_stats_t::*const kRn20[kRfCounters] = {
    &_mib_rf6_diag_stats_t::m_FatalHwErrorINTs,
    &_mib_rf6_diag_stats_t::m_RxOverrunINTs,
    &_mib_rf6_diag_stats_t::m_RxEolINTs,
    &_mib_rf6_diag_stats_t::m_TxUnderrunINTs,
    &_mib_rf6_diag_stats_t::m_TxTimeoutINTs,
    &_mib_rf6_diag_stats_t::m_CarrierSenseTimeoutINTs,
    &_mib_rf6_diag_stats_t::m_TxFailedByNoTxBuffer,
    &_mib_rf6_diag_stats_t::m_TxFailedByFIFOUnderrun,
    &_mib_rf6_diag_stats_t::m_NoSkBufferForBeacon,
    &_mib_rf6_diag_stats_t::m_TxAggrDescriptorConfigError,
    &_mib_rf6_diag_stats_t::m_TxAggrDataUnderrun,
    &_mib_rf6_diag_stats_t::m_TxAggrDelimiterUnderrun,
    &_mib_rf6_diag_stats_t::m_RxPacketsBadVersion,
    &_mib_rf6_diag_stats_t::m_BeaconMissCount,
    &_mib_rf6_diag_stats_t::m_BeaconBufferNullCount,
    &_mib_rf6_diag_stats_t::m_RadioResetBeaconStuck,
    &_mib_rf6_diag_stats_t::m_RadioResetTPScale,
    &_mib_rf6_diag_stats_t::m_RadioResetFatalTasklet,
    &_mib_rf6_diag_stats_t::m_RadioResetRxornTasklet,
    &_mib_rf6_diag_stats_t::m_RadioResetCalibrate,
    &_mib_rf6_diag_stats_t::m_RadioResetTxAntennaSwitch,
    &_mib_rf6_diag_stats_t::m_RadioResetRxChain,
    &_mib_rf6_diag_stats_t::m_RadioResetNoTxFrames,
    &_mib_rf6_diag_stats_t::m_TotalRadioResetCnt,
    &_mib_rf6_diag_stats_t::m_TotalTidResetCnt,
    &_mib_rf6_diag_stats_t::m_IsSlamTxNoAckAddr,
};

// The RN30 record's counters in their declaration order.
uint64_t _mib_rn30_diag_stats_t::*const kRn30[kRfCounters] = {
    &_mib_rn30_diag_stats_t::m_FatalHwErrorINTs,
    &_mib_rn30_diag_stats_t::m_BeaconMissCount,
    &_mib_rn30_diag_stats_t::m_TxUnderrunINTs,
    &_mib_rn30_diag_stats_t::m_TxTimeoutINTs,
    &_mib_rn30_diag_stats_t::m_TxFailedByNoTxBuffer,
    &_mib_rn30_diag_stats_t::m_TxFailedByFIFOUnderrun,
    &_mib_rn30_diag_stats_t::m_TotalTidResetCnt,
    &_mib_rn30_diag_stats_t::m_RxOverrunINTs,
    &_mib_rn30_diag_stats_t::m_RxEolINTs,
    &_mib_rn30_diag_stats_t::m_RxPacketsBadVersion,
    &_mib_rn30_diag_stats_t::m_TotalRadioResetCnt,
    &_mib_rn30_diag_stats_t::m_TxPhyError,
    &_mib_rn30_diag_stats_t::m_RxNoBuf,
    &_mib_rn30_diag_stats_t::m_TxChanRej,
    &_mib_rn30_diag_stats_t::m_DmaDE,
    &_mib_rn30_diag_stats_t::m_DmaDA,
    &_mib_rn30_diag_stats_t::m_TxTplunfl,
    &_mib_rn30_diag_stats_t::m_BcnTxFailed,
    &_mib_rn30_diag_stats_t::m_TxError,
    &_mib_rn30_diag_stats_t::m_RxStuck,
    &_mib_rn30_diag_stats_t::m_RxError,
    &_mib_rn30_diag_stats_t::m_TxFfiFull,
    &_mib_rn30_diag_stats_t::m_TxDrop,
    &_mib_rn30_diag_stats_t::m_TxqOverflow,
    &_mib_rn30_diag_stats_t::m_PmgOverflow,
    &_mib_rn30_diag_stats_t::m_RxCgprqrm,
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The comparing value of a growth or a current value: the low 32 bits of a current
// value, a growth saturated at 2^32 - 1.
uint32_t Saturated(uint64_t v) {
    return v > UINT32_MAX ? UINT32_MAX : (uint32_t)v;
}

// Runs the ladder of an AP counter: each level that fires (level 32 only with a
// nonzero value) is handed to send; true when one fired.
template <class Send>
bool ApLadder(uint32_t type, uint32_t value, Send send) {
    bool fired = false;
    for (uint32_t level = 1; level <= 32; level <<= 1) {
        uint32_t t = Diag_matchRule(type, kApSubType, level, value);
        if (t == 0 || (level == 32 && value == 0))
            continue;
        fired = true;
        send(level, t);
    }
    return fired;
}

void SendAp(const DiagApIfEntry& e, uint32_t type, uint32_t level, const char* text) {
    Diag_sendFinding(Diag_eventTypeOf(type, kApSubType), e.serial, type, text, level);
}

void ReportIfCounter(DiagApIfEntry& e, int n, uint64_t value, bool growth) {
    uint32_t type = 24 + (uint32_t)n;
    uint32_t compared = growth ? Saturated(value) : (uint32_t)value;
    bool remembered = n >= 9;
    uint32_t* last = remembered ? &e.ifLastLevel[n - 9] : nullptr;
    bool fired = ApLadder(type, compared, [&](uint32_t level, uint32_t t) {
        if (last) {
            if (*last == level)
                return;
            *last = level;
        }
        char text[1400];
        const char* head =
            "AP Interface | DiagType = %s | APId = %d | Interface = %d | Severity = %s";
        char prefix[400];
        snprintf(prefix, sizeof prefix, head, "802.11 If Stats", (int)e.apId, (int)e.radio,
                 Diag_levelText(level));
        if (n == 9 || n == 11)
            snprintf(text, sizeof text, "%s | %s (%llu%%) is greater than threshold (%d%%)\n\r",
                     prefix, CounterName(type), (unsigned long long)value, (int)t);
        else if (n == 12)
            snprintf(text, sizeof text, "%s | %s (%d) is greater than threshold (%d)\n\r", prefix,
                     CounterName(type), (int)(int32_t)(uint32_t)value, (int)t);
        else
            snprintf(text, sizeof text, "%s | %s (%llu) is greater than threshold (%d)\n\r", prefix,
                     CounterName(type), (unsigned long long)value, (int)t);
        SendAp(e, type, level, text);
    });
    if (last && !fired)
        *last = 0;
}

// The RN20 or RN30 check: counters' growth since the stored sample.
template <class Record>
void CheckRf(const Record& s, uint64_t Record::*const* fields, uint32_t typeBase,
             const char* family) {
    DiagLocked lock(g_Diag.apIfLock);
    DiagApIfEntry* e = Diag_findApIf(s.m_NodeId, (uint8_t)s.m_IfIndex);
    if (!e)
        return;
    uint64_t* stored = typeBase == 37 ? e->rn20Prev : e->rn30Prev;
    if (!e->hasRfSample) {
        for (int i = 0; i < kRfCounters; ++i)
            stored[i] = DiagFieldGet(s, fields[i]);
        e->hasRfSample = 1;
        return;
    }
    for (int n = 1; n <= kRfCounters; ++n) {
        uint32_t type = typeBase + (uint32_t)n;
        uint64_t now = DiagFieldGet(s, fields[n - 1]), before = stored[n - 1];
        if (DiagWordGet(DIAG_W_ACTIVE + (int)type) == 0 || now < before)
            continue;
        uint64_t growth = now - before;
        ApLadder(type, Saturated(growth), [&](uint32_t level, uint32_t t) {
            char text[1400];
            snprintf(text, sizeof text,
                     "%s | DiagType = %s | APId = %d | Interface = %d | Severity = %s | %s (%llu) "
                     "is greater than threshold (%d)\n\r",
                     family, "RF Stats", (int)e->apId, (int)e->radio, Diag_levelText(level),
                     CounterName(type), (unsigned long long)growth, (int)t);
            SendAp(*e, type, level, text);
        });
    }
    for (int i = 0; i < kRfCounters; ++i)
        stored[i] = DiagFieldGet(s, fields[i]);
}

void Pause(int word) {
    uint32_t us = DiagWordGet(word);
    if (us)
        usleep(us);
}

bool ReadHeader(UcommMailBoxMsg* msg, _nms_buffer_t* buf, _nms_message_header_t* hdr) {
    NmsBufInitCopyForReading(buf, msg->GetMsgPtr(), msg->GetDataLen());
    memset(hdr, 0, sizeof *hdr);
    nms_msg_hdr_read(buf, hdr);
    return true;
}

}  // namespace

int32_t ConvertSerialNumberToBinary(const char* text, uint8_t out[6]) {
    if (!text || !out)
        return kSerialError;
    const char* p = text;
    int bytes = 0;
    while (*p && bytes < 6) {
        int hi = HexDigit(p[0]);
        if (hi < 0)
            return kSerialError;
        int lo = HexDigit(p[1]);
        if (lo >= 0) {
            out[bytes++] = (uint8_t)(hi << 4 | lo);
            p += 2;
        } else if (p[1] == ':' || p[1] == '\0') {
            out[bytes++] = (uint8_t)hi;
            p += 1;
        } else {
            return kSerialError;
        }
        if (*p == ':')
            ++p;
    }
    return bytes == 6 && *p == '\0' ? 0 : kSerialError;
}

DiagApIfEntry* Diag_findApIf(uint32_t apId, uint8_t radio) {
    int bucket = (int)(apId % kDiagApIfBuckets);
    DiagApIfEntry* e = g_Diag.state->apIfBuckets[bucket];
    if (!e)
        return nullptr;
    int visited = 0;
    for (; e; e = e->next, ++visited) {
        if (e->apId == apId && e->radio == radio)
            return e;
    }
    Diag_log("Entry not found inside the %d Key, Num of entries searched=%d\n", bucket,
             visited + 1);
    return nullptr;
}

int Diag_addApIf(uint32_t apId, uint8_t radio, const uint8_t serial[6]) {
    DiagApIfEntry** at = &g_Diag.state->apIfBuckets[apId % kDiagApIfBuckets];
    for (; *at; at = &(*at)->next) {
        if ((*at)->apId == apId && (*at)->radio == radio)
            return 0;  // held already: its samples stay
    }
    DiagApIfEntry* e = static_cast<DiagApIfEntry*>(calloc(1, sizeof(DiagApIfEntry)));
    if (!e)
        return -1;
    e->apId = apId;
    e->radio = radio;
    memcpy(e->serial, serial, 6);
    *at = e;
    return 0;
}

int Diag_removeApIf(uint32_t apId, uint8_t radio) {
    int bucket = (int)(apId % kDiagApIfBuckets);
    DiagApIfEntry** at = &g_Diag.state->apIfBuckets[bucket];
    if (!*at)
        return -1;
    int visited = 0;
    for (; *at; at = &(*at)->next, ++visited) {
        if ((*at)->apId == apId && (*at)->radio == radio) {
            DiagApIfEntry* gone = *at;
            *at = gone->next;
            free(gone);
            return 0;
        }
    }
    Diag_log("Entry not found inside the %d Key, Num of entries searched=%d\n", bucket,
             visited + 1);
    return -1;
}

void Diag_clearApIfTable() {
    if (!g_Diag.state)
        return;
    DiagLocked lock(g_Diag.apIfLock);
    for (DiagApIfEntry*& head : g_Diag.state->apIfBuckets) {
        while (head) {
            DiagApIfEntry* next = head->next;
            free(head);
            head = next;
        }
    }
}

void Diag_noteApEntry(const _mib_ats_entry_t& entry) {
    uint8_t serial[6];
    if (ConvertSerialNumberToBinary(entry.m_SerialNumber, serial) != 0) {
        Diag_log("ERROR: from ConvertSerialNumberToBinary\n");
        return;
    }
    if (!(entry.m_FieldMask & M_ATS_ENTRY_OPERATIONAL_STATE) || entry.m_NodeId == 0)
        return;
    DiagLocked lock(g_Diag.apIfLock);
    for (uint8_t radio = 1; radio <= 2; ++radio) {
        if (entry.m_OperationalState == OPERATIONAL_STATE_ENABLED)
            Diag_addApIf(entry.m_NodeId, radio, serial);
        else
            Diag_removeApIf(entry.m_NodeId, radio);
    }
}

void Diag_checkApIfStats(const _mib_if_802_11_stats_t& s) {
    if (s.m_NodeId == 0)
        return;
    DiagLocked lock(g_Diag.apIfLock);
    DiagApIfEntry* e = Diag_findApIf(s.m_NodeId, (uint8_t)s.m_IfIndex);
    if (!e) {
        Diag_log("Error: Did not find node for APid %d and Interface %d\n", (int)s.m_NodeId,
                 (int)s.m_IfIndex);
        return;
    }
    if (e->hasIfSample) {
        for (int n = 1; n <= kIfCounters; ++n) {
            if (DiagWordGet(DIAG_W_ACTIVE + 24 + n) == 0)
                continue;
            uint64_t now = IfCounter(s, n);
            if (n <= 8) {
                // A counter that went backwards is a new baseline.
                if (now >= e->ifPrev[n - 1])
                    ReportIfCounter(*e, n, now - e->ifPrev[n - 1], true);
            } else {
                ReportIfCounter(*e, n, now, false);
            }
        }
    }
    for (int n = 1; n <= 8; ++n)
        e->ifPrev[n - 1] = IfCounter(s, n);
    e->hasIfSample = 1;
}

void Diag_checkRn20Stats(const _mib_rf6_diag_stats_t& s) {
    CheckRf(s, kRn20, 37, "RN 20");
}

void Diag_checkRn30Stats(const _mib_rn30_diag_stats_t& s) {
    CheckRf(s, kRn30, 64, "RN 30");
}

void Diag_buildApStatsRequest(uint32_t classType, uint8_t out[56]) {
    memset(out, 0, 56);
    auto put16 = [&](int at, uint16_t v) {
        out[at] = (uint8_t)v;
        out[at + 1] = (uint8_t)(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = (uint8_t)(v >> (8 * i));
    };
    put32(4, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
    put16(16, 4101);
    put32(22, classType);
}

void Diag_requestApStats(uint32_t classType, int16_t mailbox) {
    UcommMailBox* from =
        classType == NMS_CLASS_TYPE_IF_802_11_STATS ? g_Diag.apIfBox : g_Diag.apStatsBox;
    if (!from)
        return;
    uint8_t bytes[56];
    Diag_buildApStatsRequest(classType, bytes);
    UcommMailBoxMsg msg(56);
    if (!msg.GetMsgPtr())
        return;
    msg.SetMsgData(reinterpret_cast<const char*>(bytes), sizeof bytes);
    Options_t options = {};
    if (from->SendMsg(0, 0, mailbox, &msg, &options, false) >= 0)
        return;
    switch (classType) {
        case NMS_CLASS_TYPE_IF_802_11_STATS:
            Diag_log("ERROR: while sending Get all Request for Interface Statistics\n");
            break;
        case NMS_CLASS_TYPE_RF6_DIAG_STATS:
            Diag_log("ERROR : while sending Get all Request for RN20 Diag Statistics\n");
            break;
        case NMS_CLASS_TYPE_RN30_DIAG_STATS:
            Diag_log("ERROR : while sending Get all Request for RN30 Diag Statistics\n");
            break;
    }
}

// The pause of header word 13 paces the statistics replies, each of which runs the counter
// checks of one radio.  The agent's AP records (its AP list and its notice of each AP that
// comes or goes) are not statistics and go without it: thousands of them come back to
// back when a fleet comes on line or goes, and at one per pause they filled the mailbox
// until the node refused the rest.
void Diag_recvApStats(int16_t, int16_t, int16_t mailbox, UcommMailBoxMsg* msg) {
    if (mailbox != COMM_MBXID_NMS_CONFIG_MANAGER && mailbox != COMM_MBXID_NMS_STAT_MANAGER) {
        Diag_log("ERROR: we received a message from unknown Mbx %d\n", (int)mailbox);
        Pause(DIAG_W_AP_STATS_PAUSE);
        return;
    }
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    ReadHeader(msg, &buf, &hdr);
    uint32_t cls = hdr.m_Id.m_ClassType;
    if (DiagCategoryOn(DIAG_CAT_RN20) || DiagCategoryOn(DIAG_CAT_RN30)) {
        uint32_t op = hdr.m_OperationType;
        bool response = op == NMS_OPERATION_TYPE_GET_RESPONSE;
        switch (cls) {
            case NMS_CLASS_TYPE_RF6_DIAG_STATS:
                if (response) {
                    _mib_rf6_diag_stats_t rec;
                    memset(&rec, 0, sizeof rec);
                    nms_msg_rf6_diag_stats_read(&buf, &rec);
                    Diag_checkRn20Stats(rec);
                    break;
                }
                Diag_log("ERROR: RCVD Not Supported OperationType[%d] of ClassType[%d]\n", (int)op,
                         (int)cls);
                break;
            case NMS_CLASS_TYPE_RN30_DIAG_STATS:
                if (response) {
                    _mib_rn30_diag_stats_t rec;
                    memset(&rec, 0, sizeof rec);
                    nms_msg_rn30_diag_stats_read(&buf, &rec);
                    Diag_checkRn30Stats(rec);
                    break;
                }
                Diag_log("ERROR: RCVD Not Supported OperationType[%d] of ClassType[%d]\n", (int)op,
                         (int)cls);
                break;
            case NMS_CLASS_TYPE_ATS_ENTRY:
                if (response || op == NMS_OPERATION_TYPE_AVC_NOTIF) {
                    if (response)
                        g_Diag.state->apListReceived.store(1);
                    // The answer for an empty AP table carries no record: an empty list.
                    if (hdr.m_NumOfRecords == 0)
                        break;
                    _mib_ats_entry_t rec;
                    memset(&rec, 0, sizeof rec);
                    nms_msg_ats_entry_read(&buf, &rec);
                    Diag_noteApEntry(rec);
                } else if (op != NMS_OPERATION_TYPE_CREATE && op != NMS_OPERATION_TYPE_DELETE) {
                    Diag_log("ERROR: RCVD Not Supported OperationType[%d] of ClassType[%d]\n",
                             (int)op, (int)cls);
                }
                break;
            default:
                Diag_log("ERROR: RCVD a message with unknown ClassType %d from Mbx %d\n", (int)cls,
                         (int)mailbox);
        }
    }
    if (cls != NMS_CLASS_TYPE_ATS_ENTRY)
        Pause(DIAG_W_AP_STATS_PAUSE);
}

void Diag_recvApIfStats(int16_t, int16_t, int16_t mailbox, UcommMailBoxMsg* msg) {
    if (mailbox == COMM_MBXID_NMS_STAT_MANAGER) {
        if (!DiagCategoryOn(DIAG_CAT_APINTF))
            return;
        _nms_buffer_t buf;
        _nms_message_header_t hdr;
        ReadHeader(msg, &buf, &hdr);
        uint32_t op = hdr.m_OperationType;
        uint32_t cls = hdr.m_Id.m_ClassType;
        if (cls != NMS_CLASS_TYPE_IF_802_11_STATS) {
            Diag_log("ERROR: RCVD a message with unknown ClassType %d from Mbx %d\n", (int)cls,
                     (int)mailbox);
        } else if (op != NMS_OPERATION_TYPE_GET_RESPONSE) {
            Diag_log("ERROR: RCVD Not Supported OperationType[%d] of ClassType[%d]\n", (int)op,
                     (int)cls);
        } else {
            _mib_if_802_11_stats_t rec;
            memset(&rec, 0, sizeof rec);
            nms_msg_if_802_11_stats_read(&buf, &rec);
            Diag_checkApIfStats(rec);
        }
    } else {
        Diag_log("ERROR: we received a unknown message from Mbx %d\n", (int)mailbox);
    }
    Pause(DIAG_W_AP_IF_PAUSE);
}

}  // namespace Quor

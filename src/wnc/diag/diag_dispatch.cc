// Message dispatch of mailbox 111.
#include "diag_dispatch.h"

#include <stdio.h>
#include <string.h>

#include "comm/comm_mailbox_ids.h"
#include "diag_families.h"
#include "diag_log.h"
#include "diag_monitor.h"
#include "diag_rules.h"
#include "diag_types.h"
#include "nms/nms_mib.h"

namespace Quor {

namespace {

constexpr uint32_t kRegistrarEventSize = 44;

uint32_t Word(const uint8_t* data, size_t at) {
    uint32_t v;
    memcpy(&v, data + at, sizeof v);
    return v;
}

// Checks an event against its repeat copy and stores it when it is new: true for new.
bool NewEvent(DiagRepeatCopy& copy, const uint8_t* data) {
    uint32_t wordA = Word(data, 32);
    if (memcmp(copy.bytes, data + 4, sizeof copy.bytes) == 0 && wordA == copy.wordA)
        return false;
    memcpy(copy.bytes, data + 4, sizeof copy.bytes);
    copy.wordA = (uint16_t)wordA;
    return true;
}

bool NewClientConflict(DiagClientConflictCopy& copy, const uint8_t* data) {
    static const size_t windows[4] = {4, 16, 10, 22};
    bool same = copy.address == Word(data, 28) && copy.wordA == Word(data, 32) &&
                copy.wordB == Word(data, 36);
    for (int w = 0; w < 4 && same; ++w)
        same = memcmp(copy.window[w], data + windows[w], 20) == 0;
    if (same)
        return false;
    copy.address = Word(data, 28);
    for (int w = 0; w < 4; ++w)
        memcpy(copy.window[w], data + windows[w], 20);
    copy.wordA = Word(data, 32);
    copy.wordB = Word(data, 36);
    return true;
}

#define DIAG_IP(p) (p)[0], (p)[1], (p)[2], (p)[3]
#define DIAG_MAC(p) (p)[0], (p)[1], (p)[2], (p)[3], (p)[4], (p)[5]

// The finding text of an event at a level.
void EventText(uint32_t type, const uint8_t* e, const char* name, char* text, size_t size) {
    const uint8_t* ip = e + 28;
    const uint8_t* client = e + 4;
    const uint8_t* ap = e + 10;
    const uint8_t* other = e + 16;
    const uint8_t* otherAp = e + 22;
    bool onAp = Word(e, 40) != 0;
    switch (type) {
        case 23:
            if (onAp)
                snprintf(text, size,
                         "Controller | ip-conflict | controller %s \n\t| ip-conflict %s | "
                         "controller <%d.%d.%d.%d> is conflicted with client <%d.%d.%d.%d "
                         "%02x:%02x:%02x:%02x:%02x:%02x> on AP <%02x:%02x:%02x:%02x:%02x:%02x>.\r",
                         name, name, DIAG_IP(ip), DIAG_IP(ip), DIAG_MAC(client), DIAG_MAC(ap));
            else
                snprintf(text, size,
                         "Controller | ip-conflict | controller %s \n\t| ip-conflict %s |  "
                         "controller <%d.%d.%d.%d> is conflicted with client <%d.%d.%d.%d "
                         "%02x:%02x:%02x:%02x:%02x:%02x> on quor interface.\r",
                         name, name, DIAG_IP(ip), DIAG_IP(ip), DIAG_MAC(client));
            break;
        case 24:
            if (onAp)
                snprintf(text, size,
                         "Controller | ip-conflict | client %s \n\t| ip-conflict %s | client "
                         "<%d.%d.%d.%d %02x:%02x:%02x:%02x:%02x:%02x> on AP "
                         "<%02x:%02x:%02x:%02x:%02x:%02x> is conflicted with other client "
                         "<%d.%d.%d.%d %02x:%02x:%02x:%02x:%02x:%02x> on AP "
                         "<%02x:%02x:%02x:%02x:%02x:%02x>.\r",
                         name, name, DIAG_IP(ip), DIAG_MAC(client), DIAG_MAC(ap), DIAG_IP(ip),
                         DIAG_MAC(other), DIAG_MAC(otherAp));
            else
                snprintf(text, size,
                         "Controller | ip-conflict | client %s \n\t| ip-conflict %s | client "
                         "<%d.%d.%d.%d %02x:%02x:%02x:%02x:%02x:%02x> on AP "
                         "<%02x:%02x:%02x:%02x:%02x:%02x> is conflicted with other client "
                         "<%d.%d.%d.%d %02x:%02x:%02x:%02x:%02x:%02x> on wired side.\r",
                         name, name, DIAG_IP(ip), DIAG_MAC(client), DIAG_MAC(ap), DIAG_IP(ip),
                         DIAG_MAC(other));
            break;
        default:
            if (onAp)
                snprintf(text, size,
                         "Controller | ip-unassigned | client %s \n\t| ip-unassigned %s | client "
                         "<%d.%d.%d.%d %02x:%02x:%02x:%02x:%02x:%02x> is seen on AP "
                         "<%02x:%02x:%02x:%02x:%02x:%02x>.\r",
                         name, name, DIAG_IP(ip), DIAG_MAC(client), DIAG_MAC(ap));
            else
                snprintf(text, size,
                         "Controller | ip-unassigned | client %s \n\t| ip-unassigned %s | client "
                         "<%d.%d.%d.%d %02x:%02x:%02x:%02x:%02x:%02x> is seen on quor "
                         "interface.\r",
                         name, name, DIAG_IP(ip), DIAG_MAC(client));
            break;
    }
}

#undef DIAG_IP
#undef DIAG_MAC

struct CategoryLines {
    const char* start;
    const char* stop;
};
const CategoryLines kCategoryLines[] = {
    {nullptr, nullptr},
    {"INFO ***** [%s] received message controller start from cli\n",
     "INFO ***** [%s] received message controller stop from cli\n"},
    {"INFO ***** [%s] received message station start from cli\n",
     "INFO ***** [%s] received message station stop from cli\n"},
    {"INFO ***** [%s] received message ap interface start from cli\n",
     "INFO ***** [%s] received message ap Interface stop from cli\n"},
    {"INFO ***** [%s] received message rn20 start from cli\n",
     "INFO ***** [%s] received message rn20 stop from cli\n"},
    {"INFO ***** [%s] received message rn30 start from cli\n",
     "INFO ***** [%s] received message rn30 stop from cli\n"},
};

}  // namespace

void Diag_handleRegistrarEvent(const uint8_t* data, uint32_t length) {
    if (length != kRegistrarEventSize || !DiagCategoryOn(DIAG_CAT_CONTROLLER))
        return;
    DiagState* s = g_Diag.state;
    uint32_t type = Word(data, 0);
    uint32_t ruleType;
    switch (type) {
        case 23:
        case 24:
            ruleType = 19;
            break;
        case 25:
            ruleType = 20;
            break;
        default:
            return;
    }
    uint32_t eventType = Diag_eventTypeOf(ruleType, 1);
    if (DiagWordGet(DIAG_W_ACTIVE + (int)ruleType) == 0)
        return;
    bool fresh = type == 23   ? NewEvent(s->lastControllerConflict, data)
                 : type == 25 ? NewEvent(s->lastUnassigned, data)
                              : NewClientConflict(s->lastClientConflict, data);
    if (!fresh)
        return;
    for (uint32_t level = DIAG_LEVEL_DEBUG; level <= DIAG_LEVEL_SYSLOG; level <<= 1) {
        if (Diag_matchRule(ruleType, 1, level, 1) == 0)
            continue;
        char name[16];
        Diag_levelName(level, name, sizeof name);
        char text[1400];
        EventText(type, data, name, text, sizeof text);
        Diag_sendFinding(eventType, s->controllerMac, ruleType, text, level);
    }
}

void Diag_handleStationNotification(const uint8_t* data, uint32_t length) {
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, data, length);
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    nms_msg_hdr_read(&buf, &hdr);
    bool stationOn = DiagCategoryOn(DIAG_CAT_STATION);
    void (*apply)(const _mib_station_all_t&) = nullptr;
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            if (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_STATION_ALL)
                apply = diag_append_station_db;
            break;
        case NMS_OPERATION_TYPE_CREATE_NOTIF:
            apply = diag_create_station_db;
            break;
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
            apply = diag_delete_station_db;
            break;
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            apply = diag_reset_station_db;
            break;
        case NMS_OPERATION_TYPE_NO_OPERATION:
            // A resynchronisation, whatever the record count.
            if (stationOn)
                diag_clear_station_db();
            g_Diag.state->lastEventQuery = 0;
            if (stationOn)
                diag_get_event();
            Diag_clearApIfTable();
            if (DiagCategoryOn(DIAG_CAT_RN20) || DiagCategoryOn(DIAG_CAT_RN30)) {
                Diag_requestApStats(NMS_CLASS_TYPE_ATS_ENTRY, COMM_MBXID_NMS_CONFIG_MANAGER);
                g_Diag.state->apListReceived.store(0);
            }
            return;
        default:
            return;
    }
    if (apply && hdr.m_NumOfRecords == 1 && stationOn) {
        _mib_station_all_t station;
        memset(&station, 0, sizeof station);
        nms_msg_station_all_read(&buf, &station);
        apply(station);
    }
}

void Diag_handleCommand(const uint8_t* data, uint32_t length) {
    if (length != sizeof(DiagCmdMsg))
        return;
    DiagCmdMsg cmd;
    memcpy(&cmd, data, sizeof cmd);
    if (cmd.magic != kDiagCmdMagic) {
        Diag_log("WARNING:##### [%s] received Bad Magic from QELF\n", Diag_timeStamp());
        return;
    }
    if (cmd.action != kDiagCmdStart && cmd.action != kDiagCmdStop)
        return;
    bool start = cmd.action == kDiagCmdStart;
    if (cmd.category >= DIAG_CAT_CONTROLLER && cmd.category <= DIAG_CAT_RN30) {
        const CategoryLines& lines = kCategoryLines[cmd.category];
        Diag_log(start ? lines.start : lines.stop, Diag_timeStamp());
        Diag_setCategoryAdmin(cmd.category, start ? 1 : 0);
    } else if (start) {
        Diag_log("WARNING:##### [%s] received message Unknown (%d) start from cli\n",
                 Diag_timeStamp(), (int)cmd.category);
    } else {
        Diag_log("WARNING:##### [%s] received message Unknown (%d) stop from cli\n",
                 Diag_timeStamp(), (int)cmd.category);
    }
}

void Diag_dispatch() {
    UcommMailBox* box = g_Diag.mainBox;
    UcommMailBoxMsg* msg = g_Diag.mainMsg;
    if (!Diag_awaitMessage(box->GetMailBoxFd()))
        return;
    int16_t node = 0, instance = 0, mailbox = 0;
    msg->SetDataLen(0);
    int32_t rc = box->RecvMsg(&node, &instance, &mailbox, &msg);
    if (rc != 0) {
        if (Diag_hostGone("diag_init"))
            return;
        Diag_log("ERROR ***** Error(%d) while receiving message for DIAG, continue.\n", rc);
        return;
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(msg->GetMsgPtr());
    uint32_t length = msg->GetDataLen();
    bool local = box->IsLocalSender(node, instance);
    if (local && mailbox == COMM_MBXID_IP_WNCREG) {
        Diag_handleRegistrarEvent(data, length);
    } else if (local && (mailbox == COMM_MBXID_NMS_CONFIG_MANAGER ||
                         mailbox == COMM_MBXID_NMS_STATION_MANAGER)) {
        Diag_handleStationNotification(data, length);
    } else if (local && mailbox == COMM_MBXID_DIAG_CMD) {
        Diag_handleCommand(data, length);
    } else {
        Diag_log(
            "ERROR ***** diagnostics received message from unexpected Node(%d) Instance(%d) "
            "Mbx(%d)\n",
            node, instance, mailbox);
    }
}

}  // namespace Quor

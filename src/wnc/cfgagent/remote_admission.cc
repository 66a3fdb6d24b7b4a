#include "remote_admission.h"

#include "WncCmBase.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "comm/comm_mailbox_ids.h"
#include "quor_debug.h"
#include "sender_lines.h"

namespace Quor {

namespace {

constexpr uint32_t Op(_NmsOperationType_t op) {
    return 1u << op;
}
constexpr uint32_t kAnswers =
    Op(NMS_OPERATION_TYPE_GET_RESPONSE) | Op(NMS_OPERATION_TYPE_SET_RESPONSE) |
    Op(NMS_OPERATION_TYPE_ACTION_RESPONSE) | Op(NMS_OPERATION_TYPE_CREATE_RESPONSE) |
    Op(NMS_OPERATION_TYPE_DELETE_RESPONSE) | Op(NMS_OPERATION_TYPE_CREATE_UPDATE_RESP);
constexpr uint32_t kReads =
    Op(NMS_OPERATION_TYPE_GET_REQUEST) | Op(NMS_OPERATION_TYPE_GET_ALL_REQUEST);
constexpr uint32_t kAnyClass = ~0u;

// What another node may send each of the agent's mailboxes: one row per receiving
// mailbox, node type, sender mailbox and class.  Nothing else reaches the managers from
// another node.  Where a row gives a node its own records only, the module that owns the
// class checks the record against the sender's transport id.  The configuration manager's
// two mailboxes (29 and 115) share its rows.
struct Grant {
    int16_t receiver;
    int16_t nodeType;
    int16_t mailbox;
    uint32_t classType;
    uint32_t operations;
};
constexpr int16_t kConfig = MBX_CONFIG;
constexpr int16_t kStats = COMM_MBXID_NMS_STAT_MANAGER;
constexpr int16_t kAlarms = COMM_MBXID_NMS_ALARM_HANDLER;
constexpr int16_t kReports = MBX_STATE_REPORT;
constexpr uint32_t kReportOps =
    Op(NMS_OPERATION_TYPE_GET_RESPONSE) | Op(NMS_OPERATION_TYPE_AVC_NOTIF) |
    Op(NMS_OPERATION_TYPE_CREATE_NOTIF) | Op(NMS_OPERATION_TYPE_DELETE_NOTIF);
constexpr Grant kGrants[] = {
    // The configuration manager.
    // An AP's management agent (mailbox 28).
    // Answers to the agent's requests: the module that sent the request pairs each answer
    // with it by transaction id and takes it from the node it asked only.
    {kConfig, NMS_NODE_TYPE_AP, MBX_AP_AGENT, kAnyClass, kAnswers},
    // Changes of its own row (the AP manager takes the row of the sender's transport id
    // only), and the read of its own row at its start.
    {kConfig, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_ATS_ENTRY,
     Op(NMS_OPERATION_TYPE_AVC_NOTIF) | Op(NMS_OPERATION_TYPE_GET_REQUEST)},
    // The progress of its software upgrade (taken for the AP that sends it only).
    {kConfig, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_UPGRADE,
     Op(NMS_OPERATION_TYPE_AVC_NOTIF)},
    // The packet-capture profiles that name it.
    {kConfig, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_PACKET_CAPTURE_PROFILE,
     Op(NMS_OPERATION_TYPE_GET_ALL_REQUEST)},
    // The external IDS/IPS server, with whether it is one of the APs that report to it.
    {kConfig, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS,
     Op(NMS_OPERATION_TYPE_GET_REQUEST)},
    // Another controller's configuration manager (mailbox 29).
    // Answers to the agent's requests, paired as an AP's are.
    {kConfig, NMS_NODE_TYPE_ASC, MBX_CONFIG, kAnyClass, kAnswers},
    // The controller-node inventory both ways: the node's own state and version, its
    // orders to restart and the identity MAC (SET), its interfaces and their addresses
    // (read, changed for an operator of the other node, and reported).
    {kConfig, NMS_NODE_TYPE_ASC, MBX_CONFIG, NMS_CLASS_TYPE_ASC_ENTRY,
     kReads | Op(NMS_OPERATION_TYPE_SET_REQUEST) | Op(NMS_OPERATION_TYPE_AVC_NOTIF)},
    {kConfig, NMS_NODE_TYPE_ASC, MBX_CONFIG, NMS_CLASS_TYPE_IF_ENTRY,
     kReads | Op(NMS_OPERATION_TYPE_SET_REQUEST) | Op(NMS_OPERATION_TYPE_AVC_NOTIF)},
    {kConfig, NMS_NODE_TYPE_ASC, MBX_CONFIG, NMS_CLASS_TYPE_IPADDR_ENTRY,
     kReads | Op(NMS_OPERATION_TYPE_SET_REQUEST) | Op(NMS_OPERATION_TYPE_AVC_NOTIF)},

    // The statistics manager: an AP's answers to the collector's polls of its interface,
    // radio, station and diagnostic counters (each handler takes the rows of the
    // answering AP only); another controller's statistics manager reads and answers the
    // interface counters of its peer.
    {kStats, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_IF_STATS, kAnswers},
    {kStats, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_IF_802_11_STATS, kAnswers},
    {kStats, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_AP_STATION_STATS, kAnswers},
    {kStats, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_RF6_DIAG_STATS, kAnswers},
    {kStats, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_RN30_DIAG_STATS, kAnswers},
    {kStats, NMS_NODE_TYPE_ASC, COMM_MBXID_NMS_STAT_MANAGER, NMS_CLASS_TYPE_IF_STATS,
     kAnswers | Op(NMS_OPERATION_TYPE_GET_REQUEST)},

    // The alarm handler: the alarm indications an AP raises (the handler takes those
    // about the sending AP only).
    {kAlarms, NMS_NODE_TYPE_AP, MBX_AP_AGENT, kAnyClass, Op(NMS_OPERATION_TYPE_ALARM_INDICATION)},

    // The state manager: an AP's reports of its assigned stations and of the APs and
    // stations it hears (the report manager takes those of the sending AP only).
    {kReports, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_AP_ASSIGNED, kReportOps},
    {kReports, NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_AP_DISCOVERED, kReportOps},
};

// The manager that owns a receiving mailbox, for the refusal's line: the index into
// kManagers.
struct Manager {
    int16_t receiver;
    const char* name;
};
constexpr Manager kManagers[] = {
    {kConfig, "Configuration manager"},
    {kStats, "Statistics manager"},
    {kAlarms, "Alarm handler"},
    {kReports, "State manager"},
};

// The rows of a receiving mailbox: each manager's mailboxes share its rows (the
// configuration manager's station mailbox, the state manager's command mailbox, where APs
// send their reports too).
int16_t Receiver(int16_t mailbox) {
    switch (mailbox) {
        case MBX_STATION:
            return kConfig;
        case MBX_STATE_COMMAND:
            return kReports;
        default:
            return mailbox;
    }
}

size_t ManagerIndex(int16_t receiver) {
    for (size_t i = 0; i < sizeof kManagers / sizeof kManagers[0]; ++i)
        if (kManagers[i].receiver == Receiver(receiver))
            return i;
    return 0;
}

const char* NodeTypeName(int16_t nodeType) {
    switch (nodeType) {
        case NMS_NODE_TYPE_AP:
            return "AP";
        case NMS_NODE_TYPE_ASC:
            return "controller";
        default:
            return "node";
    }
}

}  // namespace

bool AdmitsFromNode(int16_t receiver, int16_t nodeType, int16_t senderMailbox,
                    const _nms_message_header_t* hdr) {
    if (hdr == nullptr)
        return false;
    uint32_t cls = static_cast<uint32_t>(hdr->m_Id.m_ClassType);
    uint32_t op = static_cast<uint32_t>(hdr->m_OperationType);
    if (op >= 32)
        return false;
    for (const Grant& g : kGrants)
        if (g.receiver == Receiver(receiver) && g.nodeType == nodeType &&
            g.mailbox == senderMailbox && (g.classType == kAnyClass || g.classType == cls) &&
            (g.operations & (1u << op)) != 0)
            return true;
    return false;
}

void RefuseFromNode(UcommMailBox* box, const NmsMailboxMsg& m, const _nms_message_header_t* hdr) {
    // Each manager's lines are limited on their own: one manager's refusals of a sender
    // do not hide another's.
    static SenderLines lines[sizeof kManagers / sizeof kManagers[0]] = {
        SenderLines(10000), SenderLines(10000), SenderLines(10000), SenderLines(10000)};
    const size_t manager = ManagerIndex(m.GetLocalMbxId());
    if (hdr != nullptr && AnswerOperation(hdr->m_OperationType) >= 0) {
        _nms_message_header_t h = *hdr;
        h.pm_ErrorDescr = "Error: Not accepted from this node.";
        SendHeaderAnswer(box, m, h, NMS_OPERATION_STATUS_ACCESS_DENIED, kManagers[manager].name);
    }
    uint64_t events = 0;
    if (!lines[manager].Due(SenderKey(m.GetRemoteNodeType(), m.GetRemoteNodeInstance()),
                            MonotonicMs(), &events))
        return;
    const char* op =
        hdr ? ToString(static_cast<_NmsOperationType_t>(hdr->m_OperationType)) : nullptr;
    const char* cls = hdr ? ToString(static_cast<NmsClassType_t>(hdr->m_Id.m_ClassType)) : nullptr;
    SendSysLog("security", "warning", "SEC",
               "%s refused %s of class %d (%s) from %s %d:%d mailbox %d to mailbox %d; "
               "%llu refused from it since the last line",
               kManagers[manager].name, op ? op : "a message",
               hdr ? static_cast<int>(hdr->m_Id.m_ClassType) : -1, cls ? cls : "no header",
               NodeTypeName(m.GetRemoteNodeType()), m.GetRemoteNodeType(),
               m.GetRemoteNodeInstance(), m.GetRemoteMbxId(), m.GetLocalMbxId(),
               static_cast<unsigned long long>(events));
}

bool FromThisNode(const NmsMailboxMsg& m) {
    return (m.GetRemoteNodeType() == 0 && m.GetRemoteNodeInstance() == 0) ||
           WncConfigMgr::Instance()->IsLocalSender(m.GetRemoteNodeType(),
                                                   m.GetRemoteNodeInstance());
}

bool AdmitOrRefuse(UcommMailBox* box, const NmsMailboxMsg& m) {
    if (FromThisNode(m))
        return true;
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    // The class and operation sit at the same places in both header forms.
    bool haveHeader =
        m.GetPayload() != nullptr && ReadMessageHeader(m.GetPayload(), m.GetPayloadLen(), buf, hdr);
    const _nms_message_header_t* h = haveHeader ? &hdr : nullptr;
    if (AdmitsFromNode(m.GetLocalMbxId(), m.GetRemoteNodeType(), m.GetRemoteMbxId(), h))
        return true;
    RefuseFromNode(box, m, h);
    return false;
}

}  // namespace Quor

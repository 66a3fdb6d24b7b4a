#include "remote_admission.h"

#include "WncCmBase.h"
#include "agent_common.h"
#include "agent_periods.h"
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

// What another node may send the configuration manager: one row per node type, sender
// mailbox and class.  Nothing else reaches the modules from another node.  Where a row
// gives a node its own records only, the module that owns the class checks the record
// against the sender's transport id.
struct Grant {
    int16_t nodeType;
    int16_t mailbox;
    uint32_t classType;
    uint32_t operations;
};
constexpr Grant kGrants[] = {
    // An AP's management agent (mailbox 28).
    // Answers to the agent's requests: the module that sent the request pairs each answer
    // with it by transaction id and takes it from the node it asked only.
    {NMS_NODE_TYPE_AP, MBX_AP_AGENT, kAnyClass, kAnswers},
    // Changes of its own row (the AP manager takes the row of the sender's transport id
    // only), and the read of its own row at its start.
    {NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_ATS_ENTRY,
     Op(NMS_OPERATION_TYPE_AVC_NOTIF) | Op(NMS_OPERATION_TYPE_GET_REQUEST)},
    // The progress of its software upgrade (taken for the AP that sends it only).
    {NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_UPGRADE, Op(NMS_OPERATION_TYPE_AVC_NOTIF)},
    // The packet-capture profiles that name it.
    {NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_PACKET_CAPTURE_PROFILE,
     Op(NMS_OPERATION_TYPE_GET_ALL_REQUEST)},
    // The external IDS/IPS server, with whether it is one of the APs that report to it.
    {NMS_NODE_TYPE_AP, MBX_AP_AGENT, NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS,
     Op(NMS_OPERATION_TYPE_GET_REQUEST)},
    // Another controller's configuration manager (mailbox 29).
    // Answers to the agent's requests, paired as an AP's are.
    {NMS_NODE_TYPE_ASC, MBX_CONFIG, kAnyClass, kAnswers},
    // The controller-node inventory both ways: the node's own state and version, its
    // orders to restart and the identity MAC (SET), its interfaces and their addresses
    // (read, changed for an operator of the other node, and reported).
    {NMS_NODE_TYPE_ASC, MBX_CONFIG, NMS_CLASS_TYPE_ASC_ENTRY,
     kReads | Op(NMS_OPERATION_TYPE_SET_REQUEST) | Op(NMS_OPERATION_TYPE_AVC_NOTIF)},
    {NMS_NODE_TYPE_ASC, MBX_CONFIG, NMS_CLASS_TYPE_IF_ENTRY,
     kReads | Op(NMS_OPERATION_TYPE_SET_REQUEST) | Op(NMS_OPERATION_TYPE_AVC_NOTIF)},
    {NMS_NODE_TYPE_ASC, MBX_CONFIG, NMS_CLASS_TYPE_IPADDR_ENTRY,
     kReads | Op(NMS_OPERATION_TYPE_SET_REQUEST) | Op(NMS_OPERATION_TYPE_AVC_NOTIF)},
};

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

bool AdmitsFromNode(int16_t nodeType, int16_t senderMailbox, const _nms_message_header_t* hdr) {
    if (hdr == nullptr)
        return false;
    uint32_t cls = static_cast<uint32_t>(hdr->m_Id.m_ClassType);
    uint32_t op = static_cast<uint32_t>(hdr->m_OperationType);
    if (op >= 32)
        return false;
    for (const Grant& g : kGrants)
        if (g.nodeType == nodeType && g.mailbox == senderMailbox &&
            (g.classType == kAnyClass || g.classType == cls) && (g.operations & (1u << op)) != 0)
            return true;
    return false;
}

void RefuseFromNode(UcommMailBox* box, const NmsMailboxMsg& m, const _nms_message_header_t* hdr) {
    static SenderLines lines(10000);
    if (hdr != nullptr && AnswerOperation(hdr->m_OperationType) >= 0) {
        _nms_message_header_t h = *hdr;
        h.pm_ErrorDescr = "Error: Not accepted from this node.";
        SendHeaderAnswer(box, m, h, NMS_OPERATION_STATUS_ACCESS_DENIED, "WncConfigMgr");
    }
    uint64_t events = 0;
    if (!lines.Due(SenderKey(m.GetRemoteNodeType(), m.GetRemoteNodeInstance()), MonotonicMs(),
                   &events))
        return;
    const char* op =
        hdr ? ToString(static_cast<_NmsOperationType_t>(hdr->m_OperationType)) : nullptr;
    const char* cls = hdr ? ToString(static_cast<NmsClassType_t>(hdr->m_Id.m_ClassType)) : nullptr;
    SendSysLog("security", "warning", "SEC",
               "Configuration manager refused %s of class %d (%s) from %s %d:%d mailbox %d; "
               "%llu refused from it since the last line",
               op ? op : "a message", hdr ? static_cast<int>(hdr->m_Id.m_ClassType) : -1,
               cls ? cls : "no header", NodeTypeName(m.GetRemoteNodeType()), m.GetRemoteNodeType(),
               m.GetRemoteNodeInstance(), m.GetRemoteMbxId(),
               static_cast<unsigned long long>(events));
}

}  // namespace Quor

// The operator's settings of a radio (class 30): a radio read back by its key, and a SET
// of the fields an operator may set (description, channel, short preamble, antenna and the
// three transmit power levels), stored in the radio's row, audited and passed to its AP.
#include <string.h>

#include "WncChannelMgr.h"
#include "WncDfsMgr.h"
#include "WncIf802Mgr.h"
#include "agent_common.h"
#include "ap_manager.h"
#include "modules/security/table_replies.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

constexpr uint64_t kKeyBits = M_IF_802_11_ENTRY_IF_NODE_ID | M_IF_802_11_ENTRY_IF_INDEX;
constexpr uint64_t kOperatorBits = M_IF_802_11_ENTRY_IF_DESCR | M_IF_802_11_ENTRY_IF_CHANNEL |
                                   M_IF_802_11_ENTRY_IF_SHORT_PREAMBLE_FLAG |
                                   M_IF_802_11_ENTRY_IF_ANTENNA | M_IF_802_11_ENTRY_IF_TX_POWER;
constexpr size_t kMaxDescr = 127;
constexpr TableReplyRules kRules = {"WncIf802Mgr", true, false};

// Releases the texts GetInterfaceEntry copied.
struct EntryTexts {
    _mib_if_802_11_entry_t& entry;
    ~EntryTexts() { WncIf802Mgr::FreeEntryTexts(entry); }
};

}  // namespace

int WncIf802Mgr::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    _mib_if_802_11_entry_t req;
    memset(&req, 0, sizeof req);
    nms_msg_if_802_11_entry_read(&buf, &req);
    _mib_if_802_11_entry_t rec;
    memset(&rec, 0, sizeof rec);
    EntryTexts owned{rec};
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_MoreFlag = 0;
    hdr.pm_ErrorDescr = nullptr;
    if (NmsBufOverrun(buf))
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
    else if ((req.m_FieldMask & kKeyBits) != kKeyBits)
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    else if (GetInterfaceEntry(static_cast<uint16_t>(req.m_IfNodeId), req.m_IfIndex, rec) != 0)
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    else
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS ? 1 : 0;
    return SendTableReply(m_pLocalMailBox, msg, hdr, rec, nms_msg_if_802_11_entry_write, kRules);
}

int WncIf802Mgr::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_if_802_11_entry_t req;
    memset(&req, 0, sizeof req);
    nms_msg_if_802_11_entry_read(&buf, &req);
    const char* text = nullptr;
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    hdr.m_MoreFlag = 0;
    hdr.m_OpStatus =
        NmsBufOverrun(buf) ? NMS_OPERATION_STATUS_CORRUPTED_DATA : ApplyOperatorSettings(req, text);
    hdr.pm_ErrorDescr = text;
    hdr.m_NumOfRecords = 0;
    return SendTableReply(m_pLocalMailBox, msg, hdr, req, nms_msg_if_802_11_entry_write, kRules);
}

_NmsOperationStatus_t WncIf802Mgr::ApplyOperatorSettings(_mib_if_802_11_entry_t& req,
                                                         const char*& text) {
    static const char* kFn = "ApplyOperatorSettings";
    const uint64_t asked = req.m_FieldMask & kOperatorBits;
    if ((req.m_FieldMask & kKeyBits) != kKeyBits || asked == 0) {
        CFG_ERROR("WncIf802Mgr::%s -> Field Mask %llx names no radio or no setting", kFn,
                  static_cast<unsigned long long>(req.m_FieldMask));
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    // Only what an operator may set is applied; the rest of the record is not looked at.
    req.m_FieldMask = kKeyBits | asked;
    const uint16_t nodeId = static_cast<uint16_t>(req.m_IfNodeId);
    if ((asked & M_IF_802_11_ENTRY_IF_DESCR) &&
        (req.m_IfDescr == nullptr || strlen(req.m_IfDescr) > kMaxDescr)) {
        text = "Error: The description must be less than 128 characters.";
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    _mib_if_802_11_entry_t old;
    EntryTexts owned{old};
    if (GetInterfaceEntry(nodeId, req.m_IfIndex, old) != 0)
        return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    if ((asked & M_IF_802_11_ENTRY_IF_CHANNEL) &&
        !WncChannelMgr::Instance()->IsChannelValid(req.m_IfChannel, old.m_IfMode))
        return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
    if (asked & M_IF_802_11_ENTRY_IF_TX_POWER) {
        // A level given as 0 keeps the stored one; the three stay in ascending order.
        for (int i = 0; i < 3; ++i)
            if (req.m_IfTxPower[i] == 0)
                req.m_IfTxPower[i] = old.m_IfTxPower[i];
        if (req.m_IfTxPower[0] > req.m_IfTxPower[1] || req.m_IfTxPower[1] > req.m_IfTxPower[2]) {
            text = "Error: Low, medium and high power levels not in ascending order.";
            return NMS_OPERATION_STATUS_INVALID_PARAMETER;
        }
    }
    if (asked & M_IF_802_11_ENTRY_IF_CHANNEL) {
        req.m_IfOperChannel = WncDfsMgr::Instance()->GetOperationalChannel(req.m_IfChannel);
        req.m_FieldMask |= M_IF_802_11_ENTRY_IF_OPER_CHANNEL;
    }
    int r;
    {
        NmsMutexGuard lock(&m_Lock);
        r = InsertIfEntryToDb(&req, false);
    }
    if (r != 0)
        return NMS_OPERATION_STATUS_DB_FAILED;
    AuditChange(NMS_CLASS_TYPE_IF_802_11_ENTRY, NMS_OPERATION_TYPE_SET_REQUEST, req, &old);
    // An AP at work applies the change at once; one that is not gets its stored radios
    // when it comes up.
    WncAtsMgr* aps = WncAtsMgr::Instance();
    uint16_t comm = aps->FindCommNodeId(nodeId);
    if (comm != 0 && aps->IsNodeOperated(nodeId) &&
        aps->SendClassUpdateToAp(&req, NMS_CLASS_TYPE_IF_802_11_ENTRY,
                                 NMS_OPERATION_TYPE_SET_REQUEST, nodeId, comm) != 0)
        CFG_ERROR("WncIf802Mgr::%s -> Unable to pass the change of radio %d to AP %d", kFn,
                  req.m_IfIndex, nodeId);
    return NMS_OPERATION_STATUS_SUCCESS;
}

}  // namespace Quor

// The external IDS/IPS server settings: the row, SET with its push to the APs, GET.
#include "WncCmThrdPartyIdsIps.h"

#include <string.h>

#include <string>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "module_replies.h"
#include "modules/system/record_reply.h"
#include "nodes/ap_manager.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr const char* kSelectionDelimiters = " ,";

// The row into rec over its fields (rec's mask kept), with its own copy of the selection
// text in text; false without a row.
bool FetchRow(_mib_thrd_party_ids_ips_t& rec, std::string& text) {
    NosThrdPartyIdsIpsAction a;
    bool found = a.FetchAll() > 0;
    if (found) {
        uint64_t mask = rec.m_FieldMask;
        a.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = mask;
        text = rec.m_ap_sel != nullptr ? rec.m_ap_sel : "";
        rec.m_ap_sel = text.c_str();
    }
    a.Reset();
    return found;
}

}  // namespace

WncCmThrdPartyIdsIps* WncCmThrdPartyIdsIps::Instance() {
    static WncCmThrdPartyIdsIps instance;
    return &instance;
}

int WncCmThrdPartyIdsIps::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    NosThrdPartyIdsIpsAction a;
    if (a.FetchAll() <= 0) {
        a.Reset();
        _mib_thrd_party_ids_ips_t d;
        memset(&d, 0, sizeof d);
        d.m_integration = THRD_PIDS_IPS_NONE;
        d.m_ap_sel = "";
        d.m_FieldMask = ~0ULL;
        if (!a.Insert(&d))
            CFG_ERROR("Can't create ThrdPartyIdsIps row in WncCmWncCmThrdPartyIdsIps::%s", "Init");
    }
    a.Reset();
    Nos::instance().CommitOrReport();
    return 0;
}

int WncCmThrdPartyIdsIps::SendThrdPartyIdsIpsReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                                   const _mib_thrd_party_ids_ips_t& rec) {
    AnswerCommitFailure(hdr);
    hdr.m_MoreFlag = 0;
    hdr.m_NumOfRecords = 1;
    return SendRecordAnswer(*this, msg, hdr, nms_msg_thrd_party_ids_ips_write, &rec,
                            "SendThrdPartyIdsIpsReply", "can't send set response");
}

int WncCmThrdPartyIdsIps::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    _mib_thrd_party_ids_ips_t req;
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    if (!ReadRequestRecord(buf, hdr, nms_msg_thrd_party_ids_ips_read, req)) {
        h.m_OpStatus = hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return SendThrdPartyIdsIpsReply(msg, h, req);
    }
    std::string requested = req.m_ap_sel != nullptr ? req.m_ap_sel : "";
    if (req.m_ap_sel != nullptr)
        req.m_ap_sel = requested.c_str();
    _mib_thrd_party_ids_ips_t old, now;
    memset(&old, 0, sizeof old);
    memset(&now, 0, sizeof now);
    std::string oldText, nowText;
    bool found;
    {
        NosThrdPartyIdsIpsAction a;
        found = a.FetchAllForUpdate() == 1;
        if (found) {
            a.GetFirst()->CopyTo(old);
            oldText = old.m_ap_sel != nullptr ? old.m_ap_sel : "";
            old.m_ap_sel = oldText.c_str();
            a.GetFirst()->SetSomeFieldsUsing(req);
            a.UpdateCurrentRow();
            a.GetFirst()->CopyTo(now);
            nowText = now.m_ap_sel != nullptr ? now.m_ap_sel : "";
            now.m_ap_sel = nowText.c_str();
        }
        a.Reset();
    }
    now.m_FieldMask = req.m_FieldMask;
    h.m_OpStatus = found ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    if (found && !Nos::instance().Commit())
        h.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
    else if (!found)
        Nos::instance().CommitOrReport();
    hdr.m_OpStatus = h.m_OpStatus;
    int r = SendThrdPartyIdsIpsReply(msg, h, found ? now : req);
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return r;
    WncAtsMgr* ats = WncAtsMgr::Instance();
    ats->tokenize(now.m_ap_sel, kSelectionDelimiters);
    ats->BroadcastRogueApUpdate(&now, NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS,
                                NMS_OPERATION_TYPE_SET_REQUEST);
    SendChangeAvc(*this, msg, hdr, NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS, now,
                  nms_msg_thrd_party_ids_ips_write);
    _mib_thrd_party_ids_ips_t line = req;
    nms_build_syslog(WncConfigMgr::Instance()->GetSyslogPtr(), NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS,
                     NMS_OPERATION_TYPE_SET_REQUEST, &line, &old);
    return r;
}

int WncCmThrdPartyIdsIps::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t& buf) {
    _mib_thrd_party_ids_ips_t rec;
    if (!ReadRequestRecord(buf, hdr, nms_msg_thrd_party_ids_ips_read, rec))
        memset(&rec, 0, sizeof rec);
    if (hdr.m_NumOfRecords == 0)
        rec.m_FieldMask = ~0ULL;
    std::string text;
    bool found = FetchRow(rec, text);
    Nos::instance().CommitOrReport();
    // An AP (known by the address it sent from) learns only whether it is selected.
    if (found && hdr.m_Id.m_PlatformType == NMS_NODE_TYPE_AP &&
        msg.GetRemoteNodeType() == NMS_NODE_TYPE_AP) {
        WncAtsMgr* ats = WncAtsMgr::Instance();
        ats->tokenize(rec.m_ap_sel, kSelectionDelimiters);
        uint16_t comm = static_cast<uint16_t>(msg.GetRemoteNodeInstance());
        uint16_t nodeId = ats->FindNmsNodeId(comm);
        if (nodeId != 0 && ats->IsNodeOnlined(nodeId))
            rec.m_ap_sel = ats->IsSelectedAp(nodeId) ? "1" : "0";
    }
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = found ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    hdr.m_OpStatus = h.m_OpStatus;
    return SendThrdPartyIdsIpsReply(msg, h, rec);
}

}  // namespace Quor

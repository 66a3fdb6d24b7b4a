// The IGMP snooping settings: their row, the answers, the IGMP daemon's notices and the
// state's broadcast to the APs.
#include "WncCmIgmpSnoop.h"

#include <string.h>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "nodes/ap_manager.h"
#include "record_reply.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int16_t kIgmpDaemonMbx = 97;
constexpr uint32_t kMaxAgeTime = 300;
constexpr uint64_t kBothFields = M_IGMP_SNOOP_IGMP_SNOOP | M_IGMP_SNOOP_IGMP_SNOOP_AGE_TIME;
const char kAgeText[] = "Error: Wrong range for IGMP Snoop Age Time.";
const char kNoRowText[] = "Error: Failed to retrieve igmpSnoop global data from database";

}  // namespace

WncCmIgmpSnoop* WncCmIgmpSnoop::Instance() {
    static WncCmIgmpSnoop instance;
    return &instance;
}

void WncCmIgmpSnoop::ResetIgmpSnoopToDefault(_mib_igmp_snoop_t& rec) {
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = kBothFields;
    rec.m_IgmpSnoop = NMS_DISABLE;
    rec.m_IgmpSnoopAgeTime = kMaxAgeTime;
}

void WncCmIgmpSnoop::Dump(const _mib_igmp_snoop_t& rec) {
    CFG_TRACE(NMS_DEBUG_TRFLG, "------------- IGMP SNOOP GLOBAL VARIABLES------------ ");
    CFG_TRACE(NMS_DEBUG_TRFLG, "FieldMask        = %llx",
              static_cast<unsigned long long>(rec.m_FieldMask));
    CFG_TRACE(NMS_DEBUG_TRFLG, "IgmpSnoop        = %d", static_cast<int>(rec.m_IgmpSnoop));
    CFG_TRACE(NMS_DEBUG_TRFLG, "IgmpSnoopAgeTime = %u",
              static_cast<unsigned>(rec.m_IgmpSnoopAgeTime));
}

int WncCmIgmpSnoop::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    _mib_igmp_snoop_t rec;
    ResetIgmpSnoopToDefault(rec);
    Nos::instance().Attach();
    NosIgmpSnoopAction a;
    if (a.FetchAllForUpdate() <= 0) {
        if (!a.Insert(&rec)) {
            Nos::instance().CommitOrReport();
            CFG_ERROR(
                "WncCmIgmpSnoop::%s -> Can't allocate db to store default IGMP Snoop global to "
                "database",
                "Init");
            return QRET_INSERT_FAILED;
        }
    } else {
        a.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = kBothFields;  // the daemon takes both stored values at start
    }
    Nos::instance().CommitOrReport();
    Dump(rec);
    InformIgmpSnoopChangesToAppln(rec);
    return 0;
}

int WncCmIgmpSnoop::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAll(hdr, msg, buf);
        case NMS_OPERATION_TYPE_SET_REQUEST:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
            return ProcessSet(msg, hdr, buf);
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return 0;  // the APs' answers to the state's broadcast
        default: {
            int type = static_cast<int>(hdr.m_OperationType);
            ReplyUnsupported(msg, hdr);
            CFG_ERROR("WncCmIgmpSnoop::%s -> Unsupported operation type %d.", "ProcessMsg", type);
            return QRET_UNSUPPORTED;
        }
    }
}

int WncCmIgmpSnoop::ValidateInput(const _mib_igmp_snoop_t& rec, std::string& error) {
    if ((rec.m_FieldMask & M_IGMP_SNOOP_IGMP_SNOOP_AGE_TIME) &&
        (rec.m_IgmpSnoopAgeTime == 0 || rec.m_IgmpSnoopAgeTime > kMaxAgeTime)) {
        error = kAgeText;
        return QRET_INVALID_PARAM;
    }
    return 0;
}

int WncCmIgmpSnoop::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                              const _mib_igmp_snoop_t& rec) {
    hdr.m_MoreFlag = 0;
    hdr.m_NumOfRecords = 1;
    return SendRecordAnswer(*this, msg, hdr, nms_msg_igmp_snoop_write, &rec,
                            "WncCmIgmpSnoop::SendReply", "Failed to send response to originator.");
}

int WncCmIgmpSnoop::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    SwapToResponse(hdr);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    _mib_igmp_snoop_t req;
    if (!ReadRequestRecord(buf, hdr, nms_msg_igmp_snoop_read, req)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return SendReply(msg, hdr, req);
    }
    std::string error;
    if (int v = ValidateInput(req, error); v != 0) {
        hdr.m_OpStatus = MapqretToOpStatus(v);
        hdr.pm_ErrorDescr = kAgeText;
        return SendReply(msg, hdr, req);
    }
    _mib_igmp_snoop_t old;
    Nos::instance().Attach();
    NosIgmpSnoopAction a;
    if (a.FetchAllForUpdate() <= 0 || a.GetFirst() == nullptr) {
        // The row was lost (or never made): make it again with the defaults, then apply.
        ResetIgmpSnoopToDefault(old);
        if (!a.Insert(&old) || a.FetchAllForUpdate() <= 0 || a.GetFirst() == nullptr) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("WncCmIgmpSnoop::%s -> Can't make the IGMP Snoop row", "ProcessSet");
            hdr.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
            return SendReply(msg, hdr, req);
        }
    }
    auto* row = a.GetFirst();
    memset(&old, 0, sizeof old);
    row->CopyTo(old);
    old.m_FieldMask = kBothFields;
    if (req.m_FieldMask & M_IGMP_SNOOP_IGMP_SNOOP)
        row->SetIgmpSnoopState(req.m_IgmpSnoop);
    if (req.m_FieldMask & M_IGMP_SNOOP_IGMP_SNOOP_AGE_TIME)
        row->m_IgmpSnoopAgeTime = req.m_IgmpSnoopAgeTime;
    a.UpdateCurrentRow();
    // Stored before it is answered: a requester told SUCCESS finds the change in the
    // table, and a commit that fails is not answered as a success.
    if (!Nos::instance().Commit()) {
        CFG_ERROR("WncCmIgmpSnoop::%s -> Can't store the IGMP Snoop row", "ProcessSet");
        hdr.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
        return SendReply(msg, hdr, req);
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int r = SendReply(msg, hdr, req);
    Dump(req);

    InformIgmpSnoopChangesToAppln(req);
    if ((req.m_FieldMask & M_IGMP_SNOOP_IGMP_SNOOP) && WncAtsMgr::Instance() != nullptr)
        WncAtsMgr::Instance()->BroadcastDifferentClassUpdates(&req, NMS_CLASS_TYPE_IGMP_SNOOP,
                                                              NMS_OPERATION_TYPE_SET_REQUEST);
    AuditChange(NMS_CLASS_TYPE_IGMP_SNOOP, hdr.m_OperationType, &req, &old);
    return r;
}

int WncCmIgmpSnoop::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    _mib_igmp_snoop_t rec;
    ReadRequestRecord(buf, hdr, nms_msg_igmp_snoop_read, rec);
    Nos::instance().Attach();
    NosIgmpSnoopAction a;
    if (a.FetchAll() <= 0 || a.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmIgmpSnoop::%s -> %s", "ProcessGetAll", kNoRowText);
        hdr.m_OpStatus = MapqretToOpStatus(QRET_NO_ENTRY);
        hdr.pm_ErrorDescr = kNoRowText;
        return SendReply(msg, hdr, rec);
    }
    memset(&rec, 0, sizeof rec);
    a.GetFirst()->CopyTo(rec);
    rec.m_FieldMask = kBothFields;
    Nos::instance().EndRead();
    return SendReply(msg, hdr, rec);
}

void WncCmIgmpSnoop::InformIgmpSnoopChangesToAppln(const _mib_igmp_snoop_t& rec) {
    _nms_message_header_t h =
        ObjectHeader(0, 0, NMS_OPERATION_TYPE_AVC_NOTIF, static_cast<CommNodeType_t>(1), 1,
                     NMS_CLASS_TYPE_IGMP_SNOOP, 0);
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    bool written = nms_msg_hdr_write(&out, &h) && nms_msg_igmp_snoop_write(&out, &rec);
    if (!written || SendMsg(0, 0, kIgmpDaemonMbx, reinterpret_cast<char*>(NmsBufGetData(&out)),
                            NmsBufSize(&out)) != 0)
        CFG_ERROR("WncCmIgmpSnoop::%s -> Can't send notification avc to IGMP SNOOP",
                  "InformIgmpSnoopChangesToAppln");
}

}  // namespace Quor

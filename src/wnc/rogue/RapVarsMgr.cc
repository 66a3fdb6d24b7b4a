// The rogue settings: download, field-by-field application, answers.
#include "RapVarsMgr.h"

#include <sched.h>
#include <stdio.h>

#include "RapLogMgr.h"
#include "RapReportMgr.h"
#include "RapRogueMgr.h"
#include "comm/comm_mailbox_ids.h"

namespace Quor {

namespace {

const char* OnOff(uint32_t v) {
    return v == NMS_ON ? "ON" : "OFF";
}

}  // namespace

RapVarsMgr* GetRapVarsMgr() {
    static RapVarsMgr mgr;
    return &mgr;
}

void RapVarsMgr::LogLine(const char* format, const char* on) {
    char line[128];
    snprintf(line, sizeof line, format, on);
    GetRapLogMgr()->Write(line);
}

int RapVarsMgr::Init(UcommMailBox* mailbox) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s - BEGIN", "Init");
    if (mailbox == nullptr) {
        RAP_ERROR("Invalid Parameter localMailBox = NULL in RapVarsMgr::%s", "Init");
        return QRET_FAILED;
    }
    m_pMailBox = mailbox;
    memset(&m_Vars, 0, sizeof m_Vars);
    m_Vars.m_Aging = 60;
    m_Vars.m_FieldMask = ~0ULL;
    char line[64];
    snprintf(line, sizeof line, "Aging set to %d", m_Vars.m_Aging);
    GetRapLogMgr()->Write(line);
    LogLine("Detection set to %s", OnOff(m_Vars.m_Detection));
    LogLine("Log set to %s", OnOff(m_Vars.m_Log));
    Dump(m_Vars);
    SetPeerToConfigManager();
    SendGetRequest();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s - END", "Init");
    return 0;
}

int RapVarsMgr::SendGetRequest() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s ENTER", "SendGetRequest");
    SetPeerToConfigManager();
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_ROGUEAP_VARS, 0);
    _nms_buffer_t out;
    RapWriteHeader(out, hdr);
    int rc = SendMsg(m_PeerNodeType, m_PeerNodeInstance, m_PeerMbx, NmsBufGetData(&out),
                     NmsBufSize(&out));
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapAclMgr::%s EXIT", "SendGetRequest");
    return rc;
}

bool RapVarsMgr::IsChannelInMitigateList(uint32_t channel) const {
    for (uint8_t c : m_Vars.m_MitigateChannelMask)
        if (c == channel)
            return true;
    return false;
}

int RapVarsMgr::ModifyRequest(_nms_message_header_t&, _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s - BEGIN", "ModifyRequest");
    _mib_rogueap_vars_t rec;
    if (!RapReadHeld(buf, nms_msg_rogueap_vars_read, rec)) {
        RAP_ERROR("RapVarsMgr::%s -> the message holds no settings record", "ModifyRequest");
        return QRET_FAILED;
    }
    const uint64_t mask = rec.m_FieldMask;
    RAP_TRACE(RAP_TR_PROCESSING, "RapVarsMgr::%s - mask=%d", "ModifyRequest",
              static_cast<int>(mask));
    if (mask & M_ROGUEAP_VARS_AGING) {
        if (rec.m_Aging > 86400 || rec.m_Aging < 60) {
            RAP_ERROR("Invalid Parameter value of Aging (%d)", rec.m_Aging);
            return QRET_FAILED;
        }
    }
    // Every field is stored first, so that a cycle started below runs with the new values.
    if (mask & M_ROGUEAP_VARS_AGING) {
        m_Vars.m_Aging = rec.m_Aging;
        char line[64];
        snprintf(line, sizeof line, "Aging set to %d", m_Vars.m_Aging);
        GetRapLogMgr()->Write(line);
        RAP_TRACE(RAP_TR_PROCESSING, "RapVarsMgr::%s - Set Aging = %d", "ModifyRequest",
                  m_Vars.m_Aging);
    }
    if (mask & M_ROGUEAP_VARS_DETECTION) {
        m_Vars.m_Detection = rec.m_Detection;
        LogLine("Detection set to %s", OnOff(m_Vars.m_Detection));
        RAP_TRACE(RAP_TR_PROCESSING, "RapVarsMgr::%s - Set Detection = %s", "ModifyRequest",
                  OnOff(m_Vars.m_Detection));
    }
    if (mask & M_ROGUEAP_VARS_LOG) {
        m_Vars.m_Log = rec.m_Log;
        LogLine("Log set to %s", OnOff(m_Vars.m_Log));
        RAP_TRACE(RAP_TR_PROCESSING, "RapVarsMgr::%s - Set Log = %s", "ModifyRequest",
                  OnOff(m_Vars.m_Log));
        if (IsLogOn())
            GetRapLogMgr()->Enable();
        else
            GetRapLogMgr()->Disable();
    }
    if (mask & M_ROGUEAP_VARS_MITIGATE_APS)
        m_Vars.m_MitigateAps = rec.m_MitigateAps;
    if (mask & M_ROGUEAP_VARS_BLOCK)
        m_Vars.m_Block = rec.m_Block;
    if (mask & M_ROGUEAP_VARS_SCANNING_TIME)
        m_Vars.m_ScanningTime = rec.m_ScanningTime;
    if (mask & M_ROGUEAP_VARS_OPERATIONAL_TIME)
        m_Vars.m_OperationalTime = rec.m_OperationalTime;
    if (mask & M_ROGUEAP_VARS_MITIGATION_FRAMES)
        m_Vars.m_MitigationFrames = rec.m_MitigationFrames;
    if (mask & M_ROGUEAP_VARS_MIN_R_S_S_I)
        m_Vars.m_MinRSSI = rec.m_MinRSSI;
    if (mask & M_ROGUEAP_VARS_SCAN_CHANNEL_MASK)
        memcpy(m_Vars.m_ScanChannelMask, rec.m_ScanChannelMask, sizeof m_Vars.m_ScanChannelMask);
    if (mask & M_ROGUEAP_VARS_MITIGATE_CHANNEL_MASK)
        memcpy(m_Vars.m_MitigateChannelMask, rec.m_MitigateChannelMask,
               sizeof m_Vars.m_MitigateChannelMask);
    // Then detection is started (a new report cycle) or stopped, on every message with the
    // detection bit, also when its value did not change.
    if (mask & M_ROGUEAP_VARS_DETECTION) {
        if (IsDetectionOn()) {
            GetRapReportMgr()->Audit();
        } else {
            GetRapRogueMgr()->Flush();
            GetRapReportMgr()->FlushApReports();
        }
    }
    return 0;
}

int RapVarsMgr::SendReply(const NmsMailboxMsg& msg, _nms_message_header_t hdr,
                          const _mib_rogueap_vars_t* rec) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s - BEGIN", "SendReply");
    hdr.pm_ErrorDescr = nullptr;
    hdr.m_NumOfRecords = rec ? 1 : 0;
    _nms_buffer_t out;
    RapWriteHeader(out, hdr);
    if (rec)
        nms_msg_rogueap_vars_write(&out, rec);
    int rc = RapSendBytes(m_pMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                          msg.GetRemoteMbxId(), NmsBufGetData(&out), NmsBufSize(&out));
    sched_yield();
    if (rc != 0)
        RAP_ERROR("%s - can't send set response", "SendReply");
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s - BEGIN", "SendReply");
    return rc;
}

int RapVarsMgr::ProcessGetResponse(NmsMailboxMsg&, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s -> START", "ProcessGetResponse");
    int rc = ModifyRequest(hdr, buf);
    Dump(m_Vars);
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s -> END", "ProcessGetResponse");
    return rc;
}

int RapVarsMgr::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    int rc = ModifyRequest(hdr, buf);
    _nms_message_header_t reply = hdr;
    reply.m_OpStatus =
        rc != 0 ? NMS_OPERATION_STATUS_INVALID_PARAMETER : NMS_OPERATION_STATUS_SUCCESS;
    reply.m_MoreFlag = 0;
    reply.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    return SendReply(msg, reply, nullptr);
}

int RapVarsMgr::ProcessResponse(NmsMailboxMsg&, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s - BEGIN", "ProcessResponse");
    ModifyRequest(hdr, buf);
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s - END", "ProcessResponse");
    return 0;
}

int RapVarsMgr::ProcessGet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) {
    m_Reply = m_Vars;
    m_Reply.m_FieldMask = ~0ULL;
    _nms_message_header_t reply = hdr;
    reply.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    reply.m_MoreFlag = 0;
    reply.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    return SendReply(msg, reply, &m_Reply);
}

int RapVarsMgr::ProcessGetAll(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_REQUEST;
    return ProcessGet(msg, hdr, buf);
}

int RapVarsMgr::ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) {
    _nms_message_header_t reply = hdr;
    reply.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    reply.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
    int rc = SendReply(msg, reply, nullptr);
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapVarsMgr::%s - END", "ReplyUnsupported");
    return rc;
}

void RapVarsMgr::Dump(const _mib_rogueap_vars_t& rec) {
    if (!mtrflag(&RAP_TR_PROCESSING, 0))
        return;
    RAP_TRACE(RAP_TR_PROCESSING, "------------- ROGUE AP GLOBAL VARIABLES------------ ");
    RAP_TRACE(RAP_TR_PROCESSING, "Field Mask                = %d",
              static_cast<int>(rec.m_FieldMask));
    RAP_TRACE(RAP_TR_PROCESSING, "Detection                 = %s", OnOff(rec.m_Detection));
    RAP_TRACE(RAP_TR_PROCESSING, "Log                       = %s", OnOff(rec.m_Log));
    RAP_TRACE(RAP_TR_PROCESSING, "Aging                     = %d seconds", rec.m_Aging);
    RAP_TRACE(RAP_TR_PROCESSING, "Number of Mitigating APs  = %d", rec.m_MitigateAps);
    RAP_TRACE(RAP_TR_PROCESSING, "Minimum RSSI  = %d", rec.m_MinRSSI);
}

}  // namespace Quor

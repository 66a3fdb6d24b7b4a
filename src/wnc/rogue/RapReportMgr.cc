// The AP scan reports and their cycles.
#include "RapReportMgr.h"

#include "RapRogueMgr.h"
#include "RapVarsMgr.h"
#include "RogueApMgr.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_enum_texts.h"

namespace Quor {

namespace {

std::string Cut(const char* text, size_t most) {
    std::string s = text ? text : "";
    return s.size() > most ? s.substr(0, most) : s;
}

// The fields the daemon uses of an assigned or sibling record, which share the layout's
// beginning with the discovered record.
template <class Record>
void TakeCommon(const Record& r, RapReportObj& report) {
    report.rec.m_FieldMask = r.m_FieldMask;
    report.rec.m_NmsAtsNodeId = r.m_NmsAtsNodeId;
    report.rec.m_ApMac = r.m_ApMac;
    report.rec.m_ApDeviceType = r.m_ApDeviceType;
    report.rec.m_Channel = r.m_Channel;
    report.rec.m_Bssid = r.m_Bssid;
}

}  // namespace

RapReportMgr* GetRapReportMgr() {
    static RapReportMgr mgr;
    return &mgr;
}

bool nms_msg_ap_report_read(_nms_buffer_t& buf, const _nms_message_header_t& hdr,
                            RapReportObj& report) {
    report = RapReportObj();
    switch (hdr.m_Id.m_ClassType) {
        case NMS_CLASS_TYPE_AP_DISCOVERED: {
            if (!RapReadHeld(buf, nms_msg_ap_discovered_read, report.rec))
                return false;
            report.kind = DISCOVERED_AP;
            report.essid = Cut(report.rec.m_Essid, 32);
            report.name = Cut(report.rec.m_NmsAtsNodeName, 126);
            break;
        }
        case NMS_CLASS_TYPE_AP_ASSIGNED: {
            _mib_ap_assigned_t r;
            if (!RapReadHeld(buf, nms_msg_ap_assigned_read, r))
                return false;
            report.kind = ASSIGNED_AP;
            TakeCommon(r, report);
            break;
        }
        case NMS_CLASS_TYPE_AP_SIBLING: {
            _mib_ap_sibling_t r;
            if (!RapReadHeld(buf, nms_msg_ap_sibling_read, r))
                return false;
            report.kind = SIBLING_AP;
            TakeCommon(r, report);
            break;
        }
        default:
            return false;
    }
    report.rec.m_Essid = nullptr;
    report.rec.m_NmsAtsNodeName = nullptr;
    report.mask = static_cast<uint32_t>(report.rec.m_FieldMask);
    return true;
}

void RapReportObj::Dump(const char* title) const {
    if (!mtrflag(&RAP_TR_PROCESSING, 0))
        return;
    RAP_TRACE(RAP_TR_PROCESSING, title, "Dump");
    if (!name.empty())
        RAP_TRACE(RAP_TR_PROCESSING, "   Reported By AP          = %s (%d)", name.c_str(),
                  rec.m_NmsAtsNodeId);
    else
        RAP_TRACE(RAP_TR_PROCESSING, "   Reported By AP          = %d", rec.m_NmsAtsNodeId);
    RAP_TRACE(RAP_TR_PROCESSING, "   MAC                     = %s", RapMac(rec.m_ApMac).c_str());
    RAP_TRACE(RAP_TR_PROCESSING, "   AP Type                 = %d", rec.m_ApDeviceType);
    RAP_TRACE(RAP_TR_PROCESSING, "   Channel                 = %d", rec.m_Channel);
    RAP_TRACE(RAP_TR_PROCESSING, "   BssId                   = %s", RapMac(rec.m_Bssid).c_str());
    RAP_TRACE(RAP_TR_PROCESSING, "   ESS Id                  = %s", essid.c_str());
    RAP_TRACE(RAP_TR_PROCESSING, "   RX Packet               = %d", rec.m_RxPackets);
    RAP_TRACE(RAP_TR_PROCESSING, "   TX Packet               = %d", rec.m_TxPackets);
    RAP_TRACE(RAP_TR_PROCESSING, "   current RSSI of the AP/STATION               = %d",
              rec.m_CurrentRssi);
}

void RapReportMgr::Audit() {
    RAP_TRACE(RAP_TR_AUDIT,
              "RapReportMgr::%s -> Request AP collections started. Current State = %d ", "Audit",
              m_State);
    if (!GetRapVarsMgr()->IsDetectionOn()) {
        RAP_TRACE(RAP_TR_AUDIT, "RapReportMgr::%s -> Detection is OFF, abort audit", "Audit");
        return;
    }
    if (m_State != kComplete)
        GetRapRogueMgr()->Audit();
    m_State = kRequested;
    if (SendGetAllRequest() != 0)
        RAP_ERROR("RapReportMgr::%s -> Can't send a GET_ALL request to CfgAgent", "Audit");
    RAP_TRACE(RAP_TR_AUDIT, "RapReportMgr::%s -> END, m_State = %d", "Audit", m_State);
}

int RapReportMgr::SendGetAllRequest() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapReportMgr::%s START", "SendGetAllRequest");
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_TransactionId = static_cast<uint16_t>(RogueApMgr::Instance()->NextTransactionId());
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_ALL_REQUEST;
    hdr.m_Version = NMS_MSG_HDR_VERSION;
    hdr.m_Id.m_ClassType = NMS_CLASS_TYPE_AP_DISCOVERED;
    _nms_buffer_t out;
    RapWriteHeader(out, hdr);
    int rc = RapSendBytes(m_pMailBox, 0, 0, COMM_MBXID_NMS_STATE_MANAGER_COMMAND,
                          NmsBufGetData(&out), NmsBufSize(&out));
    if (rc != 0)
        RAP_ERROR("RapReportMgr::%s -> Can't send message to CfgAgent", "SendGetAllRequest");
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapReportMgr::%s - EXIT", "SendGetAllRequest");
    return rc;
}

int RapReportMgr::ProcessFlush(NmsMailboxMsg&, _nms_message_header_t&, _nms_buffer_t&) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapReportMgr::%s -> ENTER. m_State = %d", "ProcessFlush",
              m_State);
    Audit();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapReportMgr::%s -> END. m_State = %d", "ProcessFlush", m_State);
    return 0;
}

int RapReportMgr::ProcessGetResponse(NmsMailboxMsg&, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_PROCESSING,
              "RapReportMgr::%s -> START, m_State = %d, Transaction Id = %d, MoreFlag = %d",
              "ProcessGetResponse", m_State, hdr.m_TransactionId, hdr.m_MoreFlag);
    if (m_State == kRequested) {
        RAP_TRACE(RAP_TR_PROCESSING, "RapReportMgr::%s -> flush ap reports", "ProcessGetResponse");
        FlushApReports();
        m_State = kReceiving;
    }
    if (hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS &&
        hdr.m_OpStatus != NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
        return 0;
    RAP_TRACE(RAP_TR_PROCESSING, "RapReportMgr::%s -> Number of report received %d. State = %d",
              "ProcessGetResponse", hdr.m_NumOfRecords, m_State);
    RapReportObj report;
    for (uint32_t i = 0; i < hdr.m_NumOfRecords && nms_msg_ap_report_read(buf, hdr, report); ++i) {
        if ((report.mask & M_AP_DISCOVERED_NMS_ATS_NODE_ID) == 0) {
            RAP_ERROR(
                "RapReportMgr::%s -> Invalid field mask for record %d, expect M_AP_ATS_NODE_ID "
                "set. ",
                "ProcessGetResponse", i);
            return QRET_FAILED;
        }
        if (report.kind != DISCOVERED_AP) {
            RAP_TRACE(RAP_TR_PROCESSING, "RapReportMgr::%s - Report %d: %s %s mac=%s  -> ignore",
                      "ProcessGetResponse", i, ToString(report.rec.m_ApDeviceType),
                      ToString(report.kind), RapMac(report.rec.m_ApMac).c_str());
            continue;
        }
        RAP_TRACE(RAP_TR_PROCESSING,
                  "RapReportMgr::%s - Report %d: %s %s mac=%s bss=%s channel=%d -> process",
                  "ProcessGetResponse", i, ToString(report.rec.m_ApDeviceType),
                  ToString(report.kind), RapMac(report.rec.m_ApMac).c_str(),
                  RapMac(report.rec.m_Bssid).c_str(), report.rec.m_Channel);
        PerAts& reports = m_Collections[report.rec.m_NmsAtsNodeId];
        auto inserted = reports.emplace(report.rec.m_ApMac, report);
        if (!inserted.second) {
            RAP_TRACE(RAP_TR_PROCESSING,
                      "RapReportPerAts::%s -> Report already exist. Node Id %d, Mac = %s. Assign "
                      "Type = %d, Ap Type = %d",
                      "AddApReport", report.rec.m_NmsAtsNodeId, RapMac(report.rec.m_ApMac).c_str(),
                      report.kind, report.rec.m_ApDeviceType);
            continue;
        }
        inserted.first->second.Dump("- In RogueAP %s DISCOVERED AP/STATION ");
    }
    if (hdr.m_MoreFlag == 0) {
        RAP_TRACE(RAP_TR_PROCESSING, "RapReportMgr::%s - end of reports, start Rogue AP audit",
                  "ProcessGetResponse");
        m_State = kComplete;
        GetRapRogueMgr()->Audit();
    } else {
        RAP_TRACE(RAP_TR_PROCESSING,
                  "RapReportMgr::%s - This is not the last report, don't start audit yet",
                  "ProcessGetResponse");
    }
    RAP_TRACE(RAP_TR_PROCESSING, "RapReportMgr::%s -> END. m_State = %d", "ProcessGetResponse",
              m_State);
    return 0;
}

void RapReportMgr::FlushApReports() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapReportMgr::%s ENTER", "FlushApReports");
    m_Collections.clear();
    m_State = kIdle;
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapReportMgr::%s EXIT", "FlushApReports");
}

}  // namespace Quor

// The allowed and blocked BSSID lists.
#include "RapBssListMgr.h"

#include <stdio.h>
#include <time.h>

#include "RapLogMgr.h"
#include "RapRogueMgr.h"

namespace Quor {

RapAclMgr* GetRapAclMgr() {
    static RapAclMgr mgr;
    return &mgr;
}

RapBlockMgr* GetRapBlockMgr() {
    static RapBlockMgr mgr;
    return &mgr;
}

template <class Traits>
int RapBssListMgr<Traits>::Init(UcommMailBox* mailbox) {
    if (mailbox == nullptr) {
        RAP_ERROR("Invalid Parameter localMailBox = NULL %s::%s", Traits::kName, "Init");
        return QRET_FAILED;
    }
    m_pMailBox = mailbox;
    SetPeerToConfigManager();
    SendGetAllRequest();
    return 0;
}

template <class Traits>
int RapBssListMgr<Traits>::SendGetAllRequest() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s ENTER", Traits::kName, "SendGetAllRequest");
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_ALL_REQUEST, Traits::kClass, 0);
    _nms_buffer_t out;
    RapWriteHeader(out, hdr);
    int rc = SendMsg(m_PeerNodeType, m_PeerNodeInstance, m_PeerMbx, NmsBufGetData(&out),
                     NmsBufSize(&out));
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s EXIT", Traits::kName, "SendGetAllRequest");
    return rc;
}

template <class Traits>
void RapBssListMgr<Traits>::LogLine(const char* format, const NmsMacAddress_t& bssid) {
    char line[96];
    snprintf(line, sizeof line, format, RapMac(bssid).c_str());
    GetRapLogMgr()->Write(line);
}

template <class Traits>
int RapBssListMgr<Traits>::SendReply(const NmsMailboxMsg& msg, _nms_message_header_t hdr,
                                     _NmsOperationStatus_t status, const Record& rec) {
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    hdr.m_OpStatus = status;
    hdr.m_MoreFlag = 0;
    hdr.m_NumOfRecords = 1;
    hdr.pm_ErrorDescr = nullptr;
    _nms_buffer_t out;
    RapWriteHeader(out, hdr);
    Traits::Write(&out, &rec);
    int rc = SendToSender(msg, NmsBufGetData(&out), NmsBufSize(&out));
    if (rc != 0)
        RAP_ERROR("%s::%s - can't send set response", Traits::kName, "SendReply");
    return rc;
}

template <class Traits>
int RapBssListMgr<Traits>::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                         _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s BEGIN", Traits::kName, "ProcessCreate");
    m_Header = hdr;
    Record rec;
    bool held = RapReadHeld(buf, Traits::Read, rec);
    RAP_TRACE(RAP_TR_PROCESSING, "%s:%s entry = %s", Traits::kName, "ProcessCreate",
              RapMac(rec.m_BssId).c_str());
    _NmsOperationStatus_t status;
    if (!held || (rec.m_FieldMask & 1) == 0) {
        status = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    } else if (IsListed(rec.m_BssId)) {
        RAP_TRACE(RAP_TR_PROCESSING, "%s::%s Duplicate entry", Traits::kName, "ProcessCreate");
        status = NMS_OPERATION_STATUS_DB_DUP_KEY;
    } else {
        RAP_TRACE(RAP_TR_PROCESSING, "%s::%s Insert entry", Traits::kName, "ProcessCreate");
        m_List[rec.m_BssId] = rec;
        status = NMS_OPERATION_STATUS_SUCCESS;
        LogLine("bss=%s added to Access Control List", rec.m_BssId);
    }
    int rc = SendReply(msg, m_Header, status, rec);
    if (Traits::kDumps)
        DumpList();
    if (status == NMS_OPERATION_STATUS_SUCCESS)
        GetRapRogueMgr()->AuditAddedBss(rec.m_BssId);
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s END", Traits::kName, "ProcessCreate");
    return rc;
}

template <class Traits>
int RapBssListMgr<Traits>::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                         _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s ENTER", Traits::kName, "ProcessDelete");
    m_Header = hdr;
    Record rec;
    if (!RapReadHeld(buf, Traits::Read, rec) || (rec.m_FieldMask & 1) == 0)
        return SendReply(msg, m_Header, NMS_OPERATION_STATUS_INVALID_PARAMETER, rec);
    _NmsOperationStatus_t status;
    auto it = m_List.find(rec.m_BssId);
    if (it == m_List.end()) {
        RAP_ERROR("%s::%s - entry not found (%s)", Traits::kName, "ProcessDelete",
                  RapMac(rec.m_BssId).c_str());
        status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else {
        RAP_TRACE(RAP_TR_PROCESSING, "%s::%s - delete entry %s ", Traits::kName, "ProcessDelete",
                  RapMac(rec.m_BssId).c_str());
        LogLine("bss=%s removed from Access Control List", rec.m_BssId);
        m_List.erase(it);
        status = NMS_OPERATION_STATUS_SUCCESS;
    }
    int rc = SendReply(msg, m_Header, status, rec);
    if (Traits::kDumps)
        DumpList();
    if (status == NMS_OPERATION_STATUS_SUCCESS)
        GetRapRogueMgr()->AuditDeletedBss(rec.m_BssId);
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s END", Traits::kName, "ProcessDelete");
    return rc;
}

template <class Traits>
int RapBssListMgr<Traits>::ProcessFlush(NmsMailboxMsg&, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s ENTER", Traits::kName, "ProcessFlush");
    m_Header = hdr;
    Record ignored;
    RapReadHeld(buf, Traits::Read, ignored);
    for (auto& entry : m_List) {
        RAP_TRACE(RAP_TR_PROCESSING, "%s::%s - delete entry %s ", Traits::kName, "ProcessFlush",
                  RapMac(entry.first).c_str());
        LogLine("bss=%s removed from Access Control List", entry.first);
    }
    m_List.clear();
    int rc = SendGetAllRequest();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s END", Traits::kName, "ProcessFlush");
    return rc;
}

template <class Traits>
int RapBssListMgr<Traits>::ProcessGetResponse(NmsMailboxMsg&, _nms_message_header_t& hdr,
                                              _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s - BEGIN", Traits::kName, "ProcessGetResponse");
    m_Header = hdr;
    RAP_TRACE(RAP_TR_PROCESSING, "%s::%s - Response contains %d entries", Traits::kName,
              "ProcessGetResponse", hdr.m_NumOfRecords);
    Record rec;
    for (uint32_t i = 0; i < hdr.m_NumOfRecords && RapReadHeld(buf, Traits::Read, rec); ++i) {
        if (IsListed(rec.m_BssId)) {
            RAP_TRACE(RAP_TR_PROCESSING, "%s::%s - Entry already exists (%s)", Traits::kName,
                      "ProcessGetResponse", RapMac(rec.m_BssId).c_str());
            continue;
        }
        m_List[rec.m_BssId] = rec;
        RAP_TRACE(RAP_TR_PROCESSING, "%s::%s - Entry %s inserted (list size=%d)", Traits::kName,
                  "ProcessGetResponse", RapMac(rec.m_BssId).c_str(),
                  static_cast<int>(m_List.size()));
    }
    if (Traits::kDumps && hdr.m_MoreFlag == 0)
        DumpList();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s::%s - END", Traits::kName, "ProcessGetResponse");
    return 0;
}

namespace {

// A record's two times, for the blocked list's dump; the allowed list has none.
template <class Record>
void Times(const Record&, time_t&, time_t&) {}
template <>
void Times(const _mib_rogueap_block_entry_t& r, time_t& created, time_t& reported) {
    created = r.m_CreationDate;
    reported = r.m_LastReported;
}

}  // namespace

template <class Traits>
void RapBssListMgr<Traits>::DumpList() {
    if (!mtrflag(&RAP_TR_PROCESSING, 0))
        return;
    for (auto& entry : m_List) {
        time_t created = 0, reported = 0;
        Times(entry.second, created, reported);
        char a[32] = "", b[32] = "";
        struct tm tm;
        strftime(a, sizeof a, "%m/%d %T", gmtime_r(&created, &tm));
        strftime(b, sizeof b, "%m/%d %T", gmtime_r(&reported, &tm));
        RAP_TRACE(RAP_TR_PROCESSING, "%s   %s   %s", RapMac(entry.first).c_str(), a, b);
    }
}

template class RapBssListMgr<RapAclTraits>;
template class RapBssListMgr<RapBlockTraits>;

}  // namespace Quor

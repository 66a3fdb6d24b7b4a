// The allowed-AP list: the windowed GET-ALL and the AP manager's own entries.
#include "WncCmRogueApAclEntry.h"

#include <unistd.h>

#include "modules/wlan/WncCmRogueApBlockEntry.h"
#include "nodes/ap_manager.h"

namespace Quor {

namespace {
constexpr int kAnswersPerPause = 1000;
constexpr useconds_t kPauseUs = 100000;
}  // namespace

WncCmRogueApAclEntry* WncCmRogueApAclEntry::Instance() {
    static WncCmRogueApAclEntry instance;
    return &instance;
}

int WncCmRogueApAclEntry::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                        _nms_buffer_t&) {
    static const char* kFn = "ProcessGetAll";
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    Record rec;
    memset(&rec, 0, sizeof rec);
    Action a;
    uint32_t n = static_cast<uint32_t>(a.FetchAll());
    uint32_t start = h.m_StartRecord, end = h.m_EndRecord;
    // The window as asked: a start past the rows, or an end before the start (an end of 0
    // with a start above 0 among them), finds nothing; its answer still counts the rows.
    if (n == 0 || (start != 0 && start > n) || end < start) {
        a.Reset();
        Nos::instance().EndRead();
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        h.m_MoreFlag = 0;
        h.m_StartRecord = h.m_EndRecord = 0;
        h.m_TotalRecords = n;
        h.m_NumOfRecords = 1;
        hdr.m_OpStatus = h.m_OpStatus;
        return SendRecordAnswer(*this, msg, h, AllowedApTraits::Write, &rec, kFn);
    }
    std::vector<Record> rows;
    for (auto* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
        memset(&rec, 0, sizeof rec);
        r->CopyTo(rec);
        rec.m_FieldMask = 0;
        rows.push_back(rec);
    }
    a.Reset();
    Nos::instance().EndRead();
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_TotalRecords = n;
    h.m_NumOfRecords = 1;
    if (end == 0 || end > n)
        end = n;
    if (start == 0)
        start = 1;
    int sent = 0;
    for (uint32_t i = start; i <= end; ++i) {
        h.m_MoreFlag = i == end ? 0 : 1;
        if (SendRecordAnswer(*this, msg, h, AllowedApTraits::Write, &rows[i - 1], kFn) != 0)
            return QRET_SEND_FAILED;
        if (++sent % kAnswersPerPause == 0)
            usleep(kPauseUs);
    }
    return 0;
}

_NmsOperationStatus_t WncCmRogueApAclEntry::Tell(_NmsOperationType_t op,
                                                 const unsigned char* bssid) {
    Record rec;
    memset(&rec, 0, sizeof rec);
    memcpy(rec.m_BssId.data, bssid, 6);
    rec.m_FieldMask = M_ROGUEAP_ACL_ENTRY_BSS_ID;
    return MapqretToOpStatus(SendToManager(OwnHeader(op), op, rec, nullptr));
}

_NmsOperationStatus_t WncCmRogueApAclEntry::Add(const unsigned char* bssid) {
    if (bssid == nullptr)
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    unsigned char oui[6];
    memcpy(oui, bssid, 6);
    if (IsThisBrandOUI(oui))
        return NMS_OPERATION_STATUS_BSSID_BRAND_OUI;
    if (IfExists(bssid))
        return NMS_OPERATION_STATUS_ENTRY_EXIST;
    if (WncCmRogueApBlockEntry::Instance()->IfExists(bssid))
        return NMS_OPERATION_STATUS_PARM_IN_USE;
    Record rec;
    memset(&rec, 0, sizeof rec);
    memcpy(rec.m_BssId.data, bssid, 6);
    rec.m_FieldMask = M_ROGUEAP_ACL_ENTRY_BSS_ID;
    _NmsOperationStatus_t status = InsertRow(rec);
    return status != NMS_OPERATION_STATUS_SUCCESS ? status : Tell(NMS_OPERATION_TYPE_CREATE, bssid);
}

_NmsOperationStatus_t WncCmRogueApAclEntry::Delete(const unsigned char* bssid) {
    if (bssid == nullptr || !IfExists(bssid))
        return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    if (WncAtsMgr::Instance()->BssExists(bssid))
        return NMS_OPERATION_STATUS_PARM_IN_USE;
    _NmsOperationStatus_t status = DeleteRow(bssid);
    if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
        status = NMS_OPERATION_STATUS_DB_FAILED;
    return status != NMS_OPERATION_STATUS_SUCCESS ? status : Tell(NMS_OPERATION_TYPE_DELETE, bssid);
}

int WncCmRogueApAclEntry::Add(std::list<_mib_service_t*>& services) {
    for (_mib_service_t* s : services)
        Add(s->m_BssId.data);
    return 0;
}

int WncCmRogueApAclEntry::Delete(std::list<_mib_service_t*>& services) {
    for (_mib_service_t* s : services)
        Delete(s->m_BssId.data);
    return 0;
}

}  // namespace Quor

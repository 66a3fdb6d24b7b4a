// The static stations (class 98): an IP address an operator fixes for a station's MAC,
// kept unique across stations in the table NosStaticStation.  A new address of a station
// in the map goes to the client registrar; each change leaves its audit line.
#include <string.h>

#include "WncConfigMgr.h"
#include "WncStationMain.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kDeleteFailed = static_cast<int32_t>(0xFFF5000E);
constexpr int32_t kDuplicate = static_cast<int32_t>(0xFFF50014);
constexpr uint64_t kBothFields = M_STATIC_STATION_MAC_ADDRESS | M_STATIC_STATION_IP_ADDRESS;
const char* const kAddressTaken =
    "Error: The ip-address is already mapped to a different mac-address";

void WriteAuditLine(_NmsOperationType_t op, _mib_static_station_t* rec,
                    const _mib_static_station_t* old) {
    if (WncConfigMgr* cm = WncConfigMgr::Instance())
        nms_build_syslog(cm->GetSyslogPtr(), static_cast<NmsClassType_t>(98), op, rec, old);
}

// The key of the table's compiled query.
void SearchFor(NosStaticStationAction& act, const NmsMacAddress_t& mac) {
    act.SetSearchKey(reinterpret_cast<const char*>(mac.data));
}

#define QUOR_MAC_ARGS(m) m[0], m[1], m[2], m[3], m[4], m[5]

}  // namespace

bool WncStationMain::StaticStationEntryExists(NmsMacAddress_t mac, _mib_static_station_t& entry) {
    NosStaticStationAction act;
    SearchFor(act, mac);
    bool found = false;
    if (act.Fetch() > 0) {
        if (NosStaticStation* row = act.GetFirst()) {
            row->CopyTo(entry);
            found = true;
        }
    }
    Nos::instance().EndRead();
    return found;
}

int32_t WncStationMain::CreateInDb(_mib_static_station_t& rec) {
    NosStaticStationAction act;
    SearchFor(act, rec.m_MacAddress);
    int32_t r = 0;
    if (act.FetchForUpdate() > 0) {
        r = kDuplicate;
    } else {
        act.Reset();
        if (act.InsertUnique(&rec) != 1) {
            const uint8_t* m = rec.m_MacAddress.data;
            CFG_TRACE(NMS_STAMGR_TRFLG,
                      "WncStationMain::%s -> Failed to insert a new Station "
                      "%02x:%02x:%02x:%02x:%02x:%02x in database",
                      "CreateInDb", QUOR_MAC_ARGS(m));
            r = QRET_INSERT_FAILED;
        }
    }
    Nos::instance().CommitOrReport();
    return r;
}

bool WncStationMain::ReadStaticRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf,
                                       _mib_static_station_t& rec) {
    nms_msg_static_station_read(&buf, &rec);
    if ((rec.m_FieldMask & kBothFields) != kBothFields) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        return false;
    }
    if (IfIpExists(rec.m_IpAddress, rec.m_MacAddress)) {
        hdr.pm_ErrorDescr = kAddressTaken;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        return false;
    }
    return true;
}

void WncStationMain::NotifyRegistrarOfStaticAddress(const _nms_message_header_t& request,
                                                    const _mib_static_station_t& rec) {
    bool inMap;
    {
        StationLock lock(this);
        inMap = m_StationDBMap.count(MacKey(rec.m_MacAddress.data)) != 0;
    }
    if (!inMap)
        return;
    _nms_message_header_t h = request;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(38);
    h.m_OperationType = NMS_OPERATION_TYPE_SET_REQUEST;
    _mib_station_t sta{};
    sta.m_FieldMask = M_STATION_MAC_ADDRESS | M_STATION_IP_ADDRESS;
    sta.m_MacAddress = rec.m_MacAddress;
    sta.m_IpAddress = rec.m_IpAddress;
    SendOneSta(h, &sta);
}

int WncStationMain::CreateStaticStation(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    return WriteStaticStation(msg, hdr, buf, true);
}

int WncStationMain::SetStaticStation(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    return WriteStaticStation(msg, hdr, buf, false);
}

int WncStationMain::WriteStaticStation(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf, bool mayCreate) {
    const _nms_message_header_t request = hdr;
    _mib_static_station_t rec{};
    if (!ReadStaticRequest(hdr, buf, rec))
        return SendReply(msg, hdr, &rec);
    NosStaticStationAction act;
    SearchFor(act, rec.m_MacAddress);
    NosStaticStation* row = act.FetchForUpdate() > 0 ? act.GetCurrent() : nullptr;
    _mib_static_station_t old{};
    int32_t result = 0;
    bool created = false;
    if (row == nullptr) {
        Nos::instance().EndRead();
        if (!mayCreate) {
            const uint8_t* m = rec.m_MacAddress.data;
            CFG_TRACE(NMS_STAMGR_TRFLG,
                      "WncStationMain::%s -> No such STA[%02x:%02x:%02x:%02x:%02x:%02x] exists "
                      "in database",
                      "ProcessSet", QUOR_MAC_ARGS(m));
            hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
            return SendReply(msg, hdr, &rec);
        }
        result = CreateInDb(rec);
        created = true;
    } else {
        row->CopyTo(old);
        if (old.m_IpAddress == rec.m_IpAddress) {
            // Nothing changes: no notice, no audit line.
            Nos::instance().EndRead();
            hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
            return SendReply(msg, hdr, &rec);
        }
        row->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
        Nos::instance().CommitOrReport();
    }
    hdr.m_OpStatus = MapqretToOpStatus(result);
    if (result == 0) {
        NotifyRegistrarOfStaticAddress(request, rec);
        if (created)
            WriteAuditLine(NMS_OPERATION_TYPE_CREATE, &rec, nullptr);
        else
            WriteAuditLine(NMS_OPERATION_TYPE_SET_REQUEST, &rec, &old);
    }
    return SendReply(msg, hdr, &rec);
}

int WncStationMain::ProcessDeleteStaticStation(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                               _nms_buffer_t& buf) {
    _mib_static_station_t rec{};
    nms_msg_static_station_read(&buf, &rec);
    if ((rec.m_FieldMask & M_STATIC_STATION_MAC_ADDRESS) == 0) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        return SendReply(msg, hdr, &rec);
    }
    NosStaticStationAction act;
    SearchFor(act, rec.m_MacAddress);
    NosStaticStation* row = act.FetchForUpdate() > 0 ? act.GetCurrent() : nullptr;
    if (row == nullptr) {
        Nos::instance().EndRead();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, &rec);
    }
    row->CopyTo(rec);
    if (act.DeleteSelected() == 0) {
        Nos::instance().CommitOrReport();
        hdr.m_OpStatus = MapqretToOpStatus(kDeleteFailed);
        return SendReply(msg, hdr, &rec);
    }
    Nos::instance().CommitOrReport();
    hdr.m_OperationType = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    int r = SendReply(msg, hdr, &rec);
    WriteAuditLine(NMS_OPERATION_TYPE_DELETE_RESPONSE, &rec, nullptr);
    return r;
}

int WncStationMain::ProcessGetStaticStation(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                            _nms_buffer_t& buf) {
    _mib_static_station_t rec{};
    nms_msg_static_station_read(&buf, &rec);
    if ((rec.m_FieldMask & M_STATIC_STATION_MAC_ADDRESS) == 0) {
        CFG_ERROR("Field Mask For MacAddress %llx in WncStationMain::%s is not set",
                  static_cast<unsigned long long>(rec.m_FieldMask), "ProcessGetStaticStation");
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        return SendReply(msg, hdr, &rec);
    }
    NosStaticStationAction act;
    SearchFor(act, rec.m_MacAddress);
    NosStaticStation* row = act.Fetch() > 0 ? act.GetFirst() : nullptr;
    if (row == nullptr) {
        Nos::instance().EndRead();
        const uint8_t* m = rec.m_MacAddress.data;
        CFG_TRACE(NMS_STAMGR_TRFLG,
                  "WncStationMain::%s -> No such STA[%02x:%02x:%02x:%02x:%02x:%02x] exist in "
                  "database",
                  "ProcessGetStaticStation", QUOR_MAC_ARGS(m));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, &rec);
    }
    row->CopyTo(rec);
    Nos::instance().EndRead();
    rec.m_FieldMask = ~0ULL;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    return SendReply(msg, hdr, &rec);
}

int WncStationMain::ProcessGetAllStaticStations(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                                _nms_buffer_t& buf) {
    (void)buf;
    static const char* kFn = "ProcessGetAllStaticStations";
    _mib_static_station_t rec{};
    NosStaticStationAction act;
    uint32_t n = static_cast<uint32_t>(act.FetchAll());
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    if (n == 0) {
        Nos::instance().EndRead();
        hdr.m_TotalRecords = hdr.m_EndRecord = hdr.m_StartRecord = 0;
        CFG_TRACE(NMS_STAMGR_TRFLG,
                  "WncStationMain::%s -> No static station Entries exist in database", kFn);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, &rec);
    }
    if ((hdr.m_StartRecord != 0 && hdr.m_StartRecord > n) || hdr.m_StartRecord > hdr.m_EndRecord) {
        CFG_TRACE(NMS_STAMGR_TRFLG, "WncStationMain::%s Out of range ", kFn);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_MoreFlag = 0;
        hdr.m_EndRecord = hdr.m_StartRecord = 0;
        Nos::instance().EndRead();
        return SendReply(msg, hdr, &rec);
    }
    hdr.m_TotalRecords = n;
    if (hdr.m_EndRecord == 0 || hdr.m_EndRecord > n)
        hdr.m_EndRecord = n;
    if (hdr.m_StartRecord == 0)
        hdr.m_StartRecord = 1;
    uint32_t p = 0;
    for (NosStaticStation* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
        ++p;
        if (p < hdr.m_StartRecord)
            continue;
        if (p > hdr.m_EndRecord)
            break;
        row->CopyTo(rec);
        rec.m_FieldMask = ~0ULL;
        hdr.m_MoreFlag = p == hdr.m_EndRecord || n == 1 ? 0 : 1;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        hdr.m_NumOfRecords = 1;
        int r = SendReply(msg, hdr, &rec);
        if (r != 0) {
            Nos::instance().EndRead();
            CFG_ERROR("WncStationMain::%s -> SendGetResponse for StaticClient failed. RetCode = %d",
                      kFn, r);
            return r;
        }
    }
    Nos::instance().EndRead();
    return 0;
}

#undef QUOR_MAC_ARGS

}  // namespace Quor

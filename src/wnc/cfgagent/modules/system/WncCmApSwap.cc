// The AP replacement rows: their checks against the AP table, the requests of class 80
// and the look-ups node management makes when a new unit is discovered.
#include "WncCmApSwap.h"

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include <vector>

#include "agent_common.h"
#include "nms/nms_texts.h"
#include "nodes/ap_manager.h"
#include "record_reply.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

static_assert(WncCmApSwap::kMacKeySize == sizeof NosApSwapAction::m_OldApMac &&
                  WncCmApSwap::kMacKeySize == sizeof NosApSwapAction::m_NewApMac,
              "the MAC texts are copied whole into the table's keys");

namespace {

constexpr int32_t kParmDuplicated = static_cast<int32_t>(0xFFF50014);
constexpr int32_t kEntryExists = static_cast<int32_t>(0xFFF50015);
// A quoted MAC is cut to this many characters, so that the error text stays well inside
// the one message that also carries the record.
constexpr size_t kQuotedMax = 64;
const uint64_t kCurrentBit = M_AP_SWAP_CURRENT_AP_MAC;
const uint64_t kNewBit = M_AP_SWAP_NEW_AP_MAC;

std::string Quoted(const char* mac) {
    return mac ? std::string(mac, strnlen(mac, kQuotedMax)) : std::string();
}

// The record of a row, with its texts held by the caller's strings.
void FromRow(const NosApSwap& row, _mib_ap_swap_t& rec, std::string& current, std::string& next) {
    current = row.m_OldApMac ? row.m_OldApMac : "";
    next = row.m_NewApMac ? row.m_NewApMac : "";
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = kCurrentBit | kNewBit;
    rec.m_CurrentApMac = current.c_str();
    rec.m_NewApMac = next.c_str();
}

}  // namespace

WncCmApSwap* WncCmApSwap::Instance() {
    static WncCmApSwap instance;
    return &instance;
}

int WncCmApSwap::ConvertFullEthernetMacToString(const char* mac, char* buffer, uint32_t size) {
    if (mac == nullptr || buffer == nullptr || size < kMacTextSize) {
        CFG_ERROR("WncCmApSwap::%s -> Invalid input", "ConvertFullEthernetMacToString");
        return QRET_NOT_INIT;
    }
    struct sockaddr addr;
    memset(&addr, 0, sizeof addr);
    if (convertEthernetAddrToBinary(mac, &addr) != 0)
        return QRET_INVALID_PARAM;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(addr.sa_data);
    snprintf(buffer, size, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x", b[0], b[1], b[2], b[3], b[4],
             b[5]);
    return 0;
}

int WncCmApSwap::ValidateSerialNumber(const _mib_ap_swap_t& rec, std::string& error) {
    char current[kMacKeySize], next[kMacKeySize];
    WncAtsMgr* aps = WncAtsMgr::Instance();
    if (ConvertFullEthernetMacToString(rec.m_CurrentApMac, current, sizeof current) != 0 ||
        aps->FindNodeIdFromSerialNumber(current) == 0) {
        error = "Error: AP " + Quoted(rec.m_CurrentApMac) + " does not exist.";
        return QRET_INVALID_PARAM;
    }
    if (ConvertFullEthernetMacToString(rec.m_NewApMac, next, sizeof next) != 0 ||
        aps->FindNodeIdFromSerialNumber(next) != 0) {
        error = "Error: AP " + Quoted(rec.m_NewApMac) +
                " has already been discovered as a different node.";
        return kEntryExists;
    }
    NosApSwapAction action;
    action.SetSearchKeyWithNewMac(next);
    bool other = false;
    if (action.FetchNewMac() > 0)
        for (NosApSwap* row = action.GetFirst(); row != nullptr; row = action.GetNext())
            if (row->m_OldApMac == nullptr || strcmp(row->m_OldApMac, current) != 0)
                other = true;
    Nos::instance().EndRead();
    if (other) {
        error = "Error: AP " + Quoted(rec.m_NewApMac) + " has already been replaced.";
        return kEntryExists;
    }
    return 0;
}

int WncCmApSwap::CreateInDb(const _mib_ap_swap_t& rec) {
    char current[kMacKeySize], next[kMacKeySize];
    int r = ConvertFullEthernetMacToString(rec.m_CurrentApMac, current, sizeof current);
    if (r == 0)
        r = ConvertFullEthernetMacToString(rec.m_NewApMac, next, sizeof next);
    if (r != 0)
        return r;
    _mib_ap_swap_t row;
    memset(&row, 0, sizeof row);
    row.m_FieldMask = kCurrentBit | kNewBit;
    row.m_CurrentApMac = current;
    row.m_NewApMac = next;
    NosApSwapAction action;
    action.SetSearchKey(current);
    int added = action.InsertUnique(&row);
    Nos::instance().CommitOrReport();
    if (added == 0) {
        NosApSwapAction check;
        check.SetSearchKey(current);
        bool exists = check.Fetch() > 0;
        Nos::instance().EndRead();
        if (exists) {
            CFG_ERROR("WncCmApSwap::%s -> AP MAC %s already exists", "CreateInDb", current);
            return kParmDuplicated;
        }
        return QRET_INSERT_FAILED;
    }
    return 0;
}

int WncCmApSwap::GetOldApSwap(const char* newSerial, std::string& oldSerial) {
    if (newSerial == nullptr)
        return QRET_NOT_INIT;
    NosApSwapAction action;
    action.SetSearchKeyWithNewMac(newSerial);
    int found = action.FetchNewMac();
    if (found > 0 && action.GetFirst()->m_OldApMac != nullptr)
        oldSerial = action.GetFirst()->m_OldApMac;
    Nos::instance().EndRead();
    return found > 0 ? 0 : QRET_NO_ENTRY;
}

int WncCmApSwap::DeleteSwapEntry(const char* oldSerial) {
    if (oldSerial == nullptr)
        return QRET_NOT_INIT;
    NosApSwapAction action;
    action.SetSearchKey(oldSerial);
    int found = action.FetchForUpdate();
    if (found > 0)
        action.DeleteSelected();
    Nos::instance().CommitOrReport();
    return found > 0 ? 0 : QRET_NO_ENTRY;
}

int WncCmApSwap::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           const _mib_ap_swap_t& rec) {
    SwapToResponse(hdr);
    hdr.m_NumOfRecords = 1;
    return SendRecordAnswer(*this, msg, hdr, nms_msg_ap_swap_write, &rec, "SendReply");
}

void WncCmApSwap::Dump(const _mib_ap_swap_t& rec) const {
    CFG_TRACE(NMS_TRFLG, "WncCmApSwap: mask = %llx, current = %.64s, new = %.64s",
              static_cast<unsigned long long>(rec.m_FieldMask),
              rec.m_CurrentApMac ? rec.m_CurrentApMac : "", rec.m_NewApMac ? rec.m_NewApMac : "");
}

_NmsOperationStatus_t WncCmApSwap::UpdateRow(_mib_ap_swap_t& rec, bool audit, uint32_t operation) {
    char current[kMacKeySize], next[kMacKeySize];
    int r = ConvertFullEthernetMacToString(rec.m_CurrentApMac, current, sizeof current);
    if (r != 0)
        return MapqretToOpStatus(r);
    if (rec.m_FieldMask & kNewBit) {
        r = ConvertFullEthernetMacToString(rec.m_NewApMac, next, sizeof next);
        if (r != 0)
            return MapqretToOpStatus(r);
    }
    NosApSwapAction action;
    action.SetSearchKey(current);
    if (action.FetchForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    }
    NosApSwap* row = action.GetFirst();
    _mib_ap_swap_t old;
    std::string oldCurrent, oldNew;
    FromRow(*row, old, oldCurrent, oldNew);
    _mib_ap_swap_t canonical;
    memset(&canonical, 0, sizeof canonical);
    canonical.m_FieldMask = rec.m_FieldMask & (kCurrentBit | kNewBit);
    canonical.m_CurrentApMac = current;
    canonical.m_NewApMac = (rec.m_FieldMask & kNewBit) ? next : nullptr;
    row->SetSomeFieldsUsing(canonical);
    action.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    if (audit)
        AuditChange(NMS_CLASS_TYPE_AP_SWAP, operation, &rec, &old);
    return NMS_OPERATION_STATUS_SUCCESS;
}

bool WncCmApSwap::ReadRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                              uint64_t required, bool check, _mib_ap_swap_t& rec, int& sent) {
    if (!ReadRequestRecord(buf, hdr, nms_msg_ap_swap_read, rec)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        sent = SendReply(msg, hdr, rec);
        return false;
    }
    Dump(rec);
    if ((rec.m_FieldMask & required) != required) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        sent = SendReply(msg, hdr, rec);
        return false;
    }
    std::string error;
    int r = check ? ValidateSerialNumber(rec, error) : 0;
    if (r != 0) {
        hdr.m_OpStatus = MapqretToOpStatus(r);
        hdr.pm_ErrorDescr = error.c_str();
        sent = SendReply(msg, hdr, rec);
        return false;
    }
    return true;
}

bool WncCmApSwap::ReadKeyedRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf, bool check, _mib_ap_swap_t& rec,
                                   char (&current)[kMacKeySize], int& sent) {
    if (!ReadRequest(msg, hdr, buf, kCurrentBit, check, rec, sent))
        return false;
    int r = ConvertFullEthernetMacToString(rec.m_CurrentApMac, current, sizeof current);
    if (r != 0) {
        hdr.m_OpStatus = MapqretToOpStatus(r);
        sent = SendReply(msg, hdr, rec);
        return false;
    }
    return true;
}

int WncCmApSwap::Insert(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _mib_ap_swap_t& rec,
                        uint32_t operation) {
    int r = CreateInDb(rec);
    if (r == 0)
        AuditChange(NMS_CLASS_TYPE_AP_SWAP, operation, &rec, nullptr);
    hdr.m_OpStatus = MapqretToOpStatus(r);
    return SendReply(msg, hdr, rec);
}

int WncCmApSwap::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    uint32_t operation = hdr.m_OperationType;
    _mib_ap_swap_t rec;
    int sent = 0;
    if (!ReadRequest(msg, hdr, buf, kCurrentBit | kNewBit, true, rec, sent))
        return sent;
    return Insert(msg, hdr, rec, operation);
}

int WncCmApSwap::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_ap_swap_t rec;
    int sent = 0;
    if (!ReadRequest(msg, hdr, buf, kCurrentBit, true, rec, sent))
        return sent;
    hdr.m_OpStatus = UpdateRow(rec, false, hdr.m_OperationType);
    return SendReply(msg, hdr, rec);
}

int WncCmApSwap::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    uint32_t operation = hdr.m_OperationType;
    _mib_ap_swap_t rec;
    int sent = 0;
    char current[kMacKeySize];
    if (!ReadKeyedRequest(msg, hdr, buf, true, rec, current, sent))
        return sent;
    NosApSwapAction action;
    action.SetSearchKey(current);
    bool exists = action.Fetch() > 0;
    Nos::instance().EndRead();
    if (exists) {
        hdr.m_OpStatus = UpdateRow(rec, true, operation);
    } else if (!(rec.m_FieldMask & kNewBit)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    } else {
        return Insert(msg, hdr, rec, operation);
    }
    return SendReply(msg, hdr, rec);
}

int WncCmApSwap::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    uint32_t operation = hdr.m_OperationType;
    _mib_ap_swap_t rec;
    int sent = 0;
    char current[kMacKeySize];
    if (!ReadKeyedRequest(msg, hdr, buf, false, rec, current, sent))
        return sent;
    NosApSwapAction action;
    action.SetSearchKey(current);
    if (action.FetchForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, rec);
    }
    std::string oldCurrent, oldNew;
    _mib_ap_swap_t deleted;
    FromRow(*action.GetFirst(), deleted, oldCurrent, oldNew);
    if (action.DeleteSelected() == 0)
        CFG_ERROR("WncCmApSwap::%s - can't delete mapping for AP MAC %s in database",
                  "ProcessDelete", current);
    Nos::instance().CommitOrReport();
    AuditChange(NMS_CLASS_TYPE_AP_SWAP, operation, &deleted, nullptr);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return SendReply(msg, hdr, deleted);
}

int WncCmApSwap::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    _mib_ap_swap_t rec;
    int sent = 0;
    char current[kMacKeySize];
    if (!ReadKeyedRequest(msg, hdr, buf, false, rec, current, sent))
        return sent;
    NosApSwapAction action;
    action.SetSearchKey(current);
    std::string oldCurrent, oldNew;
    _mib_ap_swap_t found;
    bool exists = action.Fetch() > 0;
    if (exists)
        FromRow(*action.GetFirst(), found, oldCurrent, oldNew);
    Nos::instance().EndRead();
    hdr.m_OpStatus = exists ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    return SendReply(msg, hdr, exists ? found : rec);
}

int WncCmApSwap::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    (void)buf;
    struct Pair {
        std::string current, next;
    };
    std::vector<Pair> rows;
    {
        NosApSwapAction action;
        action.FetchAll();
        for (NosApSwap* row = action.GetFirst(); row != nullptr; row = action.GetNext())
            rows.push_back(
                {row->m_OldApMac ? row->m_OldApMac : "", row->m_NewApMac ? row->m_NewApMac : ""});
        Nos::instance().EndRead();
    }
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_NumOfRecords = 1;
    _mib_ap_swap_t rec;
    memset(&rec, 0, sizeof rec);
    if (rows.empty()) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_MoreFlag = 0;
        return SendRecordAnswer(*this, msg, hdr, nms_msg_ap_swap_write, &rec, "ProcessGetAll");
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_TotalRecords = static_cast<uint32_t>(rows.size());
    hdr.m_MoreFlag = 1;
    int r = 0;
    for (size_t i = 0; i < rows.size() && r == 0; ++i) {
        rec.m_FieldMask = kCurrentBit | kNewBit;
        rec.m_CurrentApMac = rows[i].current.c_str();
        rec.m_NewApMac = rows[i].next.c_str();
        if (i + 1 == rows.size())
            hdr.m_MoreFlag = 0;
        r = SendRecordAnswer(*this, msg, hdr, nms_msg_ap_swap_write, &rec, "ProcessGetAll");
    }
    return 0;
}

}  // namespace Quor

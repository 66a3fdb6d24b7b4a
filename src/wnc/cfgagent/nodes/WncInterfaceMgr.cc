// The interface manager's table, requests and notifications.
#include "WncInterfaceMgr.h"

#include <arpa/inet.h>
#include <sched.h>
#include <string.h>
#include <time.h>

#include "WncAscMgr.h"
#include "WncConfigMgr.h"
#include "WncIpAddrMgr.h"
#include "agent_common.h"
#include "ap_manager.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "commit_effects.h"
#include "util/address_checks.h"
#include "util/host_interfaces.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {
constexpr uint64_t kKeyBits =
    M_IF_ENTRY_IF_PLATFORM_TYPE | M_IF_ENTRY_IF_PLATFORM_NUMBER | M_IF_ENTRY_IF_INDEX;
constexpr int32_t kNoRebootRequired = static_cast<int32_t>(0xFFF5001E);
constexpr int32_t kNotInSubnet = static_cast<int32_t>(0xFFF50011);
constexpr int32_t kEntryExists = static_cast<int32_t>(0xFFF50015);
constexpr int32_t kRemoveFailed = static_cast<int32_t>(0xFFF5000E);

}  // namespace

WncInterfaceMgr* WncInterfaceMgr::Instance() {
    static WncInterfaceMgr instance;
    return &instance;
}

WncInterfaceMgr::WncInterfaceMgr() : m_WncMode(BRIDGING) {}
WncInterfaceMgr::~WncInterfaceMgr() = default;

int WncInterfaceMgr::Init(UcommMailBox* localMailbox) {
    int r = WncIfBaseMgr::Init(localMailbox);
    if (r != 0) {
        CFG_ERROR("WncInterfaceMgr::%s -> Unable to Init WncInterfaceMgr", "Init");
        return r;
    }
    m_NetworkFile.Init("network", false);
    NosIfAction all;
    if (all.FetchAllForUpdate() > 0) {
        for (NosIf* row = all.GetFirst(); row != nullptr; row = all.GetNext()) {
            if (row->m_IfOperStatus != OPERATIONAL_STATE_DISABLED) {
                row->m_IfOperStatus = OPERATIONAL_STATE_DISABLED;
                row->m_IfLastChange = static_cast<int32_t>(time(nullptr));
                all.UpdateCurrentRow();
            }
        }
    }
    all.Reset();
    NosIfAction own;
    own.SetNodeSearchKey(1, 1);
    int found = own.FetchNodeKeyForUpdate();
    if (found > 0 && own.DeleteSelected() <= 0)
        CFG_ERROR("WncInterfaceMgr::%s -> If Entries for node %d:%d could not be removed from db",
                  "Init", 1, 1);
    Nos::instance().CommitOrReport();
    return 0;
}

int WncInterfaceMgr::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    if (!Initialised()) {
        CFG_ERROR("WncInterfaceMgr::%s -> WncInterfaceMgr has not been initialized.", "ProcessMsg");
        return QRET_NOT_INIT;
    }
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return GetInterfaceEntry(hdr, msg, buf);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return GetAllInterfaces(hdr, msg, buf);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return ProcessResponseFromRemoteNode(hdr, msg, buf);
        case NMS_OPERATION_TYPE_SET_REQUEST:
            return ProcessSetRequest(msg, hdr, buf);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessNotifFromRemoteNode(hdr, msg, buf);
        default:
            return ReplyUnsupported(msg, hdr);
    }
}

void WncInterfaceMgr::ApplyKeyDefaults(_mib_if_entry_t& rec) {
    if (!(rec.m_FieldMask & M_IF_ENTRY_IF_PLATFORM_TYPE))
        rec.m_IfPlatformType = static_cast<NmsNodeType_t>(1);
    if (!(rec.m_FieldMask & M_IF_ENTRY_IF_PLATFORM_NUMBER))
        rec.m_IfPlatformNumber = 1;
    if (!(rec.m_FieldMask & M_IF_ENTRY_IF_INDEX))
        rec.m_IfIndex = rec.m_IfPlatformType == 1
                            ? static_cast<uint16_t>(NmsIfIo::GetIfIndex(m_RealIfName.c_str()))
                            : 100;
    rec.m_FieldMask |= kKeyBits;
}

void WncInterfaceMgr::FillNodeName(_mib_if_entry_t& rec, char* buffer, size_t size) {
    buffer[0] = 0;
    rec.m_IfNodeName = nullptr;
    if (rec.m_IfPlatformType == 1) {
        rec.m_IfNodeName = WncCmWncVars::Instance()->GetNameDescr();
    } else if (rec.m_IfPlatformType == NMS_NODE_TYPE_AP) {
        if (WncAtsMgr::Instance()->GetNameDescr(rec.m_IfPlatformNumber, buffer,
                                                static_cast<int>(size)) != nullptr)
            rec.m_IfNodeName = buffer;
    } else {
        if (WncAscMgr::Instance()->GetNameDescr(rec.m_IfPlatformNumber, buffer, size) != nullptr)
            rec.m_IfNodeName = buffer;
    }
}

int WncInterfaceMgr::GetInterfaceEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                       _nms_buffer_t& buf) {
    _mib_if_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_if_entry_read(&buf, &rec);
    ApplyKeyDefaults(rec);
    if (rec.m_IfPlatformType == 1 && rec.m_IfPlatformNumber == 2)
        rec.m_IfIndex = static_cast<uint16_t>(
            NmsIfIo::GetIfIndex(WncCmWncVars::Instance()->GetSecondRealIfName()));
    char name[64];
    FillNodeName(rec, name, sizeof name);
    NosIfAction act;
    act.SetSearchKey(rec.m_IfIndex, rec.m_IfPlatformType, rec.m_IfPlatformNumber);
    if (act.Fetch() <= 0) {
        Nos::instance().EndRead();
        CFG_ERROR(
            "WncInterfaceMgr::%s -> Unable to locate interface %d in database. Entry not found",
            "GetInterfaceEntry", rec.m_IfIndex);
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
    }
    _mib_generic_if_entry_t g;
    g.m_ClassType = NMS_CLASS_TYPE_IF_ENTRY;
    g.m_IfEntry = rec;
    const char* nodeName = rec.m_IfNodeName;
    uint16_t instance = rec.m_IfInstanceId;
    act.GetFirst()->CopyTo(g.m_IfEntry);
    g.m_IfEntry.m_IfNodeName = nodeName;
    g.m_IfEntry.m_IfInstanceId = instance;
    int r = SendGetResponse(msg, hdr, &g, NMS_OPERATION_STATUS_SUCCESS, 0);
    Nos::instance().EndRead();
    return r;
}

int WncInterfaceMgr::GetAllInterfaces(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf) {
    _mib_if_entry_t req;
    memset(&req, 0, sizeof req);
    nms_msg_if_entry_read(&buf, &req);
    NosIfAction act;
    int n;
    if (!(req.m_FieldMask & M_IF_ENTRY_IF_PLATFORM_TYPE)) {
        n = act.FetchAll();
    } else if (!(req.m_FieldMask & M_IF_ENTRY_IF_PLATFORM_NUMBER)) {
        act.SetNodeTypeSearchKey(static_cast<short>(req.m_IfPlatformType));
        n = act.FetchNodeTypeKey();
    } else {
        act.SetNodeSearchKey(static_cast<short>(req.m_IfPlatformType), req.m_IfPlatformNumber);
        n = act.FetchNodeKey();
    }
    // The rows of the header's start and end record numbers (from 1; 0 for no start or no
    // end), under the count of all.
    int first = hdr.m_StartRecord == 0 ? 1 : static_cast<int>(hdr.m_StartRecord);
    int last = hdr.m_EndRecord == 0 || static_cast<int>(hdr.m_EndRecord) > n
                   ? n
                   : static_cast<int>(hdr.m_EndRecord);
    hdr.m_TotalRecords = n > 0 ? static_cast<uint32_t>(n) : 0;
    if (n <= 0 || first > last) {
        Nos::instance().EndRead();
        CFG_TRACE(NMS_TRFLG, "WncInterfaceMgr::%s -> No entry found for IfTable",
                  "GetAllInterfaces");
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
    }
    int i = 0;
    for (NosIf* row = act.GetFirst(); row != nullptr && i < last; row = act.GetNext(), ++i) {
        if (i + 1 < first)
            continue;
        _mib_generic_if_entry_t g;
        g.m_ClassType = NMS_CLASS_TYPE_IF_ENTRY;
        memset(&g.m_IfEntry, 0, sizeof g.m_IfEntry);
        row->CopyTo(g.m_IfEntry);
        char name[64];
        FillNodeName(g.m_IfEntry, name, sizeof name);
        int r = SendGetResponse(msg, hdr, &g, NMS_OPERATION_STATUS_SUCCESS, i + 1 < last ? 1 : 0);
        if (r != 0) {
            Nos::instance().EndRead();
            CFG_ERROR("WncInterfaceMgr::%s -> SendGetResponse for ifEntry %d failed. RetCode = %d",
                      "GetAllInterfaces", g.m_IfEntry.m_IfIndex, r);
            return r;
        }
    }
    Nos::instance().EndRead();
    return 0;
}

int WncInterfaceMgr::SendSetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&,
                                     const _mib_if_entry_t& record, int result) {
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    h.m_MoreFlag = 0;
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_OpStatus = result == 0 ? NMS_OPERATION_STATUS_SUCCESS : MapqretToOpStatus(result);
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    AnswerCommitFailure(h);
    nms_msg_hdr_write(&out, &h);
    nms_msg_if_entry_write(&out, &record);
    int r = SendNmsBuffer(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                          msg.GetRemoteMbxId(), out, false);
    if (r != 0)
        CFG_ERROR("%s - can't send set response", "ProcessSetRequest");
    return r;
}

int WncInterfaceMgr::ProcessSetRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf) {
    _mib_if_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_if_entry_read(&buf, &rec);
    DisplayInterface(rec);
    int r;
    {
        NmsMutexGuard lock(&m_Lock);
        std::string why = SettingsRefusal(rec);
        if (!why.empty()) {
            hdr.pm_ErrorDescr = why.c_str();
            return SendSetResponse(msg, hdr, buf, rec, QRET_INVALID_PARAM);
        }
        r = SetInterfaceEntry(hdr.m_Id, rec, msg);
    }
    if (r == QRET_FORWARDED)
        return 0;
    return SendSetResponse(msg, hdr, buf, rec, r);
}

std::string WncInterfaceMgr::SettingsRefusal(const _mib_if_entry_t& record) {
    _mib_if_entry_t rec = record;
    ApplyKeyDefaults(rec);
    std::string why;
    if (rec.m_FieldMask & M_IF_ENTRY_IF_MTU)
        why = Quor::MtuRefusal(rec.m_IfMtu);
    if (why.empty() && (rec.m_FieldMask & M_IF_ENTRY_IF_PHYS_ADDRESS))
        why = Quor::MacRefusal(rec.m_IfPhysAddress.data);
    if (why.empty() && (rec.m_FieldMask & M_IF_ENTRY_DEFAULT_GATEWAY_ADDR) &&
        rec.m_IfPlatformType == 1 && rec.m_DefaultGatewayAddr != 0) {
        // The controller's gateway, checked as the address and mask it goes with; one
        // outside their subnet is refused as such by the set itself.
        uint32_t addr = GetNorthBoundIpAddr(rec.m_IfPlatformType, rec.m_IfPlatformNumber);
        uint32_t mask = GetNorthBoundNetMask(rec.m_IfPlatformType, rec.m_IfPlatformNumber);
        if (addr != 0 && (addr & mask) == (rec.m_DefaultGatewayAddr & mask))
            why = Quor::SubnetRefusal(addr, mask, rec.m_DefaultGatewayAddr);
    }
    return why.empty() ? why : "Error: " + why + ".";
}

int WncInterfaceMgr::SetInterfaceEntry(const _nms_naming_type_t&, const _mib_if_entry_t& record,
                                       NmsMailboxMsg& msg) {
    static const char* kFn = "SetInterfaceEntry";
    if (!Initialised()) {
        CFG_ERROR("WncInterfaceMgr::%s -> WncInterfaceMgr has not been initialized.", kFn);
        return QRET_NOT_INIT;
    }
    _mib_if_entry_t rec = record;
    ApplyKeyDefaults(rec);
    uint32_t nbAddr = GetNorthBoundIpAddr(rec.m_IfPlatformType, rec.m_IfPlatformNumber);
    uint32_t nbMask = GetNorthBoundNetMask(rec.m_IfPlatformType, rec.m_IfPlatformNumber);
    NosIfAction act;
    act.SetSearchKey(rec.m_IfIndex, rec.m_IfPlatformType, rec.m_IfPlatformNumber);
    if (act.FetchForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR(
            "WncInterfaceMgr::%s -> Unable to update interface %d in database, entry not found ",
            kFn, rec.m_IfIndex);
        return QRET_NO_ENTRY;
    }
    NosIf* row = act.GetFirst();
    rec.m_CommNodeId = row->m_CommNodeId;
    if (rec.m_IfPlatformType == 1) {
        WncIpAddrMgr* ip = WncIpAddrMgr::Instance();
        int r = 0;
        if (rec.m_FieldMask & M_IF_ENTRY_IF_ADMIN_STATUS) {
            r = NmsIfIo::SetInterfaceToDevice(rec);
            if (r != 0) {
                Nos::instance().EndRead();
                CFG_ERROR(
                    "WncInterfaceMgr::%s -> Unable to update interface %d to device. RetCode = %d",
                    kFn, rec.m_IfIndex, r);
                return r;
            }
            // The device follows the stored state: a change the database could not store
            // sets it back.
            _mib_if_entry_t stored = rec;
            stored.m_FieldMask = M_IF_ENTRY_IF_INDEX | M_IF_ENTRY_IF_ADMIN_STATUS;
            stored.m_IfAdminStatus = static_cast<NmsIfAdministrativeState_t>(row->m_IfAdminStatus);
            OnUndo([stored] { NmsIfIo::SetInterfaceToDevice(stored); });
        }
        // The interface's file is edited before the row is: a change the database could not
        // store puts it back as it was.
        ip->RestoreIfCfgOnUndo(rec.m_IfIndex);
        if (rec.m_FieldMask & M_IF_ENTRY_DEFAULT_GATEWAY_ADDR) {
            if ((nbAddr & nbMask) != (nbMask & rec.m_DefaultGatewayAddr)) {
                Nos::instance().EndRead();
                CFG_ERROR(
                    "WncInterfaceMgr::%s -> Invalid gateway %x. It does not match with the "
                    "northbound subnet",
                    kFn, rec.m_DefaultGatewayAddr);
                return kNotInSubnet;
            }
            r = ip->UpdateDefGatewayIfCfg(rec.m_IfIndex, rec.m_DefaultGatewayAddr);
            if (r == QRET_NO_ENTRY)
                r = m_NetworkFile.UpdateCfgParmIp("GATEWAY", rec.m_DefaultGatewayAddr);
        }
        if (r == 0 && (rec.m_FieldMask & M_IF_ENTRY_IF_MTU))
            r = ip->UpdateMtuIfCfg(rec.m_IfIndex, rec.m_IfMtu);
        if (r == 0 && (rec.m_FieldMask & M_IF_ENTRY_IF_PHYS_ADDRESS))
            r = ip->UpdateHwAddrIfCfg(rec.m_IfIndex, rec.m_IfPhysAddress.data);
        if (r == 0)
            r = m_NetworkFile.GenerateNewCfgFile();
        if (r == 0) {
            uint64_t changeBits =
                M_IF_ENTRY_IF_MTU | M_IF_ENTRY_IF_PHYS_ADDRESS | M_IF_ENTRY_DEFAULT_GATEWAY_ADDR;
            _mib_if_entry_t stored;
            memset(&stored, 0, sizeof stored);
            row->CopyTo(stored);
            if ((rec.m_FieldMask & changeBits) && stored.m_IfMtu == rec.m_IfMtu &&
                memcmp(stored.m_IfPhysAddress.data, rec.m_IfPhysAddress.data, 6) == 0 &&
                stored.m_DefaultGatewayAddr == rec.m_DefaultGatewayAddr)
                r = kNoRebootRequired;
            row->SetSomeFieldsUsing(rec);
            act.UpdateCurrentRow();
        }
        Nos::instance().CommitOrReport();
        return r;
    }
    if (row->m_IfOperStatus == OPERATIONAL_STATE_ENABLED) {
        _mib_generic_if_entry_t g;
        g.m_ClassType = NMS_CLASS_TYPE_IF_ENTRY;
        g.m_IfEntry = rec;
        _nms_naming_type_t name;
        memset(&name, 0, sizeof name);
        name.m_PlatformType = static_cast<CommNodeType_t>(rec.m_IfPlatformType);
        name.m_PlatformNumber = rec.m_IfPlatformNumber;
        name.m_ClassType = NMS_CLASS_TYPE_IF_ENTRY;
        name.m_InstanceId = rec.m_IfInstanceId;
        Nos::instance().EndRead();
        int r = ForwardReqToRemoteNode(msg, g, name);
        if (WncConfigMgr* cm = WncConfigMgr::Instance())
            nms_build_syslog(cm->GetSyslogPtr(), NMS_CLASS_TYPE_IF_ENTRY,
                             NMS_OPERATION_TYPE_SET_REQUEST, &rec, nullptr);
        return r;
    }
    row->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    return 0;
}

int WncInterfaceMgr::ProcessNotifFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                                _nms_buffer_t& buf) {
    _mib_if_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_if_entry_read(&buf, &rec);
    // Only the node itself may report on its interfaces.
    if (rec.m_IfPlatformType == NMS_NODE_TYPE_ASC &&
        WncAscMgr::Instance()->FindCommNodeId(rec.m_IfPlatformNumber) !=
            static_cast<uint16_t>(msg.GetRemoteNodeInstance()))
        return QRET_INVALID_PARAM;
    uint64_t mask = M_IF_ENTRY_IF_DUPLEX_MODE;
    mask |= rec.m_FieldMask & (M_IF_ENTRY_IF_SPEED_MBPS | M_IF_ENTRY_IF_OPER_STATUS);
    mask |= kKeyBits;
    rec.m_FieldMask = mask;
    rec.m_IfDuplexMode = static_cast<NmsDuplexModeType_t>(rec.m_IfDuplexMode == 0 ? 1 : 0);
    int r;
    {
        NmsMutexGuard lock(&m_Lock);
        r = InsertIfEntryToDb(rec, false);
    }
    if (r == 0)
        ForwardAvcNotif(1, 0, hdr.m_SessionId, hdr.m_TransactionId, hdr.m_Id.m_InstanceId, rec,
                        NMS_OPERATION_TYPE_AVC_NOTIF, MBX_SNMP);
    return r;
}

int WncInterfaceMgr::GetInterfaceEntry(const _nms_naming_type_t*, _mib_if_entry_t& record) {
    if (record.m_IfDescr == nullptr) {
        CFG_ERROR("WncInterfaceMgr::%s -> Invalid input parameter obj.m_IfDescr",
                  "GetInterfaceEntry");
        return QRET_INVALID_PARAM;
    }
    if (!Initialised()) {
        CFG_ERROR("WncInterfaceMgr::%s -> WncInterfaceMgr has not been initialized.",
                  "GetInterfaceEntry");
        return QRET_NOT_INIT;
    }
    _mib_if_entry_t rec = record;
    ApplyKeyDefaults(rec);
    NosIfAction act;
    act.SetSearchKey(rec.m_IfIndex, rec.m_IfPlatformType, rec.m_IfPlatformNumber);
    if (act.Fetch() <= 0) {
        Nos::instance().EndRead();
        CFG_ERROR(
            "WncInterfaceMgr::%s -> Unable to locate interface %d in database. Entry not found",
            "GetInterfaceEntry", rec.m_IfIndex);
        return QRET_NO_ENTRY;
    }
    char* descr = const_cast<char*>(record.m_IfDescr);
    uint16_t commNode = record.m_CommNodeId;
    uint64_t mask = rec.m_FieldMask;
    act.GetFirst()->CopyTo(record);
    strncpy(descr, record.m_IfDescr ? record.m_IfDescr : "", 15);
    descr[15] = 0;
    record.m_IfDescr = descr;
    record.m_IfPlatformType = rec.m_IfPlatformType;
    record.m_IfPlatformNumber = rec.m_IfPlatformNumber;
    record.m_IfInstanceId = rec.m_IfInstanceId;
    record.m_CommNodeId = commNode;
    record.m_FieldMask = mask;
    record.m_IfNodeName =
        rec.m_IfPlatformType == 1 ? WncCmWncVars::Instance()->GetNameDescr() : nullptr;
    Nos::instance().EndRead();
    return 0;
}

int WncInterfaceMgr::InsertIfEntryToDb(void* record, bool create) {
    if (record == nullptr)
        return QRET_NOT_INIT;
    return InsertIfEntryToDb(*static_cast<_mib_if_entry_t*>(record), create);
}

int WncInterfaceMgr::InsertIfEntryToDb(_mib_if_entry_t& rec, bool create) {
    static const char* kFn = "InsertIfEntryToDb";
    NosIfAction act;
    act.SetSearchKey(rec.m_IfIndex, rec.m_IfPlatformType, rec.m_IfPlatformNumber);
    if (act.FetchForUpdate() <= 0) {
        if (!create) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("WncInterfaceMgr::%s -> Interface %d doesn't exist, can't change attributes",
                      kFn, rec.m_IfIndex);
            return QRET_NO_ENTRY;
        }
        act.Reset();
        if (act.InsertUnique(&rec) < 1) {
            Nos::instance().CommitOrReport();
            CFG_ERROR(
                "Unable to insert interface %d to database in WncInterfaceMgr::%s. RetCode = %d",
                rec.m_IfIndex, kFn, 0);
            return QRET_INSERT_FAILED;
        }
        Nos::instance().CommitOrReport();
        return 0;
    }
    NosIf* row = act.GetFirst();
    if (static_cast<int32_t>(rec.m_IfOperStatus) != static_cast<int32_t>(row->m_IfOperStatus)) {
        rec.m_IfLastChange = static_cast<NmsAbsTime_t>(time(nullptr));
        rec.m_FieldMask |= M_IF_ENTRY_IF_LAST_CHANGE;
    }
    row->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    return 0;
}

int WncInterfaceMgr::CreateInterfaceEntry(const _nms_naming_type_t& name,
                                          const _mib_if_entry_t& record) {
    if (!Initialised()) {
        CFG_ERROR("WncInterfaceMgr::%s -> WncInterfaceMgr has not been initialized.",
                  "CreateInterfaceEntry");
        return QRET_NOT_INIT;
    }
    if (record.m_IfPlatformType == 1) {
        CFG_ERROR(
            "WncInterfaceMgr::%s -> Interface must be created or added during system "
            "initialization. Request rejected",
            "CreateInterfaceEntry");
        return QRET_INVALID_PARAM;
    }
    _mib_if_entry_t copy = record;
    copy.m_IfPlatformType = static_cast<NmsNodeType_t>(name.m_PlatformType);
    copy.m_IfPlatformNumber = name.m_PlatformNumber;
    copy.m_IfInstanceId = name.m_InstanceId;
    DumpInterface(copy);
    return InsertIfEntryToDb(copy, true);
}

int WncInterfaceMgr::CreateDefaultIfEntry(short nodeType, uint16_t nodeNumber,
                                          const unsigned char* mac, uint16_t commNodeId) {
    uint16_t index = nodeType == 1 ? 1 : 100;
    NosIfAction act;
    act.SetSearchKey(index, nodeType, nodeNumber);
    if (act.Fetch() > 0) {
        Nos::instance().EndRead();
        return kEntryExists;
    }
    Nos::instance().EndRead();
    char descr[32];
    snprintf(descr, sizeof descr, "eth0-%d-%d", nodeNumber, index);
    _mib_if_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = ~uint64_t{0};
    rec.m_IfPlatformType = static_cast<NmsNodeType_t>(nodeType);
    rec.m_IfPlatformNumber = nodeNumber;
    rec.m_IfType = 1;
    rec.m_IfIndex = index;
    rec.m_IfDescr = descr;
    rec.m_IfMtu = 1500;
    rec.m_IfSpeedMbps = 100;
    rec.m_IfDuplexMode = NMS_DUPLEX_FULL;
    if (mac != nullptr)
        memcpy(rec.m_IfPhysAddress.data, mac, 6);
    rec.m_IfAdminStatus = ADMIN_STATE_UP;
    rec.m_IfOperStatus = OPERATIONAL_STATE_DISABLED;
    rec.m_IfLastChange = static_cast<NmsAbsTime_t>(time(nullptr));
    rec.m_CommNodeId = commNodeId;
    _nms_naming_type_t name;
    memset(&name, 0, sizeof name);
    name.m_PlatformType = static_cast<CommNodeType_t>(nodeType);
    name.m_PlatformNumber = nodeNumber;
    name.m_ClassType = NMS_CLASS_TYPE_IF_ENTRY;
    return CreateInterfaceEntry(name, rec);
}

int WncInterfaceMgr::RemoveInterfaceFromDb(uint16_t nodeType, uint16_t nodeNumber) {
    static const char* kFn = "RemoveInterfaceFromDb";
    NosIfAction act;
    act.SetNodeSearchKey(nodeType, nodeNumber);
    if (act.FetchNodeKeyForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncInterfaceMgr::%s -> Interface for node %d:%d not found in db", kFn, nodeType,
                  nodeNumber);
        return QRET_NO_ENTRY;
    }
    std::list<_mib_generic_if_entry_t*> copies;
    for (NosIf* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
        auto* g = new _mib_generic_if_entry_t;
        g->m_ClassType = NMS_CLASS_TYPE_IF_ENTRY;
        memset(&g->m_IfEntry, 0, sizeof g->m_IfEntry);
        row->CopyTo(g->m_IfEntry);
        MakeCopy(g->m_IfEntry);
        copies.push_back(g);
        if (row->m_IfOperStatus != OPERATIONAL_STATE_DISABLED &&
            row->m_IfAdminStatus != ADMIN_STATE_DOWN) {
            CFG_ERROR(
                "WncInterfaceMgr::%s -> Reject. OperStatus %d or Admin Status %d of Interface "
                "for node %d:%d",
                kFn, row->m_IfOperStatus, row->m_IfAdminStatus, nodeType, nodeNumber);
            Nos::instance().EndRead();
            CleanupIfEntryList(copies);
            return kRemoveFailed;
        }
    }
    act.Reset();
    if (act.DeleteNodeSelected() <= 0) {
        CFG_ERROR("WncInterfaceMgr::%s -> Interface for node %d:%d not able to remove from db", kFn,
                  nodeType, nodeNumber);
        Nos::instance().CommitOrReport();
        CleanupIfEntryList(copies);
        return kRemoveFailed;
    }
    Nos::instance().CommitOrReport();
    for (auto* g : copies)
        ForwardAvcNotif(1, 0, 0, 0, g->m_IfEntry.m_IfIndex, g->m_IfEntry,
                        NMS_OPERATION_TYPE_DELETE_NOTIF, MBX_SNMP);
    CleanupIfEntryList(copies);
    return 0;
}

void WncInterfaceMgr::UpdateIfOperStatus(NmsOperationalState_t state, uint16_t nodeType,
                                         uint16_t nodeNumber) {
    // The node's rows only, through the node key: a scan of every row would make each AP's
    // arrival or departure cost as much as the whole fleet's interfaces.
    NosIfAction act;
    act.SetNodeSearchKey(static_cast<short>(nodeType), static_cast<short>(nodeNumber));
    if (act.FetchNodeKeyForUpdate() > 0) {
        for (NosIf* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            if (row->m_IfOperStatus != static_cast<int32_t>(state)) {
                row->m_IfOperStatus = state;
                row->m_IfLastChange = static_cast<int32_t>(time(nullptr));
                act.UpdateCurrentRow();
            }
        }
    }
    Nos::instance().CommitOrReport();
}

int WncInterfaceMgr::UpdatePhysAddress(const unsigned char* mac, uint16_t nodeType,
                                       uint16_t nodeNumber, uint16_t commNodeId) {
    if (mac == nullptr)
        return QRET_INVALID_PARAM;
    // The node's rows in table order, through the node key (as UpdateIfOperStatus).
    NosIfAction act;
    act.SetNodeSearchKey(static_cast<short>(nodeType), static_cast<short>(nodeNumber));
    if (act.FetchNodeKeyForUpdate() > 0) {
        for (NosIf* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            if (!(nodeType == 3 || (row->m_DefaultGatewayAddr != 0 && row->m_IfType == 1)))
                continue;
            _mib_if_entry_t rec;
            memset(&rec, 0, sizeof rec);
            memcpy(rec.m_IfPhysAddress.data, mac, 6);
            rec.m_FieldMask = M_IF_ENTRY_IF_PHYS_ADDRESS;
            if (commNodeId != 0) {
                rec.m_CommNodeId = commNodeId;
                rec.m_FieldMask |= M_IF_ENTRY_COMM_NODE_ID;
            }
            // A row that already holds both is left unwritten: an AP found again or lost
            // reports the address it always had, and a write would cost a durable commit.
            bool same = row->m_IfPhysAddress == NosMacKey(mac) &&
                        (commNodeId == 0 || row->m_CommNodeId == static_cast<int16_t>(commNodeId));
            if (!same) {
                row->SetSomeFieldsUsing(rec);
                act.UpdateCurrentRow();
            }
            uint16_t index = static_cast<uint16_t>(row->m_IfIndex);
            Nos::instance().CommitOrReport();
            if (nodeType == 1)
                return WncIpAddrMgr::Instance()->UpdateHwAddrIfCfg(index, mac);
            return 0;
        }
    }
    Nos::instance().CommitOrReport();
    return QRET_NO_ENTRY;
}

int WncInterfaceMgr::ForwardAvcNotif(short nodeType, uint16_t nodeNumber, uint32_t sessionId,
                                     uint32_t transactionId, uint32_t instanceId,
                                     const _mib_if_entry_t& record, _NmsOperationType_t operation,
                                     short mailbox) {
    if (!Initialised())
        return QRET_NOT_INIT;
    _nms_message_header_t h = ObjectHeader(sessionId, transactionId, operation, nodeType,
                                           nodeNumber, NMS_CLASS_TYPE_IF_ENTRY, instanceId);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_if_entry_write(&buf, &record);
    int r = SendNmsBuffer(m_pLocalMailBox, 0, 0, mailbox, buf, false);
    sched_yield();
    return r;
}

int WncInterfaceMgr::PopulateRemoteNodeInterfaces(uint16_t nodeNumber, uint16_t commNodeId,
                                                  short nodeType, short mailbox) {
    return WncIfBaseMgr::PopulateRemoteNodeInterfaces(nodeNumber, commNodeId, nodeType, mailbox,
                                                      NMS_CLASS_TYPE_IF_ENTRY);
}

}  // namespace Quor

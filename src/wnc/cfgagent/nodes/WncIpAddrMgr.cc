// The IP address manager's table, requests and notifications.
#include "WncIpAddrMgr.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include "WncAscMgr.h"
#include "WncConfigMgr.h"
#include "WncIfBaseMgr.h"
#include "WncInterfaceMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "modules/system/WncQuorCfgFile.h"
#include "node_names.h"
#include "util/NmsCmdUtils.h"
#include "util/address_checks.h"
#include "util/host_interfaces.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kBadNetmask = static_cast<int32_t>(0xFFF50017);
constexpr int32_t kRemoveFailed = static_cast<int32_t>(0xFFF5000E);
constexpr int32_t kTunnelOnSecondIf = static_cast<int32_t>(0xFFF50012);
constexpr int32_t kTunnelOnSecondIfDelete = static_cast<int32_t>(0xFFF50013);
const char kTunnelText[] = "Error: On second interface VLAN/GRE is configured.";
const char kRebootWarning[] =
    "Warning: Controller reboot is required for the configuration changes to be effective.";

// Positions act on the row of the full key, the platform number included (remote nodes
// of one type may have equal ids and interface numbers); null when there is none.
NosIp* FindRow(NosIpAction& act, uint16_t id, uint16_t ifNumber, uint16_t type, uint16_t number,
               bool forUpdate) {
    act.SetSearchKey(id, ifNumber, type);
    int n = forUpdate ? act.FetchForUpdate() : act.Fetch();
    if (n <= 0)
        return nullptr;
    for (NosIp* row = act.GetFirst(); row != nullptr; row = act.GetNext())
        if (row->m_PlatformNumber == static_cast<int16_t>(number))
            return row;
    return nullptr;
}

// A VLAN or a GRE tunnel is carried by the second interface.
bool TunnelOnSecondInterface() {
    return WncCmVlan::Instance()->IsVlanConfigOnSecondInterface() ||
           WncCmGRE::Instance()->IsGREConfigOnSecondInterface();
}

// On the two-port models a single-bonded controller whose bonding is active must be
// switched to dual bonding before the second interface can be used.
bool DualBondingWanted() {
    WncCmWncVars* vars = WncCmWncVars::Instance();
    NmsControllerHwType_t hw = vars->GetControllerHwType();
    if (hw != WNC_CN08 && hw != WNC_CN07)
        return false;
    if (vars->GetControllerBondingState() != BONDING_SINGLE)
        return false;
    NmsOutput out;
    const char* const argv[] = {"bonding", "show", nullptr};
    return NmsForkExecWait(out, "/opt/wlan/bin/bonding", argv, nullptr) == 0;
}

char* AuditLine() {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    return cm ? cm->GetSyslogPtr() : nullptr;
}

// The platform number of an address row when the request names none.  The rows are keyed
// by the platform number too, and this controller's rows carry their interface number
// there (as the upload writes them: node 1:1 the first interface, 1:2 the second), so that
// a change of the second interface finds the row of the second interface.
uint16_t OwnPlatformNumber(uint16_t platformType, uint16_t ifNumber) {
    return platformType == 1 && ifNumber == 2 ? 2 : 1;
}

// The platform type and number of the row a request names, the same for every operation:
// the header's where the record carries their bits, else this controller's row of the
// record's interface.
void RowNode(const _nms_naming_type_t& name, const _mib_ipaddr_entry_t& rec, uint16_t& type,
             uint16_t& number) {
    type = (rec.m_FieldMask & M_IPADDR_ENTRY_PLATFORM_TYPE) ? name.m_PlatformType : 1;
    number = (rec.m_FieldMask & M_IPADDR_ENTRY_PLATFORM_NUMBER)
                 ? name.m_PlatformNumber
                 : OwnPlatformNumber(type, rec.m_IfNumber);
}

const char* IfNameOf(uint16_t ifNumber) {
    return ifNumber == 1 ? WncInterfaceMgr::Instance()->GetRealIfName().c_str()
                         : WncCmWncVars::Instance()->GetSecondRealIfName();
}

}  // namespace

WncIpAddrMgr* WncIpAddrMgr::Instance() {
    static WncIpAddrMgr instance;
    return &instance;
}

int WncIpAddrMgr::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr)
        return QRET_INVALID_PARAM;
    m_pLocalMailBox = localMailbox;
    RemoveIpAddrFromDb(1, 1);
    return 0;
}

int WncIpAddrMgr::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return GetIpAddressEntry(hdr, msg, buf);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return GetAllIpAddress(hdr, msg, buf);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return ProcessResponseFromRemoteNode(hdr, msg, buf);
        case NMS_OPERATION_TYPE_SET_REQUEST:
            return ProcessSetRequest(msg, hdr, buf, false);
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
            return ProcessCreateUpdate(msg, hdr, buf);
        case NMS_OPERATION_TYPE_DELETE:
            return ProcessDelete(msg, hdr, buf);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessNotifFromRemoteNode(hdr, msg, buf);
        default:
            CFG_ERROR("WncIpAddrMgr::%s -> Unsupported operation type %d", "ProcessMsg",
                      hdr.m_OperationType);
            return ReplyUnsupported(msg, hdr);
    }
}

int WncIpAddrMgr::SendGetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _mib_ipaddr_entry_t* record, _NmsOperationStatus_t status,
                                  uint16_t more) {
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = status;
    h.m_MoreFlag = more;
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    if (record != nullptr) {
        record->m_FieldMask = 0xFFFFFFFFull;
        nms_msg_ipaddr_entry_write(&out, record);
    }
    int r = SendNmsBuffer(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                          msg.GetRemoteMbxId(), out, false);
    if (r != 0)
        CFG_ERROR("%s - can't send get response", "SendGetResponse");
    sched_yield();
    return r;
}

int WncIpAddrMgr::GetIpAddressEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _nms_buffer_t& buf) {
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncIpAddrMgr::%s -> WncIpAddrMgr has not been initialized.",
                  "GetIpAddressEntry");
        return QRET_NOT_INIT;
    }
    _mib_ipaddr_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_ipaddr_entry_read(&buf, &rec);
    if (!(rec.m_FieldMask & M_IPADDR_ENTRY_IF_NUMBER)) {
        CFG_ERROR("WncIpAddrMgr::%s ->Interface Number is not sprecified", "GetIpAddressEntry");
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
    }
    uint16_t type, number;
    RowNode(hdr.m_Id, rec, type, number);
    NosIpAction act;
    NosIp* row = FindRow(act, rec.m_Id, rec.m_IfNumber, type, number, false);
    if (row == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR("WncIpMgr::%s -> No such interface instance %d for ifindex %d exist in database",
                  "GetIpAddressEntry", rec.m_Id, rec.m_IfNumber);
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
    }
    _mib_ipaddr_entry_t out;
    memset(&out, 0, sizeof out);
    row->CopyTo(out);
    Nos::instance().EndRead();
    out.m_DefaultGatewayAddr =
        WncInterfaceMgr::Instance()->GetDefaultGateway(1, out.m_PlatformNumber, out.m_IfIndex);
    return SendGetResponse(msg, hdr, &out, NMS_OPERATION_STATUS_SUCCESS, 0);
}

int WncIpAddrMgr::GetAllIpAddress(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    NosIpAction act;
    int n = act.FetchAll();
    hdr.m_TotalRecords = n > 0 ? static_cast<uint32_t>(n) : 0;
    if (n <= 0) {
        Nos::instance().EndRead();
        CFG_TRACE(NMS_TRFLG, "WncIpAddrMgr::%s -> No entry found for ipAddrTable",
                  "GetAllIpAddress");
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
    }
    int i = 0;
    for (NosIp* row = act.GetFirst(); row != nullptr; row = act.GetNext(), ++i) {
        _mib_ipaddr_entry_t out;
        memset(&out, 0, sizeof out);
        row->CopyTo(out);
        int r = SendGetResponse(msg, hdr, &out, NMS_OPERATION_STATUS_SUCCESS, i + 1 < n ? 1 : 0);
        if (r != 0) {
            CFG_ERROR(
                "WncIpAddrMgr::%s -> SendGetResponse for ipAddrEntry %d for interface %d "
                "failed. RetCode = %d",
                "GetAllIpAddress", out.m_Id, out.m_IfNumber, r);
            Nos::instance().EndRead();
            return r;
        }
    }
    Nos::instance().EndRead();
    return 0;
}

int WncIpAddrMgr::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    return ProcessSetRequest(msg, hdr, buf, true);
}

int WncIpAddrMgr::SendAnswer(const NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                             _NmsOperationType_t operation, int result, const char* text,
                             const _mib_ipaddr_entry_t& rec, const char* fn) {
    _nms_message_header_t h = hdr;
    h.m_MoreFlag = 0;
    h.m_OperationType = operation;
    h.m_OpStatus = result == 0 ? NMS_OPERATION_STATUS_SUCCESS : MapqretToOpStatus(result);
    h.pm_ErrorDescr = text[0] ? text : nullptr;
    AnswerCommitFailure(h);
    h.m_NumOfRecords = 1;
    // The request's header carries the status on, so that a refused change leaves no
    // audit line.
    hdr.m_OpStatus = h.m_OpStatus;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_ipaddr_entry_write(&out, &rec);
    int s = SendNmsBuffer(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                          msg.GetRemoteMbxId(), out, false);
    if (s != 0)
        CFG_ERROR("%s - can't send set response", fn);
    return s;
}

int WncIpAddrMgr::ProcessSetRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    _nms_buffer_t& buf, bool create) {
    char text[129] = "";
    bool reboot = true;
    _mib_ipaddr_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_ipaddr_entry_read(&buf, &rec);
    int r;
    if (!(rec.m_FieldMask & M_IPADDR_ENTRY_IF_NUMBER)) {
        snprintf(text, sizeof text, "%s",
                 create ? "Error: Interface number must be specified."
                        : "Error: Interface number is not sprecified.");
        r = QRET_INVALID_PARAM;
    } else if (rec.m_IfNumber != 1 && rec.m_IfNumber != 2) {
        snprintf(text, sizeof text, "Error: Only first and second interfaces can be modified.");
        r = QRET_INVALID_PARAM;
    } else if (rec.m_FieldMask == M_IPADDR_ENTRY_IF_NUMBER) {
        r = 0;
        reboot = false;
    } else {
        if (rec.m_IfNumber == 2 && DualBondingWanted()) {
            snprintf(text, sizeof text, "%s",
                     "Warning: Dual bonding should be enabled.Controller needs to be rebooted.");
            reboot = false;
        }
        r = SetIpAddressEntry(hdr.m_Id, rec, msg, text);
    }
    if (r == QRET_FORWARDED)
        return 0;
    if (r == 0 && reboot && text[0] == 0)
        snprintf(text, sizeof text, "%s", kRebootWarning);
    int s = SendAnswer(
        msg, hdr, create ? NMS_OPERATION_TYPE_CREATE_UPDATE_RESP : NMS_OPERATION_TYPE_SET_RESPONSE,
        r, text, rec, "ProcessSetRequest");
    if (s != 0)
        return s;
    // The SNMP agent hears of changes that were made.
    if (r == 0 && msg.GetRemoteMbxId() != MBX_SNMP)
        ForwardAvcNotif(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), hdr.m_SessionId,
                        hdr.m_TransactionId, hdr.m_Id.m_InstanceId, rec,
                        NMS_OPERATION_TYPE_AVC_NOTIF, MBX_SNMP);
    return 0;
}

int WncIpAddrMgr::ValidateIpSettings(uint32_t addr, uint32_t mask, uint32_t, uint32_t gw,
                                     char* text) {
    bool zero = false;
    for (int bit = 31; bit >= 0; --bit) {
        bool one = (mask >> bit) & 1;
        if (!one)
            zero = true;
        else if (zero) {
            if (text)
                snprintf(text, 129, "Error: Bad Netmask.");
            return kBadNetmask;
        }
    }
    uint32_t host = addr & ~mask;
    if (host == 0 || host == ~mask) {
        if (text)
            snprintf(text, 129, "Error: IP address cannot be a broadcast.");
        return QRET_INVALID_PARAM;
    }
    if (gw != 0 && (addr & mask) != (gw & mask)) {
        if (text)
            snprintf(text, 129, "Error: IP address is not a reachable address.");
        return QRET_INVALID_PARAM;
    }
    std::string why = Quor::SubnetRefusal(addr, mask, gw);
    if (!why.empty()) {
        if (text)
            snprintf(text, 129, "Error: %s.", why.c_str());
        return QRET_INVALID_PARAM;
    }
    return 0;
}

int WncIpAddrMgr::SetIpAddressEntry(const _nms_naming_type_t& name,
                                    const _mib_ipaddr_entry_t& request, NmsMailboxMsg&,
                                    char* text) {
    static const char* kFn = "SetIpAddressEntry";
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    const char* ifName = IfNameOf(request.m_IfNumber);
    if (request.m_IfNumber == 1 && (request.m_FieldMask & M_IPADDR_ENTRY_INTERFACE_TYPE) &&
        request.m_InterfaceType == IF_TYPE_REDUNDANT) {
        snprintf(text, 129,
                 "Warning: First interface type cannot be changed. Should always be Active.");
        return QRET_INVALID_PARAM;
    }
    if (request.m_IfNumber == 2 && (request.m_FieldMask & M_IPADDR_ENTRY_INTERFACE_TYPE) &&
        request.m_InterfaceType == IF_TYPE_REDUNDANT && TunnelOnSecondInterface()) {
        snprintf(text, 129, "%s", kTunnelText);
        return kTunnelOnSecondIf;
    }
    _mib_ipaddr_entry_t rec = request;
    uint16_t type, number;
    RowNode(name, request, type, number);
    rec.m_PlatformType = static_cast<NmsNodeType_t>(type);
    rec.m_PlatformNumber = number;
    rec.m_FieldMask |= M_IPADDR_ENTRY_PLATFORM_TYPE | M_IPADDR_ENTRY_PLATFORM_NUMBER;
    DumpEntry(rec);
    _mib_ipaddr_entry_t old;
    memset(&old, 0, sizeof old);
    {
        NosIpAction act;
        NosIp* row =
            FindRow(act, rec.m_Id, rec.m_IfNumber, rec.m_PlatformType, rec.m_PlatformNumber, true);
        if (row != nullptr) {
            row->CopyTo(old);
            _mib_ipaddr_entry_t merged = old;
            nms_msg_ipaddr_entry_update(&rec, &merged);
            merged.m_FieldMask = ~uint64_t{0};
            rec = merged;
        }
        Nos::instance().EndRead();
    }
    if (!(rec.m_FieldMask & M_IPADDR_ENTRY_INTERFACE_TYPE)) {
        // A new row needs its interface type: nothing can be stored without it.
        snprintf(text, 129, "Error: Interface type must be specified.");
        CFG_TRACE(NMS_TRFLG, "WncIpAddrMgr::%s -> Interface type is not configured", kFn);
        return QRET_INVALID_PARAM;
    }
    // The record as it will be stored: a request that names only the gateway (or only the
    // address) meets the stored other half here.
    constexpr uint64_t kAddressAndGateway =
        M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_DEFAULT_GATEWAY_ADDR;
    bool bothNamed = (request.m_FieldMask & kAddressAndGateway) == kAddressAndGateway;
    bool oneNamed = (request.m_FieldMask & kAddressAndGateway) != 0;
    if (oneNamed && (rec.m_FieldMask & kAddressAndGateway) == kAddressAndGateway &&
        rec.m_IpAddr == rec.m_DefaultGatewayAddr && (bothNamed || rec.m_IpAddr != 0)) {
        snprintf(text, 129, "Error: IP Address and Gateway IP Address cannot be the same.");
        return QRET_INVALID_PARAM;
    }
    if (rec.m_InterfaceType == IF_TYPE_REDUNDANT) {
        rec.m_AssignedType = IF_IP_ASSIGNMENT_NONE;
        rec.m_IpAddr = rec.m_NetMask = rec.m_BroadcastAddr = rec.m_DefaultGatewayAddr = 0;
        rec.m_FieldMask |= 0x278;
    } else if (!(rec.m_FieldMask & M_IPADDR_ENTRY_ASSIGNED_TYPE)) {
        rec.m_AssignedType = IF_IP_ASSIGNMENT_STATIC;
        rec.m_FieldMask |= M_IPADDR_ENTRY_ASSIGNED_TYPE;
    }
    if (rec.m_AssignedType == IF_IP_ASSIGNMENT_STATIC) {
        int v = ValidateIpSettings(rec.m_IpAddr, rec.m_NetMask, rec.m_BroadcastAddr,
                                   rec.m_DefaultGatewayAddr, text);
        if (v != 0)
            return v;
    }
    if (!IsSafeIfName(ifName)) {
        snprintf(text, 129, "Error: Invalid interface name.");
        return QRET_INVALID_PARAM;
    }
    rec.m_IfIndex = static_cast<uint16_t>(if_nametoindex(ifName));
    rec.m_FieldMask |= M_IPADDR_ENTRY_IF_INDEX;
    int r = InsertIpAddrEntryToDb(rec);
    if (r != 0)
        return r;
    // The hosts file follows what the request itself named.
    _mib_ipaddr_entry_t named = rec;
    named.m_FieldMask = request.m_FieldMask;
    return FullRewriteIfCfg(rec, named, old, ifName);
}

namespace {
// Records the second interface's mode in the controller template (made when missing).
void SetSecondInterfaceMode(const char* mode) {
    WncQuorCfgFile conf;
    conf.Init(WncQuorCfgFile::kFileName, true);
    if (conf.UpdateSecondInterfaceMode(mode) == 0)
        conf.GenerateNewCfgFile();
}
}  // namespace

int WncIpAddrMgr::FullRewriteIfCfg(const _mib_ipaddr_entry_t& rec, const _mib_ipaddr_entry_t& named,
                                   const _mib_ipaddr_entry_t& old, const char* ifName) {
    std::string file = IfCfgFileName(ifName);
    if (rec.m_IfNumber == 2)
        SetSecondInterfaceMode(rec.m_InterfaceType == IF_TYPE_ACTIVE ? "active" : "redundant");
    if (rec.m_InterfaceType == IF_TYPE_REDUNDANT) {
        unlink(file.c_str());
        return 0;
    }
    if (rec.m_IfNumber == 1)
        UpdateHostsCfg(named, old);
    NmsIfCfgFile cfg;
    int r = cfg.Init(file.c_str(), true);
    if (r != 0) {
        CFG_ERROR("WncIpAddrMgr::%s -> Unable to Init NmsIfCfgFile for IfIndex = %d. Error = %x",
                  "SetIpAddressEntry", rec.m_IfIndex, r);
        return r;
    }
    cfg.CleaupDefaultConfig();
    cfg.UpdateCfgParmString("DEVICE", ifName, static_cast<int>(strlen(ifName)));
    cfg.UpdateCfgParmString("ONBOOT", "yes", 3);
    bool isStatic = rec.m_AssignedType == IF_IP_ASSIGNMENT_STATIC;
    cfg.UpdateCfgParmString("BOOTPROTO", isStatic ? "static" : "dhcp", isStatic ? 6 : 4);
    if (isStatic) {
        if (rec.m_FieldMask & M_IPADDR_ENTRY_IP_ADDR)
            cfg.UpdateIpAddr(rec.m_IpAddr);
        if (rec.m_FieldMask & M_IPADDR_ENTRY_NET_MASK)
            cfg.UpdateNetmask(rec.m_NetMask);
        if (rec.m_FieldMask & M_IPADDR_ENTRY_BROADCAST_ADDR)
            cfg.UpdateBroadcastAddr(rec.m_BroadcastAddr);
        if (rec.m_FieldMask & M_IPADDR_ENTRY_DEFAULT_GATEWAY_ADDR)
            cfg.UpdateDefGatewayAddr(rec.m_DefaultGatewayAddr);
    }
    return cfg.GenerateNewCfgFile();
}

int WncIpAddrMgr::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    char text[129] = "";
    _mib_ipaddr_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_ipaddr_entry_read(&buf, &rec);
    int r = 0;
    if (!(rec.m_FieldMask & M_IPADDR_ENTRY_IF_NUMBER)) {
        snprintf(text, sizeof text, "Error: Interface number is not sprecified.");
        r = QRET_INVALID_PARAM;
    } else if (rec.m_IfNumber != 2) {
        snprintf(text, sizeof text, "Error: Only second interface can be deleted.");
        r = QRET_INVALID_PARAM;
    } else if (TunnelOnSecondInterface()) {
        snprintf(text, sizeof text, "%s", kTunnelText);
        r = kTunnelOnSecondIfDelete;
    } else {
        NosIpAction act;
        // Only this controller's own second interface is removed.
        NosIp* row = FindRow(act, 0, 2, 1, OwnPlatformNumber(1, 2), true);
        if (row == nullptr) {
            CFG_ERROR("WncIpAddrMgr::%s -> Ip address for node %d:%d not found in db",
                      "ProcessDelete", 1, 2);
            r = QRET_NO_ENTRY;
        } else if (act.DeleteSelected() <= 0) {
            CFG_ERROR("WncIpAddrMgr::%s -> Ip for node %d:%d not able to remove from db",
                      "ProcessDelete", 1, 2);
            r = kRemoveFailed;
        }
        if (r != 0) {
            Nos::instance().CommitOrReport();
        } else if ((r = CommitCode()) == 0) {
            // The interface's file goes, and the template says there is no second
            // interface, once the row's removal is stored: a removal the database could not
            // store leaves both as the row has them.
            std::string file = IfCfgFileName(WncCmWncVars::Instance()->GetSecondRealIfName());
            if (!file.empty())
                unlink(file.c_str());
            SetSecondInterfaceMode("none");
        }
    }
    if (r == 0)
        snprintf(text, sizeof text, "%s", kRebootWarning);
    int s = SendAnswer(msg, hdr, NMS_OPERATION_TYPE_DELETE_RESPONSE, r, text, rec, "ProcessDelete");
    if (s != 0)
        return s;
    // Only a removal that was made is told to the SNMP agent and written to the audit line.
    if (r == 0) {
        if (msg.GetRemoteMbxId() != MBX_SNMP)
            ForwardAvcNotif(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), hdr.m_SessionId,
                            hdr.m_TransactionId, hdr.m_Id.m_InstanceId, rec,
                            NMS_OPERATION_TYPE_DELETE_NOTIF, MBX_SNMP);
        nms_build_syslog(AuditLine(), NMS_CLASS_TYPE_IPADDR_ENTRY,
                         NMS_OPERATION_TYPE_DELETE_RESPONSE, &rec, nullptr);
    }
    return 0;
}

int WncIpAddrMgr::InsertIpAddrEntryToDb(_mib_ipaddr_entry_t& rec) {
    NosIpAction act;
    NosIp* row =
        FindRow(act, rec.m_Id, rec.m_IfNumber, rec.m_PlatformType, rec.m_PlatformNumber, true);
    if (row == nullptr) {
        act.Reset();
        if (!act.Insert(&rec)) {
            Nos::instance().CommitOrReport();
            CFG_ERROR(
                "WncIpAddrMgr::%s -> Unable to insert Ip for interface %d to database. RetCode = "
                "%d",
                "InsertIpAddrEntryToDb", rec.m_IfNumber, 0);
            return QRET_INSERT_FAILED;
        }
    }
    _mib_ipaddr_entry_t old;
    memset(&old, 0, sizeof old);
    // The line names the row that changed, also when the request found it otherwise.
    _mib_ipaddr_entry_t written = rec;
    if (row != nullptr) {
        row->CopyTo(old);
        row->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
        if ((rec.m_FieldMask & M_IPADDR_ENTRY_ID) == 0)
            written.m_Id = old.m_Id;
    }
    // A change the database could not store is answered so by the caller, which then leaves
    // the interface's files and the controller template as the stored rows have them, and
    // is not audited.
    if (int c = CommitCode())
        return c;
    if (row == nullptr)
        nms_build_syslog(AuditLine(), NMS_CLASS_TYPE_IPADDR_ENTRY, NMS_OPERATION_TYPE_CREATE, &rec,
                         nullptr);
    else
        nms_build_syslog(AuditLine(), NMS_CLASS_TYPE_IPADDR_ENTRY, NMS_OPERATION_TYPE_SET_REQUEST,
                         &written, &old);
    return 0;
}

int WncIpAddrMgr::RemoveIpAddrFromDb(uint16_t type, uint16_t number) {
    NosIpAction act;
    act.SetNodeSearchKey(type, number);
    if (act.FetchNodeKeyForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncIpAddrMgr::%s -> Ip address for node %d:%d not found in db",
                  "RemoveIpAddrFromDb", type, number);
        return QRET_NO_ENTRY;
    }
    std::vector<_mib_ipaddr_entry_t> rows;
    for (NosIp* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
        _mib_ipaddr_entry_t rec;
        memset(&rec, 0, sizeof rec);
        row->CopyTo(rec);
        rows.push_back(rec);
    }
    act.Reset();
    act.FetchNodeKeyForUpdate();
    if (act.DeleteSelected() <= 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncIpAddrMgr::%s -> Ip for node %d:%d not able to remove from db",
                  "RemoveIpAddrFromDb", type, number);
        return static_cast<int>(0xFFF5000E);
    }
    Nos::instance().CommitOrReport();
    for (auto& rec : rows)
        ForwardAvcNotif(0, 0, 0, 0, rec.m_IfIndex, rec, NMS_OPERATION_TYPE_DELETE_NOTIF, MBX_SNMP);
    return 0;
}

int WncIpAddrMgr::GetIpAddressEntry(const _nms_naming_type_t& name, _mib_ipaddr_entry_t& rec) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    if (!(rec.m_FieldMask &
          (M_IPADDR_ENTRY_ID | M_IPADDR_ENTRY_IF_INDEX | M_IPADDR_ENTRY_IF_NUMBER)))
        return QRET_INVALID_PARAM;
    NosIpAction act;
    NosIp* row = FindRow(act, rec.m_Id, rec.m_IfNumber, name.m_PlatformType,
                         name.m_PlatformNumber ? name.m_PlatformNumber : 1, false);
    if (row == nullptr) {
        Nos::instance().EndRead();
        return QRET_NO_ENTRY;
    }
    row->CopyTo(rec);
    Nos::instance().EndRead();
    return 0;
}

namespace {

// A column of the primary address row (id 0) of an interface of a node; 0 when none.
template <typename Column>
uint32_t PrimaryAddressColumn(uint16_t ifIndex, uint16_t type, uint16_t number, Column column) {
    NosIpAction act;
    act.SetNodeSearchKey(type, number);
    uint32_t v = 0;
    if (act.FetchNodeKeyForUpdate() > 0)
        for (NosIp* row = act.GetFirst(); row != nullptr; row = act.GetNext())
            if (row->m_IfIndex == static_cast<int16_t>(ifIndex) && row->m_Id == 0) {
                v = static_cast<uint32_t>(row->*column);
                break;
            }
    Nos::instance().CommitOrReport();
    return v;
}

}  // namespace

uint32_t WncIpAddrMgr::GetSpecificIpAddr(uint16_t ifIndex, uint16_t type, uint16_t number) {
    return PrimaryAddressColumn(ifIndex, type, number, &NosIp::m_IpAddr);
}

uint32_t WncIpAddrMgr::GetSpecificIpNetmask(uint16_t ifIndex, uint16_t type, uint16_t number) {
    return PrimaryAddressColumn(ifIndex, type, number, &NosIp::m_NetMask);
}

int WncIpAddrMgr::SetSpecificIp(uint16_t type, uint16_t number, uint16_t ifIndex, uint32_t addr) {
    _mib_ipaddr_entry_t r;
    memset(&r, 0, sizeof r);
    r.m_PlatformType = static_cast<NmsNodeType_t>(type);
    r.m_PlatformNumber = number;
    r.m_IfIndex = ifIndex;
    r.m_IpAddr = addr;
    r.m_FieldMask = M_IPADDR_ENTRY_IP_ADDR;
    return SetSpecificIp(r);
}

int WncIpAddrMgr::SetSpecificIp(uint16_t type, uint16_t number, uint16_t ifIndex, uint32_t addr,
                                uint32_t mask) {
    _mib_ipaddr_entry_t r;
    memset(&r, 0, sizeof r);
    r.m_PlatformType = static_cast<NmsNodeType_t>(type);
    r.m_PlatformNumber = number;
    r.m_IfIndex = ifIndex;
    r.m_IpAddr = addr;
    r.m_NetMask = mask;
    r.m_FieldMask = M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_NET_MASK;
    return SetSpecificIp(r);
}

int WncIpAddrMgr::SetSpecificIpNetmask(uint16_t type, uint16_t number, uint16_t ifIndex,
                                       uint32_t mask) {
    _mib_ipaddr_entry_t r;
    memset(&r, 0, sizeof r);
    r.m_PlatformType = static_cast<NmsNodeType_t>(type);
    r.m_PlatformNumber = number;
    r.m_IfIndex = ifIndex;
    r.m_NetMask = mask;
    r.m_FieldMask = M_IPADDR_ENTRY_NET_MASK;
    return SetSpecificIp(r);
}

int WncIpAddrMgr::SetSpecificIp(_mib_ipaddr_entry_t& rec) {
    if (rec.m_PlatformType != 1)
        return QRET_NOT_INIT;
    // The row is the node's own address (id 0) on that interface.
    NosIpAction act;
    act.SetNodeSearchKey(1, rec.m_PlatformNumber);
    NosIp* row = nullptr;
    if (act.FetchNodeKeyForUpdate() > 0)
        for (NosIp* r = act.GetFirst(); r != nullptr; r = act.GetNext())
            if (r->m_IfIndex == static_cast<int16_t>(rec.m_IfIndex) && r->m_Id == 0) {
                row = r;
                break;
            }
    if (row == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR(
            "WncIpAddrMgr::%s -> Unable to locate the existing ip for interface %d node %d:%d "
            "in database",
            "SetSpecificIp", rec.m_IfIndex, rec.m_PlatformType, rec.m_PlatformNumber);
        return QRET_NO_ENTRY;
    }
    uint32_t gw =
        WncInterfaceMgr::Instance()->GetDefaultGateway(1, rec.m_PlatformNumber, rec.m_IfIndex);
    uint32_t addr = (rec.m_FieldMask & M_IPADDR_ENTRY_IP_ADDR) ? rec.m_IpAddr : row->m_IpAddr;
    uint32_t mask = (rec.m_FieldMask & M_IPADDR_ENTRY_NET_MASK) ? rec.m_NetMask : row->m_NetMask;
    if (!(rec.m_FieldMask & M_IPADDR_ENTRY_BROADCAST_ADDR)) {
        rec.m_BroadcastAddr = ~mask | (addr & mask);
        rec.m_FieldMask |= M_IPADDR_ENTRY_BROADCAST_ADDR;
    }
    int v = ValidateIpSettings(addr, mask, rec.m_BroadcastAddr, gw, nullptr);
    if (v != 0) {
        Nos::instance().EndRead();
        return v;
    }
    uint64_t mask64 = rec.m_FieldMask & (M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_NET_MASK |
                                         M_IPADDR_ENTRY_BROADCAST_ADDR);
    rec.m_FieldMask = mask64;
    row->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    return UpdatePhysIfCfg(rec);
}

bool WncIpAddrMgr::IsIpAddressUnique(uint32_t addr) {
    NosIpAction act;
    bool unique = true;
    if (act.FetchAll() > 0)
        for (NosIp* row = act.GetFirst(); row != nullptr; row = act.GetNext())
            if (static_cast<uint32_t>(row->m_IpAddr) == addr)
                unique = false;
    Nos::instance().EndRead();
    return unique;
}

bool WncIpAddrMgr::IsIpAddressUnique(uint32_t addr, uint32_t mask, uint16_t type, uint16_t number) {
    NosIpAction act;
    act.SetNodeSearchKey(type, number);
    bool unique = true;
    if (act.FetchNodeKeyForUpdate() > 0)
        for (NosIp* row = act.GetFirst(); row != nullptr; row = act.GetNext())
            if (static_cast<uint32_t>(row->m_IpAddr) == addr &&
                static_cast<uint32_t>(row->m_NetMask) == mask)
                unique = false;
    Nos::instance().CommitOrReport();
    return unique;
}

bool WncIpAddrMgr::IsSecondInterfaceConfigured() {
    NosIpAction act;
    NosIp* row = FindRow(act, 0, 2, 1, 2, false);
    bool r = row != nullptr && row->m_InterfaceType == IF_TYPE_ACTIVE;
    Nos::instance().EndRead();
    return r;
}

int WncIpAddrMgr::PopulateRemoteNodeIp(uint16_t nodeId, uint16_t commNodeId, int16_t nodeType,
                                       int16_t mailbox) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncIpAddrMgr::%s -> Unable to locate configMgr to obtain a new sequence number",
                  "PopulateRemoteNodeIp");
        return QRET_NO_MEMORY;
    }
    _nms_message_header_t h;
    _nms_buffer_t buf;
    UcommMailBoxMsg* payload =
        WriteHeaderRequest(h, buf, NMS_OPERATION_TYPE_GET_ALL_REQUEST, nodeType, nodeId,
                           NMS_CLASS_TYPE_IPADDR_ENTRY, FreeTransactionId());
    if (payload == nullptr) {
        CFG_ERROR(
            "WncIpAddrMgr::%s - Unable to call BuildAscGetReqMsg to build a mailbox msg for "
            "ascEntry",
            "PopulateRemoteNodeIp");
        return QRET_NO_MEMORY;
    }
    NmsMailboxMsg own(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
    int filed = FilePending(h.m_TransactionId, own);
    if (filed == QRET_NO_MEMORY)
        CFG_ERROR("WncIpAddMgr::%s - Unable to allocate memory for NmsMailboxMsg",
                  "PopulateRemoteNodeIp");
    else if (filed != 0)
        CFG_ERROR("WncIpAddrMgr::%s -> Failed to insert", "PopulateRemoteNodeIp");
    if (filed != 0)
        return filed;
    int r = SendNmsBuffer(m_pLocalMailBox, nodeType, static_cast<int16_t>(commNodeId), mailbox, buf,
                          false);
    if (r != 0) {
        CFG_ERROR(
            "WncIpAddrMgr::%s - Unable to send mailbox msg to remote node type = %d nodeId = %d",
            "PopulateRemoteNodeIp", nodeType, commNodeId);
        ForgetPending(h.m_TransactionId);
    }
    return r;
}

int WncIpAddrMgr::ForwardReqToRemoteNode(const NmsMailboxMsg& request,
                                         const _mib_ipaddr_entry_t& record,
                                         const _nms_naming_type_t& name) {
    static const char* kFn = "ForwardReqToRemoteNode";
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncIpAddrMgr::%s -> WncConfigMgr has not been initialized.", kFn);
        return QRET_NOT_INIT;
    }
    _nms_buffer_t in;
    _nms_message_header_t h;
    if (request.GetPayloadLen() == 0 ||
        !ReadMessageHeader(request.GetPayload(), request.GetPayloadLen(), in, h))
        return QRET_NOT_INIT;
    int16_t mailbox;
    if (!RemoteAgentMailbox(name.m_PlatformType, mailbox))
        return QRET_NOT_INIT;
    // Kept under an id that no unanswered request holds.
    h.m_TransactionId = FreeTransactionId();
    h.m_Id.m_PlatformType = name.m_PlatformType;
    h.m_Id.m_PlatformNumber = name.m_PlatformNumber;
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_ipaddr_entry_write(&buf, &record);
    // Filed before the send, so that a quick answer finds it.
    int filed = FilePending(h.m_TransactionId, request);
    if (filed == QRET_NO_MEMORY)
        CFG_ERROR(
            "WncIpAddrMgr::%s - Unable to allocate memory for NmsMailboxMsg to save in the "
            "list",
            kFn);
    else if (filed != 0)
        CFG_ERROR("WncIpAddrMgr::%s -> Fail to insert", kFn);
    if (filed != 0)
        return filed == QRET_NOT_INIT ? QRET_NO_RESOURCE : filed;
    if (SendNmsBuffer(m_pLocalMailBox, name.m_PlatformType,
                      static_cast<int16_t>(record.m_CommNodeId), mailbox, buf, false) != 0) {
        CFG_ERROR("WncIpAddrMgr::%s - can't forward message to remote node", kFn);
        ForgetPending(h.m_TransactionId);
        return QRET_SEND_FAILED;
    }
    return QRET_FORWARDED;
}

int WncIpAddrMgr::DecodeReplyAndPopulateDb(_nms_message_header_t& hdr, _nms_buffer_t& buf,
                                           uint16_t transactionId) {
    static const char* kFn = "DecodeReplyAndPopulateDb";
    if (hdr.m_TransactionId != transactionId) {
        CFG_ERROR(
            "WncIpAddrMgr::%s -> Sequence Number %d in reply message does not match with "
            "the request %d",
            kFn, hdr.m_TransactionId, transactionId);
        return QRET_CORRUPTED;
    }
    if (hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_IPADDR_ENTRY) {
        CFG_ERROR("WncIpAddrMgr::%s -> class type %d in reply message is not for ifEntry", kFn,
                  hdr.m_Id.m_ClassType);
        return QRET_CORRUPTED;
    }
    if (hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
        CFG_ERROR("WncIpAddrMgr::%s -> Reply failed with opStatus = %d", kFn, hdr.m_OpStatus);
        return QRET_FAILED;
    }
    // Every record of the message is stored, not only the first.
    uint32_t n = hdr.m_NumOfRecords ? hdr.m_NumOfRecords : 1;
    int result = 0;
    for (uint32_t i = 0; i < n && buf.m_OutPos < buf.m_Size; ++i) {
        _mib_ipaddr_entry_t rec;
        memset(&rec, 0, sizeof rec);
        nms_msg_ipaddr_entry_read(&buf, &rec);
        if (NmsBufOverrun(buf))
            break;
        rec.m_PlatformType = static_cast<NmsNodeType_t>(hdr.m_Id.m_PlatformType);
        rec.m_PlatformNumber = hdr.m_Id.m_PlatformNumber;
        rec.m_FieldMask |= M_IPADDR_ENTRY_PLATFORM_TYPE | M_IPADDR_ENTRY_PLATFORM_NUMBER;
        int r = InsertIpAddrEntryToDb(rec);
        if (r != 0 && result == 0)
            result = r;
    }
    return result;
}

int WncIpAddrMgr::ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                                _nms_buffer_t& buf) {
    static const char* kFn = "ProcessResponseFromRemoteNode";
    NmsMailboxMsg* saved = nullptr;
    if (int r = CopyPending(hdr.m_TransactionId, saved); r != 0) {
        if (r == QRET_NO_ENTRY)
            CFG_TRACE(NMS_TRFLG, "WncIpAddrMgr::%s -> No outstanding request in the queue", kFn);
        return r;
    }
    std::unique_ptr<NmsMailboxMsg> keep(saved);
    // Only the node the request went to may answer it.
    if (hdr.m_Id.m_PlatformType == NMS_NODE_TYPE_ASC &&
        WncAscMgr::Instance()->FindCommNodeId(hdr.m_Id.m_PlatformNumber) !=
            static_cast<uint16_t>(msg.GetRemoteNodeInstance()))
        return QRET_INVALID_PARAM;
    _nms_buffer_t sbuf;
    _nms_message_header_t sh;
    memset(&sh, 0, sizeof sh);
    ReadMessageHeader(saved->GetPayload(), saved->GetPayloadLen(), sbuf, sh);
    bool own = saved->GetRemoteMbxId() == MBX_CONFIG && saved->GetRemoteNodeType() == 0 &&
               saved->GetRemoteNodeInstance() == 0 && saved->GetLocalMbxId() == msg.GetLocalMbxId();
    _nms_buffer_t answerBuf = buf;
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS) {
        int r = 0;
        bool decoded = true;
        if (sh.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST) {
            // The saved request's own record, under the node the answer names.
            _nms_message_header_t rh = sh;
            rh.m_Id.m_PlatformType = hdr.m_Id.m_PlatformType;
            rh.m_Id.m_PlatformNumber = hdr.m_Id.m_PlatformNumber;
            rh.m_NumOfRecords = 1;
            r = DecodeReplyAndPopulateDb(rh, sbuf, rh.m_TransactionId);
        } else if ((sh.m_OperationType == NMS_OPERATION_TYPE_GET_REQUEST ||
                    sh.m_OperationType == NMS_OPERATION_TYPE_GET_ALL_REQUEST) &&
                   own) {
            _nms_buffer_t rb = buf;
            r = DecodeReplyAndPopulateDb(hdr, rb, hdr.m_TransactionId);
        } else if (sh.m_OperationType != NMS_OPERATION_TYPE_GET_REQUEST &&
                   sh.m_OperationType != NMS_OPERATION_TYPE_GET_ALL_REQUEST) {
            decoded = false;
            CFG_ERROR("WncIpAddrMgr::%s - Unsupported reponse for op = %d", kFn,
                      sh.m_OperationType);
            hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
        }
        if (decoded && r != 0) {
            CFG_ERROR("WncIpAddrMgr::%s - can't decode reply message. RetCode = %d", kFn, r);
            hdr.m_OpStatus = MapqretToOpStatus(r);
        }
    }
    _mib_ipaddr_entry_t answerRec;
    memset(&answerRec, 0, sizeof answerRec);
    if (hdr.m_NumOfRecords > 0)
        nms_msg_ipaddr_entry_read(&answerBuf, &answerRec);
    if (!own) {
        int r =
            RelayAnswer(m_pLocalMailBox, *saved, hdr, sh.m_TransactionId, [&](_nms_buffer_t* ob) {
                if (hdr.m_NumOfRecords > 0)
                    nms_msg_ipaddr_entry_write(ob, &answerRec);
            });
        if (r != 0) {
            CFG_ERROR(
                "WncIpAddrMgr::%s - Unable to send mailbox message to the remote requestor. "
                "RetCode = %d",
                kFn, r);
            ForgetPending(hdr.m_TransactionId);
            return r;
        }
    }
    if (saved->GetRemoteMbxId() != MBX_SNMP && hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
        ForwardAvcNotif(static_cast<uint16_t>(saved->GetRemoteNodeType()),
                        static_cast<uint16_t>(saved->GetRemoteNodeInstance()), sh.m_SessionId,
                        sh.m_TransactionId, sh.m_Id.m_InstanceId, answerRec,
                        NMS_OPERATION_TYPE_AVC_NOTIF, MBX_SNMP);
    if (hdr.m_MoreFlag == 0) {
        ForgetPending(hdr.m_TransactionId);
    }
    return 0;
}

// A node's notification of one of its addresses.  Only the node itself, at its transport
// id, may report on a controller node's addresses.
int WncIpAddrMgr::ProcessNotifFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                             _nms_buffer_t& buf) {
    _mib_ipaddr_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_ipaddr_entry_read(&buf, &rec);
    if (rec.m_PlatformType == NMS_NODE_TYPE_ASC &&
        WncAscMgr::Instance()->FindCommNodeId(rec.m_PlatformNumber) !=
            static_cast<uint16_t>(msg.GetRemoteNodeInstance()))
        return QRET_INVALID_PARAM;
    int r = InsertIpAddrEntryToDb(rec);
    if (r == 0)
        ForwardAvcNotif(0, 0, hdr.m_SessionId, hdr.m_TransactionId, hdr.m_Id.m_InstanceId, rec,
                        NMS_OPERATION_TYPE_AVC_NOTIF, MBX_SNMP);
    return r;
}

int WncIpAddrMgr::ForwardAvcNotif(uint16_t type, uint16_t number, uint32_t session, uint32_t tx,
                                  uint32_t instance, const _mib_ipaddr_entry_t& record,
                                  _NmsOperationType_t operation, int16_t mailbox) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (mailbox == MBX_SNMP && (cm == nullptr || !cm->SnmpRegistered()))
        return 0;
    _nms_message_header_t h =
        ObjectHeader(session, tx, operation, type, number, NMS_CLASS_TYPE_IPADDR_ENTRY, instance);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_ipaddr_entry_write(&buf, &record);
    int r = SendNmsBuffer(m_pLocalMailBox, 0, 0, mailbox, buf, false);
    if (r != 0)
        CFG_ERROR("%s - can't send the message to mbx=%s", "ForwardAvcNotif", MbxName(mailbox));
    sched_yield();
    return r;
}

void WncIpAddrMgr::SendTimeoutResponse(const NmsMailboxMsg& request) {
    _nms_buffer_t in;
    _nms_message_header_t h;
    if (!ReadMessageHeader(request.GetPayload(), request.GetPayloadLen(), in, h))
        return;
    h.m_MoreFlag = 0;
    h.m_TransactionState = static_cast<TransactionStateType_t>(0);
    h.m_OpStatus = NMS_OPERATION_STATUS_TIMEOUT;
    h.m_NumOfRecords = 0;
    h.pm_ErrorDescr = nullptr;
    if (h.m_OperationType <= NMS_OPERATION_TYPE_GET_ALL_REQUEST)
        h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    else if (h.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST)
        h.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    if (SendNmsBuffer(m_pLocalMailBox, request.GetRemoteNodeType(), request.GetRemoteNodeInstance(),
                      request.GetRemoteMbxId(), out, false) != 0)
        CFG_ERROR("%s - can't send set response", "SendTimeoutResponse");
}

void WncIpAddrMgr::OwnRequestTimedOut() {
    CFG_TRACE(NMS_TRFLG, "WncIpAddrMgr::%s - request initiated by WncIpAddrMgr timed out",
              "CleanupOutStdRequests");
}

}  // namespace Quor

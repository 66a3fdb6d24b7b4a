// The controller settings module: start-up, requests of classes 7 and 8, and the
// notifications of the daemons that depend on the settings.
#include "WncCmWncVars.h"

#include <arpa/inet.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "WncCmDnsServer.h"
#include "WncCmWncMisc.h"
#include "WncConfigMgr.h"
#include "XmlStore.h"
#include "agent_common.h"
#include "commit_effects.h"
#include "monitor/WncStatMgr.h"
#include "nodes/WncInterfaceMgr.h"
#include "nodes/ap_manager.h"
#include "quor_debug.h"
#include "radio/WncCmCountryProfile.h"
#include "radio/WncCmTopo.h"
#include "record_reply.h"
#include "util/NmsIfCfgFile.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char kSoftwareVersion[] = "4.1-61";
const char kSerialNumberFile[] = "/opt/quor/etc/quor-serial-number";
constexpr uint32_t kMinPeriod = 5;
constexpr uint32_t kMaxPeriod = 65535;
constexpr uint8_t kMaxControllerIndex = 31;

// Where the record's texts lie (the record is packed: they are read and written bytewise).
const size_t kTextFields[] = {
    offsetof(_mib_wnc_vars_t, m_XmlVersion),      offsetof(_mib_wnc_vars_t, m_Descr),
    offsetof(_mib_wnc_vars_t, m_HostName),        offsetof(_mib_wnc_vars_t, m_Location),
    offsetof(_mib_wnc_vars_t, m_Contact),         offsetof(_mib_wnc_vars_t, m_EssId),
    offsetof(_mib_wnc_vars_t, m_SoftwareVersion), offsetof(_mib_wnc_vars_t, m_SerialNumber),
    offsetof(_mib_wnc_vars_t, m_SystemId),        offsetof(_mib_wnc_vars_t, m_AtsInitScript),
    offsetof(_mib_wnc_vars_t, m_Country),         offsetof(_mib_wnc_vars_t, m_CountryCode),
    offsetof(_mib_wnc_vars_t, m_ManSerialNumber),
};
static_assert(sizeof kTextFields / sizeof kTextFields[0] == 13);

// The daemons told of a settings change, and the fields each cares about (0: every change).
const struct {
    int16_t mailbox;
    uint64_t fields;
} kRecipients[] = {
    {MBX_COORD, M_WNC_VARS_ASSIGNMENT_ALGORITHM | M_WNC_VARS_USE_TRAFFIC_PENDING_BIT |
                    M_WNC_VARS_ASSOC_STATION_MAX_IDLE_PERIOD | M_WNC_VARS_TOPO_UPDATE},
    {8, M_WNC_VARS_DHCP_SERVER | M_WNC_VARS_DHCP_RELAY_PASS_THROUGH_FLAG},
    {MBX_WNCREG, M_WNC_VARS_DHCP_SERVER | M_WNC_VARS_DHCP_RELAY_PASS_THROUGH_FLAG |
                     M_WNC_VARS_MANAGEMENT_FROM_WIRELESS_CLIENTS},
    {MBX_DISCOVERY_CONTROL, 0},
    {99, M_WNC_VARS_ROAMING_DOMAIN_STATE},
    {123, M_WNC_VARS_CONTROLLER_INDEX},
};

bool InPeriodRange(uint32_t v) {
    return v == 0 || (v >= kMinPeriod && v <= kMaxPeriod);
}

std::string MacText(const unsigned char* mac) {
    char text[18];
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
             mac[4], mac[5]);
    return text;
}

// The northbound address with the host name in the hosts file; a file that already names
// the address so is left as it is.
void AddToHostsFile(uint32_t address, const char* host) {
    NmsHostsCfgFile hosts;
    if (hosts.Init("hosts", true) != 0)
        return;
    in_addr a = {htonl(address)};
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    const char* names = hosts.GetCfgParmValue(text);
    size_t n = strlen(host);
    if (names != nullptr && strncmp(names, host, n) == 0 &&
        (names[n] == '\0' || names[n] == ' ' || names[n] == '\t'))
        return;
    if (hosts.AddIpAddress(address, host) == 0)
        hosts.GenerateNewCfgFile();
}

}  // namespace

WncVarsRecord::WncVarsRecord() {
    memset(&rec, 0, sizeof rec);
}

WncVarsRecord& WncVarsRecord::operator=(const WncVarsRecord& other) {
    if (this != &other) {
        rec = other.rec;
        Own();
    }
    return *this;
}

void WncVarsRecord::Own() {
    auto* bytes = reinterpret_cast<unsigned char*>(&rec);
    std::string copies[13];
    bool present[13];
    for (size_t i = 0; i < 13; ++i) {
        const char* t;
        memcpy(&t, bytes + kTextFields[i], sizeof t);
        present[i] = t != nullptr;
        if (t != nullptr)
            copies[i] = t;
    }
    for (size_t i = 0; i < 13; ++i) {
        m_Texts[i] = std::move(copies[i]);
        const char* t = present[i] ? m_Texts[i].c_str() : nullptr;
        memcpy(bytes + kTextFields[i], &t, sizeof t);
    }
}

WncCmWncVars::WncCmWncVars() : m_Descr("controller") {
    m_XmlVersion = XmlStore::Instance()->getXMLVersion();
}

WncCmWncVars* WncCmWncVars::Instance() {
    static WncCmWncVars instance;
    return &instance;
}

void WncCmWncVars::SetDescription(const char* text) {
    m_Descr = text != nullptr ? text : "";
}

void WncCmWncVars::TakeIdentity(const unsigned char* northMac, uint32_t address, uint32_t mask,
                                bool keep) {
    _mib_wnc_vars_t& v = m_Vars.rec;
    if (WncInterfaceMgr::Instance()->IsBridging()) {
        memcpy(v.m_OneQuorMac.data, northMac, 6);
        v.m_VirtualIpAddress = address;
        v.m_VirtualNetMask = mask;
        return;
    }
    // The template yields these only once they were set during this run: a restart keeps
    // what is stored.
    unsigned char mac[6];
    if (m_QuorCfgFile.GetOneQuorMac(mac) == 0)
        memcpy(v.m_OneQuorMac.data, mac, 6);
    else if (!keep)
        memset(v.m_OneQuorMac.data, 0, 6);
    uint32_t a = m_QuorCfgFile.GetWirelessSubnetIp(), m = m_QuorCfgFile.GetWirelessSubnetMask();
    if (a != 0 || !keep)
        v.m_VirtualIpAddress = a;
    if (m != 0 || !keep)
        v.m_VirtualNetMask = m;
}

void WncCmWncVars::ResetVarsToDefault(const unsigned char* mac, uint32_t address, uint32_t mask) {
    WncVarsRecord fresh;
    _mib_wnc_vars_t& v = fresh.rec;
    v.m_FieldMask = ~uint64_t{0};
    v.m_NodeId = 1;
    v.m_Descr = "controller";
    v.m_Location = "";
    v.m_Contact = "";
    v.m_AdministrativeState = ADMIN_STATE_UNLOCKED;
    v.m_OperationalState = OPERATIONAL_STATE_DISABLED;
    v.m_AvailabilityStatus = AVAIL_STATUS_ONLINE;
    v.m_AlarmState = ALARM_STATE_NO_ALARM;
    v.m_AutoApUpgrade = NMS_ON;
    v.m_CoordAlgorithm = COORD_ALGO_DEFAULT;
    v.m_AssignmentAlgorithm = ASSIGNMENT_ALGO_RSSI;
    v.m_UseTrafficPendingBit = NMS_OFF;
    v.m_DhcpServer = m_QuorCfgFile.GetDhcpServerIp();
    const char* ess = m_QuorCfgFile.GetEssId();
    v.m_EssId = ess != nullptr ? ess : "VOID";
    v.m_StatPollingPeriod = 60;
    v.m_AuditPeriod = 60;
    v.m_GlobalReboot = ACTION_DONE;
    v.m_SoftwareVersion = kSoftwareVersion;
    v.m_SerialNumber = "";
    v.m_AtsInitScript = "";
    v.m_XmlVersion = m_XmlVersion.c_str();
    v.m_DhcpRelayPassThroughFlag = NMS_ON;
    v.m_WlanOptimization = OPTIMIZE_NONE;
    v.m_ManagementFromWirelessClients = NMS_ON;
    v.m_TopoUpdate = NMS_OFF;
    v.m_FastPath = NMS_OFF;
    v.m_Bonding = BONDING_SINGLE;
    v.m_BgRadioMode = NON_VIRTUAL_MODE;
    v.m_AthSifs = 16;
    v.m_DFS = NMS_DISABLE;
    v.m_StationAgingOutPeriod = 2;
    v.m_RoamingDomainState = NMS_DISABLE;
    v.m_AssocStationMaxIdlePeriod = 2000;
    fresh.Own();
    m_Vars = fresh;
    TakeIdentity(mac, address, mask, false);
    WncCmWncMisc::Instance()->ResetMiscToDefault();
}

namespace {

// The AP manager keeps the radio-wide values it passes to the APs and names in their
// notifications; they follow the stored settings: at start, and once a change is
// committed.
void CopyRadioSettings(WncAtsMgr* aps, const _mib_wnc_vars_t& stored) {
    aps->SetBGRadioMode(stored.m_BgRadioMode);
    aps->SetAthSifs(stored.m_AthSifs);
    aps->SetDFS(stored.m_DFS);
}

}  // namespace

int WncCmWncVars::Init(UcommMailBox* localMailbox) {
    static const char* kFn = "Init";
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncWncVarsMgr::%s", kFn);
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    m_QuorCfgFile.Init(WncQuorCfgFile::kFileName);
    // Hosts without the PCI list (every kernel since 2.6) have no encryption module either.
    if (access(WncPciCfgFile::HostPath(WncPciCfgFile::kPath).c_str(), F_OK) == 0)
        m_PciCfgFile.Init();

    // The controller's own interfaces, named by the template.  A failed upload is the
    // start-up's result, but the settings and counter rows are still made: without them no
    // node could be given an id.
    WncInterfaceMgr* ifs = WncInterfaceMgr::Instance();
    int result =
        ifs->UploadFromLocal(true, m_QuorCfgFile.GetUdpIfName(), m_QuorCfgFile.GetRealIfName());
    if (result != 0)
        CFG_ERROR("WncCmWncVars::%s -> Unable to upload interfaces from local WNC", kFn);

    unsigned char first[6] = {0}, north[6] = {0};
    ifs->GetFirstInterfaceMac(1, 1, first);
    std::string serial = MacText(first);
    ifs->GetNorthBoundMac(1, 1, north);
    uint32_t address = ifs->GetNorthBoundIpAddr(1, 1), mask = 0;
    if (ifs->IsBridging())
        mask = ifs->GetNorthBoundNetMask(1, 1);

    const char* host = ifs->GetHostName();
    if (address != 0)
        AddToHostsFile(address, host ? host : "");

    std::string hostName = host ? host : "";
    if (hostName.empty()) {
        // The web server waits for the host name before it serves a page: said where an
        // operator looks.
        char cwd[512];
        std::string file =
            (getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" : std::string()) +
            "network";
        std::string line = "The controller's host name is empty: " + file + " gives no HOSTNAME";
        AgentLogAppend(line + "\n");
        SendSysLog("system", "err", "NMS", "%s", line.c_str());
    }
    NmsControllerHwType_t model = WncCpuInfoCfgFile::GetControllerModelType();
    Nos::instance().Attach();
    {
        NosWncVarsAction action;
        action.SetSearchKey(1);
        bool found = action.FetchForUpdate() > 0;
        if (!found) {
            ResetVarsToDefault(north, address, mask);
        } else {
            WncVarsRecord stored;
            action.GetFirst()->CopyTo(stored.rec);
            stored.Own();
            m_Vars = stored;
            m_Vars.rec.m_AlarmState = ALARM_STATE_NO_ALARM;
            m_Vars.rec.m_XmlVersion = m_XmlVersion.c_str();
            m_Vars.rec.m_WlanOptimization = OPTIMIZE_NONE;
            m_Vars.rec.m_SoftwareVersion = kSoftwareVersion;
            SetDescription(m_Vars.rec.m_Descr);
            TakeIdentity(north, address, mask, true);
        }
        _mib_wnc_vars_t& v = m_Vars.rec;
        v.m_UpTime = systemUpTime();
        v.m_HostName = hostName.c_str();
        v.m_SerialNumber = serial.c_str();
        v.m_HardwareType = model;
        v.m_FieldMask = ~uint64_t{0};
        v.m_NodeId = 1;
        m_Vars.Own();
        bool written;
        if (!found) {
            written = action.Insert(&m_Vars.rec);
        } else {
            WncVarsRecord copy = m_Vars;
            action.GetFirst()->SetSomeFieldsUsing(copy.rec);
            action.UpdateCurrentRow();
            written = true;
        }
        if (!written) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("Can't create WncVars row in WncCmWncVars::%s", kFn);
            return QRET_INSERT_FAILED;
        }
    }
    if (!Nos::instance().Commit()) {
        CFG_ERROR("Can't create WncVars row in WncCmWncVars::%s", kFn);
        return QRET_INSERT_FAILED;
    }
    DumpVars(m_Vars.rec);
    CopyRadioSettings(WncAtsMgr::Instance(), m_Vars.rec);

    _nms_message_header_t hdr =
        ObjectHeader(0, 0, NMS_OPERATION_TYPE_AVC_NOTIF, 1, 1, NMS_CLASS_TYPE_WNC_VARS, 0);
    WncVarsRecord notice = m_Vars;
    notice.rec.m_FieldMask = ~uint64_t{0};
    InformProtoApplns(hdr, notice.rec);
    Nos::instance().EndRead();

    int r = CreateNodeIdCounters();
    if (r != 0)
        return r;
    ExecuteFastPathOption(m_Vars.rec.m_FastPath);
    ExecuteBootupBondingOption(m_Vars.rec.m_Bonding);
    return result;
}

int WncCmWncVars::SendWncReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const void* record) {
    if (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_SYSTEM_FILE_VARS)
        return SendRecordAnswer(*this, msg, hdr, nms_msg_system_file_vars_write,
                                static_cast<const _mib_system_file_vars_t*>(record),
                                "WncCmWncVars::SendWncReply");
    return SendRecordAnswer(*this, msg, hdr, nms_msg_wnc_vars_write,
                            static_cast<const _mib_wnc_vars_t*>(record),
                            "WncCmWncVars::SendWncReply");
}

int WncCmWncVars::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    m_RemoteNodeType = msg.GetRemoteNodeType();
    m_RemoteNodeInstance = msg.GetRemoteNodeInstance();
    m_RemoteMbxId = msg.GetRemoteMbxId();
    int r = hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_SYSTEM_FILE_VARS
                ? ModifySystemVarsRequest(hdr, buf)
                : ModifyRequest(hdr, buf);
    hdr.m_OpStatus = MapqretToOpStatus(r);
    hdr.m_MoreFlag = 0;
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    hdr.m_NumOfRecords = 0;
    return SendWncReply(msg, hdr, nullptr);
}

int WncCmWncVars::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    if (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_SYSTEM_FILE_VARS)
        return ProcessGetSystemVars(hdr, msg);
    hdr.m_MoreFlag = 0;
    return DbOperation(hdr, msg, buf);
}

int WncCmWncVars::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                _nms_buffer_t& buf) {
    return ProcessGet(hdr, msg, buf);
}

int WncCmWncVars::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}

int WncCmWncVars::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}

// Whatever the request was, the answer is a GET-RESPONSE with UNSUPPORTED.
int WncCmWncVars::ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) {
    if (AnswerOperation(hdr.m_OperationType) < 0)
        return 0;
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
    hdr.m_MoreFlag = 0;
    hdr.m_NumOfRecords = 0;
    return SendWncReply(msg, hdr, nullptr);
}

std::string WncCmWncVars::ManufacturingSerialNumber() {
    std::string path = QuorPath(kSerialNumberFile);
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr)
        return "N/A";
    char text[1024];
    int n = fscanf(f, "%1023[0-9A-Za-z]", text);
    fclose(f);
    return n == 1 ? std::string(text) : std::string("N/A");
}

int WncCmWncVars::DbOperation(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    m_Reply = WncVarsRecord();
    if (hdr.m_OperationType != NMS_OPERATION_TYPE_GET_ALL_REQUEST &&
        !ReadRequestRecord(buf, hdr, nms_msg_wnc_vars_read, m_Reply.rec)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        SwapToResponse(hdr);
        hdr.m_NumOfRecords = 1;
        return SendWncReply(msg, hdr, &m_Reply.rec);
    }
    m_Reply.Own();
    std::string host, manSerial, country;
    NosWncVarsAction action;
    action.SetSearchKey(1);
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST) {
        hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
        if (m_Reply.rec.m_FieldMask & M_WNC_VARS_XML_VERSION) {
            Nos::instance().EndRead();
            return QRET_UNSUPPORTED;
        }
        if (action.FetchForUpdate() > 0) {
            action.GetFirst()->SetSomeFieldsUsing(m_Reply.rec);
            action.UpdateCurrentRow();
            hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        }
    } else {
        hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
        if (action.Fetch() > 0) {
            m_Reply = WncVarsRecord();
            action.GetFirst()->CopyTo(m_Reply.rec);
            _mib_wnc_vars_t& r = m_Reply.rec;
            WncInterfaceMgr* ifs = WncInterfaceMgr::Instance();
            r.m_RealIfIndex = ifs->GetNorthBoundIfIndex(1, 1);
            r.m_EncryptionModuleAvail = GetEncryptionModuleStatus();
            r.m_UpTime = systemUpTime();
            const char* h = ifs->GetHostName();
            host = h ? h : "";
            r.m_HostName = host.c_str();
            country = WncCmCountryProfile::Instance()->GetCountryName();
            r.m_Country = country.c_str();
            r.m_DefaultGatewayAddr = ifs->GetWncDefaultGateway();
            manSerial = ManufacturingSerialNumber();
            r.m_ManSerialNumber = manSerial.c_str();
            r.m_FieldMask = ~uint64_t{0};
            m_Reply.Own();
            hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        }
    }
    hdr.m_NumOfRecords = 1;
    int r = SendWncReply(msg, hdr, &m_Reply.rec);
    Nos::instance().CommitOrReport();
    return r;
}

int WncCmWncVars::ProcessGetSystemVars(_nms_message_header_t& hdr, NmsMailboxMsg& msg) {
    _mib_system_file_vars_t rec;
    memset(&rec, 0, sizeof rec);
    std::string host, udp;
    if (const char* h = WncInterfaceMgr::Instance()->GetHostName()) {
        host = h;
        rec.m_pHostName = host.c_str();
        rec.m_FieldMask |= M_SYSTEM_FILE_VARSP_HOST_NAME;
    }
    if (const char* u = m_QuorCfgFile.GetUdpIfName()) {
        udp = u;
        rec.m_pUdpIfName = udp.c_str();
        rec.m_FieldMask |= M_SYSTEM_FILE_VARSP_UDP_IF_NAME;
    }
    char domain[256];
    if (WncCmDnsServer::Instance()->GetDnsDomainName(domain, sizeof domain) != nullptr) {
        rec.m_pDnsDomainName = domain;
        rec.m_FieldMask |= M_SYSTEM_FILE_VARSP_DNS_DOMAIN_NAME;
    }
    hdr.m_MoreFlag = 0;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_NumOfRecords = 1;
    return SendWncReply(msg, hdr, &rec);
}

int WncCmWncVars::ModifySystemVarsRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_system_file_vars_t rec;
    if (!ReadRequestRecord(buf, hdr, nms_msg_system_file_vars_read, rec))
        return QRET_CORRUPTED;
    _mib_system_file_vars_t old;
    memset(&old, 0, sizeof old);
    old.m_FieldMask = rec.m_FieldMask;
    std::string oldHost;
    char oldDomain[256] = "";
    int r = 0;
    if (rec.m_FieldMask & M_SYSTEM_FILE_VARSP_HOST_NAME) {
        const char* h = WncInterfaceMgr::Instance()->GetHostName();
        oldHost = h ? h : "";
        old.m_pHostName = oldHost.c_str();
        r = WncInterfaceMgr::Instance()->SetHostName(rec.m_pHostName);
        if (r != 0 && r != QRET_NO_REBOOT_REQUIRED)
            return r;
    }
    if (rec.m_FieldMask & M_SYSTEM_FILE_VARSP_DNS_DOMAIN_NAME) {
        WncCmDnsServer* dns = WncCmDnsServer::Instance();
        old.m_pDnsDomainName = dns->GetDnsDomainName(oldDomain, sizeof oldDomain);
        r = dns->SetDnsDomainName(rec.m_pDnsDomainName);
        if (r != 0 && r != QRET_NO_REBOOT_REQUIRED)
            return r;
    }
    if (rec.m_FieldMask & (M_SYSTEM_FILE_VARSP_HOST_NAME | M_SYSTEM_FILE_VARSP_DNS_DOMAIN_NAME)) {
        AuditChange(NMS_CLASS_TYPE_SYSTEM_FILE_VARS, NMS_OPERATION_TYPE_SET_REQUEST, &rec, &old);
        ForwardAvcNotif(m_RemoteMbxId, m_RemoteNodeType, m_RemoteNodeInstance, hdr,
                        NMS_OPERATION_TYPE_AVC_NOTIF, &rec);
    }
    return r;
}

int WncCmWncVars::CheckRequest(_nms_message_header_t& hdr, const _mib_wnc_vars_t& req,
                               const _mib_wnc_vars_t& stored) {
    static const char* kFn = "ModifyRequest";
    uint64_t mask = req.m_FieldMask;
    if (mask & M_WNC_VARS_XML_VERSION)
        return QRET_UNSUPPORTED;
    bool bridging = WncInterfaceMgr::Instance()->IsBridging();
    uint64_t subnet = mask & (M_WNC_VARS_VIRTUAL_IP_ADDRESS | M_WNC_VARS_VIRTUAL_NET_MASK);
    if (subnet != 0 && !bridging) {
        uint32_t address = req.m_VirtualIpAddress, netmask = req.m_VirtualNetMask;
        int r = m_QuorCfgFile.CheckWirelessSubnet(
            mask & M_WNC_VARS_VIRTUAL_IP_ADDRESS ? &address : nullptr,
            mask & M_WNC_VARS_VIRTUAL_NET_MASK ? &netmask : nullptr);
        if (r != 0)
            return r;
    }
    if ((mask & M_WNC_VARS_STAT_POLLING_PERIOD) && !InPeriodRange(req.m_StatPollingPeriod)) {
        CFG_ERROR(
            "WncCmWncVars::%s -> polling period %d out of range. Min=%d seconds, Max=%d "
            "seconds",
            kFn, static_cast<int>(req.m_StatPollingPeriod), kMinPeriod, kMaxPeriod);
        return QRET_INVALID_PARAM;
    }
    if ((mask & M_WNC_VARS_AUDIT_PERIOD) && !InPeriodRange(req.m_AuditPeriod)) {
        CFG_ERROR(
            "WncCmWncVars::%s -> audit period %d out of range. Min=%d seconds, Max=%d "
            "seconds",
            kFn, static_cast<int>(req.m_AuditPeriod), kMinPeriod, kMaxPeriod);
        return QRET_INVALID_PARAM;
    }
    if ((mask & M_WNC_VARS_BONDING) &&
        BondingRefused(static_cast<NmsControllerHwType_t>(stored.m_HardwareType), req.m_Bonding)) {
        CFG_ERROR("WncCmWncVars::%s - can't execute bonding. Error = %s", "ExecuteBondingOption",
                  "not supported by this platform");
        hdr.pm_ErrorDescr = "Bonding is not supported by this platform.";
        return QRET_HOST_FAILED;
    }
    if ((mask & M_WNC_VARS_CONTROLLER_INDEX) && req.m_ControllerIndex > kMaxControllerIndex) {
        CFG_ERROR("WncCmWncVars::%s -> Controller Index %d out of range [0..31]", kFn,
                  static_cast<int>(req.m_ControllerIndex));
        return QRET_INVALID_PARAM;
    }
    return 0;
}

// Steps that change the template (in memory), the interfaces and the option scripts.
int WncCmWncVars::ApplySteps(_nms_message_header_t& hdr, const _mib_wnc_vars_t& req) {
    uint64_t mask = req.m_FieldMask;
    WncInterfaceMgr* ifs = WncInterfaceMgr::Instance();
    bool bridging = ifs->IsBridging();
    // The template as it is on disk before any of its keys change, so that a change of one
    // key keeps the others.
    if (mask & M_WNC_VARS_DHCP_SERVER)
        m_QuorCfgFile.Init(WncQuorCfgFile::kFileName);
    int r = 0;
    if (mask & M_WNC_VARS_ONE_QUOR_MAC) {
        r = bridging ? ifs->UpdatePhysAddress(req.m_OneQuorMac.data, 1, 1, 0)
                     : m_QuorCfgFile.UpdateCfgParmMac("QUOR_MAC", req.m_OneQuorMac.data);
        if (r != 0)
            return r;
    }
    bool addr = mask & M_WNC_VARS_VIRTUAL_IP_ADDRESS, net = mask & M_WNC_VARS_VIRTUAL_NET_MASK;
    if (addr && net)
        r = bridging ? ifs->SetNorthBoundIp(1, 1, req.m_VirtualIpAddress, req.m_VirtualNetMask)
                     : m_QuorCfgFile.UpdateWirelessSubnetIp(req.m_VirtualIpAddress,
                                                            req.m_VirtualNetMask);
    else if (addr)
        r = bridging ? ifs->SetNorthBoundIp(1, 1, req.m_VirtualIpAddress)
                     : m_QuorCfgFile.UpdateWirelessSubnetIp(req.m_VirtualIpAddress);
    else if (net)
        r = bridging ? ifs->SetNorthBoundNetmask(1, 1, req.m_VirtualNetMask)
                     : m_QuorCfgFile.UpdateWirelessSubnetMask(req.m_VirtualNetMask);
    if (r != 0)
        return r;
    if (mask & M_WNC_VARS_DHCP_SERVER) {
        r = m_QuorCfgFile.UpdateDhcpServerIp(req.m_DhcpServer);
        if (r != 0)
            return r;
    }
    if (mask & M_WNC_VARS_WLAN_OPTIMIZATION) {
        r = OptimizeWlan(m_Vars.rec.m_WlanOptimization, req.m_WlanOptimization);
        if (r != 0) {
            CFG_ERROR("WncCmWncVars::%s - failed to apply new WLAN optimization", "ModifyRequest");
            return QRET_INVALID_PARAM;
        }
    }
    if ((mask & M_WNC_VARS_FAST_PATH) && ExecuteFastPathOption(req.m_FastPath) != 0) {
        hdr.pm_ErrorDescr = "Can't execute fastpath script.";
        return QRET_HOST_FAILED;
    }
    if ((mask & M_WNC_VARS_BONDING) && ExecuteBondingOption(req.m_Bonding) != 0) {
        hdr.pm_ErrorDescr = "Bonding is not supported by this platform.";
        return QRET_HOST_FAILED;
    }
    return 0;
}

int WncCmWncVars::ApplyTemplateAndScripts(_nms_message_header_t& hdr, const _mib_wnc_vars_t& req) {
    int r = ApplySteps(hdr, req);
    if (r == 0)
        return m_QuorCfgFile.GenerateNewCfgFile();
    // A step that failed leaves the template as it is on disk.
    m_QuorCfgFile.Init(WncQuorCfgFile::kFileName);
    return r;
}

int WncCmWncVars::ModifyRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf) {
    if (hdr.m_OperationType != NMS_OPERATION_TYPE_SET_REQUEST) {
        Nos::instance().EndRead();
        return 0;
    }
    WncVarsRecord request;
    if (!ReadRequestRecord(buf, hdr, nms_msg_wnc_vars_read, request.rec))
        return QRET_CORRUPTED;
    request.Own();
    const _mib_wnc_vars_t& req = request.rec;
    uint64_t mask = req.m_FieldMask;
    DumpVars(req);
    if (mask & M_WNC_VARS_ALARM_STATE) {
        UpdateAlarmState(req.m_AlarmState);
        return 0;
    }

    // The whole request is checked before anything of it is applied.
    WncVarsRecord stored;
    {
        NosWncVarsAction action;
        action.SetSearchKey(1);
        bool found = action.Fetch() > 0;
        if (found) {
            action.GetFirst()->CopyTo(stored.rec);
            stored.Own();
        }
        Nos::instance().EndRead();
        if (!found)
            return QRET_NO_ENTRY;
    }
    int r = CheckRequest(hdr, req, stored.rec);
    if (r != 0)
        return r;
    r = ApplyTemplateAndScripts(hdr, req);
    if (r != 0)
        return r;
    // The fast path follows the stored setting: a change the database could not store
    // switches it back.
    if (mask & M_WNC_VARS_FAST_PATH)
        OnUndo([this, was = stored.rec.m_FastPath] { ExecuteFastPathOption(was); });
    WncVarsRecord working = request;

    if (mask & M_WNC_VARS_DESCR) {
        // The controller is named as its row has it: a change the database could not store
        // gives the name back.
        OnUndo([this, before = m_Descr] { SetDescription(before.c_str()); });
        SetDescription(req.m_Descr);
    }
    bool noReboot = false;
    if (mask & M_WNC_VARS_DEFAULT_GATEWAY_ADDR) {
        r = WncInterfaceMgr::Instance()->SetWncDefaultGateway(req.m_DefaultGatewayAddr);
        if (r == QRET_NO_REBOOT_REQUIRED)
            noReboot = true;
        else if (r != 0)
            return r;
    }

    bool indexChanged = false, radioModeChanged = false, apSettingsChanged = false;
    WncAtsMgr* aps = WncAtsMgr::Instance();
    WncVarsRecord before = m_Vars;
    {
        NosWncVarsAction action;
        action.SetSearchKey(1);
        if (action.FetchForUpdate() <= 0) {
            Nos::instance().CommitOrReport();
            return QRET_NO_ENTRY;
        }
        NosWncVars* row = action.GetFirst();
        WncVarsRecord old;
        row->CopyTo(old.rec);
        old.Own();
        const _mib_wnc_vars_t& o = old.rec;
        if ((mask & M_WNC_VARS_DHCP_SERVER) && req.m_DhcpServer == o.m_DhcpServer)
            noReboot = true;
        if ((mask & M_WNC_VARS_CONTROLLER_INDEX) && req.m_ControllerIndex != o.m_ControllerIndex)
            indexChanged = true;
        if ((mask & M_WNC_VARS_BG_RADIO_MODE) && req.m_BgRadioMode != o.m_BgRadioMode)
            radioModeChanged = apSettingsChanged = true;
        if ((mask & M_WNC_VARS_ATH_SIFS) && req.m_AthSifs != o.m_AthSifs)
            apSettingsChanged = true;
        if ((mask & M_WNC_VARS_D_F_S) && req.m_DFS != o.m_DFS)
            apSettingsChanged = true;
        apSettingsChanged = apSettingsChanged || indexChanged;
        AuditChange(NMS_CLASS_TYPE_WNC_VARS, NMS_OPERATION_TYPE_SET_REQUEST, &working.rec, &o);
        WncVarsRecord apply = request;
        row->SetSomeFieldsUsing(apply.rec);
        action.UpdateCurrentRow();
        WncVarsRecord updated;
        row->CopyTo(updated.rec);
        updated.Own();
        m_Vars = updated;
        m_Vars.rec.m_FieldMask = mask;
        r = InformProtoApplns(hdr, m_Vars.rec);
        if (r != 0) {
            Nos::instance().CommitOrReport();
            CopyRadioSettings(aps, m_Vars.rec);
            return r;
        }
    }
    // Settings the database could not store are neither kept nor passed on to the APs.
    if (int c = CommitCode(hdr)) {
        m_Vars = before;
        return c;
    }
    CopyRadioSettings(aps, m_Vars.rec);

    if (mask & M_WNC_VARS_CONTROLLER_INDEX)
        aps->BroadcastDifferentClassUpdates(&m_Vars.rec, NMS_CLASS_TYPE_WNC_VARS,
                                            NMS_OPERATION_TYPE_SET_REQUEST);
    if (indexChanged)
        aps->UpdateBssIdByControllerIndex();
    if (radioModeChanged)
        aps->UpdateBssIdByRN03BZoneMode();
    if (apSettingsChanged)
        aps->SendSetRequestToAllAps(m_Vars.rec);
    Nos::instance().CommitOrReport();

    if (mask & M_WNC_VARS_AUTO_AP_UPGRADE)
        aps->AuditApSoftware();
    if (mask & M_WNC_VARS_TOPO_UPDATE) {
        if (req.m_TopoUpdate == NMS_ON)
            WncCmTopo::Instance()->SendRegister();
        else if (req.m_TopoUpdate == NMS_OFF)
            WncCmTopo::Instance()->CleanAll();
    }

    ForwardAvcNotif(m_RemoteMbxId, m_RemoteNodeType, m_RemoteNodeInstance, hdr,
                    NMS_OPERATION_TYPE_AVC_NOTIF, &m_Vars.rec);
    bool globalReboot =
        (mask & M_WNC_VARS_GLOBAL_REBOOT) &&
        (req.m_GlobalReboot == ACTION_START || req.m_GlobalReboot == ACTION_FORCE_START);
    bool reboot = (mask & M_WNC_VARS_ADMINISTRATIVE_STATE) &&
                  (req.m_AdministrativeState == ADMIN_STATE_SHUTTING_DOWN ||
                   req.m_AdministrativeState == ADMIN_STATE_FORCE_SHUTTING_DOWN);
    if (globalReboot || reboot) {
        bool forced = globalReboot ? req.m_GlobalReboot == ACTION_FORCE_START
                                   : req.m_AdministrativeState == ADMIN_STATE_FORCE_SHUTTING_DOWN;
        if (!forced && IsHaResyncInProgress()) {
            hdr.pm_ErrorDescr = "HA Synchronization is in progress. Please try later.";
            return QRET_NODE_IN_SERVICE;
        }
        if (globalReboot) {
            if (forced)
                unlink(HaResyncMarkerPath().c_str());
            GlobalReboot();
        } else {
            Reboot();
        }
        return 0;
    }

    Nos::instance().EndRead();
    if (mask & M_WNC_VARS_STAT_POLLING_PERIOD)
        WncStatMgr::Instance()->ReleasePollingSigWait();
    if (mask & M_WNC_VARS_AUDIT_PERIOD)
        WncConfigMgr::Instance()->ReleaseAuditSigWait();
    return noReboot ? QRET_NO_REBOOT_REQUIRED : 0;
}

int WncCmWncVars::InformProtoApplns(const _nms_message_header_t& hdr, const _mib_wnc_vars_t& rec) {
    _nms_message_header_t h = hdr;
    h.m_MoreFlag = 0;
    h.m_Version = 4101;
    h.m_OperationType = NMS_OPERATION_TYPE_AVC_NOTIF;
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_NumOfRecords = 1;
    h.pm_ErrorDescr = nullptr;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    if (!nms_msg_hdr_write(&out, &h) || !nms_msg_wnc_vars_write(&out, &rec)) {
        CFG_ERROR("WncCmWncVars::%s -> the notice does not fit in one message",
                  "InformProtoApplns");
        return 0;
    }
    for (const auto& to : kRecipients) {
        if (to.fields != 0 && (rec.m_FieldMask & to.fields) == 0)
            continue;
        if (SendMsg(0, 0, to.mailbox, reinterpret_cast<char*>(NmsBufGetData(&out)),
                    NmsBufSize(&out)) != 0)
            CFG_ERROR("WncCmWncVars::%s -> can't notify mbx[%s] (mask %llx)", "InformProtoApplns",
                      MbxName(to.mailbox), static_cast<unsigned long long>(rec.m_FieldMask));
    }
    return 0;
}

void WncCmWncVars::ForwardAvcNotif(int16_t mailbox, int16_t nodeType, int16_t nodeInstance,
                                   const _nms_message_header_t& hdr, _NmsOperationType_t operation,
                                   const void* record) {
    static const char* kFn = "ForwardAvcNotif";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmWncVars::%s -> no mailbox", kFn);
        return;
    }
    if (mailbox == MBX_SNMP || !WncConfigMgr::Instance()->SnmpRegistered())
        return;
    _nms_message_header_t h = hdr;
    h.m_Id.m_PlatformType = static_cast<CommNodeType_t>(nodeType);
    h.m_Id.m_PlatformNumber = static_cast<uint16_t>(nodeInstance);
    h.m_OperationType = operation;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    bool ok = nms_msg_hdr_write(&out, &h) &&
              (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_SYSTEM_FILE_VARS
                   ? nms_msg_system_file_vars_write(
                         &out, static_cast<const _mib_system_file_vars_t*>(record))
                   : nms_msg_wnc_vars_write(&out, static_cast<const _mib_wnc_vars_t*>(record)));
    if (!ok || SendMsg(0, 0, MBX_SNMP, reinterpret_cast<char*>(NmsBufGetData(&out)),
                       NmsBufSize(&out)) != 0)
        CFG_ERROR("WncCmWncVars::%s -> can't send the notice to mbx[%s]", kFn, MbxName(MBX_SNMP));
}

void WncCmWncVars::DumpVars(const _mib_wnc_vars_t& v) {
    if (!mtrflag(&NMS_CONFIGMGR_TRFLG, 0))
        return;
    auto text = [](const char* t) { return t ? t : "(null)"; };
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "------------- WNC GLOBAL VARIABLES------------ ");
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "FieldMask = %llx NodeId = %d Descr = %s",
              static_cast<unsigned long long>(v.m_FieldMask), v.m_NodeId, text(v.m_Descr));
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "HostName = %s Location = %s Contact = %s", text(v.m_HostName),
              text(v.m_Location), text(v.m_Contact));
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Admin = %d Oper = %d Avail = %d Alarm = %d AutoUpgrade = %d",
              v.m_AdministrativeState, v.m_OperationalState, v.m_AvailabilityStatus, v.m_AlarmState,
              v.m_AutoApUpgrade);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Virtual = %08x/%08x Gateway = %08x DhcpServer = %08x",
              v.m_VirtualIpAddress, v.m_VirtualNetMask, v.m_DefaultGatewayAddr, v.m_DhcpServer);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "EssId = %s Polling = %u Audit = %u GlobalReboot = %d",
              text(v.m_EssId), v.m_StatPollingPeriod, v.m_AuditPeriod, v.m_GlobalReboot);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Version = %s Serial = %s Xml = %s HwType = %d Index = %d",
              text(v.m_SoftwareVersion), text(v.m_SerialNumber), text(v.m_XmlVersion),
              v.m_HardwareType, v.m_ControllerIndex);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG,
              "FastPath = %d Bonding = %d BgMode = %d Sifs = %u DFS = %d Aging = %u Roaming = %d",
              v.m_FastPath, v.m_Bonding, v.m_BgRadioMode, v.m_AthSifs, v.m_DFS,
              v.m_StationAgingOutPeriod, v.m_RoamingDomainState);
}

}  // namespace Quor

// This controller's own interfaces: the upload of the host's interfaces, the audit of
// their links, the aliases; and the lookups of a node's north- and south-bound interface,
// its default gateway and the host name.
#include <arpa/inet.h>
#include <errno.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "WncInterfaceMgr.h"
#include "WncIpAddrMgr.h"
#include "agent_common.h"
#include "cfg_module_headers.h"
#include "modules/system/WncQuorCfgFile.h"
#include "monitor/WncAlarmHandler.h"
#include "node_names.h"
#include "util/NmsIfCfgFile.h"
#include "util/host_interfaces.h"
#include "util/host_names.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int kMaxIfs = 32;

int ListInterfaces(int sock, struct ifreq* reqs, int& count) {
    struct ifconf ifc;
    ifc.ifc_len = kMaxIfs * static_cast<int>(sizeof(struct ifreq));
    ifc.ifc_req = reqs;
    if (ioctl(sock, SIOCGIFCONF, &ifc) < 0)
        return -1;
    count = ifc.ifc_len / static_cast<int>(sizeof(struct ifreq));
    return 0;
}

void EthSettings(int sock, const char* name, _mib_if_entry_t& rec) {
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    struct ethtool_cmd cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.cmd = ETHTOOL_GSET;
    ifr.ifr_data = reinterpret_cast<char*>(&cmd);
    rec.m_IfSpeedMbps = 0;
    rec.m_IfDuplexMode = NMS_DUPLEX_FULL;
    if (ioctl(sock, SIOCETHTOOL, &ifr) == 0) {
        uint32_t speed = ethtool_cmd_speed(&cmd);
        rec.m_IfSpeedMbps = speed == 10 || speed == 100 || speed == 1000 ? speed : 0;
        rec.m_IfDuplexMode = cmd.duplex == DUPLEX_HALF ? NMS_DUPLEX_HALF : NMS_DUPLEX_FULL;
    }
    rec.m_FieldMask |= M_IF_ENTRY_IF_SPEED_MBPS | M_IF_ENTRY_IF_DUPLEX_MODE;
}

// The GATEWAY of the second interface's own configuration: its interface file in the
// running database directory (static), or the DHCP client's information file.
uint32_t SecondIfGateway(const char* device, bool dhcp) {
    std::string path;
    if (dhcp)
        path = Quor::QuorPath(std::string("/etc/dhcpc/dhcpcd-") + device + ".info");
    else
        path = Quor::QuorPath("/opt/quor/var/run/running-db/" + IfCfgFileName(device));
    NmsCfgFileBase file;
    if (file.Init(path.c_str(), false) != 0)
        return 0;
    const char* v = file.GetCfgParmValue("GATEWAY");
    in_addr a;
    if (v == nullptr || inet_aton(v, &a) == 0)
        return 0;
    return ntohl(a.s_addr);
}

bool SecondIfRedundant(bool* present) {
    WncQuorCfgFile conf;
    const char* mode =
        conf.Init(WncQuorCfgFile::kFileName) == 0 ? conf.GetSecondInterfaceMode() : nullptr;
    *present = mode != nullptr;
    return *present && strcmp(mode, "active") != 0;
}

}  // namespace

int WncInterfaceMgr::UploadFromLocal(bool init, const char* pUdpIfName, const char* pRealIfName) {
    static const char* kFn = "UploadFromLocal";
    if (!Initialised()) {
        CFG_ERROR("WncInterfaceMgr::%s -> WncInterfaceMgr has not been initialized.", kFn);
        return QRET_NOT_INIT;
    }
    if (m_WncMode == BRIDGING && (pUdpIfName == nullptr || pRealIfName == nullptr)) {
        CFG_ERROR(
            "WncInterfaceMgr::%s -> m_WncMode == BRIDGING, but pUdpIfName == NULL (%x) or "
            "pRealIfName == NULL (%x)",
            kFn, pUdpIfName == nullptr, pRealIfName == nullptr);
        return QRET_INVALID_PARAM;
    }
    if (!IsSafeIfName(pUdpIfName) || !IsSafeIfName(pRealIfName)) {
        CFG_ERROR("WncInterfaceMgr::%s -> Invalid interface name", kFn);
        return QRET_INVALID_PARAM;
    }
    NmsMutexGuard lock(&m_Lock);
    m_UdpIfName = pUdpIfName;
    m_RealIfName = pRealIfName;
    const char* second = WncCmWncVars::Instance()->GetSecondRealIfName();
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        CFG_ERROR("socket for interface failed. Errno = %s", strerror(errno));
        return QRET_HOST_FAILED;
    }
    struct ifreq reqs[kMaxIfs];
    int count = 0;
    if (ListInterfaces(sock, reqs, count) != 0) {
        CFG_ERROR("Unable to retrieve ifconfig from system. SIOCGIFCONF failed. Error = %s",
                  strerror(errno));
        close(sock);
        return QRET_HOST_FAILED;
    }
    CFG_TRACE(NMS_TRFLG, "Number of Interfaces retrieved from system = %d", count);
    WncIpAddrMgr* ipm = WncIpAddrMgr::Instance();
    bool modePresent = false;
    bool redundant = SecondIfRedundant(&modePresent);
    int result = 0;
    for (int i = 0; i < count; ++i) {
        char name[IFNAMSIZ + 1];
        memcpy(name, reqs[i].ifr_name, IFNAMSIZ);
        name[IFNAMSIZ] = 0;
        CFG_TRACE(NMS_TRFLG, "WncInterfaceMgr::%s -> Virtual IfName = %s", kFn, name);
        _mib_if_entry_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_IfPlatformType = static_cast<NmsNodeType_t>(1);
        rec.m_CommNodeId = 1;
        rec.m_FieldMask = M_IF_ENTRY_IF_PLATFORM_TYPE | M_IF_ENTRY_COMM_NODE_ID;
        _mib_ipaddr_entry_t ip;
        memset(&ip, 0, sizeof ip);
        if (const char* colon = strchr(name, ':')) {
            AddVirtualIp(atoi(colon + 1) + 1, 0, sock, name, ip);
            continue;
        }
        int r = NmsIfIo::GetInterfaceFromDevice(name, sock, rec);
        if (r != 0) {
            CFG_ERROR("Unable retrieve interface %s from ioctl in %s", name, kFn);
            result = r;
            continue;
        }
        bool isUdp = m_UdpIfName == name;
        bool isSecond = strcmp(name, "quor2") == 0;
        if (!NmsIfIo::IsPhysicalInterface(name, sock) && !isUdp && !isSecond)
            continue;
        r = NmsIfIo::GetIpAddrInfoFromDevice(name, 0, sock, ip);
        if (r != 0) {
            CFG_ERROR("Unable to retrieve ipaddress for interface %s from ioctl in %s", name, kFn);
            close(sock);
            return r;
        }
        if (m_WncMode != BRIDGING || (!isUdp && !isSecond))
            continue;
        uint16_t number = isUdp ? 1 : 2;
        const char* device = isUdp ? m_RealIfName.c_str() : second;
        ip.m_InterfaceType = number == 2 && redundant ? IF_TYPE_REDUNDANT : IF_TYPE_ACTIVE;
        ip.m_FieldMask |= M_IPADDR_ENTRY_INTERFACE_TYPE;
        rec.m_IfDescr = device;
        rec.m_IfIndex = static_cast<uint16_t>(NmsIfIo::GetIfIndex(device, sock));
        rec.m_IfPlatformNumber = number;
        rec.m_FieldMask |=
            M_IF_ENTRY_IF_DESCR | M_IF_ENTRY_IF_INDEX | M_IF_ENTRY_IF_PLATFORM_NUMBER;
        EthSettings(sock, device, rec);
        ip.m_IfNumber = number;
        ip.m_IfIndex = rec.m_IfIndex;
        ip.m_AssignedType = NmsIfIo::GetAssignmentType(ip, device);
        ip.m_PlatformType = static_cast<NmsNodeType_t>(1);
        ip.m_PlatformNumber = number;
        ip.m_FieldMask |= 0x386;
        if (number == 2) {
            rec.m_DefaultGatewayAddr =
                SecondIfGateway(device, ip.m_AssignedType == IF_IP_ASSIGNMENT_DHCP);
            rec.m_FieldMask |= M_IF_ENTRY_DEFAULT_GATEWAY_ADDR;
        }
        result = InsertIfEntryToDb(rec, true);
        if (result == 0) {
            ip.m_DefaultGatewayAddr = rec.m_DefaultGatewayAddr;
            ip.m_FieldMask |= M_IPADDR_ENTRY_DEFAULT_GATEWAY_ADDR;
            result = ipm->InsertIpAddrEntryToDb(ip);
        }
        if (result == 0) {
            if (init)
                ipm->InitPhysIfCfg(device, rec.m_IfPhysAddress.data, ip);
            ForwardAvcNotif(1, 1, 0, 0, rec.m_IfIndex, rec, NMS_OPERATION_TYPE_AVC_NOTIF, MBX_SNMP);
            ipm->ForwardAvcNotif(1, 1, 0, 0, rec.m_IfIndex, ip, NMS_OPERATION_TYPE_AVC_NOTIF,
                                 MBX_SNMP);
        }
        if (modePresent && redundant) {
            _mib_ipaddr_entry_t red;
            memset(&red, 0, sizeof red);
            red.m_IfNumber = 2;
            red.m_IfIndex = static_cast<uint16_t>(NmsIfIo::GetIfIndex(second, sock));
            red.m_PlatformType = static_cast<NmsNodeType_t>(1);
            red.m_PlatformNumber = 2;
            red.m_AssignedType = IF_IP_ASSIGNMENT_NONE;
            red.m_InterfaceType = IF_TYPE_REDUNDANT;
            red.m_FieldMask = 0xB86;
            ipm->InsertIpAddrEntryToDb(red);
        }
    }
    close(sock);
    CFG_TRACE(NMS_TRFLG, "%s END", kFn);
    return result;
}

int WncInterfaceMgr::AddVirtualIp(int ipNumber, int, int sock, const char* aliasName,
                                  _mib_ipaddr_entry_t& record) {
    static const char* kFn = "AddVirtualIp";
    if (aliasName == nullptr || ipNumber < 1) {
        CFG_ERROR("WncInterfaceMgr::%s -> Invalid input", kFn);
        return QRET_INVALID_PARAM;
    }
    record.m_PlatformType = static_cast<NmsNodeType_t>(1);
    record.m_PlatformNumber = 1;
    record.m_FieldMask |= M_IPADDR_ENTRY_PLATFORM_TYPE | M_IPADDR_ENTRY_PLATFORM_NUMBER;
    CFG_TRACE(NMS_TRFLG, "WncInterfaceMgr::%s -> Virtual IfName = %s, IfNum = %d", kFn, aliasName,
              ipNumber);
    int r =
        NmsIfIo::GetIpAddrInfoFromDevice(aliasName, static_cast<uint16_t>(ipNumber), sock, record);
    if (r != 0)
        CFG_ERROR("WncInterfaceMgr::%s -> Unable retrieve virtual interface %s from ioctl", kFn,
                  aliasName);
    else
        r = WncIpAddrMgr::Instance()->InsertIpAddrEntryToDb(record);
    if (ipNumber == 1 && !m_UdpIfName.empty() &&
        strncmp(aliasName, m_UdpIfName.c_str(), m_UdpIfName.size()) == 0)
        WncCmWncVars::Instance()->SetControllerState(WNC_MASTER);
    if (r == 0) {
        for (int16_t mbx : {MBX_SNMP, MBX_8021X, MBX_SMM})
            WncIpAddrMgr::Instance()->ForwardAvcNotif(1, 1, 0, 0, 0, record,
                                                      NMS_OPERATION_TYPE_AVC_NOTIF, mbx);
    }
    CFG_TRACE(NMS_TRFLG, "WncInterfaceMgr::%s -> END", kFn);
    return r;
}

void WncInterfaceMgr::AuditLocalInterfaces() {
    static const char* kFn = "AuditLocalInterfaces";
    CFG_TRACE(NMS_TRFLG, "%s ENTER", kFn);
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        CFG_ERROR("socket for interface failed. Errno = %s", strerror(errno));
        return;
    }
    struct ifreq reqs[kMaxIfs];
    int count = 0;
    if (ListInterfaces(sock, reqs, count) != 0) {
        CFG_ERROR("Unable to retrieve ifconfig from system. SIOCGIFCONF failed. Error = %s",
                  strerror(errno));
        close(sock);
        return;
    }
    NmsMutexGuard lock(&m_Lock);
    for (int i = 0; i < count; ++i) {
        char name[IFNAMSIZ + 1];
        memcpy(name, reqs[i].ifr_name, IFNAMSIZ);
        name[IFNAMSIZ] = 0;
        _mib_ipaddr_entry_t ip;
        memset(&ip, 0, sizeof ip);
        if (const char* colon = strchr(name, ':')) {
            AddVirtualIp(atoi(colon + 1) + 1, 0, sock, name, ip);
            continue;
        }
        CFG_TRACE(NMS_TRFLG, "Audit interface = %s", name);
        _mib_if_entry_t host;
        memset(&host, 0, sizeof host);
        if (NmsIfIo::GetInterfaceFromDevice(name, sock, host) != 0)
            CFG_ERROR("Unable retrieve interface %s from ioctl in %s", name, kFn);
        bool isUdp = m_UdpIfName == name;
        if (!NmsIfIo::IsPhysicalInterface(name, sock) && !isUdp && strcmp(name, "quor2") != 0)
            continue;
        char descr[IFNAMSIZ + 1] = "";
        _mib_if_entry_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_IfDescr = descr;
        rec.m_FieldMask =
            M_IF_ENTRY_IF_INDEX | M_IF_ENTRY_IF_PLATFORM_TYPE | M_IF_ENTRY_IF_PLATFORM_NUMBER;
        rec.m_IfPlatformType = static_cast<NmsNodeType_t>(1);
        if (isUdp) {
            rec.m_IfPlatformNumber = 1;
            rec.m_IfIndex = static_cast<uint16_t>(NmsIfIo::GetIfIndex(m_RealIfName.c_str(), sock));
        } else {
            rec.m_IfPlatformNumber = 2;
            rec.m_IfIndex = strcmp(name, "quor2") == 0
                                ? static_cast<uint16_t>(NmsIfIo::GetIfIndex(
                                      WncCmWncVars::Instance()->GetSecondRealIfName(), sock))
                                : host.m_IfIndex;
        }
        if (GetInterfaceEntry(nullptr, rec) != 0) {
            CFG_ERROR("WncInterfaceMgr::%s - Failed to retrieve interface %s from DB", kFn, name);
            continue;
        }
        if (rec.m_IfOperStatus == host.m_IfOperStatus) {
            CFG_TRACE(NMS_TRFLG, "Audit interface = %s : OperStatus hasn't changed", name);
            continue;
        }
        rec.m_IfOperStatus = host.m_IfOperStatus;
        rec.m_IfLastChange = static_cast<NmsAbsTime_t>(time(nullptr));
        rec.m_FieldMask = M_IF_ENTRY_IF_OPER_STATUS | M_IF_ENTRY_IF_LAST_CHANGE;
        if (InsertIfEntryToDb(rec, false) != 0)
            CFG_ERROR(
                "WncInterfaceMgr::%s - Update ifLastChange failed in db for ifIndex %s, node %d:%d",
                kFn, name, 1, rec.m_IfPlatformNumber);
        CFG_TRACE(NMS_TRFLG, "Audit interface = %s : OperStatus has changed", name);
        // The link-down alarm names the listed interface's own index, on node 1 for both
        // interfaces.
        if (host.m_IfOperStatus == OPERATIONAL_STATE_DISABLED) {
            CFG_TRACE(NMS_TRFLG, "Audit interface = %s : new status=DOWN", name);
            CFG_TRACE(NMS_TRFLG, "Audit interface = %s : Raise LINK DOWN alarm", name);
            WncAlarmHandler::Instance()->RaiseLinkDown(1, 1, host.m_IfIndex);
        } else {
            CFG_TRACE(NMS_TRFLG, "Audit interface = %s : new status=UP", name);
            CFG_TRACE(NMS_TRFLG, "Audit interface = %s : Clear LINK DOWN alarm", name);
            WncAlarmHandler::Instance()->ClearLinkDown(1, 1, host.m_IfIndex);
        }
    }
    close(sock);
}

void WncInterfaceMgr::Audit() {
    Nos::instance().Attach();
    CFG_TRACE(NMS_TRFLG, "WncInterfaceMgr::%s - START", "Audit");
    AuditLocalInterfaces();
    CFG_TRACE(NMS_TRFLG, "WncInterfaceMgr::%s - EXIT", "Audit");
}

uint16_t WncInterfaceMgr::GetNorthBoundIfIndex(uint16_t type, uint16_t number) {
    NosIfAction act;
    act.SetNodeSearchKey(type, number);
    uint16_t index = 0;
    if (act.FetchNodeKey() > 0) {
        for (NosIf* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            if (row->m_IfType != 1)
                continue;
            if (row->m_DefaultGatewayAddr != 0 ||
                (row->m_IfDescr != nullptr && m_RealIfName == row->m_IfDescr)) {
                index = static_cast<uint16_t>(row->m_IfIndex);
                break;
            }
        }
    }
    Nos::instance().EndRead();
    return index;
}

uint32_t WncInterfaceMgr::GetNorthBoundIpAddr(uint16_t type, uint16_t number) {
    uint16_t index = GetNorthBoundIfIndex(type, number);
    return index == 0 ? 0 : WncIpAddrMgr::Instance()->GetSpecificIpAddr(index, type, number);
}

uint32_t WncInterfaceMgr::GetNorthBoundNetMask(uint16_t type, uint16_t number) {
    uint16_t index = GetNorthBoundIfIndex(type, number);
    return index == 0 ? 0 : WncIpAddrMgr::Instance()->GetSpecificIpNetmask(index, type, number);
}

unsigned char* WncInterfaceMgr::GetNorthBoundMac(uint16_t type, uint16_t number,
                                                 unsigned char* out) {
    if (out == nullptr)
        return nullptr;
    uint16_t index = GetNorthBoundIfIndex(type, number);
    if (index == 0)
        return nullptr;
    NosIfAction act;
    act.SetSearchKey(index, type, number);
    unsigned char* r = nullptr;
    if (act.Fetch() > 0) {
        _mib_if_entry_t rec;
        memset(&rec, 0, sizeof rec);
        act.GetFirst()->CopyTo(rec);
        memcpy(out, rec.m_IfPhysAddress.data, 6);
        r = out;
    }
    Nos::instance().EndRead();
    return r;
}

unsigned char* WncInterfaceMgr::GetFirstInterfaceMac(uint16_t type, uint16_t number,
                                                     unsigned char* out) {
    return GetNorthBoundMac(type, number, out);
}

int WncInterfaceMgr::SetNorthBoundIp(uint16_t type, uint16_t number, uint32_t addr) {
    uint16_t index = GetNorthBoundIfIndex(type, number);
    return index == 0 ? 0 : WncIpAddrMgr::Instance()->SetSpecificIp(type, number, index, addr);
}

int WncInterfaceMgr::SetNorthBoundIp(uint16_t type, uint16_t number, uint32_t addr, uint32_t mask) {
    uint16_t index = GetNorthBoundIfIndex(type, number);
    return index == 0 ? 0
                      : WncIpAddrMgr::Instance()->SetSpecificIp(type, number, index, addr, mask);
}

int WncInterfaceMgr::SetNorthBoundNetmask(uint16_t type, uint16_t number, uint32_t mask) {
    uint16_t index = GetNorthBoundIfIndex(type, number);
    return index == 0 ? 0
                      : WncIpAddrMgr::Instance()->SetSpecificIpNetmask(type, number, index, mask);
}

char* WncInterfaceMgr::GetInterfaceMac(char* out, uint8_t ifIndex, uint8_t type, uint16_t number) {
    static const char* kFn = "GetInterfaceMac";
    if (!Initialised()) {
        CFG_ERROR("WncInterfaceMgr::%s -> WncInterfaceMgr has not been initialized.", kFn);
        return nullptr;
    }
    if (out == nullptr)
        return nullptr;
    NosIfAction act;
    act.SetSearchKey(ifIndex, type, number);
    char* r = nullptr;
    if (act.Fetch() > 0) {
        _mib_if_entry_t rec;
        memset(&rec, 0, sizeof rec);
        act.GetFirst()->CopyTo(rec);
        const uint8_t* m = rec.m_IfPhysAddress.data;
        snprintf(out, 18, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x", m[0], m[1], m[2], m[3], m[4],
                 m[5]);
        r = out;
    } else {
        CFG_ERROR(
            "WncInterfaceMgr::%s -> Unable to locate interface %d in database. Entry not found",
            kFn, ifIndex);
    }
    Nos::instance().EndRead();
    return r;
}

char* WncInterfaceMgr::GetIfNotSpecified(const char* name, uint16_t type, uint16_t number) {
    NosIfAction act;
    act.SetNodeSearchKey(type, number);
    char* r = nullptr;
    if (act.FetchNodeKey() > 0)
        for (NosIf* row = act.GetFirst(); row != nullptr; row = act.GetNext())
            if (row->m_IfType == 1 && row->m_IfDescr != nullptr &&
                (name == nullptr || strcmp(row->m_IfDescr, name) != 0)) {
                r = strdup(row->m_IfDescr);
                break;
            }
    Nos::instance().EndRead();
    return r;
}

uint16_t WncInterfaceMgr::GetSouthBoundIfIndex(uint16_t type, uint16_t number) {
    NosIfAction act;
    act.SetNodeSearchKey(type, number);
    uint16_t index = 0, single = 0;
    int ethernet = 0;
    if (act.FetchNodeKey() > 0) {
        for (NosIf* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            if (row->m_IfType != 1)
                continue;
            ++ethernet;
            single = static_cast<uint16_t>(row->m_IfIndex);
            if (row->m_DefaultGatewayAddr == 0 && index == 0)
                index = single;
        }
    }
    Nos::instance().EndRead();
    if (index == 0 && ethernet == 1)
        index = single;
    return index;
}

uint32_t WncInterfaceMgr::GetSouthBoundIpAddr(uint16_t type, uint16_t number) {
    uint16_t index = GetSouthBoundIfIndex(type, number);
    return index == 0 ? 0 : WncIpAddrMgr::Instance()->GetSpecificIpAddr(index, type, number);
}

uint32_t WncInterfaceMgr::GetDefaultGateway(uint16_t type, uint16_t number, uint32_t ifIndex) {
    NosIfAction act;
    act.SetSearchKey(static_cast<short>(ifIndex), type, number);
    uint32_t gw = 0;
    if (act.Fetch() > 0)
        gw = static_cast<uint32_t>(act.GetFirst()->m_DefaultGatewayAddr);
    else
        CFG_ERROR(
            "WncInterfaceMgr::%s -> Unable to locate interface %d in database. Entry not found",
            "GetDefaultGateway", ifIndex);
    Nos::instance().EndRead();
    return gw;
}

uint32_t WncInterfaceMgr::GetWncDefaultGateway() {
    return GetDefaultGateway(1, 1, NmsIfIo::GetIfIndex(m_RealIfName.c_str()));
}

int WncInterfaceMgr::SetWncDefaultGateway(uint32_t gateway) {
    static const char* kFn = "SetWncDefaultGateway";
    CFG_TRACE(NMS_TRFLG, "%s - Default Gateway = %x", kFn, gateway);
    uint32_t addr = GetNorthBoundIpAddr(1, 1), mask = GetNorthBoundNetMask(1, 1);
    uint16_t index = static_cast<uint16_t>(NmsIfIo::GetIfIndex(m_RealIfName.c_str()));
    _mib_if_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_IF_ENTRY_IF_PLATFORM_TYPE | M_IF_ENTRY_IF_PLATFORM_NUMBER |
                      M_IF_ENTRY_IF_INDEX | M_IF_ENTRY_DEFAULT_GATEWAY_ADDR;
    rec.m_IfPlatformType = static_cast<NmsNodeType_t>(1);
    rec.m_IfPlatformNumber = 1;
    rec.m_IfIndex = index;
    rec.m_DefaultGatewayAddr = gateway;
    NosIfAction act;
    act.SetSearchKey(index, 1, 1);
    if (act.FetchForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR(
            "WncInterfaceMgr::%s -> Unable to update interface %d in database, entry not found ",
            kFn, index);
        return QRET_NO_ENTRY;
    }
    if ((addr & mask) != (mask & gateway)) {
        Nos::instance().EndRead();
        CFG_ERROR(
            "WncInterfaceMgr::%s -> Invalid gateway %x. It does not match with the northbound "
            "subnet",
            kFn, gateway);
        return static_cast<int>(0xFFF50011);
    }
    int r = WncIpAddrMgr::Instance()->UpdateDefGatewayIfCfg(index, gateway);
    if (r == QRET_NO_ENTRY) {
        r = m_NetworkFile.UpdateCfgParmIp("GATEWAY", gateway);
        if (r == 0)
            r = m_NetworkFile.GenerateNewCfgFile();
    }
    if (r == 0) {
        CFG_TRACE(NMS_TRFLG, "%s - Updating gateway in db = %x", kFn, gateway);
        DumpInterface(rec);
        NosIf* row = act.GetFirst();
        if (static_cast<uint32_t>(row->m_DefaultGatewayAddr) == gateway)
            r = static_cast<int>(0xFFF5001E);
        row->m_DefaultGatewayAddr = static_cast<int32_t>(gateway);
        act.UpdateCurrentRow();
    }
    Nos::instance().CommitOrReport();
    return r;
}

bool WncInterfaceMgr::IsDefGatewayInNetworkCfg() {
    return m_NetworkFile.GetCfgParmValue("GATEWAY") != nullptr;
}

const char* WncInterfaceMgr::GetHostName() {
    return m_NetworkFile.GetCfgParmValue("HOSTNAME");
}

int WncInterfaceMgr::SetHostName(const char* name) {
    static const char* kFn = "SetHostName";
    if (name == nullptr) {
        CFG_ERROR("WncInterfaceMgr::%s -> Input hostname is null", kFn);
        return QRET_INVALID_PARAM;
    }
    if (!IsValidHostName(name)) {
        CFG_ERROR("WncInterfaceMgr::%s -> Input hostname length %d out of range.", kFn,
                  static_cast<int>(strlen(name)));
        return QRET_INVALID_PARAM;
    }
    const char* current = GetHostName();
    if (current != nullptr && strcmp(current, name) == 0)
        return static_cast<int>(0xFFF5001E);
    int r = m_NetworkFile.UpdateCfgParmString("HOSTNAME", name, static_cast<int>(strlen(name)));
    if (r == 0)
        r = m_NetworkFile.GenerateNewCfgFile();
    if (r != 0)
        return r;
    _nms_naming_type_t naming;
    memset(&naming, 0, sizeof naming);
    naming.m_PlatformType = 1;
    naming.m_PlatformNumber = 1;
    _mib_ipaddr_entry_t ip;
    memset(&ip, 0, sizeof ip);
    ip.m_IfNumber = 1;
    ip.m_FieldMask = 0x3;
    if (WncIpAddrMgr::Instance()->GetIpAddressEntry(naming, ip) != 0) {
        CFG_ERROR("WncInterfaceMgr::%s -> Can not find IpAddr entry for interface number %d", kFn,
                  1);
        return QRET_INVALID_PARAM;
    }
    NmsHostsCfgFile hosts;
    if (hosts.Init("hosts", false) != 0)
        return 0;
    int u = hosts.UpdateHostName(ip.m_IpAddr, name);
    if (u == QRET_NO_ENTRY) {
        CFG_TRACE(NMS_TRFLG,
                  "WncInterfaceMgr::%s -> This is a dhcp ip address so no need to update "
                  "hosts file.",
                  kFn);
        return 0;
    }
    if (u != 0)
        return 0;
    return hosts.GenerateNewCfgFile();
}

}  // namespace Quor

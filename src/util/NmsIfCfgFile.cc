#include "util/NmsIfCfgFile.h"

#include <arpa/inet.h>

#include <string>

#include "util_diag.h"

namespace Quor {

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr char kHostMarker[] = "#Q_HOSTNAME";
constexpr uint32_t kDefaultMask = 0xFF000000;  // 255.0.0.0
constexpr uint32_t kDefaultMtu = 1500;

std::string Dotted(uint32_t hostOrder) {
    struct in_addr a = {htonl(hostOrder)};
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

// ---- interface files ----

int NmsIfCfgFile::UpdateChangesToCfg(FILE* fp) {
    for (const _NmsConfigParm_t* parm : Parms()) {
        if (fprintf(fp, "%s='%s'\n", parm->parm_name, parm->parm_value) < 0)
            return kFileFailure;
    }
    return 0;
}

bool NmsIfCfgFile::GetAddr(const char* name, uint32_t* addr) {
    const char* text = GetCfgParmValue(name);
    struct in_addr a;
    if (!text || inet_pton(AF_INET, text, &a) != 1)
        return false;
    *addr = ntohl(a.s_addr);
    return true;
}

bool NmsIfCfgFile::IsStaticConfig() {
    const char* proto = GetCfgParmValue("BOOTPROTO");
    return !proto || strcmp(proto, "dhcp") != 0;
}

int NmsIfCfgFile::GetIpAssignedType() {
    return IsStaticConfig() ? kAssignStatic : kAssignDhcp;
}

int NmsIfCfgFile::UpdateBootProtocol(int type) {
    if (type == GetIpAssignedType())
        return 0;
    const char* proto = type == kAssignDhcp ? "dhcp" : type == kAssignStatic ? "static" : "none";
    return UpdateCfgParmString("BOOTPROTO", proto, static_cast<int>(strlen(proto)));
}

int NmsIfCfgFile::UpdateIpAddr(uint32_t addr) {
    if (!IsStaticConfig())
        return kInvalidArgument;
    uint32_t mask;
    if (!GetAddr("NETMASK", &mask))
        mask = kDefaultMask;
    int rc = UpdateCfgParmIp("IPADDR", addr);
    if (rc == 0)
        rc = UpdateCfgParmIp("NETWORK", addr & mask);
    return rc;
}

int NmsIfCfgFile::UpdateNetmask(uint32_t mask) {
    uint32_t addr;
    if (!IsStaticConfig() || !GetAddr("IPADDR", &addr))
        return kInvalidArgument;
    int rc = UpdateCfgParmIp("NETMASK", mask);
    if (rc == 0)
        rc = UpdateCfgParmIp("NETWORK", addr & mask);
    return rc;
}

int NmsIfCfgFile::UpdateBroadcastAddr(uint32_t addr) {
    if (!IsStaticConfig())
        return kInvalidArgument;
    return UpdateCfgParmIp("BROADCAST", addr);
}

int NmsIfCfgFile::UpdateDefGatewayAddr(uint32_t addr) {
    if (!IsStaticConfig())
        return kInvalidArgument;
    return UpdateCfgParmIp("GATEWAY", addr);
}

uint32_t NmsIfCfgFile::GetDefGatewayAddr() {
    uint32_t addr;
    return GetAddr("GATEWAY", &addr) ? addr : 0;
}

int NmsIfCfgFile::UpdateMtu(uint32_t mtu) {
    const char* text = GetCfgParmValue("MTU");
    uint32_t current = text ? static_cast<uint32_t>(strtoul(text, nullptr, 10)) : kDefaultMtu;
    if (current == kDefaultMtu && mtu == kDefaultMtu)
        return 0;
    return UpdateCfgParmInt("MTU", mtu);
}

int NmsIfCfgFile::UpdateHwAddr(const unsigned char* mac) {
    if (!mac)
        return kInvalidArgument;
    DeleteCfgParm("HWADDR");
    return UpdateCfgParmMac("MACADDR", mac);
}

// ---- hosts file ----

_NmsConfigParm_t* NmsHostsCfgFile::ParseCommandLine(char* line) {
    if (!line || line[0] == '#' || line[0] == '\n' || line[0] == '\0')
        return nullptr;
    char* name = StripLeadingBlank(line);
    if (!name)
        return nullptr;
    char* nameEnd = name;
    while (*nameEnd && *nameEnd != ' ' && *nameEnd != '\t' && *nameEnd != '\n')
        nameEnd++;
    char* value = nameEnd;
    while (*value == ' ' || *value == '\t' || *value == '\'')
        value++;
    char* end = value;
    while (*end && *end != '\n')
        end++;
    if (value == end)
        return nullptr;
    return NewParm(name, nameEnd - name, value, end - value,
                   "NmsHostCfgFile::ParseCommandLine -> Can't allocate memory NmsConfigParm_t");
}

int NmsHostsCfgFile::UpdateChangesToCfg(FILE* fp) {
    if (fputs("# Do not remove the following line, or various programs\n"
              "# that require network functionality will fail.\n",
              fp) < 0) {
        return kFileFailure;
    }
    for (const _NmsConfigParm_t* parm : Parms()) {
        bool plain =
            strcmp(parm->parm_name, kLoopback) == 0 || strstr(parm->parm_value, kHostMarker);
        int n = plain
                    ? fprintf(fp, "%s\t%s\n", parm->parm_name, parm->parm_value)
                    : fprintf(fp, "%s\t%s\t\t%s\n", parm->parm_name, parm->parm_value, kHostMarker);
        if (n < 0)
            return kFileFailure;
    }
    return 0;
}

int NmsHostsCfgFile::AddIpAddress(uint32_t addr, const char* names) {
    if (!names)
        return kInvalidArgument;
    if (addr == 0) {
        UtilDiag::Trace(UtilDiag::TraceFlag::NmsConfigMgr, "%s: NEW IP is 0.0.0.0. Returning error",
                        "AddIpAddress");
        return kInvalidArgument;
    }
    // The file holds the loopback line and one own line: drop the previous own line.
    for (const _NmsConfigParm_t* parm : Parms()) {
        if (strcmp(parm->parm_name, kLoopback) != 0) {
            std::string old = parm->parm_name;
            DeleteCfgParm(old.c_str());
            break;
        }
    }
    return UpdateCfgParmString(Dotted(addr).c_str(), names, static_cast<int>(strlen(names)));
}

int NmsHostsCfgFile::UpdateHostName(uint32_t addr, const char* name) {
    if (!name)
        return kInvalidArgument;
    if (addr == 0) {
        UtilDiag::Trace(UtilDiag::TraceFlag::NmsConfigMgr, "%s: IP is 0.0.0.0. Returning error",
                        "UpdateHostName");
        return kInvalidArgument;
    }
    std::string key = Dotted(addr);
    if (!GetParmHandle(key.c_str(), false))
        return kNotFound;
    return UpdateCfgParmString(key.c_str(), name, static_cast<int>(strlen(name)));
}

int NmsHostsCfgFile::ReplaceIpAddress(uint32_t oldAddr, uint32_t newAddr) {
    std::string oldKey = Dotted(oldAddr);
    _NmsConfigParm_t* old = GetParmHandle(oldKey.c_str(), false);
    if (!old) {
        UtilDiag::Trace(UtilDiag::TraceFlag::Nms,
                        "NmsHostCfgFile::%s -> Can't find original ip entry %s", "ReplaceIpAddress",
                        oldKey.c_str());
        return kNotFound;
    }
    if (newAddr == 0) {
        UtilDiag::Trace(UtilDiag::TraceFlag::NmsConfigMgr, "%s: NEW IP is 0.0.0.0. Returning error",
                        "ReplaceIpAddress");
        return kInvalidArgument;
    }
    if (newAddr == oldAddr)
        return 0;
    std::string value = old->parm_value;
    int rc =
        UpdateCfgParmString(Dotted(newAddr).c_str(), value.c_str(), static_cast<int>(value.size()));
    if (rc == 0)
        DeleteCfgParm(oldKey.c_str());
    return rc;
}

void NmsHostsCfgFile::RemoveIpAddress(uint32_t addr) {
    DeleteCfgParm(Dotted(addr).c_str());
}

}  // namespace Quor

#include "WncQuorCfgFile.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "agent_common.h"
#include "nms/nms_texts.h"
#include "nodes/WncIpAddrMgr.h"

namespace Quor {

namespace {

// Keys that are never taken from the file (their values are made during the run).
bool NotTakenFromFile(const char* name) {
    return strcmp(name, "WIRELESS_SUBNET_ADDR") == 0 || strcmp(name, "WIRELESS_SUBNET_MASK") == 0 ||
           strcmp(name, "WIRELESS_SUBNET_BCST") == 0 || strcmp(name, "QUOR_MAC") == 0;
}

// One piece of the rewritten file: a text, or a key with its commented default (null: the
// key is left out when absent) and whether an empty line follows it.
struct LayoutItem {
    const char* text;
    const char* key;
    const char* commented;
    bool blankAfter;
};

const LayoutItem kLayout[] = {
    {"#\n# Written by the configuration agent; the previous file is kept as quor.conf.bak.\n"
     "# Lines of keys the controller does not know are not kept.\n"
     "#\n# Quor controller template configuration parameters\n#\n\n",
     nullptr, nullptr, false},
    {nullptr, "NODE_TYPE", nullptr, true},
    {"# The data interface\n", nullptr, nullptr, false},
    {nullptr, "UDP_IF", "eth0", false},
    {nullptr, "REAL_IF", "eth0", false},
    {"\n# Uncomment this if you want a DHCP interface specifically setup.  The DHCP interface\n"
     "# is one that acts as the wired presence of the wireless network.  This is optional\n",
     nullptr, nullptr, false},
    {nullptr, "DHCP_IF", "eth1", false},
    {nullptr, "DHCP_SERVER_IP", "10.12.100.2", false},
    {"\n###\n# Uncomment these and edit, to create unique addresses within our network.\n###\n",
     nullptr, nullptr, false},
    {nullptr, "WIRELESS_SUBNET_ADDR", nullptr, false},
    {nullptr, "WIRELESS_SUBNET_MASK", nullptr, true},
    {nullptr, "QUOR_MAC", nullptr, false},
    {nullptr, "QUOR_ESSID", "quor-default", false},
    {"\n# 802.1X Security\n# Uncomment these and edit.  AUTH_PORT must match port defined on "
     "ASC's.\n",
     nullptr, nullptr, false},
    {nullptr, "RADIUS_IP", "10.0.220.24", false},
    {nullptr, "RADIUS_PORT", "1812", false},
    {nullptr, "RADIUS_SECRET", "vosk", false},
    {nullptr, "AUTH_PORT", nullptr, false},
    {nullptr, "REKEY_PERIOD", "0", false},
    {"\n# ATS-side interface.  For example, tap0 for ATS Emulator, or eth1 for the real board.  "
     "MUST DEFINE THIS.\n",
     nullptr, nullptr, false},
    {nullptr, "ASC_ATS_IF", "tap0", false},
    {nullptr, "HIGH_AVAILABILITY_STATE", "0", false},
    {nullptr, "DISCOVERY", nullptr, false},
    {nullptr, "NODE", nullptr, false},
    {nullptr, "NODEINSTANCE", nullptr, false},
    {nullptr, "ASC_DOUBLETS", nullptr, false},
    {nullptr, "ATS_TRIPLETS", nullptr, false},
    {"\n#This parameter determines the second interface behaviour, values are "
     "redundant/active/none\n",
     nullptr, nullptr, false},
    {nullptr, "SECOND_INTERFACE_MODE", nullptr, false},
};

}  // namespace

int WncQuorCfgFile::Init(const char* path) {
    return Init(path, false);
}

int WncQuorCfgFile::Init(const char* path, bool create) {
    std::map<std::string, std::string> held;
    held.swap(m_Kept);
    int r = NmsCfgFileBase::Init(path, create);
    if (r != 0)
        m_Kept.swap(held);
    else
        m_Modified = false;  // what was changed in memory and not written is gone
    return r;
}

_NmsConfigParm_t* WncQuorCfgFile::ParseCommandLine(char* line) {
    if (line == nullptr || strchr("#\n[}{", line[0]) != nullptr)  // also the empty line
        return nullptr;
    char* eq = strchr(line, '=');
    if (eq == nullptr)
        return nullptr;
    std::string namePart(line, eq - line);
    if (namePart.find("export ") != std::string::npos)
        return nullptr;  // a line of shell form
    size_t start = namePart.find_first_not_of(" \t'\n");
    if (start == std::string::npos || namePart[start] == '#')
        return nullptr;
    std::string name = namePart.substr(start);
    char* value = StripLeadingBlank(eq + 1);
    if (value == nullptr || *value == '#')
        return nullptr;
    size_t valueLen = strcspn(value, "\n");
    if (NotTakenFromFile(name.c_str())) {
        m_Kept[name] = std::string(value, valueLen);
        return nullptr;
    }
    return NewParm(name.data(), name.size(), value, valueLen,
                   "NmsCfgFileBase::ParseCommandLine -> Can't allocate memory NmsConfigParm_t");
}

const char* WncQuorCfgFile::Effective(const char* key) {
    if (const char* v = GetCfgParmValue(key))
        return v;
    auto it = m_Kept.find(key);
    return it == m_Kept.end() ? nullptr : it->second.c_str();
}

void WncQuorCfgFile::WriteKey(FILE* fp, const char* key, const char* commented, bool blankAfter) {
    if (const char* v = Effective(key))
        fprintf(fp, blankAfter ? "%s=%s\n\n" : "%s=%s\n", key, v);
    else if (commented != nullptr)
        fprintf(fp, "#%s=%s\n", key, commented);
}

int WncQuorCfgFile::UpdateChangesToCfg(FILE* fp) {
    if (fp == nullptr)
        return QRET_INVALID_PARAM;
    for (const LayoutItem& item : kLayout) {
        if (item.text != nullptr)
            fputs(item.text, fp);
        else
            WriteKey(fp, item.key, item.commented, item.blankAfter);
    }
    return ferror(fp) ? QRET_HOST_FAILED : 0;
}

int WncQuorCfgFile::GenerateNewCfgFile() {
    if (!m_Modified)
        return 0;
    // The file, and so the backup made from it, owner-only before the new one takes its mode.
    chmod(m_FileName.c_str(), 0600);
    int r = NmsCfgFileBase::GenerateNewCfgFile();
    chmod(m_FileName.c_str(), 0600);
    chmod((m_FileName + ".bak").c_str(), 0600);
    return r;
}

uint32_t WncQuorCfgFile::Address(const char* key) {
    const char* v = GetCfgParmValue(key);
    in_addr a;
    if (v == nullptr || inet_pton(AF_INET, v, &a) != 1)
        return 0;
    return ntohl(a.s_addr);
}

uint32_t WncQuorCfgFile::Number(const char* key) {
    const char* v = GetCfgParmValue(key);
    return v == nullptr ? 0 : static_cast<uint32_t>(strtoul(v, nullptr, 10));
}

int WncQuorCfgFile::GetOneQuorMac(unsigned char* mac) {
    if (mac == nullptr)
        return QRET_NOT_INIT;
    const char* v = GetCfgParmValue("QUOR_MAC");
    if (v == nullptr)
        return QRET_NO_ENTRY;
    sockaddr sa;
    int32_t r = convertEthernetAddrToBinary(v, &sa);
    if (r != 0)
        return r;
    memcpy(mac, sa.sa_data, 6);
    return 0;
}

int WncQuorCfgFile::UpdateRadiusSecret(const char* text) {
    if (text == nullptr)
        return QRET_INVALID_PARAM;
    return UpdateCfgParmString("RADIUS_SECRET", text, static_cast<int>(strlen(text)));
}

int WncQuorCfgFile::UpdateSecondInterfaceMode(const char* text) {
    if (text == nullptr)
        return QRET_INVALID_PARAM;
    return UpdateCfgParmString("SECOND_INTERFACE_MODE", text, static_cast<int>(strlen(text)));
}

int WncQuorCfgFile::CheckWirelessSubnet(const uint32_t* address, const uint32_t* mask) {
    static const char* kFn = "UpdateWirelessSubnetIp";
    uint32_t a = 0, m = 0;
    in_addr parsed;
    auto partner = [&](const char* key, uint32_t& out) {
        const char* v = Effective(key);
        if (v == nullptr || inet_pton(AF_INET, v, &parsed) != 1)
            return false;
        out = ntohl(parsed.s_addr);
        return true;
    };
    if (address != nullptr)
        a = *address;
    else if (!partner("WIRELESS_SUBNET_ADDR", a)) {
        CFG_ERROR("WncQuorCfgFile::%s -> Missing Wireless subnet ip configured",
                  "UpdateWirelessSubnetMask");
        return QRET_INVALID_PARAM;
    }
    if (mask != nullptr)
        m = *mask;
    else if (!partner("WIRELESS_SUBNET_MASK", m)) {
        CFG_ERROR("WncQuorCfgFile::%s -> Missing Wireless sub-netmask configured", kFn);
        return QRET_INVALID_PARAM;
    }
    if (!WncIpAddrMgr::Instance()->IsIpAddressUnique(a, m, 1, 1))
        return QRET_INVALID_PARAM;
    return 0;
}

int WncQuorCfgFile::UpdateWirelessSubnetIp(uint32_t address, uint32_t mask) {
    int r = CheckWirelessSubnet(&address, &mask);
    if (r == 0)
        r = UpdateCfgParmIp("WIRELESS_SUBNET_ADDR", address);
    if (r == 0)
        r = UpdateCfgParmIp("WIRELESS_SUBNET_MASK", mask);
    return r;
}

int WncQuorCfgFile::UpdateWirelessSubnetIp(uint32_t address) {
    int r = CheckWirelessSubnet(&address, nullptr);
    return r != 0 ? r : UpdateCfgParmIp("WIRELESS_SUBNET_ADDR", address);
}

int WncQuorCfgFile::UpdateWirelessSubnetMask(uint32_t mask) {
    int r = CheckWirelessSubnet(nullptr, &mask);
    return r != 0 ? r : UpdateCfgParmIp("WIRELESS_SUBNET_MASK", mask);
}

}  // namespace Quor

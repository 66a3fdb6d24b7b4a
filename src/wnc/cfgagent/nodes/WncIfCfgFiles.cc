// The IP address manager's interface files (ifcfg-<interface>) and hosts file.  The kept
// editors re-read their file before each change, so that a full rewrite made since is
// never overwritten with older contents.
#include <arpa/inet.h>
#include <string.h>

#include "WncInterfaceMgr.h"
#include "WncIpAddrMgr.h"
#include "agent_common.h"
#include "commit_effects.h"
#include "node_names.h"
#include "util/host_names.h"

namespace Quor {

void WncIpAddrMgr::InitPhysIfCfg(const char* name, const unsigned char* mac,
                                 const _mib_ipaddr_entry_t& record) {
    if (name == nullptr || mac == nullptr) {
        CFG_ERROR("WncIpAddrMgr::%s -> NULL = pIfName for IfIndex = %d", "InitPhysIfCfg",
                  record.m_IfIndex);
        return;
    }
    static const unsigned char zero[6] = {0, 0, 0, 0, 0, 0};
    if (memcmp(mac, zero, 6) == 0 || m_IfCfg.count(record.m_IfIndex) != 0)
        return;
    std::string file = IfCfgFileName(name);
    if (file.empty())
        return;
    auto editor = std::make_unique<NmsIfCfgFile>();
    int r = editor->Init(file.c_str(), false);
    if (r != 0) {
        CFG_ERROR("WncIpAddrMgr::%s -> Unable to Init NmsIfCfgFile for IfIndex = %d. Error = %x",
                  "InitPhysIfCfg", record.m_IfIndex, r);
        return;
    }
    m_IfCfg[record.m_IfIndex] = std::move(editor);
    m_IfCfgNames[record.m_IfIndex] = file;
}

NmsIfCfgFile* WncIpAddrMgr::Editor(uint32_t ifIndex) {
    auto it = m_IfCfg.find(ifIndex);
    if (it == m_IfCfg.end())
        return nullptr;
    auto fresh = std::make_unique<NmsIfCfgFile>();
    if (fresh->Init(m_IfCfgNames[ifIndex].c_str(), false) != 0)
        return nullptr;
    it->second = std::move(fresh);
    return it->second.get();
}

int WncIpAddrMgr::UpdatePhysIfCfg(const _mib_ipaddr_entry_t& rec) {
    NmsIfCfgFile* cfg = Editor(rec.m_IfIndex);
    if (cfg == nullptr)
        return QRET_NO_ENTRY;
    int type;
    if (rec.m_FieldMask & M_IPADDR_ENTRY_ASSIGNED_TYPE) {
        int r = cfg->UpdateBootProtocol(rec.m_AssignedType);
        if (r != 0)
            return r;
        type = rec.m_AssignedType;
    } else {
        type = cfg->GetIpAssignedType() == NmsIfCfgFile::kAssignDhcp ? NmsIfCfgFile::kAssignDhcp
                                                                     : NmsIfCfgFile::kAssignStatic;
    }
    if (type == NmsIfCfgFile::kAssignStatic) {
        int r = 0;
        if (rec.m_FieldMask & M_IPADDR_ENTRY_IP_ADDR)
            r = cfg->UpdateIpAddr(rec.m_IpAddr);
        if (r == 0 && (rec.m_FieldMask & M_IPADDR_ENTRY_NET_MASK))
            r = cfg->UpdateNetmask(rec.m_NetMask);
        if (r == 0 && (rec.m_FieldMask & M_IPADDR_ENTRY_BROADCAST_ADDR))
            cfg->UpdateBroadcastAddr(rec.m_BroadcastAddr);
    }
    return cfg->GenerateNewCfgFile();
}

int WncIpAddrMgr::UpdateDefGatewayIfCfg(uint32_t ifIndex, uint32_t gateway) {
    NmsIfCfgFile* cfg = Editor(ifIndex);
    if (cfg == nullptr || !cfg->IsStaticConfig())
        return QRET_INVALID_PARAM;
    int r = cfg->UpdateDefGatewayAddr(gateway);
    return r == 0 ? cfg->GenerateNewCfgFile() : r;
}

void WncIpAddrMgr::RestoreIfCfgOnUndo(uint32_t ifIndex) {
    auto it = m_IfCfgNames.find(ifIndex);
    if (it != m_IfCfgNames.end())
        RestoreFileOnUndo(it->second);
}

int WncIpAddrMgr::UpdateMtuIfCfg(uint32_t ifIndex, uint32_t mtu) {
    NmsIfCfgFile* cfg = Editor(ifIndex);
    if (cfg == nullptr)
        return QRET_INVALID_PARAM;
    const char* cur = cfg->GetCfgParmValue("MTU");
    if ((cur == nullptr || strcmp(cur, "1500") == 0) && mtu == 1500)
        return 0;
    int r = cfg->UpdateMtu(mtu);
    return r == 0 ? cfg->GenerateNewCfgFile() : r;
}

int WncIpAddrMgr::UpdateHwAddrIfCfg(uint32_t ifIndex, const unsigned char* mac) {
    NmsIfCfgFile* cfg = Editor(ifIndex);
    if (cfg == nullptr || mac == nullptr)
        return QRET_INVALID_PARAM;
    int r = cfg->UpdateHwAddr(mac);
    return r == 0 ? cfg->GenerateNewCfgFile() : r;
}

uint32_t WncIpAddrMgr::GetDefGatewayIfCfg(uint32_t ifIndex) {
    NmsIfCfgFile* cfg = Editor(ifIndex);
    return cfg == nullptr ? 0 : cfg->GetDefGatewayAddr();
}

int WncIpAddrMgr::UpdateHostsCfg(const _mib_ipaddr_entry_t& rec, const _mib_ipaddr_entry_t& old) {
    bool hasAddr = rec.m_FieldMask & M_IPADDR_ENTRY_IP_ADDR;
    bool hasType = rec.m_FieldMask & M_IPADDR_ENTRY_ASSIGNED_TYPE;
    bool removeOld = false, addNew = false;
    if (!hasAddr && hasType) {
        addNew = rec.m_AssignedType == IF_IP_ASSIGNMENT_STATIC;
        removeOld = !addNew;
    } else if (hasAddr && !hasType) {
        removeOld = addNew = old.m_AssignedType == IF_IP_ASSIGNMENT_STATIC;
    } else if (hasAddr && hasType) {
        removeOld = addNew = rec.m_AssignedType == IF_IP_ASSIGNMENT_STATIC;
    }
    if (!removeOld && !addNew)
        return 0;
    NmsHostsCfgFile hosts;
    int r = hosts.Init("hosts", true);
    if (r != 0)
        return r;
    if (addNew && rec.m_IpAddr == 0)
        return QRET_INVALID_PARAM;
    if (removeOld && old.m_IpAddr != 0)
        hosts.RemoveIpAddress(old.m_IpAddr);
    if (addNew) {
        const char* host = WncInterfaceMgr::Instance()->GetHostName();
        r = hosts.AddIpAddress(rec.m_IpAddr, host ? host : "");
        if (r != 0)
            return r;
    }
    return hosts.GenerateNewCfgFile();
}

int WncIpAddrMgr::SetHostNameInHostsCfg(uint32_t addr, const char* name) {
    if (name == nullptr || addr == 0 || !IsValidHostName(name))
        return QRET_INVALID_PARAM;
    NmsHostsCfgFile hosts;
    if (hosts.Init("hosts", false) != 0)
        return 0;
    if (hosts.UpdateHostName(addr, name) != 0)
        return 0;
    return hosts.GenerateNewCfgFile();
}

}  // namespace Quor

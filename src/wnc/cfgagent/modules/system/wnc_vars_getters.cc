// The controller-wide values that the rest of the agent reads.  Those of the settings row
// open their own table action on the calling thread and commit before they return.
#include <stdlib.h>
#include <string.h>
#include <sys/sysinfo.h>

#include "WncCmWncVars.h"
#include "agent_common.h"
#include "nodes/WncInterfaceMgr.h"
#include "radio/WncCmCountryProfile.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// Calls read with the settings row (key 1) when there is one; whether there was.
template <class F>
bool WithRow(F read) {
    NosWncVarsAction action;
    action.SetSearchKey(1);
    bool found = action.Fetch() > 0;
    if (found)
        read(*action.GetFirst());
    Nos::instance().EndRead();
    return found;
}

// text into buffer: at most size - 1 characters, terminated.
char* CopyText(const std::string& text, char* buffer, size_t size) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

void DbFailed(const char* fn) {
    CFG_ERROR("WncCmWncVars::%s Db operation failed", fn);
}

}  // namespace

uint32_t WncCmWncVars::systemUpTime() {
    struct sysinfo info;
    if (sysinfo(&info) != 0) {
        CFG_ERROR("WncCmWncVars::%s -> sysinfo failed: %s", "systemUpTime", strerror(errno));
        return 0;
    }
    return static_cast<uint32_t>(info.uptime);
}

const char* WncCmWncVars::GetNameDescr() const {
    return m_Descr.c_str();
}

uint32_t WncCmWncVars::GetStatPollingPeriod() const {
    uint32_t v = 0;
    WithRow([&](const NosWncVars& r) { v = static_cast<uint32_t>(r.m_StatPollingPeriod); });
    return v;
}

uint32_t WncCmWncVars::GetAuditPeriod() const {
    uint32_t v = 0;
    WithRow([&](const NosWncVars& r) { v = static_cast<uint32_t>(r.m_AuditPeriod); });
    return v;
}

char* WncCmWncVars::GetSoftwareVersion(char* buffer, size_t size) {
    if (buffer == nullptr || size < 2)
        return nullptr;
    std::string v;
    WithRow([&](const NosWncVars& r) { v = r.m_SoftwareVersion ? r.m_SoftwareVersion : ""; });
    return CopyText(v, buffer, size);
}

char* WncCmWncVars::GetSerialNumber(char* buffer, size_t size) {
    if (buffer == nullptr || size < 2)
        return nullptr;
    std::string v;
    WithRow([&](const NosWncVars& r) { v = r.m_SerialNumber ? r.m_SerialNumber : ""; });
    return CopyText(v, buffer, size);
}

bool WncCmWncVars::IsAutoApUpgradeEnabled() {
    int v = NMS_ON;
    WithRow([&](const NosWncVars& r) { v = r.m_AutoApUpgrade; });
    return v == NMS_ON;
}

bool WncCmWncVars::IsTopoUpdateEnabled() {
    int v = NMS_ON;
    WithRow([&](const NosWncVars& r) { v = r.m_TopoUpdate; });
    return v == NMS_ON;
}

NmsWlanOptimize_t WncCmWncVars::GetWlanOptimization() {
    int v = OPTIMIZE_NONE;
    WithRow([&](const NosWncVars& r) { v = r.m_WlanOptimization; });
    return static_cast<NmsWlanOptimize_t>(v);
}

char* WncCmWncVars::GetAtsDefaultInitScriptPath() {
    std::string v;
    WithRow([&](const NosWncVars& r) { v = r.m_AtsDefInitScript ? r.m_AtsDefInitScript : ""; });
    return v.empty() ? nullptr : strdup(v.c_str());
}

unsigned char* WncCmWncVars::GetOneQuorMac(unsigned char* mac) {
    if (mac == nullptr)
        return nullptr;
    WncInterfaceMgr* ifs = WncInterfaceMgr::Instance();
    if (ifs->IsBridging())
        return ifs->GetNorthBoundMac(1, 1, mac);
    return m_QuorCfgFile.GetOneQuorMac(mac) == 0 ? mac : nullptr;
}

uint32_t WncCmWncVars::GetVirtualSubnet(uint32_t& mask) {
    uint32_t address = 0;
    WithRow([&](const NosWncVars& r) {
        address = static_cast<uint32_t>(r.m_VirtualIpAddress);
        mask = static_cast<uint32_t>(r.m_VirtualNetMask);
    });
    return address;
}

uint32_t WncCmWncVars::GetDhcpServerIp() {
    return m_QuorCfgFile.GetDhcpServerIp();
}

NmsControllerHwType_t WncCmWncVars::GetControllerHwType() const {
    int v = WNC_UNKNOWN_MODEL;
    WithRow([&](const NosWncVars& r) { v = r.m_HwType; });
    return static_cast<NmsControllerHwType_t>(v);
}

NmsBonding_t WncCmWncVars::GetControllerBondingState() const {
    int v = BONDING_SINGLE;
    WithRow([&](const NosWncVars& r) { v = r.m_Bonding; });
    return static_cast<NmsBonding_t>(v);
}

uint8_t WncCmWncVars::GetControllerIndex() const {
    int v = 0;
    WithRow([&](const NosWncVars& r) { v = r.m_ControllerIndex; });
    return static_cast<uint8_t>(v);
}

uint32_t WncCmWncVars::GetStationAgingOutPeriod() const {
    uint32_t v = 0;
    WithRow([&](const NosWncVars& r) { v = static_cast<uint32_t>(r.m_StationAgingOutPeriod); });
    return v;
}

NmsBgRadioMode_t WncCmWncVars::GetBgRadioMode() const {
    int v = NON_VIRTUAL_MODE;  // the first start's value
    if (!WithRow([&](const NosWncVars& r) { v = r.m_BgRadioMode; }))
        DbFailed("GetBgRadioMode");
    return static_cast<NmsBgRadioMode_t>(v);
}

uint32_t WncCmWncVars::GetAthSifs() const {
    uint32_t v = 16;
    if (!WithRow([&](const NosWncVars& r) { v = static_cast<uint32_t>(r.m_AthSifs); }))
        DbFailed("GetAthSifs");
    return v;
}

NmsEnableDisable_t WncCmWncVars::GetDFS() const {
    int v = 1;
    if (!WithRow([&](const NosWncVars& r) { v = r.m_DFS; }))
        DbFailed("GetDFS");
    return static_cast<NmsEnableDisable_t>(v);
}

char* WncCmWncVars::GetCountryCodeFromDb(char* buffer, unsigned size) {
    static const char* kFn = "GetCountryCodeFromDb";
    if (buffer == nullptr || size == 0) {
        CFG_ERROR("WncCmWncVars::%s -> Invalid input", kFn);
        return nullptr;
    }
    std::string code;
    if (!WithRow([&](const NosWncVars& r) { code = r.m_CountryCode ? r.m_CountryCode : ""; })) {
        DbFailed(kFn);
        return nullptr;
    }
    if (code.size() >= size) {
        CFG_ERROR("WncCmWncVars::%s -> buffer size too small (%d -> %d)", kFn,
                  static_cast<int>(size), static_cast<int>(code.size()));
        return nullptr;
    }
    return CopyText(code, buffer, size);
}

void WncCmWncVars::UpdateCountryCodeInDb() {
    _mib_wnc_vars_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_WNC_VARS_NODE_ID | M_WNC_VARS_COUNTRY_CODE;
    rec.m_NodeId = 1;
    rec.m_CountryCode = WncCmCountryProfile::Instance()->GetCountryCode();
    if (!UpdateRowFields(1, rec))
        DbFailed("UpdateCountryCodeInDb");
}

bool WncCmWncVars::UpdateRowFields(int16_t nodeId, _mib_wnc_vars_t& rec) {
    NosWncVarsAction action;
    action.SetSearchKey(nodeId);
    bool found = action.FetchForUpdate() > 0;
    if (found) {
        action.GetFirst()->SetSomeFieldsUsing(rec);
        action.UpdateCurrentRow();
    }
    Nos::instance().CommitOrReport();
    return found;
}

const char* WncCmWncVars::GetEssId() {
    return m_QuorCfgFile.GetEssId();
}

uint32_t WncCmWncVars::GetRadiusIp() {
    return m_QuorCfgFile.GetRadiusIp();
}

uint32_t WncCmWncVars::GetRadiusPort() {
    return m_QuorCfgFile.GetRadiusPort();
}

const char* WncCmWncVars::GetRadiusSecret() {
    return m_QuorCfgFile.GetRadiusSecret();
}

NmsAvailabilityStatus_t WncCmWncVars::GetEncryptionModuleStatus() {
    return m_PciCfgFile.IsVpnEncryptionModuleAvail() ? AVAIL_STATUS_ONLINE
                                                     : AVAIL_STATUS_NOT_INSTALLED;
}

const char* WncCmWncVars::GetRealIfName() {
    return m_QuorCfgFile.GetRealIfName();
}

const char* WncCmWncVars::GetSecondRealIfName() const {
    // The model comes from the environment alone, so the CPU list itself is not read.
    switch (WncCpuInfoCfgFile::GetControllerModelType()) {
        case WNC_CN02:
        case WNC_CN03:
            return "eth0";
        case WNC_CN08:
        case WNC_CN06:
        case WNC_CN07:
            return "eth7";
        default:
            return "eth1";
    }
}

}  // namespace Quor

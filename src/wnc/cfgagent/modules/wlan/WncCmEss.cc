// The ESS lookups of the AP manager over the ESS table.
#include "WncCmEss.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "agent_common.h"
#include "named_rows.h"
#include "nodes/ap_manager.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// The text fields of an ESS record, for owned copies.
#define QUOR_ESS_TEXTS(X)              \
    X(m_EssId)                         \
    X(m_SsId)                          \
    X(m_SecurityProfileName)           \
    X(m_PrimaryAccountingRadiusName)   \
    X(m_SecondaryAccountingRadiusName) \
    X(m_PrimaryAccountingRadiusSecret) \
    X(m_SecondaryAccountingRadiusSecret) X(m_VlanName) X(m_GreName) X(m_EssIDOverflowFrom)

void OwnTexts(_mib_ess_t& e) {
#define QUOR_OWN(F) e.F = e.F ? strdup(e.F) : nullptr;
    QUOR_ESS_TEXTS(QUOR_OWN)
#undef QUOR_OWN
}

void SetBytes(NmsByteArray_t& a, const char* text) {
    size_t n = text ? strnlen(text, NMS_BYTE_ARRAY_SIZE) : 0;
    memset(&a, 0, sizeof a);
    if (n > 0)
        memcpy(a.m_Buf, text, n);
    a.m_Length = static_cast<uint32_t>(n);
}

// Reads the row into e (texts owned); false when there is none.
bool ReadRow(NosEssAction& a, _mib_ess_t& e) {
    NosEss* row = a.GetFirst();
    if (row == nullptr)
        return false;
    _mib_ess_t r{};
    row->CopyTo(r);
    OwnTexts(r);
    e = r;
    return true;
}

struct Rates {
    NmsBitmask_t base = 0, supported = 0;
    bool known = true;
};
// The two rate columns of each radio mode.
using RateColumn = decltype(NosEss::m_BaseTxRates) NosEss::*;
struct ModeRates {
    NmsAtsIfConfigModeType_t mode;
    RateColumn base, supported;
};
constexpr ModeRates kModeRates[] = {
    {ATS_CONFIG_B_MODE, &NosEss::m_BaseTxRates, &NosEss::m_SupportedTxRates},
    {ATS_CONFIG_A_MODE, &NosEss::m_ABaseTxRates, &NosEss::m_ASupportedTxRates},
    {ATS_CONFIG_G_MODE, &NosEss::m_GBaseTxRates, &NosEss::m_GSupportedTxRates},
    {ATS_CONFIG_BG_MODE, &NosEss::m_BGBaseTxRates, &NosEss::m_BGSupportedTxRates},
    {ATS_CONFIG_BGN_MODE, &NosEss::m_BGNBaseTxRates, &NosEss::m_BGNSupportedTxRates},
    {ATS_CONFIG_AN_MODE, &NosEss::m_ANBaseTxRates, &NosEss::m_ANSupportedTxRates},
};

Rates RatesFor(const NosEss& r, NmsAtsIfConfigModeType_t mode) {
    for (const ModeRates& m : kModeRates)
        if (m.mode == mode)
            return {static_cast<NmsBitmask_t>(r.*m.base),
                    static_cast<NmsBitmask_t>(r.*m.supported)};
    Rates unknown;
    unknown.known = false;
    return unknown;
}

}  // namespace

uint16_t WncCmEss::GetEssIdIndex(const char* name, size_t length) {
    if (name == nullptr || length == 0 || name[0] == '\0')
        return 0;
    std::string key(name, strnlen(name, length));
    NosEssAction a;
    short number = 0;
    uint16_t r =
        a.ObtainNumberByEssid(&number, key.c_str()) == 0 ? static_cast<uint16_t>(number) : 0;
    Nos::instance().Commit();
    return r;
}

int WncCmEss::GetEss(_mib_ess_t& ess) {
    NosEssAction a;
    int n;
    if (ess.m_EssId != nullptr && ess.m_EssId[0] != '\0') {
        n = a.FetchByKey("m_EssId", ess.m_EssId);
    } else {
        int16_t number = static_cast<int16_t>(ess.m_EssIdNumber);
        n = a.FetchByKey("m_EssIdNumber", &number);
    }
    bool ok = n > 0 && ReadRow(a, ess);
    Nos::instance().Commit();
    return ok ? 0 : QRET_NO_ENTRY;
}

int WncCmEss::GetAllEssIds(std::list<_mib_ess_t*>& list) {
    NosEssAction a;
    a.FetchAll();
    for (NosEss* row = a.GetFirst(); row != nullptr; row = a.GetNext()) {
        auto* e = static_cast<_mib_ess_t*>(calloc(1, sizeof(_mib_ess_t)));
        if (e == nullptr) {
            Nos::instance().Commit();
            CleanupEssIdList(list);
            return QRET_NO_MEMORY;
        }
        row->CopyTo(*e);
        OwnTexts(*e);
        list.push_back(e);
    }
    Nos::instance().Commit();
    return list.empty() ? QRET_NO_ENTRY : 0;
}

void WncCmEss::DeallocateEntry(_mib_ess_t& e) {
#define QUOR_FREE(F)              \
    free(const_cast<char*>(e.F)); \
    e.F = nullptr;
    QUOR_ESS_TEXTS(QUOR_FREE)
#undef QUOR_FREE
}

void WncCmEss::CleanupEssIdList(std::list<_mib_ess_t*>& list) {
    for (auto* e : list) {
        DeallocateEntry(*e);
        free(e);
    }
    list.clear();
}

int WncCmEss::GetBaseAndSupportTxRate(const char* name, size_t length,
                                      NmsAtsIfConfigModeType_t mode, NmsBitmask_t* base,
                                      NmsBitmask_t* supported) {
    if (name == nullptr)
        return QRET_INVALID_PARAM;
    std::string key(name, strnlen(name, length));
    NosEssAction a;
    int r = QRET_NO_ENTRY;
    if (a.FetchByKey("m_EssId", key.c_str()) > 0) {
        Rates x = RatesFor(*a.GetFirst(), mode);
        if (!x.known) {
            CFG_ERROR("WncCmEss::%s -> Unknown radio mode %d for ESS %s", "GetBaseAndSupportTxRate",
                      mode, key.c_str());
            r = QRET_INVALID_PARAM;
        } else {
            *base = x.base;
            *supported = x.supported;
            r = 0;
        }
    }
    Nos::instance().Commit();
    return r;
}

int WncCmEss::FillInService(uint16_t essNumber, NmsAtsIfConfigModeType_t mode, uint16_t nodeId,
                            uint16_t radio, _mib_service_t& s) {
    (void)nodeId;
    (void)radio;
    NosEssAction a;
    int16_t number = static_cast<int16_t>(essNumber);
    if (a.FetchByKey("m_EssIdNumber", &number) <= 0) {
        Nos::instance().Commit();
        return QRET_NO_ENTRY;
    }
    const NosEss& r = *a.GetFirst();
    s.m_EssIdIndex = essNumber;
    free(const_cast<char*>(s.m_SsId));
    s.m_SsId = strdup(r.m_SsId ? r.m_SsId : "");
    SetBytes(s.m_SecurityProfileName, r.m_SecurityProfileName);
    s.m_SendBeacons = static_cast<NmsOnOff_t>(r.m_SendBeacons);
    s.m_PublishEssId = static_cast<NmsOnOff_t>(r.m_PublishEssId);
    s.m_BeaconInterval = static_cast<uint32_t>(r.m_BeaconInterval);
    s.m_DTIMPeriod = static_cast<uint8_t>(r.m_DTIMPeriod);
    s.m_AllowMulticast = static_cast<NmsOnOff_t>(r.m_AllowMulticast);
    s.m_EnableSilentClient = static_cast<NmsOnOff_t>(r.m_EnableSilentClient);
    s.m_BeaconCoordinationMode =
        static_cast<NmsBeaconCoordinationMode_t>(r.m_BeaconCoordinationMode);
    s.m_EnableWMM = static_cast<NmsOnOff_t>(r.m_EnableWMM);
    s.m_EnableAPSD = static_cast<NmsOnOff_t>(r.m_EnableAPSD);
    s.m_VlanSupport = static_cast<NmsVlanType_t>(r.m_VlanSupport);
    s.m_BzoneType = static_cast<NmsBzoneType_t>(r.m_BzoneType);
    s.m_DataplaneMode = static_cast<NmsDataplaneMode_t>(r.m_DataplaneMode);
    s.m_MulticastMACTransparency = static_cast<NmsOnOff_t>(r.m_MulticastMACTransparency);
    s.m_ApVlanTag = static_cast<uint32_t>(r.m_ApVlanTag);
    s.m_EnableApVlanPriority = static_cast<NmsOnOff_t>(r.m_EnableApVlanPriority);
    s.m_BandSteering = static_cast<NmsBandSteeringMode_t>(r.m_BandSteering);
    s.m_BandSteeringTimeout = static_cast<uint32_t>(r.m_BandSteeringTimeout);
    s.m_EfOverride = static_cast<NmsOnOff_t>(r.m_EfOverride);
    s.m_PapBroadcastSsid = static_cast<NmsPapBroadcastSsidMode_t>(r.m_PapBroadcastSsid);
    SetBytes(s.m_EssIDOverflowFrom, r.m_EssIDOverflowFrom);
    Rates x = RatesFor(r, mode);
    s.m_BaseTxRates = x.base;
    s.m_SupportedTxRates = x.supported;
    s.m_FieldMask |= M_SERVICE_ESS_ID_INDEX | M_SERVICE_SS_ID | M_SERVICE_SECURITY_PROFILE_NAME |
                     M_SERVICE_SEND_BEACONS | M_SERVICE_PUBLISH_ESS_ID | M_SERVICE_BEACON_INTERVAL |
                     M_SERVICE_D_T_I_M_PERIOD | M_SERVICE_ALLOW_MULTICAST |
                     M_SERVICE_ENABLE_SILENT_CLIENT | M_SERVICE_BEACON_COORDINATION_MODE |
                     M_SERVICE_ENABLE_W_M_M | M_SERVICE_ENABLE_A_P_S_D | M_SERVICE_VLAN_SUPPORT |
                     M_SERVICE_BZONE_TYPE | M_SERVICE_SUPPORTED_TX_RATES | M_SERVICE_BASE_TX_RATES |
                     M_SERVICE_DataplaneMode | M_SERVICE_MulticastMACTransparency |
                     M_SERVICE_ApVlanTag | M_SERVICE_EnableApVlanPriority | M_SERVICE_BandSteering |
                     M_SERVICE_BandSteeringTimeout | M_SERVICE_EfOverride |
                     M_SERVICE_PapBroadcastSsid | M_SERVICE_EssIDOverflowFrom;
    Nos::instance().Commit();
    return 0;
}

bool WncCmEss::IsVlanUsed(const char* vlanName) {
    return vlanName != nullptr && AnyRow<NosEssAction>([&](const NosEss& r) {
               return r.m_VlanSupport != VLAN_NONE && SameName(r.m_VlanName, vlanName);
           });
}

bool WncCmEss::IsGREUsed(const char* greName) {
    return greName != nullptr && AnyRow<NosEssAction>([&](const NosEss& r) {
               return r.m_VlanSupport == VLAN_GRE && SameName(r.m_GreName, greName);
           });
}

bool WncCmEss::IsSecurityProfileUsed(const char* name) {
    return name != nullptr && AnyRow<NosEssAction>([&](const NosEss& r) {
               return SameName(r.m_SecurityProfileName, name);
           });
}

int WncCmEss::NotifySecurityProfileChanges(_mib_security_profile_t& profile) {
    std::vector<uint16_t> numbers;
    NosEssAction a;
    if (profile.m_Name != nullptr && a.FetchAll() > 0)
        for (NosEss* r = a.GetFirst(); r != nullptr; r = a.GetNext())
            if (SameName(r->m_SecurityProfileName, profile.m_Name))
                numbers.push_back(static_cast<uint16_t>(r->m_EssIdNumber));
    Nos::instance().Commit();
    if (numbers.empty())
        return QRET_NO_ENTRY;
    for (uint16_t number : numbers)
        if (WncAtsMgr::Instance()->SendAtsServices(number, profile) != 0)
            CFG_ERROR("WncCmEss::%s -> Fail to create and send services for essIndex %d",
                      "NotifySecurityProfileChanges", number);
    // The ESS's own notification with its newly derived key belongs to the ESS requests.
    return 0;
}

bool WncCmEss::IsRadiusProfileUsed(const char* name) {
    return name != nullptr && AnyRow<NosEssAction>([&](const NosEss& r) {
               return SameName(r.m_PrimaryAccountingRadiusName, name) ||
                      SameName(r.m_SecondaryAccountingRadiusName, name);
           });
}

}  // namespace Quor

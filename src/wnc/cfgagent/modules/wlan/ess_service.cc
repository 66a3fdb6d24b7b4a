// What the other parts of the agent ask of the ESS module: the ESS part of the AP service
// records and their masks, look-ups by name and number, the is-used tests, and the
// notifications other modules have the ESS module send.  Each look-up reads the table
// through a cursor of its own and commits before it returns.
#include <stdlib.h>
#include <string.h>

#include <list>
#include <string>
#include <vector>

#include "WncCmEss.h"
#include "agent_common.h"
#include "cfg_module_headers.h"
#include "ess_fields.h"
#include "named_rows.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace EssFields;

namespace {

void SetBytes(NmsByteArray_t& a, const char* text) {
    size_t n = text ? strnlen(text, NMS_BYTE_ARRAY_SIZE - 1) : 0;
    memset(&a, 0, sizeof a);
    if (n > 0)
        memcpy(a.m_Buf, text, n);
    a.m_Length = static_cast<uint32_t>(n);
}

// The row of that ESS number copied into e (its texts pointing into the row until the
// commit that f's caller makes); false when there is none.
template <class F>
auto WithNumber(uint16_t number, F f) -> decltype(f(std::declval<const NosEss&>())) {
    NosEssAction act;
    int16_t key = static_cast<int16_t>(number);
    static const NosEss kNone{};  // number 0: no profile
    const NosEss* row = act.FetchByKey("m_EssIdNumber", &key) > 0 ? act.GetFirst() : nullptr;
    auto r = f(row != nullptr ? *row : kNone);
    Nos::instance().EndRead();
    return r;
}

// The hardware types whose radios never carry a virtual BSS, and those that carry none
// in 802.11a mode or without the controller's virtual B/G mode.
bool NeverVirtual(uint32_t hw) {
    return hw == SK02_AP1 || hw == SK02_AP2 || hw == ATS_RN06;
}
bool VirtualOnlyInBg(uint32_t hw) {
    return hw == ATS_RN03 || hw == ATS_RN04;
}

// ESS field -> service field, for the mask operations: whether a missing ESS bit clears
// the service bit.
struct MaskMap {
    uint64_t essBits;
    int serviceBit;
    bool clears;
};
constexpr MaskMap kMaskMap[] = {
    {M_ESS_SsId, 2, true},
    {M_ESS_SendBeacons, 4, true},
    {M_ESS_PublishEssId, 5, true},
    {M_ESS_BeaconInterval, 8, true},
    {M_ESS_SecurityProfileName, 15, true},
    {M_ESS_DTIMPeriod, 16, true},
    {M_ESS_AllowMulticast, 17, true},
    {M_ESS_EnableSilentClient, 18, true},
    {M_ESS_BeaconCoordinationMode, 19, true},
    {M_ESS_APsShareChannelAndBssId, 33, true},
    {M_ESS_VlanSupport, 36, true},
    {M_ESS_EnableWMM, 31, true},
    {M_ESS_BzoneType, 37, true},
    {M_ESS_EfOverride, 42, true},
    {M_ESS_PapBroadcastSsid, 43, true},
    {M_ESS_SupportedTxRates | M_ESS_ASupportedTxRates | M_ESS_GSupportedTxRates |
         M_ESS_BGSupportedTxRates | M_ESS_BGNSupportedTxRates | M_ESS_ANSupportedTxRates,
     22, false},
    {M_ESS_BaseTxRates | M_ESS_ABaseTxRates | M_ESS_GBaseTxRates | M_ESS_BGBaseTxRates |
         M_ESS_BGNBaseTxRates | M_ESS_ANBaseTxRates,
     23, false},
    {M_ESS_BGNSupportedHTTxRates | M_ESS_ANSupportedHTTxRates, 24, false},
    {M_ESS_BGNBaseHTTxRates | M_ESS_ANBaseHTTxRates, 25, false},
    {M_ESS_DataplaneMode, 39, false},
};

// The service bits FillInService marks (bit 50, the overflow name, only with a name).
constexpr int kFilledBits[] = {0,  1,  2,  4,  5,  8,  15, 16, 17, 18, 19, 22, 23, 24,
                               25, 31, 32, 33, 36, 37, 39, 41, 44, 45, 46, 47, 48, 49};

}  // namespace

int WncCmEss::FillInService(uint16_t essNumber, NmsAtsIfConfigModeType_t mode, uint16_t nodeId,
                            uint16_t radio, _mib_service_t& s) {
    static const char* kFn = "FillInService";
    NmsBgRadioMode_t bgMode = WncCmWncVars::Instance()->GetBgRadioMode();
    uint32_t hw = WncAtsMgr::Instance()->GetAtsHwType(nodeId);
    NmsAtsRfType_t card = WncIf802Mgr::Instance()->GetRfCardType(nodeId, radio);
    NmsOnOff_t bzone = WncIf802Mgr::Instance()->GetIfRf6Rf7BzoneMode(nodeId, radio);
    if (hw == 0) {
        CFG_ERROR("WncCmEss::%s - Could not determine hardware type for ATS [%u]", kFn, nodeId);
        return QRET_FAILED;
    }
    // A record of its own: the AP manager calls this from its threads too.
    _mib_ess_t e{};
    bool found = WithNumber(essNumber, [&](const NosEss& row) {
        if (row.m_EssIdNumber == 0)
            return false;
        row.CopyTo(e);
        return MakeCopy(e) == 0;
    });
    if (!found) {
        DeallocateEntry(e);
        CFG_ERROR("WncCmEss::%s - can't find ess index %d from DB", kFn, essNumber);
        return QRET_FAILED;
    }
    s.m_EssIdIndex = essNumber;
    SetBytes(s.m_EssId, e.m_EssId);
    free(const_cast<char*>(s.m_SsId));
    s.m_SsId = strdup(Text(e.m_SsId));
    s.m_SendBeacons = e.m_SendBeacons;
    s.m_PublishEssId = e.m_PublishEssId;
    s.m_DTIMPeriod = e.m_DTIMPeriod;
    s.m_AllowMulticast = e.m_AllowMulticast;
    s.m_EnableSilentClient = e.m_EnableSilentClient;
    s.m_BeaconInterval = e.m_BeaconInterval;
    s.m_BeaconCoordinationMode = e.m_BeaconCoordinationMode;
    s.m_BzoneType = e.m_BzoneType;
    s.m_VlanSupport = e.m_VlanSupport;
    s.m_EnableWMM = e.m_EnableWMM;
    s.m_EnableAPSD = e.m_EnableAPSD;
    s.m_DataplaneMode = e.m_DataplaneMode;
    s.m_MulticastMACTransparency = e.m_MulticastMACTransparency;
    s.m_ApVlanTag = e.m_ApVlanTag;
    s.m_EnableApVlanPriority = e.m_EnableApVlanPriority;
    s.m_BandSteering = e.m_BandSteering;
    s.m_BandSteeringTimeout = e.m_BandSteeringTimeout;
    s.m_EfOverride = e.m_EfOverride;
    s.m_PapBroadcastSsid = e.m_PapBroadcastSsid;
    SetBytes(s.m_SecurityProfileName, e.m_SecurityProfileName);
    SetBytes(s.m_EssIDOverflowFrom, e.m_EssIDOverflowFrom);
    if (NeverVirtual(hw) ||
        (VirtualOnlyInBg(hw) && (bgMode == NON_VIRTUAL_MODE || mode == ATS_CONFIG_A_MODE)) ||
        ((card == ATS_RF_6 || card == ATS_RF_7) && bzone == NMS_OFF))
        s.m_VirtualBSS = NMS_OFF;
    else
        s.m_VirtualBSS = e.m_APsShareChannelAndBssId;
    const RatePair* ht = nullptr;
    if (const RatePair* p = RatesForMode(mode, &ht)) {
        s.m_SupportedTxRates = p->Supported(e);
        s.m_BaseTxRates = p->Base(e);
        if (ht != nullptr) {
            s.m_SupportedHTTxRates = ht->Supported(e);
            s.m_BaseHTTxRates = ht->Base(e);
        }
    } else {
        CFG_ERROR("%s: Unknown ifMode: %d", kFn, mode);
    }
    for (int bit : kFilledBits)
        s.m_FieldMask |= Bit(bit);
    if (Named(e.m_EssIDOverflowFrom))
        s.m_FieldMask |= M_SERVICE_ESS_I_D_OVERFLOW_FROM;
    DeallocateEntry(e);
    return 0;
}

void WncCmEss::MapEssToServiceFieldMask(const _mib_ess_t& change, uint64_t& mask) {
    for (const MaskMap& m : kMaskMap)
        if (m.clears && !(change.m_FieldMask & m.essBits))
            mask &= ~Bit(m.serviceBit);
}

bool WncCmEss::CheckEssToServiceFieldMask(const _mib_ess_t& change) {
    for (const MaskMap& m : kMaskMap)
        if (change.m_FieldMask & m.essBits)
            return true;
    return false;
}

void WncCmEss::ResetServiceFieldMask(uint64_t& mask) {
    for (int bit : {2, 4, 5, 8, 15, 16, 17, 18, 19, 31, 36, 37, 41, 46, 47, 48, 49})
        mask &= ~Bit(bit);
}

int WncCmEss::EvaluateBssIdForService(_mib_service_t& s) {
    int32_t share = WithNumber(s.m_EssIdIndex, [](const NosEss& row) {
        return row.m_EssIdNumber == 0 ? int32_t{-1} : row.m_APsShareChannelAndBssId;
    });
    if (share != NMS_OFF)
        return 0;
    if (WncChannelMgr::Instance()->GenerateRandomBssId(s.m_BssId.data, s.m_EssIdIndex) == nullptr) {
        CFG_ERROR("WncCmEss::%s -> Failed to generate a random bss", "EvaluateBssIdForService");
        return QRET_NOT_INIT;
    }
    return 0;
}

// ---- look-ups ----

uint16_t WncCmEss::GetEssIdIndex(const char* name, size_t length) {
    if (name == nullptr || length < 1) {
        CFG_ERROR("WncCmEss::%s - Invalid input pEssIdName == %x or Length = %d", "GetEssIdIndex",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)),
                  static_cast<int>(length));
        return 0;
    }
    std::string key(name, strnlen(name, length));
    NosEssAction act;
    uint16_t r = act.FetchByKey("m_EssId", key.c_str()) > 0 && act.GetFirst() != nullptr
                     ? static_cast<uint16_t>(act.GetFirst()->m_EssIdNumber)
                     : 0;
    Nos::instance().EndRead();
    return r;
}

char* WncCmEss::GetEssId(uint16_t essNumber, char* buffer, uint32_t size) {
    static const char* kFn = "GetEssId";
    if (buffer == nullptr || size == 0) {
        CFG_ERROR("WncCmEss::%s - Invalid input pEssIdBuffer == %x or Length = %d", kFn,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), size);
        return nullptr;
    }
    int r = WithNumber(essNumber, [&](const NosEss& row) {
        if (row.m_EssIdNumber == 0)
            return 2;
        if (row.m_EssId == nullptr || strlen(row.m_EssId) >= size)
            return 1;
        strcpy(buffer, row.m_EssId);
        return 0;
    });
    if (r == 1)
        CFG_ERROR("WncCmEss::%s -> Essid for index %d is NULL or buffer %d too small", kFn,
                  essNumber, size);
    if (r != 0) {
        CFG_ERROR("WncCmEss::%s -> Failed to locate essid for index %d", kFn, essNumber);
        return nullptr;
    }
    return buffer;
}

int WncCmEss::GetEss(_mib_ess_t& ess) {
    NosEssAction act;
    int n;
    if (Named(ess.m_EssId)) {
        n = act.FetchByKey("m_EssId", ess.m_EssId);
    } else {
        int16_t number = static_cast<int16_t>(ess.m_EssIdNumber);
        n = act.FetchByKey("m_EssIdNumber", &number);
    }
    int r = QRET_NO_ENTRY;
    if (n > 0 && act.GetFirst() != nullptr) {
        _mib_ess_t copy{};
        act.GetFirst()->CopyTo(copy);
        r = MakeCopy(copy);
        if (r != 0)
            DeallocateEntry(copy);
        else
            ess = copy;
    }
    Nos::instance().EndRead();
    return r;
}

int WncCmEss::GetAllEssIds(std::list<_mib_ess_t*>& list) {
    static const char* kFn = "GetAllEssIds";
    NosEssAction act;
    act.FetchAll();
    int r = 0;
    for (NosEss* row = act.GetFirst(); row != nullptr && r == 0; row = act.GetNext()) {
        auto* e = static_cast<_mib_ess_t*>(calloc(1, sizeof(_mib_ess_t)));
        if (e == nullptr) {
            r = QRET_NO_MEMORY;
            break;
        }
        row->CopyTo(*e);
        r = MakeCopy(*e);
        if (r != 0) {
            DeallocateEntry(*e);
            free(e);
            break;
        }
        list.push_back(e);
    }
    Nos::instance().EndRead();
    if (r != 0) {
        CleanupEssIdList(list);
        CFG_ERROR("WncCmEss::%s -> Can't allocate memory", kFn);
        return r;
    }
    return list.empty() ? QRET_NO_ENTRY : 0;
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
    static const char* kFn = "GetBaseAndSupportTxRate";
    if (name == nullptr || length < 1) {
        CFG_ERROR("WncCmEss::%s -> Invalid input pEssId == NULL (%x) or essIdLength %d", kFn,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)),
                  static_cast<int>(length));
        return QRET_NOT_INIT;
    }
    std::string key(name, strnlen(name, length));
    _mib_ess_t e{};
    bool found;
    {
        NosEssAction act;
        found = act.FetchByKey("m_EssId", key.c_str()) > 0 && act.GetFirst() != nullptr;
        if (found)
            act.GetFirst()->CopyTo(e);  // only the rate sets are read
        Nos::instance().EndRead();
    }
    if (!found) {
        CFG_ERROR("WncCmEss::%s -> Failed to locate ESS = %s", kFn, key.c_str());
        return QRET_NO_ENTRY;
    }
    const RatePair* p = RatesForMode(mode);
    if (p == nullptr) {
        CFG_ERROR("WncCmEss::%s -> Failed to locate ESS = %s", kFn, key.c_str());
        return 0;
    }
    *base = p->Base(e);
    *supported = p->Supported(e);
    return 0;
}

uint32_t WncCmEss::GetBeaconIntervalForEss(uint32_t essNumber) {
    return WithNumber(static_cast<uint16_t>(essNumber), [](const NosEss& row) {
        return row.m_EssIdNumber == 0 ? 0u : static_cast<uint32_t>(row.m_BeaconInterval);
    });
}

uint32_t WncCmEss::GetFirstBeaconInterval() {
    NosEssAction act;
    uint32_t r = act.FetchAll() > 0 && act.GetFirst() != nullptr
                     ? static_cast<uint32_t>(act.GetFirst()->m_BeaconInterval)
                     : 0;
    Nos::instance().EndRead();
    return r;
}

NmsEnableDisable_t WncCmEss::GetEssState(uint16_t essNumber) {
    return WithNumber(essNumber, [](const NosEss& row) {
        return row.m_EssIdNumber == 0 ? NMS_ENABLE
                                      : static_cast<NmsEnableDisable_t>(row.GetEssState());
    });
}

// ---- is-used tests ----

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

bool WncCmEss::IsRadiusProfileUsed(const char* name) {
    return name != nullptr && AnyRow<NosEssAction>([&](const NosEss& r) {
               return SameName(r.m_PrimaryAccountingRadiusName, name) ||
                      SameName(r.m_SecondaryAccountingRadiusName, name);
           });
}

int WncCmEss::GetAllUsedSecProfileName(std::list<std::string>& out) {
    NosEssAction act;
    int n = act.FetchAll();
    for (NosEss* r = act.GetFirst(); r != nullptr; r = act.GetNext())
        out.emplace_back(Text(r->m_SecurityProfileName));
    Nos::instance().EndRead();
    return n > 0 ? 0 : QRET_NO_ENTRY;
}

// ---- notifications for other modules ----

namespace {

// Heap copies of the rows for which pred holds; 0 or the failure's code (none kept).
template <class Pred>
int CopyRows(std::vector<_mib_ess_t>& out, Pred pred) {
    NosEssAction act;
    int r = 0;
    if (act.FetchAll() > 0)
        for (NosEss* row = act.GetFirst(); row != nullptr && r == 0; row = act.GetNext()) {
            if (!pred(*row))
                continue;
            _mib_ess_t e{};
            row->CopyTo(e);
            r = WncCmEss::MakeCopy(e);
            out.push_back(e);
        }
    Nos::instance().EndRead();
    if (r != 0) {
        for (_mib_ess_t& e : out)
            WncCmEss::DeallocateEntry(e);
        out.clear();
    }
    return r;
}

void Release(std::vector<_mib_ess_t>& rows) {
    for (_mib_ess_t& e : rows)
        WncCmEss::DeallocateEntry(e);
    rows.clear();
}

}  // namespace

int WncCmEss::NotifySecurityProfileChanges(_mib_security_profile_t& profile) {
    std::vector<_mib_ess_t> rows;
    if (profile.m_Name == nullptr)
        return QRET_NO_ENTRY;
    int r = CopyRows(rows, [&](const NosEss& row) {
        return SameName(row.m_SecurityProfileName, profile.m_Name);
    });
    if (r != 0)
        return r;
    if (rows.empty())
        return QRET_NO_ENTRY;
    for (_mib_ess_t& e : rows) {
        if (WncAtsMgr::Instance()->SendAtsServices(e.m_EssIdNumber, profile) != 0)
            CFG_ERROR("WncCmEss::%s -> Fail to create and send services for essIndex %d",
                      "NotifySecurityProfileChanges", e.m_EssIdNumber);
        // The observers get the key derived from the new pass phrase.
        if (profile.m_FieldMask & M_SECURITY_PROFILE_PskKey)
            SendAvcNotification(e);
    }
    Release(rows);
    return 0;
}

void WncCmEss::NotifyRadiusInfoChanges(const _mib_radius_profile_t& radius) {
    if (radius.m_Name == nullptr)
        return;
    std::vector<_mib_ess_t> rows;
    if (CopyRows(rows, [](const NosEss&) { return true; }) != 0)
        return;
    for (_mib_ess_t& e : rows) {
        e.m_FieldMask = 0;
        // The secrets point into the RADIUS record while the record is sent; the copy's
        // own are put back to be freed with it.
        const char* own[2] = {e.m_PrimaryAccountingRadiusSecret,
                              e.m_SecondaryAccountingRadiusSecret};
        if (SameName(e.m_PrimaryAccountingRadiusName, radius.m_Name)) {
            e.m_PrimaryAccountingRadiusEnabled = NMS_ON;
            e.m_PrimaryAccountingRadiusIp = radius.m_RadiusIp;
            e.m_PrimaryAccountingRadiusSecret = radius.m_RadiusSecret;
            e.m_PrimaryAccountingRadiusPort = radius.m_RadiusPort;
            e.m_FieldMask |= M_ESS_EssIdNumber | M_ESS_EssId | M_ESS_PrimaryAccountingRadiusName |
                             M_ESS_PrimaryAccountingRadiusEnabled |
                             M_ESS_PrimaryAccountingRadiusIp | M_ESS_PrimaryAccountingRadiusPort |
                             M_ESS_PrimaryAccountingRadiusSecret;
        }
        if (SameName(e.m_SecondaryAccountingRadiusName, radius.m_Name)) {
            e.m_SecondaryAccountingRadiusEnabled = NMS_ON;
            e.m_SecondaryAccountingRadiusIp = radius.m_RadiusIp;
            e.m_SecondaryAccountingRadiusSecret = radius.m_RadiusSecret;
            e.m_SecondaryAccountingRadiusPort = radius.m_RadiusPort;
            e.m_FieldMask |=
                M_ESS_EssIdNumber | M_ESS_EssId | M_ESS_SecondaryAccountingRadiusName |
                M_ESS_SecondaryAccountingRadiusEnabled | M_ESS_SecondaryAccountingRadiusIp |
                M_ESS_SecondaryAccountingRadiusPort | M_ESS_SecondaryAccountingRadiusSecret;
        }
        if (e.m_FieldMask != 0)
            SendAvcNotification(e);
        e.m_PrimaryAccountingRadiusSecret = own[0];
        e.m_SecondaryAccountingRadiusSecret = own[1];
    }
    Release(rows);
}

int WncCmEss::InformCoordToRemoveVpnClient(const char* securityProfileName) {
    if (!Named(securityProfileName)) {
        CFG_ERROR("WncCmEss::%s -> input pSecurityProfile = NULL or len = 0",
                  "InformCoordToRemoveVpnClient");
        return QRET_INVALID_PARAM;
    }
    std::vector<_mib_ess_t> rows;
    int r = CopyRows(rows, [&](const NosEss& row) {
        return SameName(row.m_SecurityProfileName, securityProfileName);
    });
    if (r != 0)
        return r;
    if (rows.empty())
        return QRET_NO_ENTRY;
    for (const _mib_ess_t& e : rows)
        WncAtsMgr::Instance()->InformCoordToRemoveVpnClient(e);
    Release(rows);
    return 0;
}

}  // namespace Quor

// The checks of the ESS module: rate sets, accounting RADIUS servers, the VLAN or GRE
// binding, overflow profiles, and the change tests of a request against a stored profile.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "WncCmEss.h"
#include "agent_common.h"
#include "cfg_module_headers.h"
#include "ess_fields.h"
#include "named_rows.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace EssFields;

namespace EssFields {

const RatePair kRatePairs[kBands] = {
    {"802.11b", offsetof(_mib_ess_t, m_SupportedTxRates), offsetof(_mib_ess_t, m_BaseTxRates),
     M_ESS_SupportedTxRates, M_ESS_BaseTxRates},
    {"802.11a", offsetof(_mib_ess_t, m_ASupportedTxRates), offsetof(_mib_ess_t, m_ABaseTxRates),
     M_ESS_ASupportedTxRates, M_ESS_ABaseTxRates},
    {"802.11g", offsetof(_mib_ess_t, m_GSupportedTxRates), offsetof(_mib_ess_t, m_GBaseTxRates),
     M_ESS_GSupportedTxRates, M_ESS_GBaseTxRates},
    {"802.11bg", offsetof(_mib_ess_t, m_BGSupportedTxRates), offsetof(_mib_ess_t, m_BGBaseTxRates),
     M_ESS_BGSupportedTxRates, M_ESS_BGBaseTxRates},
    {"802.11bgn", offsetof(_mib_ess_t, m_BGNSupportedTxRates),
     offsetof(_mib_ess_t, m_BGNBaseTxRates), M_ESS_BGNSupportedTxRates, M_ESS_BGNBaseTxRates},
    {"802.11bgn-mcs", offsetof(_mib_ess_t, m_BGNSupportedHTTxRates),
     offsetof(_mib_ess_t, m_BGNBaseHTTxRates), M_ESS_BGNSupportedHTTxRates, M_ESS_BGNBaseHTTxRates},
    {"802.11an", offsetof(_mib_ess_t, m_ANSupportedTxRates), offsetof(_mib_ess_t, m_ANBaseTxRates),
     M_ESS_ANSupportedTxRates, M_ESS_ANBaseTxRates},
    {"802.11an-mcs", offsetof(_mib_ess_t, m_ANSupportedHTTxRates),
     offsetof(_mib_ess_t, m_ANBaseHTTxRates), M_ESS_ANSupportedHTTxRates, M_ESS_ANBaseHTTxRates},
};

const RatePair* RatesForMode(NmsAtsIfConfigModeType_t mode, const RatePair** ht) {
    if (ht != nullptr)
        *ht = nullptr;
    switch (mode) {
        case ATS_CONFIG_B_MODE:
            return &kRatePairs[kB];
        case ATS_CONFIG_A_MODE:
            return &kRatePairs[kA];
        case ATS_CONFIG_G_MODE:
            return &kRatePairs[kG];
        case ATS_CONFIG_BG_MODE:
            return &kRatePairs[kBG];
        case ATS_CONFIG_AN_MODE:
            if (ht != nullptr)
                *ht = &kRatePairs[kANHT];
            return &kRatePairs[kAN];
        case ATS_CONFIG_BGN_MODE:
            if (ht != nullptr)
                *ht = &kRatePairs[kBGNHT];
            return &kRatePairs[kBGN];
        default:
            return nullptr;
    }
}

}  // namespace EssFields

namespace {

// Rate classes: CCK 1, 2, 5.5 and 11; OFDM 6, 9, 12, 18, 24, 36, 48 and 54; MCS 0..15.
// 22 and 33 Mbit/s belong to none.
constexpr uint32_t kCck = 0x000F;
constexpr uint32_t kOfdm = 0x10 | 0x20 | 0x40 | 0x80 | 0x200 | 0x800 | 0x1000 | 0x2000;
constexpr uint32_t kMcs = 0xFFFF;

// The checks of each band, in the order they run: the validity check's class. Every base
// rate must be among the supported ones (a mixed band's OFDM base rates too: a station that
// cannot use a base rate the AP sends at does not join).
struct RateCheck {
    Band band;
    uint32_t validClass;
};
constexpr RateCheck kRateChecks[] = {
    {kB, kCck},  {kA, kOfdm},         {kAN, kOfdm},         {kANHT, kMcs},
    {kG, kOfdm}, {kBG, kCck | kOfdm}, {kBGN, kCck | kOfdm}, {kBGNHT, kMcs},
};
// The pairs neither of whose sets may be empty, in the order they are tested.
constexpr Band kNonEmpty[] = {kB, kA, kG, kBG, kBGN, kAN};

}  // namespace

bool WncCmEss::ValidateSupportedTxRate(const _mib_ess_t& ess, std::string& error) {
    for (const RateCheck& c : kRateChecks) {
        const RatePair& p = kRatePairs[c.band];
        uint32_t supported = p.Supported(ess);
        if ((ess.m_FieldMask & p.supportedBit) && supported != 0 &&
            (supported & c.validClass) == 0) {
            error = std::string("Error: Invalid ") + p.band + " supported rate.";
            return false;
        }
    }
    return true;
}

bool WncCmEss::ValidateSupportedAndBaseTxRate(const _mib_ess_t& ess, std::string& error) {
    for (const RateCheck& c : kRateChecks) {
        const RatePair& p = kRatePairs[c.band];
        uint32_t base = p.Base(ess), supported = p.Supported(ess);
        if ((base & ~supported) != 0) {
            error = std::string("Error: ") + p.band +
                    " base rates are not a subset of supported rates.";
            return false;
        }
    }
    for (Band b : kNonEmpty) {
        const RatePair& p = kRatePairs[b];
        if (p.Supported(ess) == 0 || p.Base(ess) == 0) {
            error = std::string("Error: Cannot clear all speed setting for ") + p.band + ".";
            return false;
        }
    }
    return true;
}

// ---- accounting servers ----

namespace {

struct AccountingSide {
    size_t name, enabled, ip, port, secret;  // offsets of the side's fields
    uint64_t nameBit, fieldBits, enabledBit;
    const char *invalid, *owner;
};
const AccountingSide kSides[2] = {
    {offsetof(_mib_ess_t, m_PrimaryAccountingRadiusName),
     offsetof(_mib_ess_t, m_PrimaryAccountingRadiusEnabled),
     offsetof(_mib_ess_t, m_PrimaryAccountingRadiusIp),
     offsetof(_mib_ess_t, m_PrimaryAccountingRadiusPort),
     offsetof(_mib_ess_t, m_PrimaryAccountingRadiusSecret), M_ESS_PrimaryAccountingRadiusName,
     M_ESS_PrimaryAccountingRadiusEnabled | M_ESS_PrimaryAccountingRadiusIp |
         M_ESS_PrimaryAccountingRadiusPort | M_ESS_PrimaryAccountingRadiusSecret,
     M_ESS_PrimaryAccountingRadiusEnabled, "Error: Invalid primary RADIUS accounting profile.",
     "Error: Reference to Primary Accounting Radius Profile with different owner."},
    {offsetof(_mib_ess_t, m_SecondaryAccountingRadiusName),
     offsetof(_mib_ess_t, m_SecondaryAccountingRadiusEnabled),
     offsetof(_mib_ess_t, m_SecondaryAccountingRadiusIp),
     offsetof(_mib_ess_t, m_SecondaryAccountingRadiusPort),
     offsetof(_mib_ess_t, m_SecondaryAccountingRadiusSecret), M_ESS_SecondaryAccountingRadiusName,
     M_ESS_SecondaryAccountingRadiusEnabled | M_ESS_SecondaryAccountingRadiusIp |
         M_ESS_SecondaryAccountingRadiusPort | M_ESS_SecondaryAccountingRadiusSecret,
     M_ESS_SecondaryAccountingRadiusEnabled, "Error: Invalid secondary RADIUS accounting profile.",
     "Error: Reference to Secondary Accounting Radius Profile with different owner."},
};

// The server of the RADIUS profile copied into the side; the secret becomes a heap copy
// the record owns (the one it had is freed when owned).
void PutServer(_mib_ess_t& ess, const AccountingSide& s, const _mib_radius_profile_t& radius,
               bool ownsSecret) {
    PutField(ess, s.enabled, NMS_ON);
    PutField<NmsIpAddress_t>(ess, s.ip, radius.m_RadiusIp);
    PutField<uint32_t>(ess, s.port, radius.m_RadiusPort);
    if (ownsSecret)
        free(const_cast<char*>(FieldAt<const char*>(ess, s.secret)));
    PutField<const char*>(ess, s.secret,
                          radius.m_RadiusSecret ? strdup(radius.m_RadiusSecret) : nullptr);
    ess.m_FieldMask |= s.fieldBits;
}

}  // namespace

int WncCmEss::ValidateRadiusAccountingServerInfo(_mib_ess_t& ess, std::string& error) {
    WncCmRadiusProfile* radius = WncCmRadiusProfile::Instance();
    for (int side = 0; side < 2; ++side) {
        const AccountingSide& s = kSides[side];
        if (!(ess.m_FieldMask & s.nameBit))
            continue;
        const char* name = FieldAt<const char*>(ess, s.name);
        if (side == 1 && Named(name) && !Named(ess.m_PrimaryAccountingRadiusName)) {
            error = kSides[0].invalid;
            return QRET_INVALID_PARAM;
        }
        if (!Named(name)) {
            PutField(ess, s.enabled, NMS_OFF);
            if (side == 1)
                ess.m_FieldMask |= s.enabledBit;
            continue;
        }
        _mib_radius_profile_t profile{};
        if (radius->GetRadiusProfile(name, profile) != 0) {
            error = s.invalid;
            return QRET_INVALID_PARAM;
        }
        if (!radius->ValidateOwner(name, ess.m_Owner)) {
            WncCmRadiusProfile::DeallocateEntry(profile);
            error = s.owner;
            return static_cast<int32_t>(0xFFF5001C);
        }
        // The request's secret pointed into the message: the copy replaces it and is kept
        // in m_Owned for release.
        PutServer(ess, s, profile, false);
        m_OwnedSecrets.push_back(FieldAt<const char*>(ess, s.secret));
        WncCmRadiusProfile::DeallocateEntry(profile);
    }
    if ((ess.m_FieldMask & M_ESS_PrimaryAccountingRadiusName) &&
        (ess.m_FieldMask & M_ESS_SecondaryAccountingRadiusName) &&
        Named(ess.m_PrimaryAccountingRadiusName) &&
        SameText(ess.m_PrimaryAccountingRadiusName, ess.m_SecondaryAccountingRadiusName)) {
        error = "Error: Primary and Secondary RADIUS Accounting profiles are the same.";
        return QRET_INVALID_PARAM;
    }
    return 0;
}

void WncCmEss::FillInRadiusInfo(_mib_ess_t& ess) {
    for (const AccountingSide& s : kSides) {
        const char* name = FieldAt<const char*>(ess, s.name);
        _mib_radius_profile_t profile{};
        if (!Named(name) || WncCmRadiusProfile::Instance()->GetRadiusProfile(name, profile) != 0)
            continue;
        PutServer(ess, s, profile, true);
        WncCmRadiusProfile::DeallocateEntry(profile);
    }
}

// ---- VLAN and GRE ----

_NmsOperationStatus_t WncCmEss::BindVlan(_mib_ess_t& ess, std::string& error) {
    switch (ess.m_VlanSupport) {
        case VLAN_DEFAULT_ONLY:
        case VLAN_RADIUS_AND_DEFAULT:
            if (!Named(ess.m_VlanName) || !WncCmVlan::Instance()->Exists(ess.m_VlanName)) {
                error = "Error: Invalid VLAN name";
                return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
            }
            if (!WncCmVlan::Instance()->ValidateOwner(ess.m_VlanName, ess.m_Owner)) {
                error = "Reference to vlan profile with different owner.";
                return NMS_OPERATION_STATUS_ACCESS_DENIED;
            }
            ess.m_GreName = nullptr;
            ess.m_FieldMask |= M_ESS_GreName;
            break;
        case VLAN_GRE:
            if (!Named(ess.m_GreName) || !WncCmGRE::Instance()->Exists(ess.m_GreName)) {
                error = "Error: Invalid GRE name";
                return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
            }
            if (!WncCmGRE::Instance()->ValidateOwner(ess.m_GreName, ess.m_Owner)) {
                error = "Reference to gre profile with different owner.";
                return NMS_OPERATION_STATUS_ACCESS_DENIED;
            }
            ess.m_VlanName = nullptr;
            ess.m_FieldMask |= M_ESS_VlanName;
            break;
        default:
            ess.m_VlanName = nullptr;
            ess.m_GreName = nullptr;
            ess.m_VlanIndex = 0;
            ess.m_FieldMask |= M_ESS_VlanIndex | M_ESS_VlanName | M_ESS_GreName;
            break;
    }
    return NMS_OPERATION_STATUS_SUCCESS;
}

// ---- overflow profiles ----

bool comp_essid_overflow_rule::operator()(const _mib_ess_t* a, const _mib_ess_t* b) const {
    int c = strcmp(Text(a->m_EssIDOverflowFrom), Text(b->m_EssIDOverflowFrom));
    return c < 0 || (c == 0 && a->m_EssIdNumber < b->m_EssIdNumber);
}

bool WncCmEss::IsValidOverflowFromEssProfile(const _mib_ess_t& ess, std::string& error) {
    const char* from = ess.m_EssIDOverflowFrom;
    if (SameText(from, ess.m_EssId)) {
        error = "Error: ESS ID and Overflow-from ESS profile should be different.";
        return false;
    }
    int32_t share = 0, bzone = 0;
    bool found;
    {
        NosEssAction act;
        found = Named(from) && act.FetchByKey("m_EssId", from) > 0 && act.GetFirst() != nullptr;
        if (found) {
            share = act.GetFirst()->m_APsShareChannelAndBssId;
            bzone = act.GetFirst()->m_BzoneType;
        }
        Nos::instance().EndRead();
    }
    if (!found) {
        error = "Error: Overflow-from ESS profile is not exist.";
        return false;
    }
    if (share != NMS_ON) {
        error = "Error: Overflow-from ESS profile should be Blanket Zone enabled.";
        return false;
    }
    if (bzone != NMS_BZONE_PAP) {
        error = "Error: Overflow-from ESS profile should be Sole Lane enabled.";
        return false;
    }
    bool taken = false;
    {
        NosEssAction act;
        if (act.FetchByKey("m_EssIDOverflowFrom", from) > 0)
            for (NosEss* r = act.GetFirst(); r != nullptr && !taken; r = act.GetNext())
                taken = !SameText(r->m_EssId, ess.m_EssId);
        Nos::instance().EndRead();
    }
    if (taken) {
        error = "Error: Overflow-from ESS profile is already taken.";
        return false;
    }
    return true;
}

int WncCmEss::MakeOverflowedEssProfile(_mib_ess_t& ess) {
    static const char* kFn = "MakeOverflowedEssProfile";
    ReleaseOverflowSource();
    bool found;
    {
        NosEssAction act;
        found = Named(ess.m_EssIDOverflowFrom) &&
                act.FetchByKey("m_EssId", ess.m_EssIDOverflowFrom) > 0 && act.GetFirst() != nullptr;
        if (found)
            act.GetFirst()->CopyTo(m_OverflowSource);
        int r = found ? MakeCopy(m_OverflowSource) : 0;
        Nos::instance().EndRead();
        if (r != 0) {
            ReleaseOverflowSource();
            return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
        }
    }
    if (!found) {
        CFG_ERROR("WncCmEss::%s -> This ESS profile[%s] is not exist", kFn,
                  Text(ess.m_EssIDOverflowFrom));
        return 1;
    }
    _mib_ess_t scratch = m_OverflowSource;
    scratch.m_EssId = ess.m_EssId;
    scratch.m_FieldMask = kOverflowCopied;
    uint64_t mask = ess.m_FieldMask;
    nms_msg_ess_update(&scratch, &ess);
    ess.m_FieldMask = mask;
    ess.m_APsShareChannelAndBssId = NMS_OFF;
    ess.m_BzoneType = NMS_BZONE_BZONE;
    return 0;
}

namespace {

// Whether the field of that bit differs between the two records (texts by their text).
bool FieldDiffers(const _mib_ess_t& a, const _mib_ess_t& b, uint64_t bit) {
    _mib_ess_t filter = b;
    filter.m_FieldMask = bit;
    return nms_msg_ess_match(&a, &filter) == 0;
}

}  // namespace

bool WncCmEss::IsCommonFieldForOverflowChanged(const _mib_ess_t& request,
                                               const _mib_ess_t& stored) {
    uint64_t marked = request.m_FieldMask & kOverflowWatched;
    for (int i = 0; i < 64; ++i)
        if ((marked & Bit(i)) && FieldDiffers(stored, request, Bit(i)))
            return true;
    return false;
}

bool WncCmEss::IsEssProfileChanged(const _mib_ess_t& request, const _mib_ess_t& old) {
    const uint64_t notCompared = M_ESS_EssIdNumber | M_ESS_EssId | M_ESS_RemoteApEssId |
                                 M_ESS_Owner | M_ESS_essVersion | M_ESS_EncryptedPskKey;
    uint64_t marked = request.m_FieldMask & ~notCompared;
    for (int i = 0; i < 64; ++i)
        if ((marked & Bit(i)) && FieldDiffers(old, request, Bit(i)))
            return true;
    if (request.m_FieldMask & M_ESS_EncryptedPskKey) {
        // The key's bytes up to the first zero byte.
        const NmsByteArray_t &a = request.m_EncryptedPskKey, &b = old.m_EncryptedPskKey;
        return strncmp(reinterpret_cast<const char*>(a.m_Buf),
                       reinterpret_cast<const char*>(b.m_Buf), sizeof a.m_Buf) != 0;
    }
    return false;
}

bool WncCmEss::IsThisEssProfileUsedInOverflowFrom(const _mib_ess_t& ess) {
    if (!Named(ess.m_EssId))
        return false;
    NosEssAction act;
    bool used = act.FetchByKey("m_EssIDOverflowFrom", ess.m_EssId) > 0;
    Nos::instance().EndRead();
    return used;
}

}  // namespace Quor

// The checks of a security profile before it is stored: the cipher each layer-2 mode
// needs, the RADIUS profiles of the EAP modes, the WEP key and pre-shared key forms, the
// 802.1X counters and the key-rotation settings.  The request is completed on the way:
// fields the mode does not allow go back to their neutral values, with their bits set so
// that the value is stored and notified.
#include <stdio.h>
#include <string.h>

#include "WncCmSecurityProfile.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "cfg_module_headers.h"
#include "security_profile_fields.h"

namespace Quor {

using namespace SecProfile;

namespace {

// Results that are no agent codes: answered OTHER_ERROR.
constexpr int kNoEncryptionModule = 26;
constexpr int kBadKeyIndex = 6;
constexpr int32_t kOtherOwner = static_cast<int32_t>(0xFFF5001C);

bool IsHexDigit(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A "0x" key of exactly digits hexadecimal digits.
bool HexKeyOf(const NmsByteArray_t& key, uint32_t digits) {
    return IsHexKey(key) && key.m_Length == digits + 2 &&
           WncCmSecurityProfile::ValidateHex(key) == 0;
}

void ClearKey(NmsByteArray_t& key) {
    key.m_Length = 0;
    memset(key.m_Buf, 0, sizeof key.m_Buf);
}

}  // namespace

int WncCmSecurityProfile::ValidateHex(const NmsByteArray_t& key) {
    uint32_t n = key.m_Length < NMS_BYTE_ARRAY_SIZE ? key.m_Length : NMS_BYTE_ARRAY_SIZE;
    for (uint32_t i = 2; i < n; ++i)
        if (!IsHexDigit(key.m_Buf[i]))
            return 1;
    return 0;
}

int WncCmSecurityProfile::ValidateRadiusServerInfo(_mib_security_profile_t& rec,
                                                   const _mib_security_profile_t*, char* text,
                                                   size_t size) {
    static std::string kept[2][2];  // the secret and VLAN name each side points at
    for (int side : {kPrimary, kSecondary}) {
        const char* name = RadiusName(rec, side);
        if (!(rec.m_FieldMask & RadiusNameBit(side)) || !Named(name))
            continue;
        const char* which = side == kPrimary ? "Primary" : "Secondary";
        _mib_radius_profile_t radius{};
        if (WncCmRadiusProfile::Instance()->GetRadiusProfile(name, radius) != 0) {
            snprintf(text, size, "Error: %s Radius profile entry %s does not exist", which, name);
            return QRET_INVALID_PARAM;
        }
        if (!WncCmRadiusProfile::Instance()->ValidateOwner(name, rec.m_Owner)) {
            WncCmRadiusProfile::DeallocateEntry(radius);
            snprintf(text, size, "Error: Reference to %s Radius Profile with different owner.",
                     which);
            return kOtherOwner;
        }
        // The request's strings must outlive the RADIUS copy: they live here until the
        // next request.
        kept[side][0] = Text(radius.m_RadiusSecret);
        kept[side][1] = Text(radius.m_RadiusVlanName);
        ServerBlock b = GetServer(rec, side);
        ServerBlock from = ServerOf(radius, kept[side][0].c_str(), nullptr, 0);
        b.enabled = from.enabled;
        b.ip = from.ip;
        b.port = from.port;
        b.secret = from.secret;
        bool vlan = Named(radius.m_RadiusVlanName);
        if (vlan) {
            b.vlan = kept[side][1].c_str();
            b.tag = static_cast<uint8_t>(WncCmVlan::Instance()->GetTagByName(b.vlan));
        }
        PutServer(rec, side, b);
        rec.m_FieldMask |= ServerBits(side, vlan);
        WncCmRadiusProfile::DeallocateEntry(radius);
    }
    return 0;
}

int WncCmSecurityProfile::ValidateSecurityProfile(_mib_security_profile_t& rec,
                                                  const _mib_security_profile_t* old, char* text,
                                                  size_t size) {
    static const char* kFn = "ValidateSecurityProfile";
    text[0] = '\0';
    const bool create = old == nullptr;
    auto has = [&](uint64_t bit) { return (rec.m_FieldMask & bit) != 0; };
    auto mark = [&](uint64_t bit) { rec.m_FieldMask |= bit; };
    auto fail = [&](const char* t, int code = QRET_INVALID_PARAM) {
        snprintf(text, size, "%s", t);
        return code;
    };
    // Effective values: the request's where it sets the field, else the stored ones.
    const uint32_t l2 = has(M_SECURITY_PROFILE_L2ModesAllowed) ? rec.m_L2ModesAllowed
                        : old                                  ? old->m_L2ModesAllowed
                                                               : 0;
    const uint32_t cipher = has(M_SECURITY_PROFILE_CypherSuites) ? rec.m_CypherSuites
                            : old                                ? old->m_CypherSuites
                                                                 : 0;
    const uint32_t kddi = has(M_SECURITY_PROFILE_KDDI) ? static_cast<uint32_t>(rec.m_KDDI)
                          : old                        ? static_cast<uint32_t>(old->m_KDDI)
                                                       : 0;
    NmsByteArray_t none{};
    const NmsByteArray_t wep = has(M_SECURITY_PROFILE_StaticWepKey) ? rec.m_StaticWepKey
                               : old                                ? old->m_StaticWepKey
                                                                    : none;
    const NmsByteArray_t psk = has(M_SECURITY_PROFILE_PskKey) ? rec.m_PskKey
                               : old                          ? old->m_PskKey
                                                              : none;
    auto name = [&](int side) {
        return has(RadiusNameBit(side)) ? RadiusName(rec, side)
               : old                    ? RadiusName(*old, side)
                                        : nullptr;
    };

    // 1. Defaults of a create.
    if ((rec.m_L2ModesAllowed & (L2_SECURITY_MODE_802_1X | L2_SECURITY_MODE_SWK)) &&
        !has(M_SECURITY_PROFILE_StaticWepKeyPos) && create) {
        rec.m_StaticWepKeyPos = 1;
        mark(M_SECURITY_PROFILE_StaticWepKeyPos);
    }
    if (create && !has(M_SECURITY_PROFILE_FirewallFilterId)) {
        rec.m_FirewallFilterId = "";
        mark(M_SECURITY_PROFILE_FirewallFilterId);
    }
    if (create && !has(M_SECURITY_PROFILE_PassthroughFirewallFilterId)) {
        rec.m_PassthroughFirewallFilterId = "";
        mark(M_SECURITY_PROFILE_PassthroughFirewallFilterId);
    }
    // 2. A mode.
    if ((l2 & kL2Modes) == 0)
        return fail("Error: Not a valid L2 security mode.");
    // 3. The cipher of the mode's family.
    const bool longWepKey = wep.m_Length == 10 || wep.m_Length == 26;
    const bool wepCipher = cipher == CYPHER_WEP40 || cipher == CYPHER_WEP104;
    if (l2 & (L2_SECURITY_MODE_802_1X | L2_SECURITY_MODE_SWK)) {
        if ((l2 & L2_SECURITY_MODE_802_1X) && !(wepCipher || cipher == CYPHER_CLEAR || longWepKey))
            return fail(
                "Error: Need to select clear or wep64 or wep128 data encryption for 802.1x "
                "authentication.");
        if ((l2 & L2_SECURITY_MODE_SWK) && !(wepCipher || longWepKey))
            return fail(
                "Error: Need to select wep64 or wep128 data encryption for 802.1x/wep "
                "authentication.");
    } else if (l2 & (L2_SECURITY_MODE_WPA | L2_SECURITY_MODE_WPA_PSK)) {
        if (cipher != CYPHER_TKIP)
            return fail(
                "Error: Need to select tkip data encryption for wpa/wpa-psk authentication.");
    } else if (l2 & (L2_SECURITY_MODE_WPA2 | L2_SECURITY_MODE_WPA2_PSK)) {
        if (cipher != CYPHER_CCMP)
            return fail(
                "Error: Need to select ccmp data encryption for wpa2/wpa2-psk authentication.");
    } else if (l2 & (L2_SECURITY_MODE_MIXED | L2_SECURITY_MODE_MIXED_PSK)) {
        if (cipher != CYPHER_CCMP_TKIP)
            return fail(
                "Error: Need to select ccmp/tkip data encryption for mixed/mixed-psk "
                "authentication.");
    }
    // 4. A VPN captive portal needs the encryption module.
    if (has(M_SECURITY_PROFILE_CaptivePortalEnabled) && (rec.m_CaptivePortalEnabled & 1) &&
        WncCmWncVars::Instance()->GetEncryptionModuleStatus() != AVAIL_STATUS_ONLINE) {
        CFG_ERROR("WncCmSecurityProfile::%s - VPN encryption module not available", kFn);
        return fail(
            "Error: Encryption module is not available in the controller. VPN service cannot be "
            "enabled.",
            kNoEncryptionModule);
    }
    // 5. An external captive-portal login needs its URL (not checked in a CLI batch).
    if (has(M_SECURITY_PROFILE_CaptivePortalAuthenticationMethod) &&
        rec.m_CaptivePortalAuthenticationMethod == CAPTIVE_PORTAL_AUTH_METHOD_EXTERNAL &&
        WncConfigMgr::Instance()->GetKivCliExecutionMode() == KIVCLI_SINGLE_CMD_MODE &&
        !WncCmSslVars::Instance()->IsExternalCPURLConfigured()) {
        CFG_ERROR("WncCmSecurityProfile::%s - External CP URL not configured in SSL Vars", kFn);
        return fail(
            "Error: External CP URL not configured in SSL Vars. CP Auth Method cannot be "
            "external.");
    }
    // 6. RADIUS profiles: required by the EAP modes, refused by the others.
    if (l2 & kEapModes) {
        const char* primary = name(kPrimary);
        const char* secondary = name(kSecondary);
        if (!Named(primary))
            return fail("Error: Invalid primary radius profile.");
        if (Named(secondary) && strcmp(secondary, primary) == 0)
            return fail("Error:Primary and Secondary Radius Servers are same.");
        int r = ValidateRadiusServerInfo(rec, old, text, size);
        if (r != 0) {
            CFG_ERROR("WncCmSecurityProfile::%s - radius server not set properly", kFn);
            return r;
        }
    } else {
        for (int side : {kPrimary, kSecondary})
            if (has(RadiusNameBit(side)) && Named(RadiusName(rec, side)))
                return fail("Error: Radius Profile is not allowed for this Security mode.");
        if (Named(name(kPrimary)) || Named(name(kSecondary))) {
            rec.m_PrimaryRadiusProfileName = "";
            rec.m_SecondaryRadiusProfileName = "";
            mark(RadiusNameBit(kPrimary) | RadiusNameBit(kSecondary));
        }
    }
    // 7. The WEP key: static WEP only, in the cipher's form.
    if (!(l2 & L2_SECURITY_MODE_SWK)) {
        if (has(M_SECURITY_PROFILE_StaticWepKey) && rec.m_StaticWepKey.m_Length > 0)
            return fail("Error: Invalid WEP key. Valid only for WEP L2 mode.");
        if (wep.m_Length > 0) {
            ClearKey(rec.m_StaticWepKey);
            mark(M_SECURITY_PROFILE_StaticWepKey);
        }
    } else if (cipher == CYPHER_WEP40) {
        if (IsHexKey(wep) ? !HexKeyOf(wep, 10) : wep.m_Length > 5)
            return fail(
                "Error: L2 security mode is static WEP and cypher is WEP40 but the WEP key is not "
                "valid");
    } else if (cipher == CYPHER_WEP104) {
        if (IsHexKey(wep) ? !HexKeyOf(wep, 26) : wep.m_Length > 13)
            return fail(
                "Error: L2 security mode is static WEP and cypher is WEP104 but the WEP key is "
                "not valid");
    }
    // 8. The WEP key index.
    if (!(l2 & (L2_SECURITY_MODE_SWK | L2_SECURITY_MODE_802_1X))) {
        rec.m_StaticWepKeyPos = 1;
        mark(M_SECURITY_PROFILE_StaticWepKeyPos);
    } else if (has(M_SECURITY_PROFILE_StaticWepKeyPos) &&
               (rec.m_StaticWepKeyPos < 1 || rec.m_StaticWepKeyPos > 4)) {
        CFG_ERROR(
            "WncCmSecurityProfile::%s -> Static WEP Key index position must be between 1 and 4",
            kFn);
        return fail("Error: Static WEP Key index position must be between 1 and 4", kBadKeyIndex);
    }
    // 9. What only some modes use.
    if (l2 & (L2_SECURITY_MODE_OPEN | L2_SECURITY_MODE_SWK | kPskModes)) {
        rec.m_MulticastReKeyEnabled = NMS_OFF;
        rec.m_NetworkInitiation8021x = NMS_OFF;
        mark(M_SECURITY_PROFILE_MulticastReKeyEnabled | M_SECURITY_PROFILE_NetworkInitiation8021x);
    }
    if (l2 & (kL2Modes & ~L2_SECURITY_MODE_SWK)) {
        rec.m_SharedAuthEnabled = NMS_OFF;
        mark(M_SECURITY_PROFILE_SharedAuthEnabled);
    }
    // 10. The pre-shared key: PSK modes only, a pass phrase or "0x" and 64 digits.
    if (!(l2 & kPskModes)) {
        if (has(M_SECURITY_PROFILE_PskKey) && rec.m_PskKey.m_Length > 0)
            return fail(
                "Error: Invalid PSK key. Valid only for wpa-psk/wpa2-psk/mixed-mode-psk modes.");
        if (psk.m_Length > 0) {
            ClearKey(rec.m_PskKey);
            mark(M_SECURITY_PROFILE_PskKey);
        }
    } else if (IsHexKey(psk) ? !HexKeyOf(psk, 64) : (psk.m_Length < 8 || psk.m_Length > 63)) {
        return fail(
            "Error: Invalid Pre-shared key for wpa-psk/wpa2-psk/mixed-mode-psk security mode.");
    }
    // 11. The 802.1X counters: defaults of a create, and their ranges.
    if (create) {
        struct Default {
            uint64_t bit;
            void (*set)(_mib_security_profile_t&);
        };
        static const Default kDefaults[] = {
            {M_SECURITY_PROFILE_BeAuthSuppTimeout, [](Rec& r) { r.m_BeAuthSuppTimeout = 30; }},
            {M_SECURITY_PROFILE_BeAuthServerTimeout, [](Rec& r) { r.m_BeAuthServerTimeout = 30; }},
            {M_SECURITY_PROFILE_BeAuthMaxReq, [](Rec& r) { r.m_BeAuthMaxReq = 4; }},
            {M_SECURITY_PROFILE_AuthPaeReAuthMax, [](Rec& r) { r.m_AuthPaeReAuthMax = 4; }},
            {M_SECURITY_PROFILE_AuthPaeTxPeriod, [](Rec& r) { r.m_AuthPaeTxPeriod = 30; }},
            {M_SECURITY_PROFILE_ReAuthEnable, [](Rec& r) { r.m_ReAuthEnable = NMS_OFF; }},
            {M_SECURITY_PROFILE_GroupKeyInterval, [](Rec& r) { r.m_GroupKeyInterval = 0; }},
            {M_SECURITY_PROFILE_ReKeyPeriod, [](Rec& r) { r.m_ReKeyPeriod = 0; }},
        };
        for (const Default& d : kDefaults)
            if (!has(d.bit)) {
                d.set(rec);
                mark(d.bit);
            }
    }
    if (has(M_SECURITY_PROFILE_BeAuthMaxReq) && (rec.m_BeAuthMaxReq < 1 || rec.m_BeAuthMaxReq > 10))
        return fail("Error: Invalid m_BeAuthMaxReq value. Valid value is between 1 and 10.");
    if (has(M_SECURITY_PROFILE_AuthPaeReAuthMax) &&
        (rec.m_AuthPaeReAuthMax < 1 || rec.m_AuthPaeReAuthMax > 10))
        return fail("Error: Invalid m_AuthPaeReAuthMax value. Valid value is between 1 and 10.");
    // 12. Re-authentication: EAP modes without key rotation only.
    if (kddi != 0 || !(l2 & kEapModes)) {
        rec.m_ReAuthEnable = NMS_OFF;
        mark(M_SECURITY_PROFILE_ReAuthEnable);
    }
    // 13. The group key interval: WPA or 802.1X with key rotation.
    const bool rotation = kddi == KDDI_ENABLED;
    const bool groupKey = rotation && (l2 & (L2_SECURITY_MODE_802_1X | L2_SECURITY_MODE_WPA));
    if (!groupKey) {
        if (has(M_SECURITY_PROFILE_GroupKeyInterval) && rec.m_GroupKeyInterval != 0)
            return fail(
                "Error: Invalid GroupKeyInterval value. Valid only for WPA/802.1x mode with Key "
                "Rotation enabled.");
        rec.m_GroupKeyInterval = 0;
        mark(M_SECURITY_PROFILE_GroupKeyInterval);
    }
    // 14. The rekey period: 802.1X, or WPA with key rotation.
    const bool rekey = (l2 & L2_SECURITY_MODE_802_1X) || ((l2 & L2_SECURITY_MODE_WPA) && rotation);
    if (!rekey) {
        if (has(M_SECURITY_PROFILE_ReKeyPeriod) && rec.m_ReKeyPeriod != 0)
            return fail(
                "Error: Invalid ReKeyPeriod value. Valid only for 802.1x or WPA mode with Key "
                "Rotation enabled.");
        rec.m_ReKeyPeriod = 0;
        mark(M_SECURITY_PROFILE_ReKeyPeriod);
    }
    // 15. No filter without a configured firewall.
    if (has(M_SECURITY_PROFILE_FirewallCapability) &&
        (rec.m_FirewallCapability == FIREWALL_NONE ||
         rec.m_FirewallCapability == FIREWALL_RADIUS_CONFIGURED)) {
        rec.m_FirewallFilterId = "";
        mark(M_SECURITY_PROFILE_FirewallFilterId);
    }
    return 0;
}

}  // namespace Quor

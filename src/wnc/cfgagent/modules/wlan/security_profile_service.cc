// The security part of the AP service records (class 37): the fields a profile gives a
// service, the service bits a profile change governs, the hexadecimal key conversion and
// the WPA pre-shared key derived from a profile's pass phrase and an SSID.
#include <openssl/evp.h>
#include <string.h>

#include <string>

#include "WncCmSecurityProfile.h"
#include "agent_common.h"
#include "security_profile_fields.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace SecProfile;

namespace {

constexpr int kPbkdf2Rounds = 4096;

// Profile bits and the service bits they govern.
struct MaskPair {
    uint64_t profile, service;
};
constexpr MaskPair kServiceBits[] = {
    {M_SECURITY_PROFILE_L2ModesAllowed, M_SERVICE_SecurityMode},
    {M_SECURITY_PROFILE_PrivacyBit, M_SERVICE_PrivacyBit},
    {M_SECURITY_PROFILE_CypherSuites, M_SERVICE_CypherSuites},
    {M_SECURITY_PROFILE_AuthenticationSuites, M_SERVICE_AuthenticationSuites},
    {M_SECURITY_PROFILE_StaticWepKey, M_SERVICE_StaticWepKey},
    {M_SECURITY_PROFILE_StaticWepKeyPos, M_SERVICE_StaticWepKeyPos},
    {M_SECURITY_PROFILE_SharedAuthEnabled, M_SERVICE_SharedAuthEnabled},
    {M_SECURITY_PROFILE_EnableMacFiltering, M_SERVICE_EnableMacFiltering},
};

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

NmsByteArray_t ArrayOf(const NosArray& a) {
    NmsByteArray_t out{};
    size_t n = a.length() < NMS_BYTE_ARRAY_SIZE ? a.length() : NMS_BYTE_ARRAY_SIZE;
    if (n > 0)
        memcpy(out.m_Buf, a.get(), n);
    out.m_Length = static_cast<uint32_t>(n);
    return out;
}

}  // namespace

void WncCmSecurityProfile::ConvertHexToAscii(const NmsByteArray_t& src, NmsByteArray_t& dst) {
    uint32_t length = src.m_Length < NMS_BYTE_ARRAY_SIZE ? src.m_Length : NMS_BYTE_ARRAY_SIZE;
    uint32_t count = length < 2 ? 0 : (length - 2) / 2;
    // Byte i comes from characters 2 + 2i and 3 + 2i: never behind what is written, so
    // src and dst may be one array.
    for (uint32_t i = 0; i < count; ++i) {
        int hi = HexValue(src.m_Buf[2 + 2 * i]);
        int lo = HexValue(src.m_Buf[3 + 2 * i]);
        if (hi < 0 || lo < 0) {
            dst.m_Length = 0;
            return;
        }
        dst.m_Buf[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    dst.m_Length = count;
}

void WncCmSecurityProfile::MapSecurityProfileToServiceFieldMask(
    const _mib_security_profile_t& profile, uint64_t& mask) {
    for (const MaskPair& p : kServiceBits)
        if (!(profile.m_FieldMask & p.profile))
            mask &= ~p.service;
}

void WncCmSecurityProfile::ResetServiceFieldMask(uint64_t& mask) {
    mask &= ~uint64_t{M_SERVICE_PrivacyBit | M_SERVICE_SecurityMode | M_SERVICE_CypherSuites |
                      M_SERVICE_AuthenticationSuites | M_SERVICE_StaticWepKey |
                      M_SERVICE_StaticWepKeyPos | M_SERVICE_EnableMacFiltering};
}

int WncCmSecurityProfile::FillInService(const NmsByteArray_t& name, _mib_service_t& s) {
    static const char* kFn = "FillInService";
    size_t n = name.m_Length < NMS_BYTE_ARRAY_SIZE ? name.m_Length : NMS_BYTE_ARRAY_SIZE;
    std::string key(reinterpret_cast<const char*>(name.m_Buf), n);
    key.resize(strnlen(key.c_str(), key.size()));
    // A cursor and record of this call's own: the audit thread builds services too.
    NosSecurityProfileAction act;
    act.SetSearchKey(key.c_str());
    if (key.empty() || act.Fetch() <= 0 || act.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmSecurityProfile::%s - can't find profile %s from DB", kFn, key.c_str());
        return QRET_FAILED;
    }
    const NosSecurityProfile& r = *act.GetFirst();
    s.m_PrivacyBit = static_cast<NmsPrivacyBit_t>(r.m_PrivacyBit);
    s.m_SecurityMode = static_cast<NmsBitmask_t>(r.m_L2ModesAllowed);
    s.m_CypherSuites = static_cast<NmsBitmask_t>(r.m_CypherSuites);
    s.m_AuthenticationSuites = static_cast<NmsBitmask_t>(r.m_AuthenticationSuites);
    memset(&s.m_SecurityProfileName, 0, sizeof s.m_SecurityProfileName);
    size_t nameLength = strnlen(Text(r.m_Name), NMS_BYTE_ARRAY_SIZE);
    memcpy(s.m_SecurityProfileName.m_Buf, Text(r.m_Name), nameLength);
    s.m_SecurityProfileName.m_Length = static_cast<uint32_t>(nameLength);
    NmsByteArray_t wep = ArrayOf(r.m_StaticWepKey);
    if (wep.m_Length > 0) {
        if (IsHexKey(wep))
            ConvertHexToAscii(wep, s.m_StaticWepKey);
        else
            s.m_StaticWepKey = wep;
        s.m_FieldMask |= M_SERVICE_StaticWepKey;
    }
    s.m_StaticWepKeyPos = static_cast<uint16_t>(r.m_StaticWepKeyIndex);
    s.m_SharedAuthEnabled = static_cast<NmsOnOff_t>(r.m_SharedAuthEnabled);
    s.m_EnableMacFiltering = static_cast<NmsOnOff_t>(r.m_EnableMacFiltering);
    s.m_EnablePmkCaching = NMS_ON;
    s.m_KDDI = static_cast<NmsKDDI_t>(r.m_KDDI);
    s.m_PMKcaching = 1;
    s.m_FieldMask |= M_SERVICE_PrivacyBit | M_SERVICE_SecurityMode | M_SERVICE_CypherSuites |
                     M_SERVICE_AuthenticationSuites | M_SERVICE_SecurityProfileName |
                     M_SERVICE_StaticWepKeyPos | M_SERVICE_SharedAuthEnabled |
                     M_SERVICE_EnableMacFiltering | M_SERVICE_EnablePmkCaching | M_SERVICE_KDDI |
                     M_SERVICE_PMKcaching;
    Nos::instance().EndRead();
    return 0;
}

bool WncCmSecurityProfile::StoredPsk(const char* profileName, std::string& psk) {
    NosSecurityProfileAction act;
    act.SetSearchKey(profileName);
    if (act.Fetch() <= 0 || act.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR(
            "WncCmSecurityProfile::GetEncryptedPassphraseKey -> Can't find the security profile %s "
            "in db",
            profileName);
        return false;
    }
    const NosArray& stored = act.GetFirst()->m_PskKey;
    const bool usable = stored.length() > 0 && stored.length() <= 66;
    if (usable) {
        NmsByteArray_t a = ArrayOf(stored);
        psk.assign(reinterpret_cast<const char*>(a.m_Buf), a.m_Length);
    }
    Nos::instance().EndRead();
    return usable;
}

unsigned char* WncCmSecurityProfile::GetEncryptedPassphraseKey(const char* ssid,
                                                               const char* profileName,
                                                               NmsByteArray_t& key, PskMemo* memo) {
    static const char* kFn = "GetEncryptedPassphraseKey";
    if (ssid == nullptr || profileName == nullptr) {
        CFG_ERROR("WncCmSecurityProfile::%s -> Invalid input", kFn);
        return nullptr;
    }
    std::string passphrase;
    if (memo == nullptr) {
        if (!StoredPsk(profileName, passphrase))
            return nullptr;
    } else {
        auto [at, added] = memo->try_emplace(profileName);
        if (added && !StoredPsk(profileName, at->second))
            at->second.clear();
        if (at->second.empty())
            return nullptr;
        passphrase = at->second;
    }
    unsigned char* bytes = reinterpret_cast<unsigned char*>(key.m_Buf);
    NmsByteArray_t psk{};
    memcpy(psk.m_Buf, passphrase.data(), passphrase.size());
    psk.m_Length = static_cast<uint32_t>(passphrase.size());
    if (IsHexKey(psk)) {
        ConvertHexToAscii(psk, key);
        return bytes;
    }
    PskCache::Key derived;
    if (!m_Keys.Find(profileName, passphrase, ssid, derived)) {
        if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()),
                                   reinterpret_cast<const unsigned char*>(ssid),
                                   static_cast<int>(strlen(ssid)), kPbkdf2Rounds,
                                   static_cast<int>(derived.size()), derived.data()) != 1) {
            // The pass phrase itself is never logged.
            CFG_ERROR(
                "WncCmSecurityProfile::%s -> Failed to encrypted passphrase key (%zu "
                "characters) of profile %s",
                kFn, passphrase.size(), profileName);
            return nullptr;
        }
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmSecurityProfile::%s -> PSK KEY derived (%zu bytes)",
                  kFn, derived.size());
        m_Keys.Put(profileName, passphrase, ssid, derived);
    }
    memcpy(key.m_Buf, derived.data(), derived.size());
    key.m_Length = static_cast<uint32_t>(derived.size());
    return bytes;
}

}  // namespace Quor

// The security-profile module in process over a real database file: the WPA pre-shared key
// derivation and its cache, the security fields of service records and their masks, and
// the validation of requests.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../db/nos_fixture.h"
#include "modules/security/WncCmRadiusProfile.h"
#include "modules/wlan/WncCmSecurityProfile.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

constexpr int kInvalid = static_cast<int>(0xFFF50007);

NmsByteArray_t Bytes(const std::string& text) {
    NmsByteArray_t a{};
    memcpy(a.m_Buf, text.data(), text.size());
    a.m_Length = static_cast<uint32_t>(text.size());
    return a;
}

std::string Hex(const uint8_t* p, size_t n) {
    std::string out;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", p[i]);
        out += b;
    }
    return out;
}

// What the openssl tool derives for a pass phrase and an SSID.
std::string OpensslPbkdf2(const std::string& pass, const std::string& salt) {
    std::string command = "openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:" + pass +
                          " -kdfopt salt:" + salt + " -kdfopt iter:4096 PBKDF2";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        int c;
        while ((c = fgetc(p)) != EOF)
            if (isxdigit(c))
                out += static_cast<char>(tolower(c));
        pclose(p);
    }
    return out;
}

class SecurityProfileUnit : public NosTest {
  protected:
    // A stored profile of that mode with the WEP key and PSK given.
    void Store(const char* name, uint32_t l2, const std::string& wep, const std::string& psk) {
        _mib_security_profile_t p{};
        p.m_Name = name;
        p.m_L2ModesAllowed = l2;
        p.m_CypherSuites = CYPHER_WEP104;
        p.m_AuthenticationSuites = 1;
        p.m_StaticWepKey = Bytes(wep);
        p.m_StaticWepKeyPos = 3;
        p.m_PskKey = Bytes(psk);
        p.m_PMKcaching = NMS_OFF;
        p.m_EnablePmkCaching = NMS_OFF;
        p.m_KDDI = KDDI_ENABLED;
        p.m_FieldMask = ~0ULL;
        NosSecurityProfileAction a;
        ASSERT_TRUE(a.Insert(&p));
        EXPECT_TRUE(Nos::instance().Commit());
    }
    WncCmSecurityProfile* sp = WncCmSecurityProfile::Instance();
};

}  // namespace

TEST_F(SecurityProfileUnit, PreSharedKeysAreDerivedOrTakenAsTheirDigits) {
    const std::string pass63(63, 'p'), ssid32 = "ThirtyTwoCharacterSsidForTheTest";
    const std::string digits = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";
    std::string bad = digits;
    bad[40] = 'g';
    struct Case {
        const char *profile, *ssid;
        std::string psk, expect;  // "" for no key
        uint32_t length;
    } cases[] = {
        {"p1", "IEEE", "password",
         "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e", 32},
        {"p2", "ThisIsASSID", "ThisIsAPassword",
         "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af", 32},
        {"p3", ssid32.c_str(), pass63, OpensslPbkdf2(pass63, ssid32), 32},
        {"p4", "any", "0x" + digits,
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 32},
        {"p5", "any", "0x" + bad, "", 0},
    };
    ASSERT_EQ(cases[2].expect.size(), 64u) << "openssl kdf gave nothing";
    for (const Case& c : cases)
        Store(c.profile, L2_SECURITY_MODE_WPA2_PSK, "", c.psk);
    Store("nopsk", L2_SECURITY_MODE_OPEN, "", "");
    for (const Case& c : cases) {
        NmsByteArray_t key{};
        key.m_Length = 99;
        unsigned char* r = sp->GetEncryptedPassphraseKey(c.ssid, c.profile, key);
        // The key's address also when a digit is bad (its length is 0 then).
        ASSERT_EQ(r, key.m_Buf) << c.profile;
        EXPECT_EQ(key.m_Length, c.length) << c.profile;
        if (c.length != 0) {
            EXPECT_EQ(Hex(key.m_Buf, key.m_Length), c.expect) << c.profile;
        }
    }
    NmsByteArray_t key{};
    EXPECT_EQ(sp->GetEncryptedPassphraseKey("IEEE", "nopsk", key), nullptr);
    EXPECT_EQ(sp->GetEncryptedPassphraseKey("IEEE", "nosuch", key), nullptr);
    EXPECT_EQ(sp->GetEncryptedPassphraseKey(nullptr, "p1", key), nullptr);

    // Derived keys are kept per profile, pass phrase and SSID, and dropped with the profile.
    PskCache& cache = sp->KeyCache();
    EXPECT_EQ(cache.Size(), 3u);
    ASSERT_NE(sp->GetEncryptedPassphraseKey("IEEE", "p1", key), nullptr);
    EXPECT_EQ(cache.Size(), 3u);
    ASSERT_NE(sp->GetEncryptedPassphraseKey("OtherNet", "p1", key), nullptr);
    EXPECT_EQ(cache.Size(), 4u);
    cache.Drop("p1");
    EXPECT_EQ(cache.Size(), 2u);
    cache.Drop("p2");
    cache.Drop("p3");
    EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(SecurityProfileUnit, ServicesTakeTheProfilesSecurityFields) {
    const std::string wep26 = "0x0102030405060708090a0b0c0d";
    Store("wep", L2_SECURITY_MODE_SWK, wep26, "");
    Store("plain", L2_SECURITY_MODE_SWK, "abcde", "");
    Store("open", L2_SECURITY_MODE_OPEN, "", "");

    _mib_service_t s{};
    ASSERT_EQ(sp->FillInService(Bytes("wep"), s), 0);
    EXPECT_EQ(s.m_StaticWepKey.m_Length, 13u);
    EXPECT_EQ(Hex(s.m_StaticWepKey.m_Buf, 13), "0102030405060708090a0b0c0d");
    EXPECT_EQ(s.m_SecurityMode, static_cast<NmsBitmask_t>(L2_SECURITY_MODE_SWK));
    EXPECT_EQ(s.m_StaticWepKeyPos, 3);
    EXPECT_EQ(s.m_KDDI, KDDI_ENABLED);
    // PMK caching is always on, whatever the profile holds.
    EXPECT_EQ(s.m_EnablePmkCaching, NMS_ON);
    EXPECT_EQ(s.m_PMKcaching, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.m_SecurityProfileName.m_Buf),
                          s.m_SecurityProfileName.m_Length),
              "wep");
    const uint64_t filled = M_SERVICE_PrivacyBit | M_SERVICE_SecurityMode | M_SERVICE_CypherSuites |
                            M_SERVICE_AuthenticationSuites | M_SERVICE_SecurityProfileName |
                            M_SERVICE_StaticWepKey | M_SERVICE_StaticWepKeyPos |
                            M_SERVICE_SharedAuthEnabled | M_SERVICE_EnableMacFiltering |
                            M_SERVICE_EnablePmkCaching | M_SERVICE_KDDI | M_SERVICE_PMKcaching;
    EXPECT_EQ(s.m_FieldMask, filled);

    _mib_service_t p{};
    ASSERT_EQ(sp->FillInService(Bytes("plain"), p), 0);
    EXPECT_EQ(
        std::string(reinterpret_cast<char*>(p.m_StaticWepKey.m_Buf), p.m_StaticWepKey.m_Length),
        "abcde");

    // No WEP key: the service's key and bit 20 stay as they were.
    _mib_service_t o{};
    o.m_StaticWepKey = Bytes("kept");
    ASSERT_EQ(sp->FillInService(Bytes("open"), o), 0);
    EXPECT_EQ(o.m_FieldMask, filled & ~uint64_t{M_SERVICE_StaticWepKey});
    EXPECT_EQ(o.m_StaticWepKey.m_Length, 4u);
    o.m_FieldMask |= M_SERVICE_StaticWepKey;
    ASSERT_EQ(sp->FillInService(Bytes("open"), o), 0);
    EXPECT_TRUE(o.m_FieldMask & M_SERVICE_StaticWepKey);

    _mib_service_t none{};
    EXPECT_EQ(sp->FillInService(Bytes("nosuch"), none), static_cast<int>(0xFFFE0001));
    EXPECT_EQ(none.m_FieldMask, 0u);
}

TEST_F(SecurityProfileUnit, ProfileMasksGovernTheirServiceBits) {
    const uint64_t mapped = M_SERVICE_SecurityMode | M_SERVICE_PrivacyBit | M_SERVICE_CypherSuites |
                            M_SERVICE_AuthenticationSuites | M_SERVICE_StaticWepKey |
                            M_SERVICE_StaticWepKeyPos | M_SERVICE_SharedAuthEnabled |
                            M_SERVICE_EnableMacFiltering;
    const uint64_t all = ~0ULL;
    _mib_security_profile_t p{};
    // Bit 21 (the rekey period) governs no service field: all eight go.
    p.m_FieldMask = M_SECURITY_PROFILE_ReKeyPeriod;
    uint64_t m = all;
    WncCmSecurityProfile::MapSecurityProfileToServiceFieldMask(p, m);
    EXPECT_EQ(m, all & ~mapped);
    // A profile read back without a WEP key: only service bit 20 goes.
    p.m_FieldMask = all & ~uint64_t{M_SECURITY_PROFILE_StaticWepKey};
    m = all;
    WncCmSecurityProfile::MapSecurityProfileToServiceFieldMask(p, m);
    EXPECT_EQ(m, all & ~uint64_t{M_SERVICE_StaticWepKey});
    p.m_FieldMask = all;
    m = all;
    WncCmSecurityProfile::MapSecurityProfileToServiceFieldMask(p, m);
    EXPECT_EQ(m, all);
    // The reset keeps shared authentication (bit 26) and the high word.
    m = all;
    WncCmSecurityProfile::ResetServiceFieldMask(m);
    EXPECT_EQ(m & 0xFFFFFFFFull, 0xBFCF9F3Full);
    EXPECT_EQ(m >> 32, 0xFFFFFFFFull);
    EXPECT_TRUE(m & M_SERVICE_SharedAuthEnabled);
}

TEST_F(SecurityProfileUnit, HexKeysConvertInPlaceAndStopAtABadDigit) {
    NmsByteArray_t k = Bytes("0xA0b1C2");
    WncCmSecurityProfile::ConvertHexToAscii(k, k);
    EXPECT_EQ(k.m_Length, 3u);
    EXPECT_EQ(Hex(k.m_Buf, 3), "a0b1c2");
    NmsByteArray_t bad = Bytes("0x12z4"), out{};
    WncCmSecurityProfile::ConvertHexToAscii(bad, out);
    EXPECT_EQ(out.m_Length, 0u);
    EXPECT_EQ(WncCmSecurityProfile::ValidateHex(Bytes("0x09afAF")), 0);
    EXPECT_EQ(WncCmSecurityProfile::ValidateHex(Bytes("0x09aG")), 1);
}

namespace {

// A create request of that mode and cipher with the named fields set.
struct Request {
    _mib_security_profile_t rec{};
    Request(uint32_t l2, uint32_t cipher) {
        rec.m_Name = "v";
        rec.m_L2ModesAllowed = l2;
        rec.m_CypherSuites = cipher;
        rec.m_FieldMask = M_SECURITY_PROFILE_Name | M_SECURITY_PROFILE_L2ModesAllowed |
                          M_SECURITY_PROFILE_CypherSuites;
    }
    Request& Wep(const std::string& k) {
        rec.m_StaticWepKey = Bytes(k);
        rec.m_FieldMask |= M_SECURITY_PROFILE_StaticWepKey;
        return *this;
    }
    Request& Psk(const std::string& k) {
        rec.m_PskKey = Bytes(k);
        rec.m_FieldMask |= M_SECURITY_PROFILE_PskKey;
        return *this;
    }
    Request& Set(uint64_t bit, void (*f)(_mib_security_profile_t&)) {
        f(rec);
        rec.m_FieldMask |= bit;
        return *this;
    }
};

}  // namespace

TEST_F(SecurityProfileUnit, CreatesAreCheckedAndCompleted) {
    const std::string hex64(64, 'a');
    const std::string pskText =
        "Error: Invalid Pre-shared key for wpa-psk/wpa2-psk/mixed-mode-psk security mode.";
    const std::string wep40 =
        "Error: L2 security mode is static WEP and cypher is WEP40 but the WEP key is not valid";
    struct Case {
        const char* what;
        Request req;
        int result;
        std::string text;
    } cases[] = {
        {"psk 8", Request(L2_SECURITY_MODE_WPA2_PSK, CYPHER_CCMP).Psk(std::string(8, 'x')), 0, ""},
        {"psk 63", Request(L2_SECURITY_MODE_WPA2_PSK, CYPHER_CCMP).Psk(std::string(63, 'x')), 0,
         ""},
        {"psk 0x64", Request(L2_SECURITY_MODE_WPA_PSK, CYPHER_TKIP).Psk("0x" + hex64), 0, ""},
        {"psk 7", Request(L2_SECURITY_MODE_WPA2_PSK, CYPHER_CCMP).Psk(std::string(7, 'x')),
         kInvalid, pskText},
        {"psk 64", Request(L2_SECURITY_MODE_WPA2_PSK, CYPHER_CCMP).Psk(std::string(64, 'x')),
         kInvalid, pskText},
        {"psk 65", Request(L2_SECURITY_MODE_WPA2_PSK, CYPHER_CCMP).Psk(std::string(65, 'x')),
         kInvalid, pskText},
        {"psk 66 plain", Request(L2_SECURITY_MODE_MIXED_PSK, CYPHER_CCMP_TKIP).Psk("1x" + hex64),
         kInvalid, pskText},
        {"psk bad digit",
         Request(L2_SECURITY_MODE_WPA2_PSK, CYPHER_CCMP).Psk("0x" + hex64.substr(1) + "q"),
         kInvalid, pskText},
        {"psk on open", Request(L2_SECURITY_MODE_OPEN, CYPHER_NONE).Psk("password"), kInvalid,
         "Error: Invalid PSK key. Valid only for wpa-psk/wpa2-psk/mixed-mode-psk modes."},
        {"wpa2 tkip", Request(L2_SECURITY_MODE_WPA2, CYPHER_TKIP), kInvalid,
         "Error: Need to select ccmp data encryption for wpa2/wpa2-psk authentication."},
        {"wpa ccmp", Request(L2_SECURITY_MODE_WPA, CYPHER_CCMP), kInvalid,
         "Error: Need to select tkip data encryption for wpa/wpa-psk authentication."},
        {"wep 5", Request(L2_SECURITY_MODE_SWK, CYPHER_WEP40).Wep("abcde"), 0, ""},
        {"wep 0x10", Request(L2_SECURITY_MODE_SWK, CYPHER_WEP40).Wep("0x0123456789"), 0, ""},
        {"wep 6", Request(L2_SECURITY_MODE_SWK, CYPHER_WEP40).Wep("abcdef"), kInvalid, wep40},
        {"wep 0x9", Request(L2_SECURITY_MODE_SWK, CYPHER_WEP40).Wep("0x012345678"), kInvalid,
         wep40},
        {"wep 0x10 bad", Request(L2_SECURITY_MODE_SWK, CYPHER_WEP40).Wep("0x012345678z"), kInvalid,
         wep40},
        {"wep on open", Request(L2_SECURITY_MODE_OPEN, CYPHER_NONE).Wep("abcde"), kInvalid,
         "Error: Invalid WEP key. Valid only for WEP L2 mode."},
        {"wep index 5",
         Request(L2_SECURITY_MODE_SWK, CYPHER_WEP40)
             .Wep("abcde")
             .Set(M_SECURITY_PROFILE_StaticWepKeyPos,
                  [](_mib_security_profile_t& r) { r.m_StaticWepKeyPos = 5; }),
         6, "Error: Static WEP Key index position must be between 1 and 4"},
        {"max req 0",
         Request(L2_SECURITY_MODE_OPEN, CYPHER_NONE)
             .Set(M_SECURITY_PROFILE_BeAuthMaxReq,
                  [](_mib_security_profile_t& r) { r.m_BeAuthMaxReq = 0; }),
         kInvalid, "Error: Invalid m_BeAuthMaxReq value. Valid value is between 1 and 10."},
        {"max req 11",
         Request(L2_SECURITY_MODE_OPEN, CYPHER_NONE)
             .Set(M_SECURITY_PROFILE_BeAuthMaxReq,
                  [](_mib_security_profile_t& r) { r.m_BeAuthMaxReq = 11; }),
         kInvalid, "Error: Invalid m_BeAuthMaxReq value. Valid value is between 1 and 10."},
        {"max req 10",
         Request(L2_SECURITY_MODE_OPEN, CYPHER_NONE)
             .Set(M_SECURITY_PROFILE_BeAuthMaxReq,
                  [](_mib_security_profile_t& r) { r.m_BeAuthMaxReq = 10; }),
         0, ""},
        {"reauth max 11",
         Request(L2_SECURITY_MODE_OPEN, CYPHER_NONE)
             .Set(M_SECURITY_PROFILE_AuthPaeReAuthMax,
                  [](_mib_security_profile_t& r) { r.m_AuthPaeReAuthMax = 11; }),
         kInvalid, "Error: Invalid m_AuthPaeReAuthMax value. Valid value is between 1 and 10."},
        {"vpn portal",
         Request(L2_SECURITY_MODE_OPEN, CYPHER_NONE)
             .Set(M_SECURITY_PROFILE_CaptivePortalEnabled,
                  [](_mib_security_profile_t& r) {
                      r.m_CaptivePortalEnabled = CAPTIVE_PORTAL_MODE_VPN;
                  }),
         26,
         "Error: Encryption module is not available in the controller. VPN service cannot be "
         "enabled."},
        {"rekey on wpa psk",
         Request(L2_SECURITY_MODE_WPA_PSK, CYPHER_TKIP)
             .Psk("password")
             .Set(M_SECURITY_PROFILE_ReKeyPeriod,
                  [](_mib_security_profile_t& r) { r.m_ReKeyPeriod = 100; }),
         kInvalid,
         "Error: Invalid ReKeyPeriod value. Valid only for 802.1x or WPA mode with Key Rotation "
         "enabled."},
        {"group key without rotation",
         Request(L2_SECURITY_MODE_WPA_PSK, CYPHER_TKIP)
             .Psk("password")
             .Set(M_SECURITY_PROFILE_GroupKeyInterval,
                  [](_mib_security_profile_t& r) { r.m_GroupKeyInterval = 60; }),
         kInvalid,
         "Error: Invalid GroupKeyInterval value. Valid only for WPA/802.1x mode with Key Rotation "
         "enabled."},
        {"no radius for 802.1x", Request(L2_SECURITY_MODE_802_1X, CYPHER_CLEAR), kInvalid,
         "Error: Invalid primary radius profile."},
        {"radius on open",
         Request(L2_SECURITY_MODE_OPEN, CYPHER_NONE)
             .Set(M_SECURITY_PROFILE_PrimaryRadiusProfileName,
                  [](_mib_security_profile_t& r) { r.m_PrimaryRadiusProfileName = "r1"; }),
         kInvalid, "Error: Radius Profile is not allowed for this Security mode."},
        {"unknown radius",
         Request(L2_SECURITY_MODE_802_1X, CYPHER_CLEAR)
             .Set(M_SECURITY_PROFILE_PrimaryRadiusProfileName,
                  [](_mib_security_profile_t& r) { r.m_PrimaryRadiusProfileName = "nosuch"; }),
         kInvalid, "Error: Primary Radius profile entry nosuch does not exist"},
    };
    for (Case& c : cases) {
        char text[200] = "unset";
        int r = sp->ValidateSecurityProfile(c.req.rec, nullptr, text, sizeof text);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(std::string(text), c.text) << c.what;
    }
    // A create is completed with the defaults of the fields it leaves out.
    Request open(L2_SECURITY_MODE_OPEN, CYPHER_NONE);
    char text[200];
    ASSERT_EQ(sp->ValidateSecurityProfile(open.rec, nullptr, text, sizeof text), 0);
    EXPECT_EQ(open.rec.m_BeAuthSuppTimeout, 30);
    EXPECT_EQ(open.rec.m_BeAuthServerTimeout, 30);
    EXPECT_EQ(open.rec.m_BeAuthMaxReq, 4);
    EXPECT_EQ(open.rec.m_AuthPaeReAuthMax, 4);
    EXPECT_EQ(open.rec.m_AuthPaeTxPeriod, 30);
    EXPECT_EQ(open.rec.m_StaticWepKeyPos, 1);
    EXPECT_TRUE(open.rec.m_FieldMask & M_SECURITY_PROFILE_BeAuthSuppTimeout);
}

TEST_F(SecurityProfileUnit, ChangesAreCheckedAgainstTheStoredProfile) {
    Store("dot1x", L2_SECURITY_MODE_802_1X, "", "");
    _mib_security_profile_t old{};
    ASSERT_EQ(sp->GetSecProfile("dot1x", old), 0);
    old.m_CypherSuites = CYPHER_CLEAR;
    old.m_PrimaryRadiusProfileName = "r1";
    char text[200];
    // A rekey period on an 802.1X profile is taken whatever the key rotation.
    _mib_security_profile_t set{};
    set.m_Name = "dot1x";
    set.m_ReKeyPeriod = 100;
    set.m_FieldMask = M_SECURITY_PROFILE_Name | M_SECURITY_PROFILE_ReKeyPeriod;
    EXPECT_EQ(sp->ValidateSecurityProfile(set, &old, text, sizeof text), 0) << text;
    EXPECT_EQ(set.m_ReKeyPeriod, 100u);
    // Re-authentication with key rotation on is stored as off.
    set = _mib_security_profile_t{};
    set.m_Name = "dot1x";
    set.m_ReAuthEnable = NMS_ON;
    set.m_FieldMask = M_SECURITY_PROFILE_Name | M_SECURITY_PROFILE_ReAuthEnable;
    EXPECT_EQ(sp->ValidateSecurityProfile(set, &old, text, sizeof text), 0) << text;
    EXPECT_EQ(set.m_ReAuthEnable, NMS_OFF);
    // The secondary server may not be the primary.
    set = _mib_security_profile_t{};
    set.m_Name = "dot1x";
    set.m_SecondaryRadiusProfileName = "r1";
    set.m_FieldMask = M_SECURITY_PROFILE_Name | M_SECURITY_PROFILE_SecondaryRadiusProfileName;
    EXPECT_EQ(sp->ValidateSecurityProfile(set, &old, text, sizeof text), kInvalid);
    EXPECT_STREQ(text, "Error:Primary and Secondary Radius Servers are same.");
    // To WPA-PSK and back to OPEN: the PSK goes, the names go.
    old.m_PskKey = Bytes("password");
    set = _mib_security_profile_t{};
    set.m_Name = "dot1x";
    set.m_L2ModesAllowed = L2_SECURITY_MODE_OPEN;
    set.m_FieldMask = M_SECURITY_PROFILE_Name | M_SECURITY_PROFILE_L2ModesAllowed;
    EXPECT_EQ(sp->ValidateSecurityProfile(set, &old, text, sizeof text), 0) << text;
    EXPECT_EQ(set.m_PskKey.m_Length, 0u);
    EXPECT_TRUE(set.m_FieldMask & M_SECURITY_PROFILE_PskKey);
    EXPECT_STREQ(set.m_PrimaryRadiusProfileName, "");
    EXPECT_TRUE(set.m_FieldMask & M_SECURITY_PROFILE_PrimaryRadiusProfileName);
    old.m_PrimaryRadiusProfileName = nullptr;
    WncCmSecurityProfile::DeallocateEntry(old);
}

TEST_F(SecurityProfileUnit, QueriesOfTheOtherModules) {
    Store("wep1", L2_SECURITY_MODE_SWK, "abcde", "");
    Store("wep2", L2_SECURITY_MODE_SWK, "fghij", "");
    Store("dot1x", L2_SECURITY_MODE_802_1X, "", "");
    EXPECT_EQ(sp->GetStaticWepProfileCount(), 2);
    // Both static-WEP profiles use index 3 (Store's).
    EXPECT_EQ(sp->ValidateKeyIndex(3), kInvalid);
    EXPECT_EQ(sp->ValidateKeyIndex(1), 0);
    EXPECT_TRUE(sp->Exists("wep1"));
    EXPECT_FALSE(sp->Exists("nosuch"));
    EXPECT_TRUE(sp->ValidateOwner("wep1", PROFILE_OWNER_CONTROLLER));
    EXPECT_FALSE(sp->ValidateOwner("wep1", PROFILE_OWNER_NMS_SERVER));
    EXPECT_FALSE(sp->ValidateOwner("nosuch", PROFILE_OWNER_CONTROLLER));
    EXPECT_FALSE(sp->IsCaptivePortalEnabled("wep1"));
    EXPECT_FALSE(sp->IsExternalAuthMethodConfigured());
    _mib_security_profile_t p{};
    p.m_Name = "portal";
    p.m_L2ModesAllowed = L2_SECURITY_MODE_OPEN;
    p.m_CaptivePortalEnabled = CAPTIVE_PORTAL_MODE_WEBAUTH;
    p.m_CaptivePortalAuthenticationMethod = CAPTIVE_PORTAL_AUTH_METHOD_EXTERNAL;
    p.m_FieldMask = ~0ULL;
    NosSecurityProfileAction a;
    ASSERT_TRUE(a.Insert(&p));
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_TRUE(sp->IsCaptivePortalEnabled("portal"));
    EXPECT_TRUE(sp->IsExternalAuthMethodConfigured());
    EXPECT_FALSE(sp->IsRadiusProfileUsed("default"));
    // A copy owns its strings.
    _mib_security_profile_t copy{};
    ASSERT_EQ(sp->GetSecProfile("portal", copy), 0);
    EXPECT_STREQ(copy.m_Name, "portal");
    EXPECT_NE(copy.m_Name, p.m_Name);
    WncCmSecurityProfile::DeallocateEntry(copy);
    EXPECT_EQ(copy.m_Name, nullptr);
    EXPECT_EQ(sp->GetSecProfile(nullptr, copy), static_cast<int>(0xFFF50009));
    EXPECT_EQ(sp->GetSecProfile("nosuch", copy), static_cast<int>(0xFFF50008));
}

// What the security-profile module's files share about its record: the mode families, the
// two RADIUS server blocks (primary bits 7-12, secondary 13-18, laid out alike), the string
// fields, and the secrets a reply leaves out.  The record is packed: its fields are read
// and written by offset, never through references.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_SECURITY_PROFILE_FIELDS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_SECURITY_PROFILE_FIELDS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "nms/nms_all_mibs.h"

namespace Quor {
namespace SecProfile {

constexpr uint64_t kAllBits = ~uint64_t{0};
constexpr uint32_t kL2Modes = 0x1FF;
constexpr uint32_t kEapModes =
    L2_SECURITY_MODE_802_1X | L2_SECURITY_MODE_WPA | L2_SECURITY_MODE_WPA2 | L2_SECURITY_MODE_MIXED;
constexpr uint32_t kPskModes =
    L2_SECURITY_MODE_WPA_PSK | L2_SECURITY_MODE_WPA2_PSK | L2_SECURITY_MODE_MIXED_PSK;

inline bool Named(const char* text) {
    return text != nullptr && text[0] != '\0';
}
inline const char* Text(const char* text) {
    return text != nullptr ? text : "";
}

// A key written as "0x" and digits.
inline bool IsHexKey(const NmsByteArray_t& key) {
    return key.m_Length >= 2 && key.m_Buf[0] == '0' && key.m_Buf[1] == 'x';
}

// ---- the RADIUS server blocks ----

constexpr int kPrimary = 0, kSecondary = 1;
enum ServerField { kEnabledBit, kIpBit, kPortBit, kSecretBit, kTagBit, kVlanBit };

struct __attribute__((packed)) ServerBlock {
    NmsOnOff_t enabled;
    NmsIpAddress_t ip;
    uint32_t port;
    const char* secret;
    uint8_t tag;
    const char* vlan;
};
using Rec = _mib_security_profile_t;
static_assert(offsetof(Rec, m_PrimaryRadiusVlanName) - offsetof(Rec, m_PrimaryRadiusEnabled) ==
                  offsetof(ServerBlock, vlan),
              "primary server block");
static_assert(offsetof(Rec, m_SecondaryRadiusVlanName) - offsetof(Rec, m_SecondaryRadiusEnabled) ==
                  offsetof(ServerBlock, vlan),
              "secondary server block");

inline size_t ServerOffset(int side) {
    return side == kPrimary ? offsetof(Rec, m_PrimaryRadiusEnabled)
                            : offsetof(Rec, m_SecondaryRadiusEnabled);
}
inline ServerBlock GetServer(const Rec& r, int side) {
    ServerBlock b;
    memcpy(&b, reinterpret_cast<const char*>(&r) + ServerOffset(side), sizeof b);
    return b;
}
inline void PutServer(Rec& r, int side, const ServerBlock& b) {
    memcpy(reinterpret_cast<char*>(&r) + ServerOffset(side), &b, sizeof b);
}
inline uint64_t ServerBit(int side, ServerField f) {
    return uint64_t{1} << (7 + 6 * side + f);
}
// The bits of the enabled flag, address, port and secret, and of the VLAN name and tag.
inline uint64_t ServerBits(int side, bool withVlan) {
    uint64_t b = ServerBit(side, kEnabledBit) | ServerBit(side, kIpBit) |
                 ServerBit(side, kPortBit) | ServerBit(side, kSecretBit);
    return withVlan ? b | ServerBit(side, kTagBit) | ServerBit(side, kVlanBit) : b;
}
inline const char* RadiusName(const Rec& r, int side) {
    return side == kPrimary ? r.m_PrimaryRadiusProfileName : r.m_SecondaryRadiusProfileName;
}
inline uint64_t RadiusNameBit(int side) {
    return side == kPrimary ? M_SECURITY_PROFILE_PrimaryRadiusProfileName
                            : M_SECURITY_PROFILE_SecondaryRadiusProfileName;
}
// The server of a RADIUS profile, enabled, with the texts given.
inline ServerBlock ServerOf(const _mib_radius_profile_t& p, const char* secret, const char* vlan,
                            uint8_t tag) {
    return ServerBlock{NMS_ON, p.m_RadiusIp, p.m_RadiusPort, secret, tag, vlan};
}

// ---- strings and comparison ----

struct TextField {
    size_t offset;
    uint64_t bit;
};
// The strings of the record a change compares (the name is the key, the rule name a command).
constexpr TextField kTextFields[] = {
    {offsetof(Rec, m_PrimaryRadiusProfileName), M_SECURITY_PROFILE_PrimaryRadiusProfileName},
    {offsetof(Rec, m_SecondaryRadiusProfileName), M_SECURITY_PROFILE_SecondaryRadiusProfileName},
    {offsetof(Rec, m_PrimaryRadiusSecret), M_SECURITY_PROFILE_PrimaryRadiusSecret},
    {offsetof(Rec, m_PrimaryRadiusVlanName), M_SECURITY_PROFILE_PrimaryRadiusVlanName},
    {offsetof(Rec, m_SecondaryRadiusSecret), M_SECURITY_PROFILE_SecondaryRadiusSecret},
    {offsetof(Rec, m_SecondaryRadiusVlanName), M_SECURITY_PROFILE_SecondaryRadiusVlanName},
    {offsetof(Rec, m_FirewallFilterId), M_SECURITY_PROFILE_FirewallFilterId},
    {offsetof(Rec, m_PassthroughFirewallFilterId), M_SECURITY_PROFILE_PassthroughFirewallFilterId},
};
constexpr uint64_t kTextBits = [] {
    uint64_t b = 0;
    for (const TextField& t : kTextFields)
        b |= t.bit;
    return b;
}();
// Fields a change never counts: the key, PMK caching, the owner and the version.
constexpr uint64_t kNotCompared = M_SECURITY_PROFILE_Name | M_SECURITY_PROFILE_EnablePmkCaching |
                                  M_SECURITY_PROFILE_Owner | M_SECURITY_PROFILE_secVersion;

inline const char* TextAt(const Rec& r, size_t offset) {
    const char* t;
    memcpy(&t, reinterpret_cast<const char*>(&r) + offset, sizeof t);
    return t;
}

// The record as a reply to a mailbox that is not given secrets: no WEP key, PSK or
// RADIUS shared secrets, and their bits clear.
inline void WithoutSecrets(Rec& r) {
    r.m_StaticWepKey.m_Length = 0;
    memset(r.m_StaticWepKey.m_Buf, 0, sizeof r.m_StaticWepKey.m_Buf);
    r.m_PskKey.m_Length = 0;
    memset(r.m_PskKey.m_Buf, 0, sizeof r.m_PskKey.m_Buf);
    r.m_PrimaryRadiusSecret = nullptr;
    r.m_SecondaryRadiusSecret = nullptr;
    r.m_FieldMask &=
        ~(M_SECURITY_PROFILE_StaticWepKey | M_SECURITY_PROFILE_PskKey |
          M_SECURITY_PROFILE_PrimaryRadiusSecret | M_SECURITY_PROFILE_SecondaryRadiusSecret);
}

}  // namespace SecProfile
}  // namespace Quor

#endif

// What the ESS module's files share of the ESS record: masks, the rate-set pairs per band
// and the small text helpers.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_ESS_FIELDS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_ESS_FIELDS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "agent_common.h"
#include "nms/nms_all_mibs.h"

namespace Quor::EssFields {

constexpr uint64_t kAll = ~uint64_t{0};

constexpr uint64_t Bit(int n) {
    return uint64_t{1} << n;
}

// The fields an overflow profile copies from its source (bit 1, the name, stays its own).
constexpr uint64_t kOverflowCopied = 0x0000059B0758002AULL;
// The fields whose change an overflow profile refuses and its source passes on.
constexpr uint64_t kOverflowWatched =
    M_ESS_SsId | M_ESS_SecurityProfileName | M_ESS_L2Bridging | M_ESS_VlanSupport |
    M_ESS_VlanIndex | M_ESS_VlanName | M_ESS_GreName | M_ESS_AllowMulticast |
    M_ESS_APsShareChannelAndBssId | M_ESS_BzoneType | M_ESS_EnableWMM | M_ESS_EnableAPSD |
    M_ESS_DataplaneMode | M_ESS_ApVlanTag | M_ESS_MulticastMACTransparency | M_ESS_BandSteering |
    M_ESS_EfOverride;

inline bool Named(const char* text) {
    return text != nullptr && text[0] != '\0';
}
inline const char* Text(const char* text) {
    return text != nullptr ? text : "";
}
// Two texts are the same, an absent one reading as empty.
inline bool SameText(const char* a, const char* b) {
    return strcmp(Text(a), Text(b)) == 0;
}

// The mailboxes whose GET and GET-ALL answers carry the accounting secrets: the
// authenticator and the management clients (CLI, XML CLI, web server).
inline bool ReceivesEssSecrets(int mailbox) {
    return mailbox == MBX_8021X || mailbox == MBX_CLID || mailbox == MBX_XSHELL || mailbox == 123;
}

// A field of the record by its offset: records are packed, so fields are read and written
// bytewise.
template <class T>
T FieldAt(const _mib_ess_t& e, size_t offset) {
    T v;
    memcpy(&v, reinterpret_cast<const char*>(&e) + offset, sizeof v);
    return v;
}
template <class T>
void PutField(_mib_ess_t& e, size_t offset, T v) {
    memcpy(reinterpret_cast<char*>(&e) + offset, &v, sizeof v);
}

// A rate-set pair of a band: its fields' offsets and mask bits.
struct RatePair {
    const char* band;  // "802.11b", ...
    size_t supported, base;
    uint64_t supportedBit, baseBit;
    NmsBitmask_t Supported(const _mib_ess_t& e) const {
        return FieldAt<NmsBitmask_t>(e, supported);
    }
    NmsBitmask_t Base(const _mib_ess_t& e) const { return FieldAt<NmsBitmask_t>(e, base); }
};

enum Band { kB, kA, kG, kBG, kBGN, kBGNHT, kAN, kANHT, kBands };
extern const RatePair kRatePairs[kBands];

// The pair of a radio mode (and, for the high-throughput modes, its MCS pair); null for a
// mode without sets.
const RatePair* RatesForMode(NmsAtsIfConfigModeType_t mode, const RatePair** ht = nullptr);

}  // namespace Quor::EssFields

#endif

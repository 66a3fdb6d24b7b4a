// Parsers of the enumerations that operators type, and the second display functions of
// some enumerations (user-space build).
#include <string.h>
#include <strings.h>

#include "nms/nms_texts.h"

namespace {

bool Is(const char* text, const char* word) {
    return text != nullptr && strcasecmp(text, word) == 0;
}

}  // namespace

NmsAdministrativeState_t StringToAdministrativeState(const char* text) {
    if (Is(text, "lock") || Is(text, "locked")) {
        return ADMIN_STATE_LOCKED;
    }
    if (Is(text, "unlock") || Is(text, "unlocked")) {
        return ADMIN_STATE_UNLOCKED;
    }
    if (Is(text, "shuttingdown") || Is(text, "shutdown")) {
        return ADMIN_STATE_SHUTTING_DOWN;
    }
    return ADMIN_STATE_UNKNOWN;
}

NmsCoordAlgorithm_t StringToCoordAlgorithm(const char* text) {
    return Is(text, "default") ? COORD_ALGO_DEFAULT : COORD_ALGO_UNKNOWN;
}

NmsAssignmentAlgorithm_t StringToAssignmentAlgorithm(const char* text) {
    if (Is(text, "rssi"))
        return ASSIGNMENT_ALGO_RSSI;
    if (Is(text, "pressure"))
        return ASSIGNMENT_ALGO_PRESSURE;
    if (Is(text, "activity"))
        return ASSIGNMENT_ALGO_ACTIVITY;
    if (Is(text, "rssi_trending"))
        return ASSIGNMENT_ALGO_RSSI_TRENDING;
    if (Is(text, "rsrc"))
        return ASSIGNMENT_ALGO_AVAIL_RSRC;
    return ASSIGNMENT_ALGO_UNKNOWN;
}

NmsControllerHwType_t StringToControllerHwType(const char* text) {
    if (text == nullptr) {
        return WNC_UNKNOWN_MODEL;
    }
    // Model names are compared exactly, case included.
    static const struct {
        const char* name;
        NmsControllerHwType_t type;
    } kModels[] = {{"CN02", WNC_CN02}, {"CN03", WNC_CN03},   {"CN05", WNC_CN05},
                   {"CN01", WNC_CN01}, {"CN01a", WNC_CN01a}, {"CN08", WNC_CN08},
                   {"CN06", WNC_CN06}, {"CN07", WNC_CN07},   {"CN04", WNC_CN04}};
    for (const auto& m : kModels) {
        if (strcmp(text, m.name) == 0) {
            return m.type;
        }
    }
    return WNC_DEVEL_PC;
}

const char* AscAtsRelationshipToString(NodeRelationship_t value) {
    return ToString(value);
}
const char* ControllerHwToString(NmsControllerHwType_t value) {
    return ToString(value);
}
const char* L3SecurityModeToString(NmsL3SecurityMode_t value) {
    return ToString(value);
}

const char* SslAuthProtocolToString(uint32_t value) {
    return value == 1 ? "None" : value == 2 ? "CHAP" : "Unknown";
}
const char* IkeAuthentAlgoToString(uint32_t value) {
    return value == 1 ? "Pre-share Key" : "Unknown";
}
const char* IpSecEncryptAlgoToString(uint32_t value) {
    return value == 1 ? "3DES" : "Unknown";
}
const char* IkeHashAlgoToString(uint32_t value) {
    return value == 1 ? "SHA" : value == 2 ? "MD5" : "Unknown";
}
const char* IpSecAuthenAlgoToString(uint32_t value) {
    return value == 1 ? "SHA-HMAC" : value == 2 ? "MD5-HMAC" : "Unknown";
}
const char* IpsecDataChannelToString(uint32_t value) {
    return value == 1 ? "ESP" : "Unknown";
}
const char* IpsecModeToString(uint32_t value) {
    return value == 1 ? "Tunnel Mode" : "Unknown";
}

const char* ConnStateToString(uint32_t state) {
    switch (state) {
        case 0:
        case 1:
            return "Idle";
        case 2:
            return "Up";
        case 4:
            return "webauth active";
        case 5:
            return "vpn webauth active";
        default:
            return "Unknown";
    }
}

NmsSslAuthProtocolType_t StringToSslAuthProtocol(const char* text) {
    if (Is(text, "chap"))
        return SSL_AUTH_PROTOCOL_CHAP;
    if (Is(text, "none"))
        return SSL_AUTH_PROTOCOL_NONE;
    return SSL_AUTH_PROTOCOL_UNKNOWN;
}

NmsIpHashAlgorithm_t StringToIkeHashAlgo(const char* text) {
    if (Is(text, "sha"))
        return HASH_SHA;
    if (Is(text, "md5"))
        return HASH_MD5;
    return HASH_UNKNOWN;
}

NmsIpSecAuthAlgorithm_t StringToIpSecAuthentAlgo(const char* text) {
    if (Is(text, "sha"))
        return IPSEC_AUTH_SHA_HMAC;
    if (Is(text, "md5"))
        return IPSEC_AUTH_MD5_HMAC;
    return IPSEC_AUTH_UNKNOWN;
}

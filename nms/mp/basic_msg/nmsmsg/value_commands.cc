// nmsmsg text and nmsmsg parse.
#include "value_commands.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "names.h"
#include "nms/nms_registry.h"
#include "nms/nms_texts.h"

namespace Quor::NmsMsg {

namespace {

bool ParseInt(const char* text, int64_t& out) {
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text, &end, 0);
    return errno == 0 && *text != 0 && *end == 0 && out >= INT32_MIN && out <= UINT32_MAX;
}

int Refused(const std::string& why) {
    std::fprintf(stderr, "nmsmsg: %s\n", why.c_str());
    return 1;
}

const char* RateSetText(const std::string& type, uint32_t set, char* out) {
    if (type == "NmsTransmitRate_t")
        return ToString(out, static_cast<NmsTransmitRate_t>(set));
    if (type == "NmsTransmitRate_BG_t")
        return ToString(out, static_cast<NmsTransmitRate_BG_t>(set));
    if (type == "NmsTransmitRate_AG_t")
        return ToString(out, static_cast<NmsTransmitRate_AG_t>(set));
    if (type == "NmsTransmitRate_HT_t")
        return ToString(out, static_cast<NmsTransmitRate_HT_t>(set));
    return nullptr;
}

// Parsers that give an enumeration value and never fail.
struct EnumParser {
    const char* name;
    int32_t (*parse)(const char*);
};

const EnumParser kEnumParsers[] = {
    {"StringToAdministrativeState",
     [](const char* t) -> int32_t { return StringToAdministrativeState(t); }},
    {"StringToCoordAlgorithm", [](const char* t) -> int32_t { return StringToCoordAlgorithm(t); }},
    {"StringToAssignmentAlgorithm",
     [](const char* t) -> int32_t { return StringToAssignmentAlgorithm(t); }},
    {"StringToControllerHwType",
     [](const char* t) -> int32_t { return StringToControllerHwType(t); }},
    {"StringToSslAuthProtocol",
     [](const char* t) -> int32_t { return StringToSslAuthProtocol(t); }},
    {"StringToIkeHashAlgo", [](const char* t) -> int32_t { return StringToIkeHashAlgo(t); }},
    {"StringToIpSecAuthentAlgo",
     [](const char* t) -> int32_t { return StringToIpSecAuthentAlgo(t); }},
    {"StringToOnOff", [](const char* t) -> int32_t { return StringToOnOff(t); }},
    {"StringToMonth", [](const char* t) -> int32_t { return StringToMonth(t); }},
};

}  // namespace

int TextCommand(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nmsmsg text ENUM VALUE\n");
        return 2;
    }
    int64_t value;
    if (!ParseInt(argv[1], value)) {
        return Refused(std::string("not a 32-bit value: ") + argv[1]);
    }
    char out[NMS_RATE_TEXT_SIZE] = "";
    if (const char* rates = RateSetText(argv[0], static_cast<uint32_t>(value), out)) {
        std::printf("%s\n", rates);
        return 0;
    }
    const Nms::EnumInfo* e = FindEnumByName(argv[0]);
    if (e == nullptr) {
        return Refused(std::string("unknown enumeration ") + argv[0]);
    }
    if (e->toString == nullptr) {
        return Refused(std::string(e->name) + " has no display texts");
    }
    std::printf("%s\n", e->toString(static_cast<int32_t>(value)));
    return 0;
}

int ParseCommand(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nmsmsg parse PARSER TEXT\n");
        return 2;
    }
    std::string parser = argv[0];
    const char* text = argv[1];
    for (const EnumParser& p : kEnumParsers) {
        if (parser == p.name) {
            std::printf("%d\n", p.parse(text));
            return 0;
        }
    }
    if (parser == "StringToTransmitRate") {
        NmsTransmitRate_t rate;
        if (StringToTransmitRate(text, &rate) != 0) {
            return Refused("StringToTransmitRate refuses the text");
        }
        std::printf("%d\n", static_cast<int>(rate));
        return 0;
    }
    if (parser == "convertAbsTimeFromString") {
        NmsAbsTime_t t;
        if (convertAbsTimeFromString(text, &t) != 0) {
            return Refused("convertAbsTimeFromString refuses the text");
        }
        std::printf("%d\n", t);
        return 0;
    }
    if (parser == "convertEthernetAddrToBinary") {
        struct sockaddr sa;
        if (convertEthernetAddrToBinary(text, &sa) != 0) {
            return Refused("convertEthernetAddrToBinary refuses the text");
        }
        char mac[18];
        convertEthernetAddrToString(mac, reinterpret_cast<const uint8_t*>(sa.sa_data));
        std::printf("%s\n", mac);
        return 0;
    }
    if (parser == "ConvertAndSaveWepKey") {
        uint8_t key[13];
        uint16_t keyLength = 0;
        size_t n = std::strlen(text);
        if (n > UINT16_MAX ||
            ConvertAndSaveWepKey(text, static_cast<uint16_t>(n), key, &keyLength) != 0) {
            return Refused("ConvertAndSaveWepKey refuses the key");
        }
        for (uint16_t i = 0; i < keyLength; ++i) {
            std::printf("%02x", key[i]);
        }
        std::printf("\n");
        return 0;
    }
    if (parser == "EssIdHasSpecialChars") {
        std::printf("%s\n", EssIdHasSpecialChars(text) ? "true" : "false");
        return 0;
    }
    return Refused("unknown parser " + parser);
}

}  // namespace Quor::NmsMsg

// The default channel plan, used when no country rules are configured.
#include "default_channels.h"

#include <string.h>

namespace Quor {

namespace {

const uint8_t kChannels24[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kChannels5[] = {36, 40, 44, 48, 52, 56, 60, 64, 149, 153, 157, 161, 165};

template <size_t N>
bool In(const uint8_t (&list)[N], uint8_t channel) {
    return memchr(list, channel, N) != nullptr;
}

bool UsesA(NmsAtsIfModeType_t mode) {
    return (mode & ATS_A_MODE) != 0;
}
bool UsesBg(NmsAtsIfModeType_t mode) {
    return (mode & (ATS_B_MODE | ATS_G_MODE)) != 0;
}

}  // namespace

bool DefaultChannelAllowed(uint8_t channel) {
    return In(kChannels24, channel) || In(kChannels5, channel);
}

bool DefaultChannelFitsMode(uint8_t channel, NmsAtsIfConfigModeType_t mode) {
    switch (mode) {
        case ATS_CONFIG_A_MODE:
        case ATS_CONFIG_AN_MODE:
            return In(kChannels5, channel);
        case ATS_CONFIG_B_MODE:
        case ATS_CONFIG_G_MODE:
        case ATS_CONFIG_BG_MODE:
        case ATS_CONFIG_BGN_MODE:
            return In(kChannels24, channel);
        default:
            return false;
    }
}

int DefaultChannelsOfMode(NmsAtsIfModeType_t mode, uint8_t* list, int max) {
    int n = (UsesBg(mode) ? static_cast<int>(sizeof kChannels24) : 0) +
            (UsesA(mode) ? static_cast<int>(sizeof kChannels5) : 0);
    if (list == nullptr || max < n)
        return -1;
    int i = 0;
    if (UsesBg(mode))
        for (uint8_t c : kChannels24)
            list[i++] = c;
    if (UsesA(mode))
        for (uint8_t c : kChannels5)
            list[i++] = c;
    return i;
}

int DefaultChannelCount() {
    return static_cast<int>(sizeof kChannels24 + sizeof kChannels5);
}

NmsAtsIfConfigModeType_t DefaultRadioMode(NmsAtsHwType_t hwType, NmsAtsRfType_t rfType,
                                          uint16_t radio) {
    if (rfType == ATS_RF_1)
        return ATS_CONFIG_B_MODE;
    if (rfType == ATS_RF_UNKNOWN_MODEL && hwType == ATS_UNKNOWN_MODEL)
        return radio == 2 ? ATS_CONFIG_A_MODE : ATS_CONFIG_B_MODE;
    return radio == 2 ? ATS_CONFIG_A_MODE : ATS_CONFIG_BG_MODE;
}

NmsAtsIfModeType_t DefaultBandSupport(NmsAtsRfType_t rfType, uint16_t radio) {
    if (rfType == ATS_RF_1)
        return ATS_B_MODE;
    if (rfType == ATS_RF_2)
        return radio == 2 ? ATS_A_MODE : ATS_BG_MODE;
    return ATS_ABG_MODE;
}

uint8_t DefaultChannelOfMode(NmsAtsIfConfigModeType_t mode) {
    switch (mode) {
        case ATS_CONFIG_A_MODE:
        case ATS_CONFIG_AN_MODE:
            return kChannels5[0];
        case ATS_CONFIG_B_MODE:
        case ATS_CONFIG_G_MODE:
        case ATS_CONFIG_BG_MODE:
        case ATS_CONFIG_BGN_MODE:
            return kChannels24[0];
        default:
            return 0;
    }
}

}  // namespace Quor

// The channel plan used when no country rules are configured: the 2.4 GHz channels 1 to 11
// and the usual 5 GHz channels, the default band mode of a radio by its hardware and radio
// type, and the default channel of a mode.  Country and regulatory files, once loaded, take
// the place of this table.
#ifndef QUOR_WNC_CFGAGENT_RADIO_DEFAULT_CHANNELS_H
#define QUOR_WNC_CFGAGENT_RADIO_DEFAULT_CHANNELS_H

#include <stdint.h>

#include "nms/nms_enums.h"

namespace Quor {

// Channels above this belong to the 5 GHz band.
constexpr uint8_t kLast24GhzChannel = 15;

// True when the default plan allows the channel.
bool DefaultChannelAllowed(uint8_t channel);
// True when the channel lies in a band that the configured mode uses.
bool DefaultChannelFitsMode(uint8_t channel, NmsAtsIfConfigModeType_t mode);
// The default plan's channels of the bands of a radio mode (1 to 15 for B and G modes, above
// 15 for A modes), ascending, written from list[0]; the number written, -1 when max is too
// small for them.
int DefaultChannelsOfMode(NmsAtsIfModeType_t mode, uint8_t* list, int max);
// Number of channels of the default plan (both bands).
int DefaultChannelCount();
// The configured mode a new radio starts in: B for the first-generation radio, A for the
// second radio of a two-radio AP, BG otherwise.
NmsAtsIfConfigModeType_t DefaultRadioMode(NmsAtsHwType_t hwType, NmsAtsRfType_t rfType,
                                          uint16_t radio);
// The bands the radio supports.
NmsAtsIfModeType_t DefaultBandSupport(NmsAtsRfType_t rfType, uint16_t radio);
// The channel a radio of that mode starts on (the first channel of its band); 0 for an
// unknown mode.
uint8_t DefaultChannelOfMode(NmsAtsIfConfigModeType_t mode);

}  // namespace Quor

#endif

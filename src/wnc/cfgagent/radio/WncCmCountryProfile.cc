// The country profile's channel rules; the default channel plan until country files are
// configured.
#include "WncCmCountryProfile.h"

#include <stdio.h>
#include <string.h>

#include "agent_common.h"
#include "default_channels.h"

namespace Quor {

WncCmCountryProfile* WncCmCountryProfile::Instance() {
    static WncCmCountryProfile instance;
    return &instance;
}

int WncCmCountryProfile::Init(UcommMailBox* localMailbox) {
    return WncCmBase::Init(localMailbox);
}

int WncCmCountryProfile::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    _nms_buffer_t& buf) {
    return WncCmBase::ProcessMsg(msg, hdr, buf);
}

int WncCmCountryProfile::GetAllChannels(NmsAtsIfModeType_t mode, unsigned char* list, int max) {
    if (list == nullptr)
        return QRET_INVALID_PARAM;
    memset(list, 0, 256);
    if (DefaultChannelsOfMode(mode, list, max) < 0) {
        memset(list, 0, 256);
        return QRET_INVALID_PARAM;
    }
    return 0;
}

int WncCmCountryProfile::ValidateAllChannelList(unsigned char* list, int count, char* text,
                                                int textSize) {
    if (list == nullptr || count < 1 || count > 256)
        return QRET_INVALID_PARAM;
    for (int i = 0; i < count; ++i) {
        if (!DefaultChannelAllowed(list[i])) {
            if (text != nullptr && textSize >= 128)
                snprintf(text, static_cast<size_t>(textSize),
                         "Error: Channel %d is not supported in all 802.11 channel list.", list[i]);
            return QRET_INVALID_PARAM;
        }
    }
    return 0;
}

}  // namespace Quor

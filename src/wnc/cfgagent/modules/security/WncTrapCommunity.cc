// The trap-receiver module's instance and the text of its key in error lines.
#include "WncTrapCommunity.h"

#include <stdio.h>

namespace Quor {

WncTrapCommunity* WncTrapCommunity::Instance() {
    static WncTrapCommunity instance;
    return &instance;
}

std::string TrapCommunityTraits::KeyText(const Rec& rec) {
    uint32_t a = rec.m_ClientIpAddress;
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
             a & 0xFF);
    return text;
}

}  // namespace Quor

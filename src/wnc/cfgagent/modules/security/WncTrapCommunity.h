// WncTrapCommunity: the module of class 50, the trap receivers (the address that receives
// traps and the community string sent with them), keyed by address and string.  Unlike
// the communities a receiver is found by its address bit alone, its CREATE-UPDATE is not
// notified, and a failed answer still lets the notification go.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCTRAPCOMMUNITY_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCTRAPCOMMUNITY_H

#include <string>

#include "community_module.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

struct TrapCommunityTraits {
    using Rec = _mib_wnc_trap_community_t;
    using Action = NosWncTrapCommunityAction;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_WNC_TRAP_COMMUNITY;
    static constexpr uint64_t kKeyBits = M_WNC_TRAP_COMMUNITY_CLIENT_IP_ADDRESS;
    static constexpr uint64_t kAllBits = kKeyBits | M_WNC_TRAP_COMMUNITY_pCommunityStr;
    static constexpr std::array<const char * Rec::*, 1> kTexts = {&Rec::m_pCommunityStr};
    static constexpr TableReplyRules kRules = {"WncTrapCommunity", false, false};
    static constexpr auto Read = nms_msg_wnc_trap_community_read;
    static constexpr auto Write = nms_msg_wnc_trap_community_write;
    static void SetKey(Action& act, const Rec& rec) {
        act.SetSearchKey(static_cast<int>(rec.m_ClientIpAddress), rec.m_pCommunityStr);
    }
    static const char* Community(const Rec& rec) { return rec.m_pCommunityStr; }
    static std::string KeyText(const Rec& rec);
    static constexpr void (*Dump)(const Rec&) = nullptr;
};

class WncTrapCommunity : public CommunityModule<TrapCommunityTraits> {
  public:
    static WncTrapCommunity* Instance();

  private:
    WncTrapCommunity() = default;
};

}  // namespace Quor

#endif

// WncSnmpCommunity: the module of class 49, the SNMP communities (a community string, the
// manager address it is valid for, read-only or read-write), keyed by string and address.
// The outside SNMP agent learns every accepted change and reads the list back.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCSNMPCOMMUNITY_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCSNMPCOMMUNITY_H

#include <string>

#include "community_module.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

struct SnmpCommunityTraits {
    using Rec = _mib_wnc_snmp_community_t;
    using Action = NosWncSnmpCommunityAction;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY;
    static constexpr uint64_t kKeyBits =
        M_WNC_SNMP_COMMUNITY_COMMUNITY_STR | M_WNC_SNMP_COMMUNITY_CLIENT_IP_ADDRESS;
    static constexpr uint64_t kAllBits = kKeyBits | M_WNC_SNMP_COMMUNITY_PRIVILEDGE;
    static constexpr std::array<const char * Rec::*, 1> kTexts = {&Rec::m_CommunityStr};
    static constexpr TableReplyRules kRules = {"WncSnmpCommunity", true, true};
    static constexpr auto Read = nms_msg_wnc_snmp_community_read;
    static constexpr auto Write = nms_msg_wnc_snmp_community_write;
    static void SetKey(Action& act, const Rec& rec) {
        act.SetSearchKey(rec.m_CommunityStr, static_cast<int>(rec.m_ClientIpAddress));
    }
    static const char* Community(const Rec& rec) { return rec.m_CommunityStr; }
    static std::string KeyText(const Rec&) { return "****"; }
    static void Dump(const Rec& rec);
};

class WncSnmpCommunity : public CommunityModule<SnmpCommunityTraits> {
  public:
    static WncSnmpCommunity* Instance();
    // Whether any community is stored (the system summary's count).
    bool AnyConfigured();

  private:
    WncSnmpCommunity() = default;
};

}  // namespace Quor

#endif

// WncAp2ControllerMap and WncApIp2ControllerMap: the modules of classes 68 and 71, the
// assignments of APs to controllers by AP MAC address (68) and by AP subnet (71).  Each is
// one table keyed by one field whose rows name a destination controller; the rows are only
// kept, read back and audited, and the outside SNMP agent learns each accepted change.
// ControllerMapModule<Traits> is the table road of both on the plain-table module's
// requests; their traits say what differs.
#ifndef QUOR_WNC_CFGAGENT_RADIO_CONTROLLER_MAPS_H
#define QUOR_WNC_CFGAGENT_RADIO_CONTROLLER_MAPS_H

#include <stdint.h>

#include <array>

#include "nms/nms_all_mibs.h"
#include "plain_table_module.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

template <class Traits>
class ControllerMapModule : public PlainTableModule<Traits> {
  public:
    using Rec = typename Traits::Rec;
    using Action = typename Traits::Action;

  protected:
    ControllerMapModule() = default;

  private:
    using PlainTableModule<Traits>::Load;
    int Handle(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
               _NmsOperationType_t reply) override;
    // The request's work on the table: the answer's status, its text in text; after a
    // successful GET rec holds the stored row (its texts held by act).
    _NmsOperationStatus_t Apply(uint32_t op, Rec& rec, Action& act, const char*& text);
};

struct Ap2ControllerMapTraits {
    using Rec = _mib_ap2controller_map_t;
    using Action = NosAp2ControllerMapAction;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_AP2CONTROLLER_MAP;
    static constexpr uint64_t kKeyBit = M_AP2CONTROLLER_MAP_AP_MAC;
    static constexpr uint64_t kDestinationBit = M_AP2CONTROLLER_MAP_DESTINATION_CONTROLLER;
    static constexpr uint64_t kAllBits = kKeyBit | kDestinationBit;
    static constexpr TableReplyRules kRules = {"WncAp2ControllerMap", true, true};
    static constexpr const char* kZeroKeyText = "Error: AP MAC address cannot be all zeros.";
    static constexpr auto Read = nms_msg_ap2controller_map_read;
    static constexpr auto Write = nms_msg_ap2controller_map_write;
    static void SetKey(Action& act, const Rec& rec) {
        act.SetSearchKey(reinterpret_cast<const char*>(rec.m_ApMac.data));
    }
    static bool KeyIsZero(const Rec& rec) {
        for (uint8_t b : rec.m_ApMac.data)
            if (b != 0)
                return false;
        return true;
    }
};

struct ApIp2ControllerMapTraits {
    using Rec = _mib_apip2controller_map_t;
    using Action = NosApIp2ControllerMapAction;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_APIP2CONTROLLER_MAP;
    static constexpr uint64_t kKeyBit = M_APIP2CONTROLLER_MAP_AP_SUBNET_IP;
    static constexpr uint64_t kDestinationBit = M_APIP2CONTROLLER_MAP_DESTINATION_CONTROLLER;
    static constexpr uint64_t kAllBits =
        kKeyBit | M_APIP2CONTROLLER_MAP_AP_SUBNET_MASK | kDestinationBit;
    static constexpr TableReplyRules kRules = {"WncApIp2ControllerMap", true, true};
    static constexpr const char* kZeroKeyText = "Error: AP subnet cannot be 0.0.0.0.";
    static constexpr auto Read = nms_msg_apip2controller_map_read;
    static constexpr auto Write = nms_msg_apip2controller_map_write;
    static void SetKey(Action& act, const Rec& rec) {
        act.SetSearchKey(static_cast<int32_t>(rec.m_ApSubnetIp));
    }
    static bool KeyIsZero(const Rec& rec) { return rec.m_ApSubnetIp == 0; }
};

class WncAp2ControllerMap : public ControllerMapModule<Ap2ControllerMapTraits> {
  public:
    static WncAp2ControllerMap* Instance();

  private:
    WncAp2ControllerMap() = default;
};

class WncApIp2ControllerMap : public ControllerMapModule<ApIp2ControllerMapTraits> {
  public:
    static WncApIp2ControllerMap* Instance();

  private:
    WncApIp2ControllerMap() = default;
};

}  // namespace Quor

#endif

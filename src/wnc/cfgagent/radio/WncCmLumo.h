// WncCmLumo: the module of class 105, the RF-management agent's profile, and the link state
// of that agent as its notifications last reported it.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCCMLUMO_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCCMLUMO_H

#include <atomic>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmLumo : public WncCmBase {
  public:
    static WncCmLumo* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    bool IsControllerConnected() const { return m_ConnectivityStatus.load() == NMS_CONNECTED; }

  private:
    WncCmLumo() = default;
    std::atomic<int> m_ConnectivityStatus{NMS_DISCONNECTED};
};

}  // namespace Quor

#endif

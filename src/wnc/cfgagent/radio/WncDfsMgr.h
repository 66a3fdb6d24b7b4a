// WncDfsMgr: the module of class 99, dynamic frequency selection.  It keeps the operating
// channel that radar detection moved a channel to; a channel that was not moved operates on
// itself.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCDFSMGR_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCDFSMGR_H

#include <pthread.h>
#include <stdint.h>

#include <map>

#include "WncCmBase.h"

namespace Quor {

class WncDfsMgr : public WncCmBase {
  public:
    static WncDfsMgr* Instance();
    ~WncDfsMgr() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    uint8_t GetOperationalChannel(uint8_t channel);
    // Records that radar moved channel to operating channel (0 forgets it).
    void SetOperationalChannel(uint8_t channel, uint8_t operChannel);

  private:
    WncDfsMgr();
    pthread_mutex_t m_Lock;
    std::map<uint8_t, uint8_t> m_Moved;
};

}  // namespace Quor

#endif

// WncCmThruputandStations: the module of class 97, a read-only view of the throughput
// history the statistics collector writes: one record per polling cycle with its date,
// time, associated stations and received bytes.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMTHRUPUTANDSTATIONS_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMTHRUPUTANDSTATIONS_H

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmThruputandStations : public WncCmBase {
  public:
    static WncCmThruputandStations* Instance();

    // Nothing to change: answered UNSUPPORTED.
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // One answer per history record, then one with the placeholders and more flag 0; no
    // history: NO_SUCH_INSTANCE.
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int SendThruputandStationsReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    const _mib_thruputandstations_t& record);

  private:
    WncCmThruputandStations() = default;
};

}  // namespace Quor

#endif

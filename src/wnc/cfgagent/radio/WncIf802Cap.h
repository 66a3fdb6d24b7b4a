// WncIf802Cap: the module of class 72, the antenna connectors of the AP radios: one row per
// (AP, radio, antenna) with its connector type, gains, antenna set and location.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCIF802CAP_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCIF802CAP_H

#include <stdint.h>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncIf802Cap : public WncCmBase {
  public:
    static WncIf802Cap* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // The default rows of one radio by the AP's hardware type (two 2.4 GHz connectors).
    int CreateDefaultIfCap(uint16_t nodeId, uint16_t ifIndex);
    int SetIfCapability(uint16_t nodeId, uint16_t ifIndex, NmsAtsRfType_t rfType, uint16_t antenna,
                        NmsAntennaType_t connector, NmsAntennaSetLocation_t location,
                        uint32_t bgGain, uint32_t aGain, NmsAntennaSet_t set);
    int RemoveIfCapFromDb(uint16_t nodeId);
    // Removes every row of the radio when it has more than keep of them.
    int RemoveIfCapability(uint16_t nodeId, uint16_t ifIndex, int keep);
    int GetNumExternalAntennas(uint16_t nodeId, uint16_t ifIndex);
    // Rows of one radio (for the radio module and tests).
    int GetNumOfCapEntries(uint16_t nodeId, uint16_t ifIndex);
    void UpdateOperStatus(uint16_t nodeId, NmsOperationalState_t state);

  private:
    WncIf802Cap() = default;
};

}  // namespace Quor

#endif

// WncChannelMgr: the module of class 22, the channel table and the BSSIDs.  It makes the
// BSSIDs of the ESS bindings (all beginning with the maker's OUI 02:4B:9D and unique over the
// bindings, the channel table and the radios' backhaul addresses) and gives the default mode
// and channel of a radio from the channel plan used when no country rules are configured.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCCHANNELMGR_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCCHANNELMGR_H

#include <pthread.h>
#include <stdint.h>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

constexpr uint8_t kQuorOui[3] = {0x02, 0x4B, 0x9D};

class WncChannelMgr : public WncCmBase {
  public:
    static WncChannelMgr* Instance();
    ~WncChannelMgr() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // The BSSID of that ESS on that radio into out (6 bytes): the same BSSID again when the
    // binding has one (unless fresh); for an ESS whose APs share channel and BSSID, the
    // channel table's BSSID of (channel, ESS, band); else a new unique one.  Null when none
    // can be made.
    uint8_t* GenerateBssIds(uint8_t* out, uint16_t nodeId, uint16_t ifIndex, uint8_t channel,
                            NmsAtsIfConfigModeType_t mode, const _mib_ess_t& ess,
                            bool fresh = false);
    // OUI, the ESS number's low byte and two random bytes, drawn again until unique.
    uint8_t* GenerateRandomBssId(uint8_t* buffer, uint16_t essNumber);
    // True when no binding, channel row or radio backhaul address uses the BSSID.
    bool IsBssIdUnused(const uint8_t* bssid);

    // Defaults of the channel plan used when no country rules are configured.
    NmsAtsIfConfigModeType_t GetDefaultMode(NmsAtsHwType_t hwType, NmsAtsRfType_t rfType,
                                            uint16_t ifIndex);
    NmsAtsIfModeType_t GetBandSupport(NmsAtsRfType_t rfType, uint16_t ifIndex);
    uint8_t GetDefaultChannel(NmsAtsIfConfigModeType_t mode);
    bool IsChannelValid(uint8_t channel, NmsAtsIfConfigModeType_t mode);
    static NmsChannelBandType_t BandOfMode(NmsAtsIfConfigModeType_t mode);

  private:
    WncChannelMgr();
    pthread_mutex_t m_Lock;  // one BSSID is made at a time
    uint32_t m_Seed;
};

}  // namespace Quor

#endif

// WncChannelMgr: the module of class 22, the channel table and the BSSIDs.  It makes the
// BSSIDs of the ESS bindings (all beginning with the maker's OUI 02:4B:9D and unique over the
// bindings, the channel table and the radios' backhaul addresses) and gives the default mode
// and channel of a radio from the channel plan used when no country rules are configured.
// Its requests are those of a plain table (channel_rows.cc): a channel/ESS pair read, its
// BSSID assigned (which activates the pair), the pair removed, and every pair listed.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCCHANNELMGR_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCCHANNELMGR_H

#include <pthread.h>
#include <stdint.h>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "plain_table_module.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

constexpr uint8_t kQuorOui[3] = {0x02, 0x4B, 0x9D};

struct ChannelTableTraits {
    using Rec = _mib_channel_t;
    using Action = NosChannelAction;
    static constexpr uint64_t kAllBits = M_CHANNEL_ESSID_NUM | M_CHANNEL_CHANNEL_NUMBER |
                                         M_CHANNEL_BSS_ID | M_CHANNEL_BAND_TYPE | M_CHANNEL_RF_TYPE;
    static constexpr TableReplyRules kRules = {"WncChannelMgr", true, true};
    static constexpr auto Write = nms_msg_channel_write;
};

class WncChannelMgr : public PlainTableModule<ChannelTableTraits> {
  public:
    static WncChannelMgr* Instance();
    ~WncChannelMgr() override;

    int Init(UcommMailBox* localMailbox) override;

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
    int Handle(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
               _NmsOperationType_t reply) override;
    // The request's work on the table (op: its response type): the answer's status, its
    // text in text; after a successful GET rec holds the stored row.
    _NmsOperationStatus_t Apply(uint32_t op, _mib_channel_t& rec, const char*& text);
    pthread_mutex_t m_Lock;  // one BSSID is made at a time
    uint32_t m_Seed;
};

}  // namespace Quor

#endif

// BSSIDs and the default channel plan.
#include "WncChannelMgr.h"

#include <string.h>
#include <time.h>
#include <unistd.h>

#include "WncIf802Mgr.h"
#include "agent_common.h"
#include "default_channels.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

class ChannelBssAction : public NosChannelAction {
  public:
    int FetchBss() { return Run(BssQuery, dbCursorViewOnly); }
};

// Random draws before giving up on a BSSID.
constexpr int kDraws = 4096;

// The brand's OUI followed by x, y and z.
void BrandAddress(uint8_t* b, uint8_t x, uint8_t y, uint8_t z) {
    memcpy(b, kQuorOui, 3);
    b[3] = x;
    b[4] = y;
    b[5] = z;
}

// A stored BSSID (0 when there is none) copied to out; false when there is none.
bool UseStored(int64_t stored, uint8_t* out) {
    if (stored == 0)
        return false;
    Int8Mac2Mac(stored, out);
    return true;
}

// Draws addresses (draw makes one) until mgr finds one unused, which goes to out; false
// after kDraws draws.
template <class Draw>
bool FirstUnused(WncChannelMgr& mgr, uint8_t* out, Draw draw) {
    for (int i = 0; i < kDraws; ++i) {
        uint8_t b[6];
        draw(b);
        if (mgr.IsBssIdUnused(b)) {
            memcpy(out, b, 6);
            return true;
        }
    }
    return false;
}

}  // namespace

WncChannelMgr* WncChannelMgr::Instance() {
    static WncChannelMgr instance;
    return &instance;
}

WncChannelMgr::WncChannelMgr()
    : m_Seed(static_cast<uint32_t>(time(nullptr)) ^ (static_cast<uint32_t>(getpid()) << 16)) {
    pthread_mutex_init(&m_Lock, nullptr);
}

WncChannelMgr::~WncChannelMgr() {
    pthread_mutex_destroy(&m_Lock);
}

int WncChannelMgr::Init(UcommMailBox* localMailbox) {
    return WncCmBase::Init(localMailbox);
}

bool WncChannelMgr::IsBssIdUnused(const uint8_t* bssid) {
    const char* key = reinterpret_cast<const char*>(bssid);
    {
        NosEssAtsAction bindings;
        bindings.SetSearchKeyByBssId(key);
        int n = bindings.FetchBssKey();
        Nos::instance().EndRead();
        if (n > 0)
            return false;
    }
    {
        ChannelBssAction channels;
        channels.SetBssSearchKey(key);
        int n = channels.FetchBss();
        Nos::instance().EndRead();
        if (n > 0)
            return false;
    }
    return WncIf802Mgr::Instance()->FindNmsNodeId(bssid) == 0;
}

uint8_t* WncChannelMgr::GenerateRandomBssId(uint8_t* buffer, uint16_t essNumber) {
    if (buffer == nullptr || essNumber == 0)
        return nullptr;
    NmsMutexGuard guard(&m_Lock);
    if (FirstUnused(*this, buffer, [&](uint8_t* b) {
            uint32_t r = static_cast<uint32_t>(rand_r(&m_Seed));
            BrandAddress(b, static_cast<uint8_t>(essNumber & 0xFF), static_cast<uint8_t>(r >> 8),
                         static_cast<uint8_t>(r >> 16));
        }))
        return buffer;
    CFG_ERROR("WncChannelMgr::%s -> No free BSSID for ESS %d", "GenerateRandomBssId", essNumber);
    return nullptr;
}

// Each (AP, radio, ESS) first gets the address that numbers it: 14 bits of node id, 2 of
// radio and 8 of ESS number behind the OUI, which no other binding made this way can have.
// An address taken already, or numbers beyond those widths, get random unique ones.
uint8_t* WncChannelMgr::GenerateBssIds(uint8_t* out, uint16_t nodeId, uint16_t ifIndex,
                                       uint8_t channel, NmsAtsIfConfigModeType_t mode,
                                       const _mib_ess_t& ess, bool fresh) {
    static const char* kFn = "GenerateBssIds";
    uint16_t essNumber = ess.m_EssIdNumber;
    if (out == nullptr || nodeId == 0 || ifIndex == 0 || essNumber == 0)
        return nullptr;
    // The binding keeps its BSSID, unless a fresh one is asked for.
    if (!fresh) {
        NosEssAtsAction bindings;
        bindings.SetSearchKeyByEssAtsIf(static_cast<short>(nodeId), static_cast<short>(essNumber),
                                        static_cast<short>(ifIndex));
        int64_t stored = 0;
        if (bindings.FetchAtsNodeIfForUpdate() > 0)
            stored = bindings.GetFirst()->m_BssId;
        Nos::instance().CommitOrReport();
        if (UseStored(stored, out))
            return out;
    }
    if (ess.m_APsShareChannelAndBssId == NMS_ON) {
        // Every AP of the ESS on that channel and band uses the channel table's BSSID.
        NmsChannelBandType_t band = BandOfMode(mode);
        NosChannelAction row;
        row.SetSearchKey(static_cast<short>(essNumber), channel, static_cast<short>(band), 0);
        int64_t stored = 0;
        if (row.Fetch() > 0)
            stored = row.GetFirst()->m_BssId;
        Nos::instance().EndRead();
        if (UseStored(stored, out))
            return out;
        uint8_t b[6];
        if (GenerateRandomBssId(b, essNumber) == nullptr)
            return nullptr;
        _mib_channel_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_FieldMask = ~uint64_t{0};
        rec.m_EssidNum = static_cast<uint8_t>(essNumber);
        rec.m_ChannelNumber = channel;
        memcpy(rec.m_BssId.data, b, 6);
        rec.m_BandType = band;
        rec.m_RfType = ATS_RF_UNKNOWN_MODEL;
        NosChannelAction insert;
        insert.SetSearchKey(static_cast<short>(essNumber), channel, static_cast<short>(band), 0);
        if (insert.InsertUnique(&rec) != 1) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("WncChannelMgr::%s -> Unable to store the BSSID of ESS %d channel %d", kFn,
                      essNumber, channel);
            return nullptr;
        }
        Nos::instance().CommitOrReport();
        memcpy(out, b, 6);
        return out;
    }
    if (nodeId < (1u << 14) && ifIndex <= 4 && essNumber <= 0xFF) {
        uint32_t v = (static_cast<uint32_t>(nodeId) << 10) |
                     (static_cast<uint32_t>(ifIndex - 1) << 8) | essNumber;
        uint8_t b[6];
        BrandAddress(b, static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v));
        NmsMutexGuard guard(&m_Lock);
        if (IsBssIdUnused(b)) {
            memcpy(out, b, 6);
            return out;
        }
    }
    NmsMutexGuard guard(&m_Lock);
    if (FirstUnused(*this, out, [&](uint8_t* b) {
            uint32_t r = static_cast<uint32_t>(rand_r(&m_Seed)) ^
                         (static_cast<uint32_t>(rand_r(&m_Seed)) << 15);
            BrandAddress(b, static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 8),
                         static_cast<uint8_t>(r));
        }))
        return out;
    CFG_ERROR("WncChannelMgr::%s -> No free BSSID for AP %d radio %d ESS %d", kFn, nodeId, ifIndex,
              essNumber);
    return nullptr;
}

NmsChannelBandType_t WncChannelMgr::BandOfMode(NmsAtsIfConfigModeType_t mode) {
    switch (mode) {
        case ATS_CONFIG_A_MODE:
        case ATS_CONFIG_AN_MODE:
            return CHANNEL_A_MODE;
        case ATS_CONFIG_B_MODE:
            return CHANNEL_B_MODE;
        case ATS_CONFIG_G_MODE:
            return CHANNEL_G_MODE;
        default:
            return CHANNEL_BG_MODE;
    }
}

NmsAtsIfConfigModeType_t WncChannelMgr::GetDefaultMode(NmsAtsHwType_t hwType, NmsAtsRfType_t rfType,
                                                       uint16_t ifIndex) {
    return DefaultRadioMode(hwType, rfType, ifIndex);
}

NmsAtsIfModeType_t WncChannelMgr::GetBandSupport(NmsAtsRfType_t rfType, uint16_t ifIndex) {
    return DefaultBandSupport(rfType, ifIndex);
}

uint8_t WncChannelMgr::GetDefaultChannel(NmsAtsIfConfigModeType_t mode) {
    return DefaultChannelOfMode(mode);
}

bool WncChannelMgr::IsChannelValid(uint8_t channel, NmsAtsIfConfigModeType_t mode) {
    return DefaultChannelFitsMode(channel, mode);
}

}  // namespace Quor

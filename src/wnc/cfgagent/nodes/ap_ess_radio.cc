// The radio operations of the ESS-AP bindings, read from the AP's radio rows.
#include "ap_ess_radio.h"

#include <string.h>

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor::EssRadio {

const uint8_t kBrandOui[3] = {0x02, 0x4B, 0x9D};

bool HasBrandOui(const uint8_t* bssid) {
    return bssid != nullptr && memcmp(bssid, kBrandOui, 3) == 0;
}

namespace {
struct RadioFacts {
    bool found = false;
    int16_t mode = 0, apMode = AP_MODE_NORMAL, channel = 0, admin = 0, oper = 0;
    int64_t phys = 0;
};
RadioFacts Read(uint16_t nodeId, uint16_t radio) {
    RadioFacts f;
    NosIf80211Action a;
    a.SetSearchKey(static_cast<short>(radio), nodeId);
    if (a.Fetch() > 0) {
        NosIf80211* r = a.GetFirst();
        f.found = true;
        f.mode = r->m_IfRfMode;
        f.apMode = r->m_IfApMode;
        f.channel = r->m_IfChannel;
        f.admin = static_cast<int16_t>(r->m_IfAdminStatus);
        f.oper = static_cast<int16_t>(r->m_IfOperStatus);
        f.phys = r->m_IfPhysAddress;
    }
    Nos::instance().Commit();
    return f;
}
}  // namespace

uint16_t NumOfIfEntries(uint16_t nodeId) {
    NosIf80211Action a;
    int32_t key = nodeId;
    int n = a.FetchByKey("m_IfNodeId", &key);
    Nos::instance().Commit();
    return static_cast<uint16_t>(n < 0 ? 0 : n);
}

NmsAtsIfConfigModeType_t IfMode(uint16_t nodeId, uint16_t radio) {
    return static_cast<NmsAtsIfConfigModeType_t>(Read(nodeId, radio).mode);
}

NmsApMode_t IfApMode(uint16_t nodeId, uint16_t radio) {
    RadioFacts f = Read(nodeId, radio);
    return f.found ? static_cast<NmsApMode_t>(f.apMode) : AP_MODE_NORMAL;
}

uint8_t ChannelNumber(uint16_t radio, uint16_t nodeId) {
    return static_cast<uint8_t>(Read(nodeId, radio).channel);
}

NmsEssAtsAdminMode_t EssAtsAdminMode(uint16_t nodeId, uint16_t radio) {
    RadioFacts f = Read(nodeId, radio);
    if (!f.found)
        return ESS_ATS_ADMIN_MODE_DOWN;
    if (f.apMode == AP_MODE_SCANNING)
        return ESS_ATS_ADMIN_MODE_SCAN;
    return ESS_ATS_ADMIN_MODE_UP;
}

int FillInAtsMacForServices(_mib_service_t& service) {
    RadioFacts f = Read(service.m_NmsNodeId, service.m_IfIndex);
    if (!f.found)
        return static_cast<int>(0xFFF50008);
    Int8Mac2Mac(f.phys, service.m_AtsMac.data);
    service.m_FieldMask |= M_SERVICE_ATS_MAC;
    return 0;
}

uint8_t* GenerateBssIds(uint8_t* out, uint16_t nodeId, uint16_t radio, uint8_t channel,
                        NmsAtsIfConfigModeType_t mode, _mib_ess_t* ess) {
    (void)mode;
    if (out == nullptr || ess == nullptr || channel == 0 || radio == 0 || radio > 15)
        return nullptr;
    memcpy(out, kBrandOui, 3);
    out[3] = static_cast<uint8_t>(nodeId >> 4);
    out[4] = static_cast<uint8_t>(((nodeId & 0xF) << 4) | radio);
    out[5] = static_cast<uint8_t>(ess->m_EssIdNumber);
    return out;
}

uint8_t OperationalChannel(uint8_t channel) {
    return channel;
}

}  // namespace Quor::EssRadio

// The allowed-AP list entries that ESS-AP bindings add and remove.
#include "WncCmRogueApAclEntry.h"

#include "agent_common.h"
#include "nms/nms_all_mibs.h"
#include "nodes/ap_ess_radio.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kEntryExists = static_cast<int32_t>(0xFFF50015);

// Whether the BSSID list that Action reads (the allowed or the blocked APs) holds bssid.
template <class Action>
bool Holds(const uint8_t* bssid) {
    Action a;
    a.SetSearchKey(reinterpret_cast<const char*>(bssid));
    bool found = a.Fetch() > 0;
    Nos::instance().Commit();
    return found;
}

}  // namespace

bool WncCmRogueApAclEntry::IsListed(const uint8_t* bssid) {
    return Holds<NosRogueApAclEntryAction>(bssid);
}

int WncCmRogueApAclEntry::Add(const uint8_t* bssid) {
    if (bssid == nullptr || EssRadio::HasBrandOui(bssid))
        return QRET_INVALID_PARAM;
    if (IsListed(bssid))
        return kEntryExists;
    if (Holds<NosRogueApBlockEntryAction>(bssid))
        return QRET_INVALID_PARAM;
    _mib_rogueap_acl_entry_t rec{};
    rec.m_FieldMask = M_ROGUEAP_ACL_ENTRY_BSS_ID;
    memcpy(rec.m_BssId.data, bssid, 6);
    NosRogueApAclEntryAction a;
    bool ok = a.Insert(&rec);
    Nos::instance().Commit();
    return ok ? 0 : QRET_INSERT_FAILED;
}

int WncCmRogueApAclEntry::Delete(const uint8_t* bssid) {
    if (bssid == nullptr)
        return QRET_INVALID_PARAM;
    NosRogueApAclEntryAction a;
    a.SetSearchKey(reinterpret_cast<const char*>(bssid));
    int n = a.FetchForUpdate();
    if (n > 0)
        a.DeleteSelected();
    Nos::instance().Commit();
    return n > 0 ? 0 : QRET_NO_ENTRY;
}

}  // namespace Quor

// WncCmRogueApAclEntry: the allowed-AP list (class 45).  Clients change it through the
// rogue-AP manager's confirmation; the AP manager adds and removes the BSSIDs it gives
// ESS-AP bindings directly.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMROGUEAPACLENTRY_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMROGUEAPACLENTRY_H

#include <stdint.h>

#include <list>

#include "nms/nms_all_mibs.h"
#include "rogue_bssid_list.h"

namespace Quor {

struct AllowedApTraits {
    using Record = _mib_rogueap_acl_entry_t;
    using Action = NosRogueApAclEntryAction;
    using TwinAction = NosRogueApBlockEntryAction;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_ROGUEAP_ACL_ENTRY;
    static constexpr const char* kModule = "WncCmRogueApAclEntry";
    static constexpr const char* kInitName = "WncRogueApAclEntryMgr";
    static constexpr const char* kInTwin =
        "BSSID %x:%x:%x:%x:%x:%x cannot be in the Allowed list, it has been assigned to "
        "Blocked AP list";
    static constexpr const char* kFull =
        "Error: Maximum of %d APs can be configured in Allowed APs list";
    static constexpr _NmsOperationStatus_t kUnknownDelete = NMS_OPERATION_STATUS_SUCCESS;
    static constexpr uint64_t kAnswerMask = ~0ULL;
    static int Write(_nms_buffer_t* b, const Record* r) {
        return nms_msg_rogueap_acl_entry_write(b, r);
    }
    static void Read(_nms_buffer_t* b, Record* r) { nms_msg_rogueap_acl_entry_read(b, r); }
};

class WncCmRogueApAclEntry : public RogueBssidList<AllowedApTraits> {
  public:
    static WncCmRogueApAclEntry* Instance();

    // One answer per row within the request's window (start and end records from 1).
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // For the AP manager: adds the BSSID of a binding and tells the rogue-AP manager.
    // BSSID_BRAND_OUI (31) for one of the maker's own, ENTRY_EXIST (20) when listed,
    // PARM_IN_USE (16) when blocked, DB_FAILED (7), else the status of the send.
    _NmsOperationStatus_t Add(const unsigned char* bssid);
    int Add(std::list<_mib_service_t*>& services);
    // Removes it: NO_SUCH_INSTANCE (1) when not listed, PARM_IN_USE (16) while a binding
    // uses it, DB_FAILED (7), else the status of the send.
    _NmsOperationStatus_t Delete(const unsigned char* bssid);
    int Delete(std::list<_mib_service_t*>& services);

  private:
    WncCmRogueApAclEntry() = default;
    // Tells the rogue-AP manager of one change of the AP manager's (no answer awaited).
    _NmsOperationStatus_t Tell(_NmsOperationType_t op, const unsigned char* bssid);
};

}  // namespace Quor

#endif

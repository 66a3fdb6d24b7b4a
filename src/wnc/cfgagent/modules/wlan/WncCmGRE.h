// WncCmGRE: the GRE tunnel interfaces of the controller (class 92, table NosGRE).  Tunnels
// take their interface indexes from the VLAN module's table, get tags from 4096 upwards,
// and are brought up and taken down by the same interface script as the VLANs.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMGRE_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMGRE_H

#include <stdint.h>

#include "nms/nms_all_mibs.h"
#include "vif_module.h"

namespace Quor {

class WncCmGRE : public VifModule<_mib_gre_t, NosGREAction> {
  public:
    static constexpr uint32_t kFirstTag = 4096;

    static WncCmGRE* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessAction(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // With Exists and ValidateOwner:
    // The interface index of the named tunnel; 0 for a null or unknown name.
    uint16_t GetGREIndex(const char* name);
    // True when any tunnel has interface index 2.
    bool IsGREConfigOnSecondInterface();
    // Brings every tunnel up, takes every tunnel down.
    int InitGREs();
    int DownGREs();

  private:
    WncCmGRE();

    int InitGREsIndex();
    int CreateGRE(_mib_gre_t& rec);
    int DownGRE(_mib_gre_t& rec);
    int DeleteGRE(_mib_gre_t& rec);
    // The refusals of the profile and second-interface checks: status, text in m_Text.
    _NmsOperationStatus_t ValidateGREProfile(_mib_gre_t& rec);
    _NmsOperationStatus_t CheckSecondInterface(const _mib_gre_t& rec);
    // CREATE steps from taking the index to the bring-up; 0 or the refusal's status.
    _NmsOperationStatus_t Create(_mib_gre_t& rec, const char* fn, bool dbText);
    // SET steps from the profile check to the bring-up.
    _NmsOperationStatus_t Update(_mib_gre_t& rec, _mib_gre_t& old);

    uint32_t m_NextTag = kFirstTag;  // the tag of the next tunnel stored
    bool m_TunnelsUp = false;
};

}  // namespace Quor

#endif

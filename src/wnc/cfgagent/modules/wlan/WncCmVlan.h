// WncCmVlan: the VLAN interfaces of the controller (class 24, table NosVlan).  It brings
// every stored VLAN up through the interface script, takes it down and up again when it
// changes, tells the client registrar (mailbox 6) of interfaces it brings up and takes
// down, and owns the 512 interface indexes that VLANs and GRE tunnels share.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMVLAN_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMVLAN_H

#include <stddef.h>
#include <stdint.h>

#include <bitset>

#include "nms/nms_all_mibs.h"
#include "vif_module.h"

namespace Quor {

class WncCmVlan : public VifModule<_mib_vlan_t, NosVlanAction> {
  public:
    static constexpr uint32_t kMaxInterfaces = 512;

    static WncCmVlan* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessAction(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // Queries of the other modules (with Exists and ValidateOwner).
    // The name of the VLAN with that tag, cut to size - 1 characters; null for a null
    // buffer, a size below 2, before the discovery registration, or an unknown tag.
    char* GetNameByTag(uint32_t tag, char* buffer, size_t size);
    // The tag of the named VLAN; 0 when unknown.
    uint32_t GetTagByName(const char* name);
    // The interface index of the named VLAN; 0 for a null or unknown name.
    uint16_t GetVlanIndex(const char* name);
    // True when any stored VLAN has interface index 2.
    bool IsVlanConfigOnSecondInterface();

    // The interface index table shared with the GRE tunnels.  GetNextVlanIndex takes the
    // index one past the highest taken one, or, once 512 has been handed out, the lowest
    // free one; 0 when all are taken.  SetVlanIndex marks an index taken at start-up:
    // false (nothing marked) when it lies outside 1..512 or is taken already.
    uint16_t GetNextVlanIndex();
    void ReleaseVlanIndex(uint32_t index);
    bool SetVlanIndex(uint32_t index);
    size_t TakenIndexCount() const { return m_Taken.count(); }

    // Brings every stored VLAN up, takes every stored VLAN down.
    int InitVlans();
    int DownVlans();

  private:
    WncCmVlan();

    int InitVlansIndex();
    // One VLAN up or down through the script, then its notification (create or delete).
    int CreateVlan(_mib_vlan_t& rec);
    int DownVlan(_mib_vlan_t& rec);
    int DeleteVlan(_mib_vlan_t& rec);
    // The first row whose field equals value has another name (never without the bit
    // or the name in the request's mask).
    bool Clashes(const _mib_vlan_t& rec, uint64_t bit, const char* field, uint32_t value,
                 const char* fn);
    bool IsVlanTagExist(const _mib_vlan_t& rec);
    bool IsVlanIpAddressExist(const _mib_vlan_t& rec);
    bool IsVlanInUse(const char* name);
    // The checks of CREATE, SET and CREATE-UPDATE against the controller's interfaces and
    // the gateway; 0 or the refusal's status with its text in m_Text.
    _NmsOperationStatus_t CheckInterfaces(const _mib_vlan_t& rec, bool setForm);
    _NmsOperationStatus_t ValidateDefaultGateway(const _mib_vlan_t& rec);
    // The address, mask and gateway as they will be stored, checked as the controller's
    // own (a gateway outside the subnet is ValidateDefaultGateway's).
    _NmsOperationStatus_t ValidateAddresses(const _mib_vlan_t& rec);
    _NmsOperationStatus_t ValidateVlanProfile(_mib_vlan_t& rec);
    // Refuses a SET that would move the VLAN to another interface index.
    bool IndexChangeRefused(const _mib_vlan_t& request, const _mib_vlan_t& stored);

    std::bitset<kMaxInterfaces> m_Taken;
    bool m_InterfacesUp = false;
};

}  // namespace Quor

#endif

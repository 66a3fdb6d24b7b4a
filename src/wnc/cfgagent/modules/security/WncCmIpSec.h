// WncCmIpSec: the named IPsec profiles of the client VPN (class 3, table NosIpSecProfile,
// "default" made at the first start).  Profiles are created, changed (never renamed),
// deleted unless a connection template binds them, and read.  Every accepted change is
// told to the SNMP agent; a changed profile's attributes also reach the security
// management module, once for every template that binds it, through the combined view.
// The module keeps a map of the profiles' ids and names for the other VPN modules.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMIPSEC_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMIPSEC_H

#include <stdint.h>

#include <map>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmIpSec : public WncCmBase {
  public:
    static WncCmIpSec* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

    // The profile of the record's id (bit 0x01), else of its name (bit 0x02), else
    // "default", every mask bit set, its name a heap copy the caller frees with
    // DeallocateEntry: 0, QRET_NO_ENTRY or QRET_NO_MEMORY.
    int GetOneEntry(_mib_ipsec_profile_t& rec);
    static void DeallocateEntry(_mib_ipsec_profile_t& rec);
    // 0 when a profile of that id is stored, else QRET_NO_ENTRY.
    int IpSecProfileExist(unsigned id);
    // The id of the named profile: 0, QRET_INVALID_PARAM for no name, QRET_NO_ENTRY.
    int GetProfileId(const char* name, unsigned& id);
    // The name of a profile from the map (valid until the profile is deleted), or null.
    const char* GetProfileName(unsigned id);
    // 1 when profile 1 exists, else the smallest id, else 0.
    uint32_t GetFirstAvailableProfileId();

  private:
    WncCmIpSec() = default;

    int Answer(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
               _NmsOperationType_t response);
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf, _mib_ipsec_profile_t& rec,
                    std::string& name);
    int CreateEntry(_mib_ipsec_profile_t& rec);
    int ModifyEntry(_mib_ipsec_profile_t& rec);
    int DeleteEntry(_mib_ipsec_profile_t& rec);
    int CreateUpdateEntry(_mib_ipsec_profile_t& rec);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_ipsec_profile_t& rec);
    void InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                 const _mib_ipsec_profile_t& rec);
    int PopulateProfiles();
    // Adds the stored row's id and name to the map: 0, or QRET_NOT_INIT when the id is there.
    int MapProfile(uint32_t id, const char* name);
    static void CreateDefaultIpSecProfile(_mib_ipsec_profile_t& rec);

    std::map<uint32_t, std::string> m_Profiles;  // id -> name
};

}  // namespace Quor

#endif

// WncCmRadiusProfile: the named RADIUS server profiles (class 76, table NosRadiusProfile).
// The 802.1X authenticator (mailbox 41) and, while it is registered, the SNMP agent (27)
// hear of every change; a profile reached through a VLAN keeps a host route to its server
// through that VLAN's interface "quor.<tag>".
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMRADIUSPROFILE_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMRADIUSPROFILE_H

#include <stddef.h>
#include <stdint.h>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmRadiusProfile : public WncCmBase {
  public:
    static WncCmRadiusProfile* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // The stored profile with owned strings (release them with DeallocateEntry): 0,
    // QRET_NOT_INIT for a null or empty name, QRET_NO_ENTRY, or the copy's failure.
    int GetRadiusProfile(const char* name, _mib_radius_profile_t& out);
    static void DeallocateEntry(_mib_radius_profile_t& rec);
    static int MakeCopy(_mib_radius_profile_t& rec);
    // True when the profile exists with that owner.
    bool ValidateOwner(const char* name, NmsProfileOwner_t owner);
    // The owner rule of a request naming a stored profile of storedOwner.
    bool ValidateOwner(_mib_radius_profile_t& rec, NmsProfileOwner_t storedOwner);
    bool IsVlanUsed(const char* vlanName);
    bool Exists(const char* name);
    // The host route of the named profile's server through its VLAN's interface.
    int AddVlanRoute(const char* name);
    void DeleteVlanRoute(const char* name);
    int AddVlanRoute(int tag, int address);
    void DeleteVlanRoute(int tag, int address);
    int CreateRadiusProfile(const char* name, uint32_t address, uint32_t port, const char* secret,
                            const char* vlanName, NmsRadiusMacDelimiter_t delimiter,
                            NmsRadiusPasswordType_t passwordType);

  private:
    WncCmRadiusProfile() = default;

    int CreateEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _mib_radius_profile_t& rec);
    int UpdateEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _mib_radius_profile_t& rec);
    // 0, or the failure code with its text (empty for the address checks) in text.
    int ValidateRadiusServerInfo(const _mib_radius_profile_t& rec,
                                 const _mib_radius_profile_t* stored, const char*& text);
    int CreateInDb(_mib_radius_profile_t& rec);
    // Reads the stored row into rec (owned strings) and removes it.
    int DeleteInDb(_mib_radius_profile_t& rec);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_radius_profile_t& rec);
    int Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_radius_profile_t& rec,
               int code, const char* text);
    int SendNotification(const _mib_radius_profile_t& rec, _NmsOperationType_t op);
    // The route's VLAN tag: that of the stored VLAN of this name (0 for none).  The
    // record's 8-bit tag field cannot hold every tag.
    static int RouteTag(const char* vlanName);
    bool ReadRequest(_nms_buffer_t& buf, _mib_radius_profile_t& rec);
    void Dump(const _mib_radius_profile_t& rec);

    char m_Text[160] = "";
};

}  // namespace Quor

#endif

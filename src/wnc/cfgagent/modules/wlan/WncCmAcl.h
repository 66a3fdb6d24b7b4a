// WncCmAcl: the controller's MAC-filter settings (class 78, the one row of NosAcl): whether
// client MAC filtering is off or works by the permit or the deny list, and the primary and
// secondary RADIUS profiles that authenticate client MAC addresses, whose servers the
// settings carry.  Every accepted change goes to the security management module (73) and
// the coordinator (26) as AVC-NOTIF.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMACL_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMACL_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmAcl : public WncCmBase {
  public:
    static WncCmAcl* Instance();

    // Keeps the mailbox and, at the first start, stores the default settings.
    int Init(UcommMailBox* localMailbox) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // True when the settings' primary or secondary RADIUS profile name equals name: a
    // profile the filter falls back on is as much in use as its first one.
    bool IsRadiusProfileUsed(const char* name);
    // A RADIUS profile changed (its mask marks the changed fields): the settings that name
    // it take its new server values and go to mailboxes 73 and 26.
    void NotifyRadiusInfoChanges(const _mib_radius_profile_t& profile);

    // The stored settings with owned strings (release them with DeallocateEntry): 0, or
    // 0xFFF50008 when there is no row.
    int GetRecord(_mib_acl_t& rec);
    static int MakeCopy(_mib_acl_t& rec);
    static void DeallocateEntry(_mib_acl_t& rec);

  private:
    WncCmAcl() = default;

    // The header copied as AVC-NOTIF (for a SET or an AVC) and rec, to 73 and then 26.
    void SendAutomaticUpdate(const _nms_message_header_t& hdr, const _mib_acl_t& rec);
    int SendAclReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_acl_t& rec);
    void DumpAcl(const _mib_acl_t& rec);
};

}  // namespace Quor

#endif

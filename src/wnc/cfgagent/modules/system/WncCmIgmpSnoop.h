// WncCmIgmpSnoop: the module of class 102, the controller-wide IGMP snooping settings (a
// state and an age time of 1..300 s) in the one row of NosIgmpSnoop.  The IGMP daemon
// (mailbox 97) is told the settings at start and after every change; a changed state also
// goes to every online AP.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMIGMPSNOOP_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMIGMPSNOOP_H

#include <string>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmIgmpSnoop : public WncCmBase {
  public:
    static WncCmIgmpSnoop* Instance();

    // Makes the row with its defaults when there is none, then tells the IGMP daemon.
    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // 0, or QRET_INVALID_PARAMETER with its text in error for a marked age time out of range.
    static int ValidateInput(const _mib_igmp_snoop_t& rec, std::string& error);
    static void ResetIgmpSnoopToDefault(_mib_igmp_snoop_t& rec);
    // An AVC notification of the settings to the IGMP daemon; a failed send is an error line.
    void InformIgmpSnoopChangesToAppln(const _mib_igmp_snoop_t& rec);
    static void Dump(const _mib_igmp_snoop_t& rec);

  private:
    WncCmIgmpSnoop() = default;
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_igmp_snoop_t& rec);
};

}  // namespace Quor

#endif

// WncCmUpgrade: the controller's side of class 48.  An AP acknowledges its upgrade
// command with ACTION_RESPONSE and reports its progress in AVC notifications; these move
// the AP's entry of the upgrade status table (state text, files, states and steps done,
// progress in tenths of a percent) and, when the operator asked for it, send the reboot
// command once the last file is written.  Every such message records the header version
// the AP speaks.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADE_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADE_H

#include <stdint.h>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmUpgrade : public WncCmBase {
  public:
    static WncCmUpgrade* Instance();

    int ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                        _nms_buffer_t& buf) override;
    int ProcessActionResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                              _nms_buffer_t& buf) override;

    // The text of a state letter ("" for a letter without one).
    static const char* GetStateDesc(char letter);
    // Moves the index forward to the letter's next place in the per-file state sequence.
    static void NextStateSeq(uint16_t& index, char letter);
    // ((stepsDone / steps + statesDone) / states + filesDone) / files x 1000, a 0 count
    // read as 1, at most 1000.
    static uint16_t Progress(const _mib_upgrade_status_t& e);

    void DumpUpgrade(const _mib_upgrade_t& rec) const;

  private:
    // Reads the record in the form of the header's version; false when it runs past
    // the message.
    static bool ReadRecord(const _nms_message_header_t& hdr, _nms_buffer_t& buf,
                           _mib_upgrade_t& rec);
    // True when the message came from the AP that the record names.
    static bool FromNamedAp(const NmsMailboxMsg& msg, const _mib_upgrade_t& rec, const char* fn);
};

}  // namespace Quor

#endif

// WncCmLogFileTransfer: the module of class 83, the list of the controller's log files
// (the syslog facility table's files that exist) with their sizes, line counts and last
// entries.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMLOGFILETRANSFER_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMLOGFILETRANSFER_H

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmLogFileTransfer : public WncCmBase {
  public:
    static WncCmLogFileTransfer* Instance();

    // Nothing to change: answered UNSUPPORTED.
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // One answer per listed file in the request's window; none: NO_SUCH_INSTANCE.
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int SendSyslogReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                        const _mib_log_transfer_t& record);

  private:
    WncCmLogFileTransfer() = default;
};

}  // namespace Quor

#endif

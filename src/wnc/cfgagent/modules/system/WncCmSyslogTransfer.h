// WncCmSyslogTransfer: the module of class 84, the lines of one log file filtered by line
// number, time stamp, priority, mnemonic and text, one answer per line.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMSYSLOGTRANSFER_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMSYSLOGTRANSFER_H

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmSyslogTransfer : public WncCmBase {
  public:
    static WncCmSyslogTransfer* Instance();

    // Nothing to change: answered UNSUPPORTED.
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // The lines of the file the request's m_syslogname names that pass its filter, in the
    // request's window; a start of 0 or 1 counts them again into the facility table.
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // 0 when the line passes the filter, QRET_FAILED when not (or it has too few fields).
    static int FilterLine(const _mib_syslog_t& filter, int lineNumber, const char* line);
    int SendSyslogReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                        const _mib_syslog_t& record);

  private:
    WncCmSyslogTransfer() = default;
};

}  // namespace Quor

#endif

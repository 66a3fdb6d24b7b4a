// WncCmBackup: the module of class 14, the configuration backup: on request it writes a
// consistent copy of the open configuration database into a file.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMBACKUP_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMBACKUP_H

#include <string>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmBackup : public WncCmBase {
  public:
    static WncCmBackup* Instance();

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                              _nms_buffer_t& buf) override;
    int ProcessSetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           _nms_buffer_t& buf) override;
    int ProcessDeleteResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                              _nms_buffer_t& buf) override;
    int ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                           _nms_buffer_t& buf) override;

    // The file a backup request writes (a real path), or "" when the name the request
    // gives is refused: a name must be a plain file name (written in the database
    // directory) or a path in the database directory or /opt/quor/var/log, without "..",
    // and never the database's own files.
    static std::string BackupPath(const _mib_backup_t& request);

  private:
    WncCmBackup() = default;
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_backup_t& rec);
};

}  // namespace Quor

#endif

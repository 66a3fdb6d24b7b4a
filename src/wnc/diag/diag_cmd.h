// The one-shot command tool: the passive-standby check, category switches sent to the
// daemon as DiagCmdMsg, and the admin-status file with its audit line.
#ifndef QUOR_WNC_DIAG_DIAG_CMD_H
#define QUOR_WNC_DIAG_DIAG_CMD_H

#include <stdint.h>

namespace Quor {

constexpr const char* kDiagRoleFile = "/opt/wlan/np1/config/np1.role";

// True when the N+1 role file names this controller a passive standby.
bool Diag_isPassiveStandby();
[[noreturn]] void Diag_sendCategoryCmd(uint32_t category, const char* word);
[[noreturn]] void Diag_sendApCategoryCmd(const char* word);
// Rewrites the admin-status file and writes the audit line; false when the file
// cannot be written.
bool Diag_setAdminStatus(uint32_t category, uint32_t action);

}  // namespace Quor

#endif

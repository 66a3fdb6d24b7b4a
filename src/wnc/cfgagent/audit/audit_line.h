// The audit line of a configuration change: the modules append the text of each record
// they create, modify or delete to the configuration manager's audit-line buffer, which
// the manager sends to the system log once the request has succeeded.
#ifndef QUOR_WNC_CFGAGENT_AUDIT_AUDIT_LINE_H
#define QUOR_WNC_CFGAGENT_AUDIT_AUDIT_LINE_H

#include <stddef.h>

#include "nms/nms_mib.h"

// Size of the buffer the modules append to (WncConfigMgr::GetSyslogPtr()).
constexpr size_t kAuditLineSize = 1024;

// Appends "[CREATE:title]", "[MODIFY:title]" or "[DELETE:title]" and the record's masked
// fields as " Name=value" to line (a kAuditLineSize buffer holding a text).  With an old
// record, a modification names only the fields that changed, as " Name=old->new".  Keys,
// secrets and passwords show as "****".  The text is cut where the buffer ends.
// 0, or -1 for a class without a record (nothing appended).
int nms_build_syslog(char* line, NmsClassType_t classType, _NmsOperationType_t operation,
                     const void* record, const void* oldRecord);

#endif

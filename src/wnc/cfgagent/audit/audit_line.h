// The audit line of a configuration change: the modules append the text of each record
// they create, modify or delete to the configuration manager's audit-line buffer, which
// the manager sends to the system log once the request has succeeded.
#ifndef QUOR_WNC_CFGAGENT_AUDIT_AUDIT_LINE_H
#define QUOR_WNC_CFGAGENT_AUDIT_AUDIT_LINE_H

#include <stddef.h>

#include "nms/nms_mib.h"

// Size of the buffer the modules append to (WncConfigMgr::GetSyslogPtr()).
constexpr size_t kAuditLineSize = 1024;

// Appends the head "[CREATE:title]", "[MODIFY:title]" or "[DELETE:title]" of the class,
// then the record's key and its audited fields (", Label:value" on a creation or
// deletion, ", Label:old->new" for a change) to line, a kAuditLineSize buffer holding a
// text.  newRecord is the record as written (for a deletion the request's record, whose
// field mask is cleared here); oldRecord the stored record before a change, else null.
// Secrets print as "****"; control characters of texts are escaped; the text is cut
// where the buffer ends.  A class type above 124, or one without a record, appends
// nothing; nor does a modification that changes none of its class's audited fields (it
// names only the key, an empty text, or the values already stored).  Returns 0.
int nms_build_syslog(char* line, NmsClassType_t classType, _NmsOperationType_t operation,
                     void* newRecord, const void* oldRecord);

#endif

#include "record_reply.h"

#include "WncConfigMgr.h"

namespace Quor {

void AuditChange(NmsClassType_t classType, uint32_t operation, void* record,
                 const void* oldRecord) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm != nullptr)
        nms_build_syslog(cm->GetSyslogPtr(), classType, static_cast<_NmsOperationType_t>(operation),
                         record, oldRecord);
}

}  // namespace Quor

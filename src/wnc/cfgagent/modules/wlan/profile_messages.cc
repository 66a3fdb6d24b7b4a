// The owner rule and the GET-ALL window of the named-profile modules.
#include "profile_messages.h"

#include <stdio.h>

#include <utility>

#include "radio/WncCmLumo.h"

namespace Quor {

const char* ProfileOwnerText(uint32_t owner) {
    return owner == PROFILE_OWNER_CONTROLLER ? "controller" : "nms-server";
}

bool OwnerRuleAllows(uint32_t requestOwner, uint32_t storedOwner, bool deletion, const char* who,
                     char* text, size_t size) {
    if (requestOwner == storedOwner || !WncCmLumo::Instance()->IsControllerConnected())
        return true;
    snprintf(text, size, "No access rights for profile %s. It is owned by %s.",
             deletion ? "deletion" : "modification", ProfileOwnerText(storedOwner));
    CFG_ERROR("%s::%s -> Owner cannot be different", who, "ValidateOwner");
    return false;
}

void RegisterObservers(WncCmBase& module, NmsClassType_t cls, const ObserverMasks* observers,
                       size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const ObserverMasks& o = observers[i];
        const std::pair<_NmsOperationType_t, uint64_t> ops[] = {
            {NMS_OPERATION_TYPE_CREATE_NOTIF, o.create},
            {NMS_OPERATION_TYPE_DELETE_NOTIF, o.del},
            {NMS_OPERATION_TYPE_AVC_NOTIF, o.avc}};
        for (const auto& op : ops)
            if (op.second != 0)
                module.RegisterForUpdate(0, 0, o.mailbox, cls, op.first, op.second, false);
    }
}

bool GetAllWindow(_nms_message_header_t& hdr, uint32_t rows, uint32_t& first, uint32_t& last) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_MoreFlag = 1;
    uint32_t s = hdr.m_StartRecord, e = hdr.m_EndRecord;
    // An end of 0 stands for the last row.  A window that selects no row still says how
    // many rows there are, so that the reader knows where the list ends.
    if (rows == 0 || (s != 0 && rows < s) || (e != 0 && e < s)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_MoreFlag = 0;
        hdr.m_TotalRecords = rows;
        hdr.m_StartRecord = hdr.m_EndRecord = 0;
        return false;
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    hdr.m_TotalRecords = rows;
    last = e == 0 || e > rows ? rows : e;
    first = s == 0 ? 1 : s;
    return true;
}

}  // namespace Quor

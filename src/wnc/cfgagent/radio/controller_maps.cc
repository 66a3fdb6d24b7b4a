// The assignments of APs to controllers, by MAC address and by subnet: the table road of
// both classes and their module instances.
#include "controller_maps.h"

#include <string.h>

#include "agent_common.h"
#include "modules/security/module_replies.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

// The destination controller named by a record; null when it has none.
template <class Rec>
const char* DestinationOf(const Rec& rec) {
    const char* text;
    memcpy(&text, &rec.m_DestinationController, sizeof text);  // packed record
    return text;
}

}  // namespace

template <class Traits>
int ControllerMapModule<Traits>::Handle(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf, _NmsOperationType_t reply) {
    Rec rec{};
    Traits::Read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return SendHeaderAnswer(this->m_pLocalMailBox, msg, hdr,
                                NMS_OPERATION_STATUS_CORRUPTED_DATA, Traits::kRules.who);
    Action act;
    const char* text = nullptr;
    hdr.m_OperationType = reply;
    hdr.m_MoreFlag = 0;
    hdr.m_OpStatus = Apply(reply, rec, act, text);
    hdr.pm_ErrorDescr = text;
    if (reply == NMS_OPERATION_TYPE_GET_RESPONSE)
        hdr.m_NumOfRecords = hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS ? 1 : 0;
    int r = SendTableReply(this->m_pLocalMailBox, msg, hdr, rec, Traits::Write, Traits::kRules);
    Nos::instance().EndRead();
    return r;
}

template <class Traits>
_NmsOperationStatus_t ControllerMapModule<Traits>::Apply(uint32_t op, Rec& rec, Action& act,
                                                         const char*& text) {
    static const char* kFn = "DbOperation";
    const char* who = Traits::kRules.who;
    if ((rec.m_FieldMask & Traits::kKeyBit) == 0) {
        CFG_ERROR("%s::%s -> Field Mask %llx not set properly", who, kFn,
                  static_cast<unsigned long long>(rec.m_FieldMask));
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    bool change = op == NMS_OPERATION_TYPE_CREATE_RESPONSE ||
                  op == NMS_OPERATION_TYPE_SET_RESPONSE ||
                  op == NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
    if (change && Traits::KeyIsZero(rec)) {
        text = Traits::kZeroKeyText;
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    if (change && (rec.m_FieldMask & Traits::kDestinationBit) != 0) {
        const char* dest = DestinationOf(rec);
        if (dest == nullptr || dest[0] == '\0') {
            text = "Error: Destination controller cannot be empty.";
            return NMS_OPERATION_STATUS_INVALID_PARAMETER;
        }
    }
    Traits::SetKey(act, rec);
    if (op == NMS_OPERATION_TYPE_GET_RESPONSE) {
        if (act.Fetch() <= 0 || act.GetFirst() == nullptr)
            return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        Load(*act.GetFirst(), rec);
        return NMS_OPERATION_STATUS_SUCCESS;
    }
    if (!change && op != NMS_OPERATION_TYPE_DELETE_RESPONSE)
        return NMS_OPERATION_STATUS_UNSUPPORTED;
    act.FetchForUpdate();
    auto* row = act.GetFirst();
    if (op == NMS_OPERATION_TYPE_DELETE_RESPONSE) {
        if (row == nullptr)
            return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        if (act.DeleteSelected() <= 0) {
            CFG_ERROR("%s::%s -> delete of the entry from database failed", who, kFn);
            return NMS_OPERATION_STATUS_DEL_DB_FAILED;
        }
        AuditChange(Traits::kClass, NMS_OPERATION_TYPE_DELETE, rec, static_cast<Rec*>(nullptr));
        return NMS_OPERATION_STATUS_SUCCESS;
    }
    if (row != nullptr && op == NMS_OPERATION_TYPE_CREATE_RESPONSE) {
        text = "Error: Entry already exists.";
        return NMS_OPERATION_STATUS_ENTRY_EXIST;
    }
    if (row == nullptr && op == NMS_OPERATION_TYPE_SET_RESPONSE)
        return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    if (row != nullptr) {
        Rec old{};
        Load(*row, old);
        OwnedTexts<Rec, 1> keep(old, {&Rec::m_DestinationController});
        row->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
        AuditChange(Traits::kClass, NMS_OPERATION_TYPE_SET_REQUEST, rec, &old);
        return NMS_OPERATION_STATUS_SUCCESS;
    }
    // A new row names its destination.
    if ((rec.m_FieldMask & Traits::kDestinationBit) == 0) {
        text = "Error: Destination controller cannot be empty.";
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    act.Reset();
    if (!act.Insert(&rec)) {
        CFG_ERROR("%s::%s -> Failed to insert new entry in database.", who, kFn);
        return NMS_OPERATION_STATUS_DB_FAILED;
    }
    AuditChange(Traits::kClass, NMS_OPERATION_TYPE_CREATE, rec, static_cast<Rec*>(nullptr));
    return NMS_OPERATION_STATUS_SUCCESS;
}

template class ControllerMapModule<Ap2ControllerMapTraits>;
template class ControllerMapModule<ApIp2ControllerMapTraits>;

WncAp2ControllerMap* WncAp2ControllerMap::Instance() {
    static WncAp2ControllerMap instance;
    return &instance;
}

WncApIp2ControllerMap* WncApIp2ControllerMap::Instance() {
    static WncApIp2ControllerMap instance;
    return &instance;
}

}  // namespace Quor

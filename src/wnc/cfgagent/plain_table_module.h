// PlainTableModule<Traits>: the request road of a module that keeps one plain table and
// answers every request itself.  GET, SET, CREATE, DELETE and CREATE-UPDATE each become a
// call of the module's Handle with the response type; GET-ALL sends the stored rows one
// answer each (status NO_SUCH_INSTANCE when there are none), every row loaded with all the
// class's fields.  The traits name the record, the table's action, the record writer, the
// reply rules and the field bits a stored row carries (kAllBits).
#ifndef QUOR_WNC_CFGAGENT_PLAIN_TABLE_MODULE_H
#define QUOR_WNC_CFGAGENT_PLAIN_TABLE_MODULE_H

#include "WncCmBase.h"
#include "modules/security/table_replies.h"

namespace Quor {

template <class Traits>
class PlainTableModule : public WncCmBase {
  public:
    using Rec = typename Traits::Rec;
    using Action = typename Traits::Action;

    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override {
        return Handle(msg, hdr, buf, NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override {
        return Handle(msg, hdr, buf, NMS_OPERATION_TYPE_SET_RESPONSE);
    }
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override {
        return Handle(msg, hdr, buf, NMS_OPERATION_TYPE_CREATE_RESPONSE);
    }
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override {
        return Handle(msg, hdr, buf, NMS_OPERATION_TYPE_DELETE_RESPONSE);
    }
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override {
        return Handle(msg, hdr, buf, NMS_OPERATION_TYPE_CREATE_UPDATE_RESP);
    }
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) override {
        return SendAllRows<Action, Rec>(m_pLocalMailBox, msg, hdr, Traits::Write, Traits::kRules,
                                        Load);
    }

  protected:
    PlainTableModule() = default;

    // A stored row as a record with all the class's fields.
    static void Load(const typename Action::Row& row, Rec& rec) {
        row.CopyTo(rec);
        rec.m_FieldMask = Traits::kAllBits;
    }

    // One request (reply: its response type): its work on the table and its answer.
    virtual int Handle(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                       _NmsOperationType_t reply) = 0;
};

}  // namespace Quor

#endif

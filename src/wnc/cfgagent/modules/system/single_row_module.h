// The configuration modules that hold one row of their own (miscellaneous and location
// settings): the row is made with its defaults at the first start; SET writes the fields
// a request marks, GET (and GET-ALL) reads the row; CREATE and DELETE are not served.
// What differs is a traits class:
//
//   struct Traits {
//       using Record = _mib_..._t;  using Action = Nos...Action;
//       static constexpr NmsClassType_t kClass;
//       static constexpr const char* kName;        // "WncWncMiscMgr" for its error lines
//       static constexpr const char* kCreateFail;  // start-up text when the row can't be made
//       static void Defaults(Record&);
//       static int Write(_nms_buffer_t*, const Record*);
//       static void Read(_nms_buffer_t*, Record*);
//       static void Dump(const Record&);
//   };
//
// and two hooks of the module: Changing (a SET, before the row changes) and Changed (after
// it changed), and Started (after the start-up load).
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_SINGLE_ROW_MODULE_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_SINGLE_ROW_MODULE_H

#include <string.h>

#include "WncCmBase.h"
#include "agent_common.h"
#include "record_reply.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

template <class Traits>
class SingleRowModule : public WncCmBase {
  public:
    using Record = typename Traits::Record;
    using Action = typename Traits::Action;

    int Init(UcommMailBox* localMailbox) override {
        if (localMailbox == nullptr) {
            CFG_ERROR("Invalid Parameter localMailBox = NULL in %s::%s", Traits::kName, "Init");
            return QRET_NOT_INIT;
        }
        m_pLocalMailBox = localMailbox;
        memset(&m_Record, 0, sizeof m_Record);
        Nos::instance().Attach();
        Action a;
        if (a.FetchAllForUpdate() <= 0) {
            Traits::Defaults(m_Record);
            if (!a.Insert(&m_Record)) {
                Nos::instance().CommitOrReport();
                CFG_ERROR("%s%s", Traits::kCreateFail, "Init");
                return QRET_INSERT_FAILED;
            }
        } else {
            a.GetFirst()->CopyTo(m_Record);
            Traits::Dump(m_Record);
        }
        Nos::instance().CommitOrReport();
        Started();
        return 0;
    }

    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override {
        hdr.m_MoreFlag = 0;
        return DbOperation(hdr, msg, buf);
    }
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override {
        hdr.m_MoreFlag = 0;
        return DbOperation(hdr, msg, buf);
    }
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override {
        return ProcessGet(hdr, msg, buf);
    }
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    // A request not served here: GET-RESPONSE with UNSUPPORTED, the header alone.
    int ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) override {
        if (AnswerOperation(hdr.m_OperationType) < 0)
            return 0;  // no answer to an answer or a notification
        hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
        hdr.m_MoreFlag = 0;
        hdr.m_NumOfRecords = 0;
        return SendWncReply(msg, hdr, nullptr);
    }

    // SET writes the marked fields of the request into the row; GET reads the row.  The
    // working record answers in every case.
    virtual int DbOperation(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        bool getAll = hdr.m_OperationType == NMS_OPERATION_TYPE_GET_ALL_REQUEST;
        memset(&m_Record, 0, sizeof m_Record);
        if (!getAll && !ReadRequestRecord(buf, hdr, Traits::Read, m_Record)) {
            hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
            SwapToResponse(hdr);
            hdr.m_NumOfRecords = 1;
            return SendWncReply(msg, hdr, &m_Record);
        }
        Action a;
        if (hdr.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST) {
            hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
            if (a.FetchAllForUpdate() > 0) {
                auto* row = a.GetFirst();
                Record old;
                memset(&old, 0, sizeof old);
                row->CopyTo(old);
                Changing(m_Record, old);
                row->SetSomeFieldsUsing(m_Record);
                a.UpdateCurrentRow();
                hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
                Changed(m_Record, old);
            }
        } else {
            hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
            if (a.FetchAll() > 0) {
                a.GetFirst()->CopyTo(m_Record);
                m_Record.m_FieldMask = ~0ULL;
                hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
            }
        }
        Nos::instance().CommitOrReport();
        hdr.m_NumOfRecords = 1;
        int r = SendWncReply(msg, hdr, &m_Record);
        Traits::Dump(m_Record);
        return r;
    }

    // The header and, when given, the record, to the requester.
    int SendWncReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Record* rec) {
        return SendRecordAnswer(*this, msg, hdr, Traits::Write, rec, "SendWncReply",
                                "can't send set response");
    }

  protected:
    SingleRowModule() { memset(&m_Record, 0, sizeof m_Record); }
    virtual void Started() {}
    virtual void Changing(const Record& request, const Record& old) {
        (void)request;
        (void)old;
    }
    virtual void Changed(const Record& request, const Record& old) {
        (void)request;
        (void)old;
    }

    Record m_Record;  // the row after start, the request of a SET, the answer of a GET
};

}  // namespace Quor

#endif

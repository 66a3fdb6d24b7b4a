// The SNMP community and trap-receiver modules are one table road over a key of a
// community string and an address; CommunityModule<Traits> is that road on the plain-table
// module's requests, and each module's traits say what differs: its record, table, key
// bits, texts and replies.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_COMMUNITY_MODULE_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_COMMUNITY_MODULE_H

#include <string.h>

#include "plain_table_module.h"
#include "table_replies.h"

namespace Quor {

// Community strings longer than this are refused: rows are found by this many characters.
constexpr size_t kMaxCommunityLength = 32;

template <class Traits>
class CommunityModule : public PlainTableModule<Traits> {
  public:
    using Rec = typename Traits::Rec;
    using Action = typename Traits::Action;

  protected:
    CommunityModule() = default;

  private:
    using PlainTableModule<Traits>::Load;

    int Handle(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
               _NmsOperationType_t reply) override {
        Rec rec{};
        Action act;
        hdr.m_OperationType = reply;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        int r = DbOperation(hdr, buf, rec, act);
        if (r != 0)
            hdr.m_OpStatus = MapqretToOpStatus(r);
        else if (reply == NMS_OPERATION_TYPE_GET_RESPONSE)
            hdr.m_NumOfRecords = 1;
        return SendTableReply(this->m_pLocalMailBox, msg, hdr, rec, Traits::Write, Traits::kRules,
                              Traits::Dump);
    }

    // The request's work on the table; rec is the decoded request, and after a GET the
    // stored row (its texts held by act).
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf, Rec& rec, Action& act) {
        static const char* kFn = "DbOperation";
        const char* who = Traits::kRules.who;
        Traits::Read(&buf, &rec);
        uint32_t op = hdr.m_OperationType;
        bool keyed = (rec.m_FieldMask & Traits::kKeyBits) == Traits::kKeyBits;
        if (op == NMS_OPERATION_TYPE_GET_RESPONSE) {
            if (!keyed) {
                CFG_ERROR("%s::%s -> Field Mask %d not set properly", who, kFn,
                          static_cast<int>(rec.m_FieldMask));
                return QRET_INVALID_PARAM;
            }
            Traits::SetKey(act, rec);
            if (act.Fetch() > 0 && act.GetFirst() != nullptr) {
                Load(*act.GetFirst(), rec);
                Nos::instance().EndRead();
                return 0;
            }
            Nos::instance().EndRead();
            CFG_ERROR("%s::%s -> Failed to retrieve snmp community %s from database", who, kFn,
                      Traits::KeyText(rec).c_str());
            return QRET_NO_ENTRY;
        }
        bool change = op == NMS_OPERATION_TYPE_CREATE_RESPONSE ||
                      op == NMS_OPERATION_TYPE_SET_RESPONSE ||
                      op == NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
        if (!change && op != NMS_OPERATION_TYPE_DELETE_RESPONSE) {
            Nos::instance().EndRead();
            CFG_ERROR("%s::%s -> Unknown operation type %d", who, kFn, static_cast<int>(op));
            return QRET_UNSUPPORTED;
        }
        if (!keyed) {
            CFG_ERROR("%s::%s -> Field Mask %llx not set properly", who, kFn,
                      static_cast<unsigned long long>(rec.m_FieldMask));
            return QRET_INVALID_PARAM;
        }
        const char* community = Traits::Community(rec);
        if (op == NMS_OPERATION_TYPE_DELETE_RESPONSE && community != nullptr &&
            strlen(community) > kMaxCommunityLength) {
            // No community this long is ever stored: it names none, whatever its first
            // characters match.
            Nos::instance().EndRead();
            return QRET_NO_ENTRY;
        }
        Traits::SetKey(act, rec);
        if (op == NMS_OPERATION_TYPE_CREATE_RESPONSE) {
            bool exists = act.Fetch() > 0;
            act.Reset();
            if (exists) {
                Nos::instance().EndRead();
                CFG_ERROR(
                    "%s::%s -> (Duplicate entry) Failed to insert new snmp community in "
                    "database. RetCode = %d",
                    who, kFn, 0);
                return static_cast<int32_t>(0xFFF50014);
            }
        }
        if (change) {
            const char* text = Traits::Community(rec);
            if (text != nullptr && strlen(text) > kMaxCommunityLength) {
                Nos::instance().EndRead();
                CFG_ERROR("%s::%s -> community string exceed %d characters", who, kFn,
                          static_cast<int>(kMaxCommunityLength));
                return QRET_INVALID_PARAM;
            }
        }
        act.FetchForUpdate();
        auto* row = act.GetFirst();
        if (op == NMS_OPERATION_TYPE_DELETE_RESPONSE) {
            if (row == nullptr) {
                Nos::instance().CommitOrReport();
                return 0;
            }
            if (act.DeleteSelected() <= 0) {
                CFG_ERROR("%s::%s -> delete snmp community entry from database failed", who, kFn);
                Nos::instance().CommitOrReport();
                return static_cast<int32_t>(0xFFF5000E);
            }
            AuditChange(Traits::kClass, NMS_OPERATION_TYPE_DELETE, rec, static_cast<Rec*>(nullptr));
            Nos::instance().CommitOrReport();
            return 0;
        }
        if (row != nullptr) {
            Rec old{};
            Load(*row, old);
            OwnedTexts keep(old, Traits::kTexts);
            row->SetSomeFieldsUsing(rec);
            act.UpdateCurrentRow();
            AuditChange(Traits::kClass, NMS_OPERATION_TYPE_SET_REQUEST, rec, &old);
            Nos::instance().CommitOrReport();
            return 0;
        }
        act.Reset();
        if (act.InsertUnique(&rec) <= 0) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("%s::%s -> Failed to insert new snmp community in database. RetCode = %d",
                      who, kFn, 0);
            return QRET_INSERT_FAILED;
        }
        AuditChange(Traits::kClass, NMS_OPERATION_TYPE_CREATE, rec, static_cast<Rec*>(nullptr));
        Nos::instance().CommitOrReport();
        return 0;
    }
};

}  // namespace Quor

#endif

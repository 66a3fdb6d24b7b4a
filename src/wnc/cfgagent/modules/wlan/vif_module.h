// What the VLAN and the GRE tunnel modules share: a table of named interfaces keyed by
// m_Name, each holding an index of the shared interface index table, a map from name to
// that index rebuilt at start-up, requests answered with the record, and the queries by
// name.  Rec is the record, Action the table's action.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_VIF_MODULE_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_VIF_MODULE_H

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "WncCmBase.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "named_rows.h"
#include "profile_messages.h"

namespace Quor {

template <class Rec>
struct VifCodec {
    NmsClassType_t cls;
    const char* who;  // the module's name in its log lines
    void (*read)(_nms_buffer_t*, Rec*);
    RecordWriter<Rec> write;
    void (*update)(const Rec*, Rec*);
};

template <class Rec, class Action>
class VifModule : public WncCmBase {
  public:
    explicit VifModule(const VifCodec<Rec>& codec) : m_Codec(codec) {}

    // A row of that name is stored.
    bool Exists(const char* name) {
        Rec rec;
        return ReadRow(name, rec);
    }
    // The named interface exists with that owner.
    bool ValidateOwner(const char* name, NmsProfileOwner_t owner) {
        Rec rec;
        return ReadRow(name, rec) && rec.m_Owner == owner;
    }

    // One row by name, the request's mask kept; NO_SUCH_INSTANCE when there is none.
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override {
        Rec rec;
        if (!ReadRequest(buf, rec))
            return AnswerCorrupted(*this, msg, hdr, m_Codec.who);
        Rec stored;
        if (!ReadRow(rec.m_Name, stored)) {
            CFG_ERROR("%s - can't find profile %s from DB", "ProcessGet", rec.m_Name);
            return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
        }
        stored.m_FieldMask = rec.m_FieldMask;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        return Reply(msg, hdr, stored);
    }
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) override {
        return SendAllRows<Action, Rec>(*this, msg, hdr, m_Codec.write);
    }

  protected:
    // The interface index of the name in the map; 0 for a null or unknown name.
    uint16_t IndexOf(const char* name) const {
        if (name == nullptr)
            return 0;
        auto it = m_NameIndex.find(name);
        return it == m_NameIndex.end() ? 0 : it->second;
    }
    bool AnyOnSecondInterface() {
        return AnyRow<Action>([](const auto& row) { return row.m_InterfaceIndex == 2; });
    }

    // The map from the stored rows.  take(row) marks the row's index in the index table
    // (false: outside 1..512 or taken already, and the row is left out, so that no index
    // is handed out twice); release(index) frees one; seen(row) runs for every row with
    // a name and an index.
    template <class Take, class Release, class Seen>
    void RebuildIndexMap(const char* label, Take take, Release release, Seen seen) {
        m_NameIndex.clear();
        Action act;
        if (act.FetchAll() > 0) {
            for (auto* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
                const char* name = row->GetName();
                int32_t index = row->GetIndex();
                if (name == nullptr || index < 1) {
                    CFG_ERROR("%s::%s -> %s Name stored in db is NULL or Index = %d", m_Codec.who,
                              "InitIndex", label, index);
                    continue;
                }
                seen(*row);
                if (!take(static_cast<uint32_t>(index))) {
                    CFG_ERROR("%s::%s -> %s %s has index %d, outside 1..512 or taken; skipped",
                              m_Codec.who, "InitIndex", label, name, index);
                    continue;
                }
                auto old = m_NameIndex.find(name);
                if (old != m_NameIndex.end())
                    release(old->second);
                m_NameIndex[name] = static_cast<uint16_t>(index);
            }
        }
        Nos::instance().EndRead();
    }

    // Calls each(record) for every stored row the map holds (a row left out at start-up
    // shares its index with another), the record's mask set to mask; the table is read
    // first, so each may run the script.
    template <class Each>
    int ForEachHeldRow(uint64_t mask, Each each) {
        Action act;
        std::vector<Rec> rows;
        std::vector<std::string> names;
        if (act.FetchAll() > 0)
            for (auto* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
                if (row->GetName() == nullptr || IndexOf(row->GetName()) != row->GetIndex())
                    continue;
                Rec rec{};
                row->CopyTo(rec);
                rec.m_FieldMask = mask;
                names.emplace_back(row->GetName());
                rows.push_back(rec);
            }
        Nos::instance().EndRead();
        int r = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].m_Name = names[i].c_str();
            r = each(rows[i]);
        }
        return r;
    }

    // The request's record, its name owned by the module (it outlives commits).
    bool ReadRequest(_nms_buffer_t& buf, Rec& rec) {
        rec = Rec{};
        m_Codec.read(&buf, &rec);
        if (NmsBufOverrun(buf))
            return false;
        m_RequestName = rec.m_Name != nullptr ? rec.m_Name : "";
        rec.m_Name = m_RequestName.c_str();
        m_Text[0] = '\0';
        return true;
    }
    int Reply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
        hdr.m_NumOfRecords = 1;
        if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
            hdr.pm_ErrorDescr = nullptr;
        return SendRecordReply(*this, msg, hdr, rec, m_Codec.write, "SendReply");
    }
    int Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec,
               _NmsOperationStatus_t status, const char* text) {
        if (text != m_Text)
            snprintf(m_Text, sizeof m_Text, "%s", text);
        SetRefusal(hdr, status, m_Text);
        return Reply(msg, hdr, rec);
    }
    void Audit(_NmsOperationType_t op, Rec* rec, const Rec* old) {
        if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
            nms_build_syslog(line, m_Codec.cls, op, rec, old);
    }
    int Notify(_NmsOperationType_t op, const Rec& rec) {
        return SendRecordNotification(*this, m_Codec.cls, op, rec, m_Codec.write, m_Codec.who);
    }
    // The stored row of the name (mask low word all ones); false when there is none.
    bool ReadRow(const char* name, Rec& rec) { return ReadNamedRow<Action>(name, rec); }
    // The stored row with the request's set fields laid over it, every low-word bit set.
    Rec Merged(const Rec& stored, const Rec& request) {
        Rec merged = stored;
        m_Codec.update(&request, &merged);
        merged.m_FieldMask = 0xFFFFFFFFull;
        return merged;
    }
    bool UpdateRow(Rec& request) { return UpdateNamedRow<Action>(request); }
    // Inserts the row and maps its name to its index: 0, kRowExists or QRET_INSERT_FAILED.
    int CreateInDb(Rec& rec) {
        int r = InsertNamedRow<Action>(rec);
        if (r == 0)
            m_NameIndex[rec.m_Name] = static_cast<uint16_t>(rec.m_Index);
        return r;
    }
    // Removes the row (a failure is only logged) and forgets its name: the index the map
    // held for it, to be freed, or 0 (a row left out at start-up owns no index).
    uint16_t DeleteRow(const char* name, const char* fn, const char* label) {
        if (DeleteNamedRow<Action>(name) <= 0) {
            CFG_ERROR("%s - can't delete %s %s from DB", fn, label, name);
            return 0;
        }
        auto it = m_NameIndex.find(name);
        if (it == m_NameIndex.end())
            return 0;
        uint16_t index = it->second;
        m_NameIndex.erase(it);
        return index;
    }

    // Stores a freshly taken interface index in rec; false (logged "<fn> - failed allocate
    // <label> id, table full") when none was free (index 0).
    bool TakeIndex(Rec& rec, uint16_t index, uint64_t bit, const char* fn, const char* label) {
        if (index == 0) {
            CFG_ERROR("%s - failed allocate %s id, table full", fn, label);
            return false;
        }
        rec.m_Index = index;
        rec.m_FieldMask |= bit;
        return true;
    }

    // The end of a DELETE once the in-use checks passed: an unknown name answers
    // NO_SUCH_INSTANCE; the owner rule; then the stored row (under the request's mask)
    // goes through remove(record), is answered and audited.
    template <class Remove>
    int DeleteStored(NmsMailboxMsg& msg, _nms_message_header_t& hdr, Rec& rec, Remove remove) {
        Rec stored{};
        if (!ReadRow(rec.m_Name, stored)) {
            CFG_ERROR("%s - profile %s not found in DB", "ProcessDelete", rec.m_Name);
            return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
        }
        if (!ApplyOwnerRule(rec, stored.m_Owner, true, m_Codec.who, m_Text, sizeof m_Text))
            return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
        uint64_t mask = rec.m_FieldMask;
        rec = stored;
        rec.m_FieldMask = mask;
        remove(rec);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        int s = Reply(msg, hdr, rec);
        Audit(NMS_OPERATION_TYPE_DELETE_RESPONSE, &rec, nullptr);
        return s;
    }

    const VifCodec<Rec> m_Codec;
    std::map<std::string, uint16_t> m_NameIndex;
    std::string m_RequestName;
    char m_Text[160] = "";
};

}  // namespace Quor

#endif

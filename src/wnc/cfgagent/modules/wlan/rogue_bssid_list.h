// The allowed-AP and blocked-AP lists: two tables of BSSIDs that the rogue-AP manager
// (mailbox 69) classifies foreign APs with.  Each change a client asks for goes to the
// manager first and reaches the table when the manager confirms it; the client gets the
// manager's answer.  At start the manager's copy is flushed and the table uploaded.  What
// differs between the lists is a traits class:
//
//   struct Traits {
//       using Record = _mib_rogueap_..._entry_t;  using Action = Nos...Action;
//       using TwinAction = Nos...Action;           // the other list's table
//       static constexpr NmsClassType_t kClass;
//       static constexpr const char* kModule;      // "WncCmRogueApAclEntry"
//       static constexpr const char* kInitName;    // "WncRogueApAclEntryMgr"
//       static constexpr const char* kInTwin;      // the PARM_IN_USE text, %x six times
//       static constexpr const char* kFull;        // the 2,048-row text, %d the maximum
//       static constexpr _NmsOperationStatus_t kUnknownDelete;
//       static constexpr uint64_t kAnswerMask;     // the mask bits of GET answers
//       static int Write(_nms_buffer_t*, const Record*);
//       static void Read(_nms_buffer_t*, Record*);
//   };
//
// and the hooks of the module: Accepting (a client's CREATE is about to go out), Confirmed
// (the manager confirmed a CREATE or DELETE), Loaded (a stored row at start) and
// Answering (a row is about to be answered).
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_ROGUE_BSSID_LIST_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_ROGUE_BSSID_LIST_H

#include <stdio.h>
#include <string.h>

#include <memory>

#include "WncCmBase.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "modules/system/record_reply.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

// The most rows a client may put in either list.
constexpr int kMaxRogueBssids = 2048;

template <class Traits>
class RogueBssidList : public WncCmBase {
  public:
    using Record = typename Traits::Record;
    using Action = typename Traits::Action;

    // Flushes the manager's copy of the list and uploads the table.
    int Init(UcommMailBox* localMailbox) override {
        if (localMailbox == nullptr) {
            CFG_ERROR("Invalid Parameter localMailBox = NULL in %s::%s", Traits::kInitName, "Init");
            return QRET_NOT_INIT;
        }
        m_pLocalMailBox = localMailbox;
        ToManager();
        _nms_message_header_t flush;
        nms_msg_hdr_set(&flush, NMS_OPERATION_TYPE_FLUSH, Traits::kClass, 0);
        flush.m_Id.m_PlatformType = static_cast<CommNodeType_t>(0);
        flush.m_Id.m_PlatformNumber = 0;
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &flush);
        SendMsg(m_RemoteNodeType, m_RemoteNodeInstance, m_RemoteMbxId,
                reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
        Populate();
        return 0;
    }

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override {
        Record rec;
        if (!ReadRequestRecord(buf, hdr, Traits::Read, rec))
            return Answer(msg, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA, rec);
        if ((rec.m_FieldMask & 1) == 0)
            return Answer(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, rec);
        char text[128] = "";
        const uint8_t* b = rec.m_BssId.data;
        if (IfExists(b))
            return Answer(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST, rec);
        if (Holds<typename Traits::TwinAction>(b)) {
            snprintf(text, sizeof text, Traits::kInTwin, b[0], b[1], b[2], b[3], b[4], b[5]);
            return Answer(msg, hdr, NMS_OPERATION_STATUS_PARM_IN_USE, rec, text);
        }
        if (RowCount() >= kMaxRogueBssids) {
            snprintf(text, sizeof text, Traits::kFull, kMaxRogueBssids);
            return Answer(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, rec, text);
        }
        Accepting(rec);
        return Forward(msg, hdr, NMS_OPERATION_TYPE_CREATE, rec);
    }

    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override {
        Record rec;
        if (!ReadRequestRecord(buf, hdr, Traits::Read, rec))
            return Answer(msg, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA, rec);
        if ((rec.m_FieldMask & 1) == 0)
            return Answer(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, rec);
        Record stored;
        if (!FetchRow(rec.m_BssId.data, stored))
            return Answer(msg, hdr, Traits::kUnknownDelete, rec);
        stored.m_FieldMask = 1;
        return Forward(msg, hdr, NMS_OPERATION_TYPE_DELETE, stored);
    }

    // A SET would only re-send a stale entry: not served.
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }

    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override {
        Record rec;
        if (!ReadRequestRecord(buf, hdr, Traits::Read, rec))
            return Answer(msg, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA, rec);
        Record row;
        _NmsOperationStatus_t status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        if (FetchRow(rec.m_BssId.data, row)) {
            rec = row;
            rec.m_FieldMask = Traits::kAnswerMask;
            Answering(rec);
            status = NMS_OPERATION_STATUS_SUCCESS;
        }
        return Answer(msg, hdr, status, rec);
    }

    // The manager's answers: the kept request is the change it confirms.
    int ProcessCreateResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                              _nms_buffer_t& buf) override {
        return Confirm(msg, hdr, buf);
    }
    int ProcessDeleteResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                              _nms_buffer_t& buf) override {
        return Confirm(msg, hdr, buf);
    }

    // Applies a change the manager confirmed, with its audit line.
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t&) override {
        if (m_Confirming == nullptr)
            return 0;
        _nms_buffer_t in;
        _nms_message_header_t req;
        Record rec;
        if (!ReadMessageHeader(m_Confirming->GetPayload(), m_Confirming->GetPayloadLen(), in,
                               req) ||
            !ReadRequestRecord(in, req, Traits::Read, rec)) {
            hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
            return 0;
        }
        if (hdr.m_OperationType == NMS_OPERATION_TYPE_CREATE_RESPONSE) {
            Accepting(rec);
            rec.m_FieldMask = Traits::kAnswerMask;
            hdr.m_OpStatus = InsertRow(rec);
        } else if (hdr.m_OperationType == NMS_OPERATION_TYPE_DELETE_RESPONSE) {
            hdr.m_OpStatus = DeleteRow(rec.m_BssId.data);
        } else {
            return 0;
        }
        if (hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
            return 0;
        Confirmed(hdr.m_OperationType, rec);
        Record line = rec;
        nms_build_syslog(WncConfigMgr::Instance()->GetSyslogPtr(), Traits::kClass,
                         hdr.m_OperationType == NMS_OPERATION_TYPE_CREATE_RESPONSE
                             ? NMS_OPERATION_TYPE_CREATE
                             : NMS_OPERATION_TYPE_DELETE,
                         &line, nullptr);
        return 0;
    }

    // Whether the list holds the BSSID.
    bool IfExists(const unsigned char* bssid) { return Holds<Action>(bssid); }
    // The number of rows whose BSSID is the record's (0 or 1).
    int IfExists(Record& rec) { return IfExists(rec.m_BssId.data) ? 1 : 0; }

  protected:
    RogueBssidList() = default;

    virtual void Accepting(Record&) {}
    virtual void Confirmed(uint32_t, const Record&) {}
    virtual void Loaded(const Record&) {}
    virtual void Answering(Record&) {}

    void ToManager() {
        m_RemoteNodeType = 0;
        m_RemoteNodeInstance = 0;
        m_RemoteMbxId = MBX_ROGUEAP;
    }

    template <class A>
    static bool Holds(const unsigned char* bssid) {
        A a;
        a.SetSearchKey(reinterpret_cast<const char*>(bssid));
        bool found = a.Fetch() > 0;
        a.Reset();
        Nos::instance().EndRead();
        return found;
    }
    static bool FetchRow(const unsigned char* bssid, Record& out) {
        Action a;
        a.SetSearchKey(reinterpret_cast<const char*>(bssid));
        bool found = a.Fetch() > 0;
        if (found) {
            memset(&out, 0, sizeof out);
            a.GetFirst()->CopyTo(out);
        }
        a.Reset();
        Nos::instance().EndRead();
        return found;
    }
    // The table's row count, counted by the database.
    struct Counter : Action {
        int All() {
            static NosQuery all{&NosRowTraits<typename Action::Row>::Table};
            return this->Count(all);
        }
    };
    static int RowCount() {
        Counter c;
        int n = c.All();
        Nos::instance().EndRead();
        return n;
    }
    static _NmsOperationStatus_t InsertRow(Record& rec) {
        Action a;
        a.SetSearchKey(reinterpret_cast<const char*>(rec.m_BssId.data));
        _NmsOperationStatus_t status = NMS_OPERATION_STATUS_ENTRY_EXIST;
        if (a.Fetch() == 0) {
            a.Reset();
            status = a.Insert(&rec) ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_DB_FAILED;
        }
        a.Reset();
        Nos::instance().CommitOrReport();
        return status;
    }
    static _NmsOperationStatus_t DeleteRow(const unsigned char* bssid) {
        Action a;
        a.SetSearchKey(reinterpret_cast<const char*>(bssid));
        _NmsOperationStatus_t status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        if (a.FetchForUpdate() > 0)
            status = a.DeleteSelected() > 0 ? NMS_OPERATION_STATUS_SUCCESS
                                            : NMS_OPERATION_STATUS_DB_FAILED;
        a.Reset();
        Nos::instance().CommitOrReport();
        return status;
    }

    // Sends the manager one entry (more flag 0, one record) under the header h, keeping
    // request when given: the result of the send.
    int SendToManager(_nms_message_header_t h, _NmsOperationType_t op, const Record& rec,
                      NmsMailboxMsg* request) {
        h.m_OperationType = op;
        h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        h.pm_ErrorDescr = nullptr;
        h.m_NumOfRecords = 1;
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &h);
        Traits::Write(&out, &rec);
        ToManager();
        return ForwardRequest(reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out),
                              request);
    }

    // The header of a message of the agent's own to the manager.
    static _nms_message_header_t OwnHeader(_NmsOperationType_t op) {
        _nms_message_header_t h;
        nms_msg_hdr_set(&h, op, Traits::kClass, 0);
        h.m_Version = 4101;
        h.m_Id.m_PlatformType = static_cast<CommNodeType_t>(0);
        h.m_Id.m_PlatformNumber = 0;
        return h;
    }

    // The answer to a request, with the record: the response operation, more flag 0.
    int Answer(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _NmsOperationStatus_t status,
               const Record& rec, const char* text = nullptr) {
        _nms_message_header_t h = hdr;
        h.m_OperationType = static_cast<_NmsOperationType_t>(AnswerOperation(hdr.m_OperationType));
        h.m_OpStatus = status;
        h.m_MoreFlag = 0;
        h.m_NumOfRecords = 1;
        h.pm_ErrorDescr = text != nullptr && text[0] != '\0' ? text : nullptr;
        hdr.m_OpStatus = status;
        return SendRecordAnswer(*this, msg, h, Traits::Write, &rec, "SendReply",
                                "can't send set response");
    }

  private:
    // The table's rows to the manager as CREATE messages, numbered from 1, the more flag on
    // every one but the last.
    void Populate() {
        std::vector<Record> rows;
        {
            Action a;
            a.FetchAll();
            for (auto* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
                Record rec;
                memset(&rec, 0, sizeof rec);
                r->CopyTo(rec);
                rows.push_back(rec);
            }
            a.Reset();
            Nos::instance().EndRead();
        }
        _nms_message_header_t h = OwnHeader(NMS_OPERATION_TYPE_CREATE);
        for (size_t i = 0; i < rows.size(); ++i) {
            Record& rec = rows[i];
            Loaded(rec);
            rec.m_FieldMask = 1;
            h.m_Id.m_InstanceId = static_cast<uint16_t>(i + 1);
            h.m_MoreFlag = i + 1 < rows.size() ? 1 : 0;
            _nms_buffer_t out;
            NmsBufInitForWriting(&out);
            h.m_NumOfRecords = 1;
            nms_msg_hdr_write(&out, &h);
            Traits::Write(&out, &rec);
            if (ForwardRequest(reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out),
                               nullptr) != 0) {
                const uint8_t* b = rec.m_BssId.data;
                CFG_ERROR(
                    "%s::%s -> Unable to populate entries "
                    "[%02x:%02x:%02x:%02x:%02x:%02x]",
                    Traits::kModule, "Populate", b[0], b[1], b[2], b[3], b[4], b[5]);
            }
        }
    }

    // The request goes to the manager, kept for its answer; nothing changes before it
    // confirms.  A failed send is answered SEND_ERROR.
    int Forward(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _NmsOperationType_t op,
                const Record& rec) {
        _nms_message_header_t h = hdr;
        h.m_MoreFlag = 0;
        if (SendToManager(h, op, rec, &msg) == 0)
            return 0;
        return Answer(msg, hdr, NMS_OPERATION_STATUS_SEND_ERROR, rec);
    }

    int Confirm(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
        NmsMailboxMsg* kept = nullptr;
        CopyPending(hdr.m_TransactionId, kept);
        std::unique_ptr<NmsMailboxMsg> own(kept);
        m_Confirming = kept;
        int r = ProcessResponse(msg, hdr, buf);
        m_Confirming = nullptr;
        return r;
    }

    NmsMailboxMsg* m_Confirming = nullptr;  // the kept request of the answer being applied
};

}  // namespace Quor

#endif

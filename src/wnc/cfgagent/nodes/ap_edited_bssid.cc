// Class 107, the BSSIDs an operator gave to (AP, radio, ESS): GET, GET-ALL, SET, CREATE and
// DELETE over their table.
#include <string.h>

#include <string>
#include <vector>

#include "agent_common.h"
#include "ap_ess_common.h"
#include "ap_ess_radio.h"
#include "ap_manager.h"
#include "modules/wlan/WncCmEss.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace EssAts;

namespace {

constexpr uint64_t kKeyBits =
    M_EDITED_BSSID_ATS_NODE_ID | M_EDITED_BSSID_IF_INDEX | M_EDITED_BSSID_ESS_ID;

struct Edited {
    uint16_t node, radio;
    std::string ess;
    NmsMacAddress_t bssid;
};

Edited Of(const NosEditedBssId& r) {
    Edited e{
        static_cast<uint16_t>(r.m_NodeId), static_cast<uint16_t>(r.m_IfIndex), Text(r.m_EssId), {}};
    r.GetBssId(e.bssid.data);
    return e;
}

_mib_edited_bssid_t RecordOf(const Edited& e) {
    _mib_edited_bssid_t rec{};
    rec.m_AtsNodeId = e.node;
    rec.m_IfIndex = e.radio;
    rec.m_EssId = e.ess.c_str();
    rec.m_BssId = e.bssid;
    rec.m_FieldMask = kKeyBits | M_EDITED_BSSID_BSS_ID;
    return rec;
}

// Points the action at the row of the record's keys.
void SearchKeyOf(NosEditedBssIdAction& a, const _mib_edited_bssid_t& key) {
    a.SetSearchKey(static_cast<short>(key.m_AtsNodeId), static_cast<short>(key.m_IfIndex),
                   key.m_EssId);
}

bool Find(const _mib_edited_bssid_t& key, Edited& out) {
    NosEditedBssIdAction a;
    SearchKeyOf(a, key);
    bool found = a.Fetch() > 0;
    if (found)
        out = Of(*a.GetFirst());
    Nos::instance().EndRead();
    return found;
}

bool HasKeys(const _mib_edited_bssid_t& r) {
    return (r.m_FieldMask & kKeyBits) == kKeyBits && r.m_EssId != nullptr && r.m_EssId[0] != '\0';
}

}  // namespace

// Answers of class 107 share the binding answers' form: the requester's header, the
// status, and the record when there is one.
static int SendEditedAnswer(UcommMailBox* mbx, const NmsMailboxMsg& requester,
                            const _nms_message_header_t& hdr, _mib_edited_bssid_t* rec,
                            _NmsOperationStatus_t status, uint8_t more, _NmsOperationType_t op,
                            const char* error = nullptr) {
    _nms_message_header_t h = hdr;
    h.m_MoreFlag = more;
    h.m_OpStatus = status;
    h.m_OperationType = op;
    h.m_NumOfRecords = rec != nullptr ? 1 : 0;
    if (error != nullptr)
        h.pm_ErrorDescr = error;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    AnswerCommitFailure(h);
    nms_msg_hdr_write(&buf, &h);
    if (rec != nullptr)
        nms_msg_edited_bssid_write(&buf, rec);
    return SendToRequester(mbx, requester, buf);
}

int WncAtsMgr::ProcessEditedBssIdGetReq(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_GET_RESPONSE;
    _mib_edited_bssid_t req{};
    nms_msg_edited_bssid_read(&buf, &req);
    if (!HasKeys(req))
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr,
                                NMS_OPERATION_STATUS_INVALID_PARAMETER, 0, op);
    Edited e;
    if (!Find(req, e))
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr,
                                NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0, op);
    _mib_edited_bssid_t rec = RecordOf(e);
    return SendEditedAnswer(m_pLocalMbx, msg, hdr, &rec, NMS_OPERATION_STATUS_SUCCESS, 0, op);
}

int WncAtsMgr::ProcessEditedBssIdGetAll(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    (void)buf;
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_GET_RESPONSE;
    std::vector<Edited> all;
    {
        NosEditedBssIdAction a;
        a.FetchAll();
        for (NosEditedBssId* r = a.GetFirst(); r != nullptr; r = a.GetNext())
            all.push_back(Of(*r));
        Nos::instance().EndRead();
    }
    if (all.empty())
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr,
                                NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0, op);
    _nms_message_header_t h = hdr;
    h.m_TotalRecords = static_cast<uint32_t>(all.size());
    int r = 0;
    for (size_t i = 0; i < all.size() && r == 0; ++i) {
        _mib_edited_bssid_t rec = RecordOf(all[i]);
        r = SendEditedAnswer(m_pLocalMbx, msg, h, &rec, NMS_OPERATION_STATUS_SUCCESS,
                             i + 1 < all.size() ? 1 : 0, op);
    }
    return r;
}

// The checks of a SET or CREATE: keys, a BSSID with the maker's OUI, a configured ESS.
static _NmsOperationStatus_t CheckEdited(const _mib_edited_bssid_t& req, const char*& error) {
    if (!HasKeys(req) || !(req.m_FieldMask & M_EDITED_BSSID_BSS_ID))
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    if (!EssRadio::HasBrandOui(req.m_BssId.data)) {
        error = "Error: Invalid OUI for the Bssid Entered";
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    if (WncCmEss::Instance()->GetEssIdIndex(req.m_EssId, strlen(req.m_EssId)) == 0)
        return NMS_OPERATION_STATUS_NO_SUCH_ESS;
    return NMS_OPERATION_STATUS_SUCCESS;
}

int WncAtsMgr::ProcessEditedBssIdSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_SET_RESPONSE;
    _mib_edited_bssid_t req{};
    nms_msg_edited_bssid_read(&buf, &req);
    const char* error = nullptr;
    _NmsOperationStatus_t status = CheckEdited(req, error);
    Edited old;
    if (status == NMS_OPERATION_STATUS_SUCCESS && !Find(req, old))
        status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    if (status != NMS_OPERATION_STATUS_SUCCESS)
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr, status, 0, op, error);
    bool ok = false;
    {
        NosEditedBssIdAction a;
        SearchKeyOf(a, req);
        if (a.FetchForUpdate() > 0) {
            a.GetFirst()->SetBssId(req.m_BssId.data);
            a.UpdateCurrentRow();
            ok = true;
        }
        Nos::instance().CommitOrReport();
    }
    if (!ok)
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr,
                                NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0, op);
    _mib_edited_bssid_t before = RecordOf(old);
    AuditLine(NMS_CLASS_TYPE_EDITED_BSSID, NMS_OPERATION_TYPE_SET_REQUEST, &req, &before);
    return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr, NMS_OPERATION_STATUS_SUCCESS, 0, op);
}

int WncAtsMgr::ProcessEditedBssIdCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_CREATE_RESPONSE;
    _mib_edited_bssid_t req{};
    nms_msg_edited_bssid_read(&buf, &req);
    const char* error = nullptr;
    _NmsOperationStatus_t status = CheckEdited(req, error);
    Edited existing;
    if (status == NMS_OPERATION_STATUS_SUCCESS && Find(req, existing))
        status = NMS_OPERATION_STATUS_ENTRY_EXIST;
    if (status != NMS_OPERATION_STATUS_SUCCESS)
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr, status, 0, op, error);
    bool ok;
    {
        NosEditedBssIdAction a;
        ok = a.Insert(&req);
        Nos::instance().CommitOrReport();
    }
    if (!ok)
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr, NMS_OPERATION_STATUS_DB_FAILED, 0,
                                op);
    AuditLine(NMS_CLASS_TYPE_EDITED_BSSID, NMS_OPERATION_TYPE_CREATE, &req, nullptr);
    return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr, NMS_OPERATION_STATUS_SUCCESS, 0, op);
}

int WncAtsMgr::ProcessEditedBssIdDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    _mib_edited_bssid_t req{};
    nms_msg_edited_bssid_read(&buf, &req);
    if (!HasKeys(req))
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr,
                                NMS_OPERATION_STATUS_INVALID_PARAMETER, 0, op);
    Edited old;
    int removed = 0;
    if (Find(req, old)) {
        NosEditedBssIdAction a;
        SearchKeyOf(a, req);
        if (a.FetchForUpdate() > 0)
            removed = a.DeleteSelected();
        Nos::instance().CommitOrReport();
    }
    if (removed <= 0)
        return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr,
                                NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0, op);
    _mib_edited_bssid_t rec = RecordOf(old);
    AuditLine(NMS_CLASS_TYPE_EDITED_BSSID, NMS_OPERATION_TYPE_DELETE, &rec, nullptr);
    return SendEditedAnswer(m_pLocalMbx, msg, hdr, nullptr, NMS_OPERATION_STATUS_SUCCESS, 0, op);
}

}  // namespace Quor

// The inter-controller roaming peers: their rows, the peer list and the roaming daemon's
// notices.
#include "WncCmIcr.h"

#include <string.h>

#include <string>

#include "agent_common.h"
#include "record_reply.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int16_t kRoamingMbx = 99;
constexpr size_t kEssKeyLength = 34;  // ESS names compare on this many characters
const char kTooManyText[] = "Maximum of 30 controllers can be added into roaming domain";

std::string EssKey(const char* ess) {
    return ess ? std::string(ess, strnlen(ess, kEssKeyLength)) : std::string();
}

// The request names an ESS (a default row names none).
bool NamesEss(const _mib_icr_t& rec) {
    return (rec.m_FieldMask & M_ICR_ESS_ID) && rec.m_EssId != nullptr && rec.m_EssId[0] != '\0';
}

// Selects the rows of one peer address (for update when asked); their number.
int SelectPeer(NosIcrAction& a, uint32_t address, bool forUpdate) {
    int32_t key = static_cast<int32_t>(address);
    return forUpdate ? a.FetchByKeyForUpdate("m_ControllerIp", &key)
                     : a.FetchByKey("m_ControllerIp", &key);
}

// The selected row that names ess ("" for the default row), or null.
NosIcr* FindEss(NosIcrAction& a, const std::string& ess) {
    for (NosIcr* row = a.GetFirst(); row != nullptr; row = a.GetNext())
        if (EssKey(row->m_EssId) == ess)
            return row;
    return nullptr;
}

bool InsertRow(uint32_t address, const char* ess) {
    _mib_icr_t row;
    memset(&row, 0, sizeof row);
    row.m_FieldMask = M_ICR_CONTROLLER_IP | (ess ? M_ICR_ESS_ID : 0);
    row.m_ControllerIp = address;
    row.m_EssId = ess;
    NosIcrAction a;
    return a.Insert(&row);
}

void PutLe(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

WncCmIcr* WncCmIcr::Instance() {
    static WncCmIcr instance;
    return &instance;
}

WncCmIcr::WncCmIcr() {
    pthread_mutex_init(&m_Lock, nullptr);
}

WncCmIcr::~WncCmIcr() {
    pthread_mutex_destroy(&m_Lock);
}

bool WncCmIcr::HasPeer(uint32_t address) const {
    for (uint32_t p : m_Peers)
        if (p == address)
            return true;
    return false;
}

std::list<uint32_t> WncCmIcr::Peers() {
    NmsMutexGuard guard(&m_Lock);
    return m_Peers;
}

int WncCmIcr::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    {
        NmsMutexGuard guard(&m_Lock);
        m_Peers.clear();
        Nos::instance().Attach();
        NosIcrAction a;
        a.FetchAll();
        for (NosIcr* row = a.GetFirst(); row != nullptr; row = a.GetNext()) {
            uint32_t address = static_cast<uint32_t>(row->m_ControllerIp);
            if (!HasPeer(address))
                m_Peers.push_back(address);
        }
        Nos::instance().EndRead();
    }
    return SendStartNotice();
}

// A bare 56-byte header in the little-endian layout of the management header, without the
// header writer: operation NO_OPERATION, object (1, 1, class 120, instance 1), one record,
// every other field (the version too) zero.
int WncCmIcr::SendStartNotice() {
    unsigned char h[NMS_MSG_HDR_SIZE];
    memset(h, 0, sizeof h);
    PutLe(h + 4, NMS_OPERATION_TYPE_NO_OPERATION, 4);  // after session and transaction ids
    PutLe(h + 18, 1, 2);                               // platform type
    PutLe(h + 20, 1, 2);                               // platform number
    PutLe(h + 22, NMS_CLASS_TYPE_ICR, 4);              // class type
    PutLe(h + 26, 1, 2);                               // instance
    PutLe(h + 32, 1, 4);                               // number of records
    return SendMsg(0, 0, kRoamingMbx, reinterpret_cast<char*>(h), sizeof h);
}

int WncCmIcr::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGet(hdr, msg, buf);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAll(hdr, msg, buf);
        case NMS_OPERATION_TYPE_DELETE:
            return ProcessDelete(msg, hdr, buf);
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
            return ProcessCreate(msg, hdr, buf);
        default: {
            int type = static_cast<int>(hdr.m_OperationType);
            ReplyUnsupported(msg, hdr);
            CFG_ERROR("WncCmIcr::%s -> Unsupported operation type %d.", "ProcessMsg", type);
            return QRET_UNSUPPORTED;
        }
    }
}

bool WncCmIcr::IsDefaultProfileExists(const _mib_icr_t& rec) {
    NosIcrAction a;
    bool found = SelectPeer(a, rec.m_ControllerIp, false) > 0;
    Nos::instance().EndRead();
    return found;
}

bool WncCmIcr::IsProfileExists(const _mib_icr_t& rec) {
    NosIcrAction a;
    bool found = SelectPeer(a, rec.m_ControllerIp, false) > 0 &&
                 FindEss(a, NamesEss(rec) ? EssKey(rec.m_EssId) : std::string()) != nullptr;
    Nos::instance().EndRead();
    return found;
}

int WncCmIcr::SendIcrReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_icr_t& rec) {
    AnswerCommitFailure(hdr);
    SwapToResponse(hdr);
    return SendRecordAnswer(*this, msg, hdr, nms_msg_icr_write, &rec, "SendIcrReply");
}

void WncCmIcr::Notify(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                      const _mib_icr_t& rec, _NmsOperationType_t operation) {
    SendNotif(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), hdr.m_SessionId,
              hdr.m_TransactionId, hdr.m_Id.m_InstanceId, rec, operation, kRoamingMbx);
}

int WncCmIcr::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    NmsMutexGuard guard(&m_Lock);
    uint32_t requestOp = hdr.m_OperationType;
    _mib_icr_t rec;
    bool read = ReadRequestRecord(buf, hdr, nms_msg_icr_read, rec) && hdr.m_NumOfRecords > 0;
    hdr.m_NumOfRecords = 1;
    if (!read) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return SendIcrReply(msg, hdr, rec);
    }
    Display(rec);
    uint32_t address = rec.m_ControllerIp;
    bool added = false;
    if (!HasPeer(address)) {
        if (m_Peers.size() >= kMaxPeers) {
            hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
            hdr.pm_ErrorDescr = kTooManyText;
            return SendIcrReply(msg, hdr, rec);
        }
        added = true;
    }
    NosIcrAction a;
    bool known = SelectPeer(a, address, false) > 0;
    bool duplicate;
    if (NamesEss(rec))
        duplicate = known && FindEss(a, EssKey(rec.m_EssId)) != nullptr;
    else
        duplicate = known;
    Nos::instance().EndRead();
    bool stored = false, committed = true;
    if (!duplicate) {
        // An ESS row comes with its peer's default row.
        stored = (known || !NamesEss(rec) || InsertRow(address, nullptr)) &&
                 InsertRow(address, NamesEss(rec) ? rec.m_EssId : nullptr);
        committed = Nos::instance().Commit();
        stored = stored && committed;
    }
    // The list takes a new peer once its default row is stored: a create the database could
    // not store leaves its place to the next peer.
    if (added && committed && (stored || IsDefaultProfileExists(rec)))
        m_Peers.push_back(address);
    hdr.m_OpStatus = duplicate ? NMS_OPERATION_STATUS_PARM_DUPLICATED
                     : stored  ? NMS_OPERATION_STATUS_SUCCESS
                               : NMS_OPERATION_STATUS_DB_FAILED;
    int r = SendIcrReply(msg, hdr, rec);
    if (stored) {
        Notify(msg, hdr, rec, NMS_OPERATION_TYPE_CREATE_NOTIF);
        AuditChange(NMS_CLASS_TYPE_ICR, requestOp, &rec, nullptr);
    }
    return r;
}

int WncCmIcr::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    uint32_t requestOp = hdr.m_OperationType;
    _mib_icr_t rec;
    if (!ReadRequestRecord(buf, hdr, nms_msg_icr_read, rec)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        hdr.m_MoreFlag = 0;
        return SendIcrReply(msg, hdr, rec);
    }
    Display(rec);
    int deleted = 0;
    {
        NmsMutexGuard guard(&m_Lock);
        NosIcrAction a;
        uint32_t address = rec.m_ControllerIp;
        bool all = false, peer = false;  // the peers the removal takes from the list
        if (a.FetchAllForUpdate() <= 0 || (rec.m_FieldMask & M_ICR_CONTROLLER_IP) == 0) {
            deleted = 0;  // an empty table, or no peer named
        } else if (address == 0) {
            deleted = a.DeleteSelected();
            all = true;
        } else if (NamesEss(rec)) {
            a.SetSearchKeyByEssIp(static_cast<int32_t>(address), rec.m_EssId);
            if (a.FetchByEssIpKeyForUpdate() > 0)
                deleted = a.DeleteSelected();
        } else if (SelectPeer(a, address, true) > 0) {
            deleted = a.DeleteSelected();
            peer = true;
        }
        // The list loses its peers once their rows are gone: a removal the database could
        // not store leaves both.
        if (Nos::instance().Commit()) {
            if (all)
                m_Peers.clear();
            else if (peer)
                m_Peers.remove(address);
        }
    }
    hdr.m_OpStatus =
        deleted > 0 ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    hdr.m_MoreFlag = 0;
    hdr.m_NumOfRecords = 1;
    int r = SendIcrReply(msg, hdr, rec);
    if (r == 0 && deleted > 0) {
        Notify(msg, hdr, rec, NMS_OPERATION_TYPE_DELETE_NOTIF);
        AuditChange(NMS_CLASS_TYPE_ICR, requestOp, &rec, nullptr);
    }
    return r;
}

int WncCmIcr::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    _mib_icr_t rec;
    if (!ReadRequestRecord(buf, hdr, nms_msg_icr_read, rec))
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
    hdr.m_NumOfRecords = 1;
    hdr.m_TotalRecords = 1;
    NosIcrAction a;
    int r;
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS &&
        SelectPeer(a, rec.m_ControllerIp, false) > 0) {
        uint64_t mask = rec.m_FieldMask;
        a.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = mask;
        r = SendIcrReply(msg, hdr, rec);
    } else {
        if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
            hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        r = SendIcrReply(msg, hdr, rec);
    }
    Nos::instance().EndRead();
    return r;
}

int WncCmIcr::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    _mib_icr_t request;
    ReadRequestRecord(buf, hdr, nms_msg_icr_read, request);  // cleared when unreadable
    NosIcrAction a;
    uint32_t n = static_cast<uint32_t>(a.FetchAll());
    uint32_t start = hdr.m_StartRecord, end = hdr.m_EndRecord;
    if (n == 0 || (start != 0 && n < start) || end < start) {
        Nos::instance().EndRead();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_MoreFlag = 0;
        // The answer to a window that selects no row still counts the rows.
        hdr.m_StartRecord = hdr.m_EndRecord = 0;
        hdr.m_TotalRecords = n;
        hdr.m_NumOfRecords = 1;
        return SendIcrReply(msg, hdr, request);
    }
    if (end == 0 || end > n)
        end = n;
    if (start == 0)
        start = 1;
    int r = 0;
    uint32_t position = 0;
    for (NosIcr* row = a.GetFirst(); row != nullptr && position < end; row = a.GetNext()) {
        if (++position < start)
            continue;
        _mib_icr_t rec;
        memset(&rec, 0, sizeof rec);
        row->CopyTo(rec);
        rec.m_FieldMask = M_ICR_CONTROLLER_IP | M_ICR_ESS_ID;
        MakeCopy(rec);
        _nms_message_header_t h = hdr;
        h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        h.m_NumOfRecords = 1;
        h.m_TotalRecords = n;
        h.m_MoreFlag = position == end ? 0 : 1;
        r = SendIcrReply(msg, h, rec);
        DeallocateEntry(rec);
    }
    Nos::instance().EndRead();
    return r;
}

int WncCmIcr::SendNotif(int16_t nodeType, int16_t nodeInstance, uint16_t sessionId,
                        uint16_t transactionId, uint16_t instanceId, const _mib_icr_t& rec,
                        _NmsOperationType_t operation, int16_t mailbox) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    _nms_message_header_t h =
        ObjectHeader(sessionId, transactionId, operation, static_cast<CommNodeType_t>(nodeType),
                     static_cast<uint16_t>(nodeInstance), NMS_CLASS_TYPE_ICR, instanceId);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    if (!nms_msg_hdr_write(&out, &h) || !nms_msg_icr_write(&out, &rec))
        return QRET_FAILED;
    UcommMailBoxMsg m(NmsBufSize(&out));
    m.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    int r = m_pLocalMailBox->SendMsg(1, 0, mailbox, &m, UnreliableOptions(), false);
    if (r != 0)
        CFG_ERROR("WncCmIcr::%s -> can't send the notification to mbx %d (error=%d)", "SendNotif",
                  mailbox, r);
    return r;
}

void WncCmIcr::MakeCopy(_mib_icr_t& rec) {
    char* ess = const_cast<char*>(rec.m_EssId);
    if (MakeStringAttrCopy(ess) == 0)
        rec.m_EssId = ess;
    else
        rec.m_EssId = nullptr;  // the row's text is not kept past the row
}

void WncCmIcr::DeallocateEntry(_mib_icr_t& rec) {
    delete[] const_cast<char*>(rec.m_EssId);
    rec.m_EssId = nullptr;
}

void WncCmIcr::Display(const _mib_icr_t& rec) const {
    uint32_t a = rec.m_ControllerIp;
    CFG_TRACE(NMS_DEBUG_TRFLG, "WncCmIcr: FieldMask=%llx ControllerIp=%u.%u.%u.%u EssId=%s",
              static_cast<unsigned long long>(rec.m_FieldMask), a >> 24, (a >> 16) & 0xFF,
              (a >> 8) & 0xFF, a & 0xFF, rec.m_EssId ? rec.m_EssId : "");
}

}  // namespace Quor

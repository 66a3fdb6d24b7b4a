// The IGMP snooping reports: the two tables the IGMP daemon fills and their packed
// GET-ALL answers.
#include "WncCmIgmpSnoopReports.h"

#include <string.h>

#include <type_traits>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "modules/wlan/WncCmEss.h"
#include "record_reply.h"

namespace Quor {

namespace {

constexpr int16_t kIgmpDaemonMbx = 97;
constexpr uint32_t kMaxAgeTime = 300;
// Room for records in one answer: the message less the header.
constexpr uint32_t kRecordRoom = NMS_BUFFER_SIZE - NMS_MSG_HDR_SIZE;

uint8_t* PutMac(uint8_t* out, const NmsMacAddress_t& mac) {
    memcpy(out, mac.data, sizeof mac.data);
    return out + sizeof mac.data;
}

// The bytes one record takes in an answer.
template <class Record>
uint32_t Need(uint32_t packed, const Record& r) {
    uint32_t n = packed;
    if (r.m_SourceList != nullptr)
        n += static_cast<uint32_t>(strlen(r.m_SourceList)) + 1;
    if (r.m_EssName != nullptr)
        n += static_cast<uint32_t>(strlen(r.m_EssName)) + 1;
    return n;
}

}  // namespace

void IgmpSubscriptionTraits::Key(const Record& r, uint8_t* key) {
    key = PutKeyBytes(key, r.m_EssId);
    key = PutKeyBytes(key, static_cast<uint32_t>(r.m_MulticastGroup));
    key = PutMac(key, r.m_ApMac);
    PutMac(key, r.m_ClientMac);
}

void IgmpSubscriptionTraits::Answering(Record& r, time_t now) {
    int64_t left = static_cast<int64_t>(r.m_ExpirationTime) - static_cast<int64_t>(now);
    r.m_AgeTime = left <= 0 || left > kMaxAgeTime ? 0 : static_cast<uint32_t>(left);
}

void IgmpForwardingTraits::Key(const Record& r, uint8_t* key) {
    key = PutKeyBytes(key, r.m_EssId);
    key = PutKeyBytes(key, static_cast<uint32_t>(r.m_MulticastGroup));
    PutMac(key, r.m_ApMac);
}

WncCmIgmpSnoopReports* WncCmIgmpSnoopReports::Instance() {
    static WncCmIgmpSnoopReports instance;
    return &instance;
}

int WncCmIgmpSnoopReports::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncCmIgmpSnoopReports::%s", "Init");
        return QRET_NOT_INIT;
    }
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    m_RemoteMbxId = kIgmpDaemonMbx;
    for (NmsClassType_t cls : {NMS_CLASS_TYPE_IGMP_SNOOP_SUBSCRIPTION_TABLE,
                               NMS_CLASS_TYPE_IGMP_SNOOP_FORWARDING_TABLE}) {
        _nms_message_header_t h;
        memset(&h, 0, sizeof h);
        nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_ALL_REQUEST, cls, 0);
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        if (!nms_msg_hdr_write(&out, &h) ||
            SendMsg(0, 0, kIgmpDaemonMbx, reinterpret_cast<char*>(NmsBufGetData(&out)),
                    NmsBufSize(&out)) != 0)
            CFG_TRACE(NMS_DEBUG_TRFLG, "WncCmIgmpSnoopReports::%s -> GET_ALL of class %d not sent",
                      "Init", static_cast<int>(cls));
    }
    return 0;
}

void WncCmIgmpSnoopReports::CleanAll() {
    m_Subscriptions.Clear();
    m_Forwarding.Clear();
}

int WncCmIgmpSnoopReports::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    bool subscription = hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_IGMP_SNOOP_SUBSCRIPTION_TABLE;
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return subscription ? AnswerAll(m_Subscriptions, msg, hdr, time(nullptr))
                                : AnswerAll(m_Forwarding, msg, hdr, time(nullptr));
        case NMS_OPERATION_TYPE_GET_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_NOTIF:
        case NMS_OPERATION_TYPE_AVC_NOTIF:
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
        case NMS_OPERATION_TYPE_FLUSH:
            return subscription ? Change(m_Subscriptions, msg, hdr, buf)
                                : Change(m_Forwarding, msg, hdr, buf);
        default:
            ReplyUnsupported(msg, hdr);  // every request is answered
            return QRET_UNSUPPORTED;
    }
}

const char* WncCmIgmpSnoopReports::LookUpEssName(uint16_t essNumber) {
    const char* name = WncCmEss::Instance()->GetEssId(essNumber, m_EssName, sizeof m_EssName);
    if (name == nullptr)
        CFG_TRACE(NMS_DEBUG_TRFLG,
                  "WncCmIgmpSnoopReports::%s Can not find the ess name for ess id %d",
                  "LookUpEssName", essNumber);
    return name;
}

bool WncCmIgmpSnoopReports::StoreSubscription(_mib_igmp_snoop_subscription_table_t rec,
                                              time_t now) {
    rec.m_ExpirationTime = static_cast<uint32_t>(now + rec.m_AgeTime);
    auto stored = m_Subscriptions.Store(rec, LookUpEssName(rec.m_EssId));
    if (stored == SubscriptionTable::Stored::kRefused)
        CFG_ERROR(
            "WncCmIgmpSnoopReports::%s -> subscription table full (%zu entries): new "
            "entries are refused",
            "StoreSubscription", SubscriptionTable::kMaxEntries);
    return stored == SubscriptionTable::Stored::kStored;
}

bool WncCmIgmpSnoopReports::StoreForwarding(_mib_igmp_snoop_forwarding_table_t rec) {
    auto stored = m_Forwarding.Store(rec, LookUpEssName(rec.m_EssId));
    if (stored == ForwardingTable::Stored::kRefused)
        CFG_ERROR(
            "WncCmIgmpSnoopReports::%s -> forwarding table full (%zu entries): new "
            "entries are refused",
            "StoreForwarding", ForwardingTable::kMaxEntries);
    return stored == ForwardingTable::Stored::kStored;
}

template <class Table>
int WncCmIgmpSnoopReports::Change(Table& table, NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    using Traits = typename Table::Kind;
    // Only the IGMP daemon of this node reports.
    if (msg.GetRemoteMbxId() != kIgmpDaemonMbx ||
        !WncConfigMgr::Instance()->IsLocalSender(msg.GetRemoteNodeType(),
                                                 msg.GetRemoteNodeInstance())) {
        CFG_TRACE(NMS_DEBUG_TRFLG,
                  "WncCmIgmpSnoopReports::%s -> %s report from %d:%d mailbox %d ignored", "Change",
                  Traits::kWhat, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                  msg.GetRemoteMbxId());
        if (hdr.m_OperationType == NMS_OPERATION_TYPE_FLUSH)
            ReplyUnsupported(msg, hdr);  // a request, not the daemon's notice
        return 0;
    }
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_FLUSH) {
        table.Clear();
        return 0;
    }
    typename Traits::Record rec;
    if (hdr.m_NumOfRecords == 0 || !ReadRequestRecord(buf, hdr, Traits::Read, rec)) {
        CFG_TRACE(NMS_DEBUG_TRFLG, "WncCmIgmpSnoopReports::%s -> %s report without a record",
                  "Change", Traits::kWhat);
        return 0;
    }
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_DELETE_NOTIF) {
        if (!table.Remove(rec))
            CFG_TRACE(NMS_DEBUG_TRFLG, "WncCmIgmpSnoopReports::%s -> no such %s entry", "Change",
                      Traits::kWhat);
        return 0;
    }
    if constexpr (std::is_same_v<Table, SubscriptionTable>)
        StoreSubscription(rec, time(nullptr));
    else
        StoreForwarding(rec);
    return 0;
}

template <class Table>
int WncCmIgmpSnoopReports::AnswerAll(Table& table, NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     time_t now) {
    using Traits = typename Table::Kind;
    hdr.m_MoreFlag = 0;
    hdr.m_StartRecord = 0;
    hdr.m_TotalRecords = 0;
    hdr.m_NumOfRecords = 0;
    if (table.Size() == 0) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        SwapToResponse(hdr);
        typename Traits::Record zero;
        memset(&zero, 0, sizeof zero);
        return SendRecordAnswer(*this, msg, hdr, Traits::Write, &zero,
                                "WncCmIgmpSnoopReports::AnswerAll");
    }
    uint32_t total = static_cast<uint32_t>(table.Size());
    hdr.m_MoreFlag = 1;
    hdr.m_TotalRecords = total;
    hdr.m_EndRecord = total;
    hdr.m_StartRecord = 1;
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;

    // Records go after room for the header, which is written over it once the message's
    // record count is known.
    _nms_buffer_t out;
    uint32_t headerSize = 0, room = kRecordRoom, count = 0;
    auto start = [&] {
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &hdr);
        headerSize = NmsBufSize(&out);
        room = kRecordRoom;
        count = 0;
    };
    auto send = [&] {
        hdr.m_NumOfRecords = count;
        _nms_buffer_t head;
        NmsBufInitForWriting(&head);
        nms_msg_hdr_write(&head, &hdr);
        memcpy(NmsBufGetData(&out), NmsBufGetData(&head), headerSize);
        if (SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                    reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out)) != 0)
            CFG_ERROR("WncCmIgmpSnoopReportsTable::%s - Failed to send %s report to Mbx %d",
                      "AnswerAll", Traits::kWhat, msg.GetRemoteMbxId());
    };
    start();
    for (auto& [key, entry] : table.Entries()) {
        uint32_t need = Need(Traits::kPackedSize, entry.rec);
        if (need > kRecordRoom) {
            CFG_TRACE(NMS_DEBUG_TRFLG, "Skipping Data as data is bigger than buffer length.");
            continue;
        }
        if (need > room) {
            send();
            start();
        }
        Traits::Answering(entry.rec, now);
        if (!Traits::Write(&out, &entry.rec))
            continue;  // cannot happen: the room was counted
        room -= need;
        ++count;
    }
    hdr.m_MoreFlag = 0;
    send();
    return 0;
}

}  // namespace Quor

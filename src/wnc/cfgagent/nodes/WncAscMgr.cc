// The controller-node manager: discovery updates, the node table and its requests.
#include "WncAscMgr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "WncConfigMgr.h"
#include "WncIfBaseMgr.h"
#include "WncInterfaceMgr.h"
#include "WncIpAddrMgr.h"
#include "agent_common.h"
#include "ap_manager.h"
#include "modules/system/WncCmWncVars.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncStatMgr.h"
#include "util/inet_utils.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// The node row whose serial number is serial, positioned in act; null when none.
NosAsc* FindBySerial(NosAscAction& act, const char* serial) {
    if (act.FetchAllForUpdate() <= 0)
        return nullptr;
    for (NosAsc* row = act.GetFirst(); row != nullptr; row = act.GetNext())
        if (row->serialNumber != nullptr && strcmp(row->serialNumber, serial) == 0)
            return row;
    return nullptr;
}

NosAsc* FindById(NosAscAction& act, uint16_t id, bool forUpdate) {
    act.SetSearchKey(id);
    if ((forUpdate ? act.FetchForUpdate() : act.Fetch()) <= 0)
        return nullptr;
    return act.GetFirst();
}

// This controller's DNS name.  The reverse lookup runs on a thread of its own and is
// waited for at most a second when it starts, so that a resolver that does not answer cannot hold
// the configuration thread; its result is kept for the address and used once it arrives.
struct DnsCache {
    std::mutex lock;
    std::condition_variable done;
    uint32_t addr = 0;
    bool pending = false;
    std::string name = " ";
};

DnsCache& Dns() {
    static DnsCache* cache = new DnsCache;  // outlives the lookup threads
    return *cache;
}

std::string DnsNameOf(uint32_t addr) {
    if (addr == 0)
        return " ";
    DnsCache& c = Dns();
    std::unique_lock<std::mutex> guard(c.lock);
    bool started = false;
    if (c.addr != addr && !c.pending) {
        started = true;
        c.addr = addr;
        c.pending = true;
        c.name = " ";
        std::thread([addr] {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(addr);
            char host[NI_MAXHOST];
            std::string name = " ";
            if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr,
                            0, NI_NAMEREQD) == 0)
                name = host;
            DnsCache& cache = Dns();
            std::lock_guard<std::mutex> g(cache.lock);
            if (cache.addr == addr)
                cache.name = name;
            cache.pending = false;
            cache.done.notify_all();
        }).detach();
    }
    if (started)
        c.done.wait_for(guard, std::chrono::seconds(1), [&] { return !c.pending; });
    return c.addr == addr && !c.pending ? c.name : " ";
}

}  // namespace

WncAscMgr* WncAscMgr::Instance() {
    static WncAscMgr instance;
    return &instance;
}

int WncAscMgr::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr)
        return QRET_INVALID_PARAM;
    m_pLocalMailBox = localMailbox;
    NosAscAction act;
    if (act.FetchAllForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        return 0;
    }
    std::vector<uint16_t> wentDown;
    for (NosAsc* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
        AddIdNameToMap(static_cast<uint16_t>(row->id), row->descr ? row->descr : "");
        if (row->operState != OPERATIONAL_STATE_DISABLED ||
            row->availStatus != AVAIL_STATUS_OFFLINE) {
            row->operState = OPERATIONAL_STATE_DISABLED;
            row->availStatus = AVAIL_STATUS_OFFLINE;
            act.UpdateCurrentRow();
            wentDown.push_back(static_cast<uint16_t>(row->id));
        }
    }
    Nos::instance().CommitOrReport();
    // Nodes that were not down already count as down until discovery reports them again.
    for (uint16_t id : wentDown)
        WncAlarmHandler::Instance()->RaiseAscDown(id);
    return 0;
}

int WncAscMgr::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return GetEntry(hdr, msg, buf, false);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return GetEntry(hdr, msg, buf, true);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return ProcessResponseFromRemoteNode(hdr, msg, buf);
        case NMS_OPERATION_TYPE_SET_REQUEST:
            return ProcessSetRequest(hdr, msg, buf);
        case NMS_OPERATION_TYPE_DELETE:
            return DeleteEntry(hdr, msg, buf);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessAvcNotif(hdr, msg, buf);
        default:
            CFG_ERROR("WncAscMgr::%s -> Unsupported operation type %d", "ProcessMsg",
                      hdr.m_OperationType);
            return ReplyUnsupported(msg, hdr);
    }
}

void WncAscMgr::StateChange(int16_t commNodeId, int state, kvm* list) {
    static const char* kFn = "StateChange";
    if (commNodeId <= 1) {
        CFG_TRACE(NMS_TRFLG, "WncAscMgr::%s -> Co-located WNC-ASC", kFn);
        return;
    }
    kvm_entry_t* serial = list ? kvm_find(list, "SERIAL_NUMBER") : nullptr;
    if (serial == nullptr || serial->value == nullptr) {
        CFG_ERROR("SERIAL_NUMBER is not set in the discovery message!!!\n");
        return;
    }
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    WncCmWncVars::Instance()->GetOneQuorMac(mac);
    if (kvm_entry_t* qm = kvm_find(list, "QUOR_MAC")) {
        unsigned v[6];
        if (qm->value &&
            sscanf(qm->value, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
            for (int i = 0; i < 6; ++i)
                mac[i] = static_cast<uint8_t>(v[i]);
    }
    std::string dns = DnsNameOf(WncInterfaceMgr::Instance()->GetNorthBoundIpAddr(1, 1));
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    bool up = state == OPERATIONAL_STATE_ENABLED;
    _mib_asc_entry_t rec;
    memset(&rec, 0, sizeof rec);
    std::string descr;
    NosAscAction act;
    NosAsc* row = FindBySerial(act, serial->value);
    if (row == nullptr) {
        if (!up) {
            Nos::instance().EndRead();
            return;
        }
        // The id comes from the node-id counters, in a transaction of their own.
        uint16_t id = WncCmWncVars::Instance()->RequestNewId(NMS_CLASS_TYPE_ASC_ENTRY);
        if (id == 0) {
            Nos::instance().EndRead();
            CFG_ERROR("WncAscMgr::%s -> No node id for controller %s", kFn, serial->value);
            return;
        }
        char text[32];
        snprintf(text, sizeof text, "Quor ASC %d", id);
        descr = text;
        rec.m_FieldMask = ~uint64_t{0};
        rec.m_Id = id;
        rec.m_Descr = descr.c_str();
        rec.m_UpTime = now;
        rec.m_Location = "Quor Networks";
        rec.m_Contact = "Quor Networks Support Group";
        rec.m_AdministrativeState = ADMIN_STATE_UNLOCKED;
        rec.m_OperationalState = OPERATIONAL_STATE_DISABLED;
        rec.m_AvailabilityStatus = AVAIL_STATUS_ONLINE;
        rec.m_AlarmState = ALARM_STATE_NO_ALARM;
        memcpy(rec.m_OneQuorMac.data, mac, 6);
        rec.m_SoftwareVersion = "Unknown";
        rec.m_WncDnsName = dns.c_str();
        rec.m_CommNodeId = static_cast<uint16_t>(commNodeId);
        rec.m_SerialNumber = serial->value;
        act.Reset();
        act.Insert(&rec);
        AddIdNameToMap(id, descr.c_str());
    } else {
        row->CopyTo(rec);
        rec.m_CommNodeId = static_cast<uint16_t>(commNodeId);
        rec.m_AlarmState = ALARM_STATE_NO_ALARM;
        memcpy(rec.m_OneQuorMac.data, mac, 6);
        rec.m_FieldMask = 0x4901;
        if (up) {
            rec.m_UpTime = now;
            rec.m_AvailabilityStatus = AVAIL_STATUS_ONLINE;
            rec.m_FieldMask |= 0x84;
        } else {
            rec.m_UpTime = 0;
            rec.m_OperationalState = OPERATIONAL_STATE_DISABLED;
            rec.m_AvailabilityStatus = AVAIL_STATUS_OFFLINE;
            rec.m_FieldMask |= 0xC4;
        }
        row->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
        row->CopyTo(rec);
    }
    Nos::instance().CommitOrReport();
    uint16_t id = rec.m_Id;
    if (row != nullptr) {
        if (up)
            WncAlarmHandler::Instance()->ClearAscDown(id);
        else
            WncAlarmHandler::Instance()->RaiseAscDown(id);
    }
    // The topology learns which on-line AP is bound to the node under its new transport id.
    WncAtsMgr::Instance()->SetAscAtsTopo(static_cast<int16_t>(id), commNodeId);
    if (!up) {
        // A node that went away answers none of the agent's own requests to it: they are
        // forgotten with their ids, so that no late answer is applied once it returns.
        ForgetOwnRequestsTo(NMS_NODE_TYPE_ASC, id);
        WncInterfaceMgr::Instance()->RemoveOutStdRequests(NMS_NODE_TYPE_ASC, id);
        WncIpAddrMgr::Instance()->RemoveOutStdRequests(NMS_NODE_TYPE_ASC, id);
        WncInterfaceMgr::Instance()->UpdateIfOperStatus(OPERATIONAL_STATE_DISABLED, 2, id);
    } else
        Upload(rec);
    ForwardAvcNotif(MBX_CONFIG, 1, 1, 0, 0, id, NMS_OPERATION_TYPE_AVC_NOTIF, rec);
}

int WncAscMgr::Upload(const _mib_asc_entry_t& rec) {
    int r = SendGetRequestToAsc(rec.m_Id, rec.m_CommNodeId);
    if (r != 0) {
        CFG_ERROR("WncAscMgr::%s -> Unable to retrieve ASC version and state for %d", "Upload",
                  rec.m_Id);
    } else {
        WncInterfaceMgr::Instance()->CreateDefaultIfEntry(2, rec.m_Id, nullptr, rec.m_CommNodeId);
        r = WncInterfaceMgr::Instance()->PopulateRemoteNodeInterfaces(rec.m_Id, rec.m_CommNodeId, 2,
                                                                      MBX_CONFIG);
        if (r != 0) {
            CFG_ERROR("WncAscMgr::%s -> Unable to populate ASC interfaces %d", "Upload", rec.m_Id);
        } else {
            r = WncIpAddrMgr::Instance()->PopulateRemoteNodeIp(rec.m_Id, rec.m_CommNodeId, 2,
                                                               MBX_CONFIG);
            if (r != 0)
                CFG_ERROR("WncAscMgr::%s -> Unable to populate ASC %d of all IPs", "Upload",
                          rec.m_Id);
        }
    }
    if (r != 0) {
        _mib_asc_entry_t failed = rec;
        MarkEntryAvail(failed, AVAIL_STATUS_FAILED);
    }
    return r;
}

void WncAscMgr::MarkEntryAvail(_mib_asc_entry_t& record, NmsAvailabilityStatus_t status) {
    record.m_AvailabilityStatus = status;
    record.m_FieldMask |= M_ASC_ENTRY_AVAILABILITY_STATUS;
    NosAscAction act;
    if (NosAsc* row = FindById(act, record.m_Id, true)) {
        _mib_asc_entry_t rec = record;
        rec.m_FieldMask &= ~uint64_t{M_ASC_ENTRY_ID};  // the key stays
        row->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
    }
    Nos::instance().CommitOrReport();
}

void WncAscMgr::MarkAvail(uint16_t id, NmsAvailabilityStatus_t status) {
    NosAscAction act;
    if (NosAsc* row = FindById(act, id, true)) {
        row->availStatus = status;
        act.UpdateCurrentRow();
    }
    Nos::instance().CommitOrReport();
}

int WncAscMgr::SendGetRequestToAsc(uint16_t id, uint16_t commNodeId) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    if (commNodeId < 1) {
        CFG_ERROR("WncAscMgr::%s -> Invalid commNodeId %d to use in sendMsg", "SendGetRequestToAsc",
                  commNodeId);
        return QRET_NOT_INIT;
    }
    _nms_message_header_t h;
    _nms_buffer_t buf;
    UcommMailBoxMsg* payload =
        WriteHeaderRequest(h, buf, NMS_OPERATION_TYPE_GET_REQUEST, NMS_NODE_TYPE_ASC, id,
                           NMS_CLASS_TYPE_ASC_ENTRY, FreeTransactionId());
    if (payload == nullptr)
        return QRET_NO_MEMORY;
    NmsMailboxMsg own(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
    int filed = FilePending(h.m_TransactionId, own);
    if (filed == QRET_NOT_INIT)
        CFG_ERROR("WncAscMgr::%s -> Failed to insert", "SendGetRequestToAsc");
    if (filed != 0)
        return filed;
    int r = SendNmsBuffer(m_pLocalMailBox, NMS_NODE_TYPE_ASC, static_cast<int16_t>(commNodeId),
                          MBX_CONFIG, buf, true);
    if (r != 0) {
        ForgetPending(h.m_TransactionId);
    }
    return r;
}

int WncAscMgr::ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                             _nms_buffer_t& buf) {
    NmsMailboxMsg* saved = nullptr;
    if (int r = CopyPending(hdr.m_TransactionId, saved); r != 0) {
        if (r == QRET_NO_ENTRY)
            CFG_TRACE(NMS_TRFLG, "WncAscMgr::%s -> No outstanding request in the queue",
                      "ProcessResponseFromRemoteNode");
        return r;
    }
    // Only the node itself answers for the node.
    uint16_t id = hdr.m_Id.m_PlatformNumber;
    if (FindCommNodeId(id) != static_cast<uint16_t>(msg.GetRemoteNodeInstance())) {
        delete saved;
        return QRET_INVALID_PARAM;
    }
    bool own = saved->GetRemoteMbxId() == MBX_CONFIG && saved->GetRemoteNodeType() == 0 &&
               saved->GetRemoteNodeInstance() == 0;
    _nms_buffer_t sbuf;
    _nms_message_header_t sh;
    ReadMessageHeader(saved->GetPayload(), saved->GetPayloadLen(), sbuf, sh);
    _mib_asc_entry_t answer;
    memset(&answer, 0, sizeof answer);
    _nms_buffer_t abuf = buf;
    nms_msg_asc_entry_read(&abuf, &answer);
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS) {
        _mib_asc_entry_t rec;
        memset(&rec, 0, sizeof rec);
        if (sh.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST) {
            nms_msg_asc_entry_read(&sbuf, &rec);
        } else if (own && (sh.m_OperationType == NMS_OPERATION_TYPE_GET_REQUEST ||
                           sh.m_OperationType == NMS_OPERATION_TYPE_GET_ALL_REQUEST)) {
            rec = answer;
            rec.m_FieldMask = 0x11C0;
        } else if (sh.m_OperationType != NMS_OPERATION_TYPE_GET_REQUEST &&
                   sh.m_OperationType != NMS_OPERATION_TYPE_GET_ALL_REQUEST) {
            CFG_ERROR("WncAscMgr::%s ->Unsupported reponse for op = %d",
                      "ProcessResponseFromRemoteNode", sh.m_OperationType);
            hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
        }
        rec.m_FieldMask &= ~uint64_t{1};
        if (rec.m_FieldMask != 0) {
            NosAscAction act;
            if (NosAsc* row = FindById(act, id, true)) {
                row->SetSomeFieldsUsing(rec);
                act.UpdateCurrentRow();
            } else if (sh.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST) {
                hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
            }
            Nos::instance().CommitOrReport();
        }
    }
    if (!own) {
        int sent = RelayAnswer(m_pLocalMailBox, *saved, hdr, sh.m_TransactionId,
                               [&](_nms_buffer_t* ob) { nms_msg_asc_entry_write(ob, &answer); });
        if (sent != 0) {
            CFG_ERROR(
                "WncAscMgr::%s - Unable to send mailbox message to the remote requestor. "
                "RetCode = %d",
                "ProcessResponseFromRemoteNode", sent);
            ForgetPending(hdr.m_TransactionId);
            delete saved;
            return sent;
        }
        if (sh.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST)
            ForwardAvcNotif(saved->GetRemoteMbxId(), saved->GetRemoteNodeType(),
                            static_cast<uint16_t>(saved->GetRemoteMbxId()), hdr.m_SessionId,
                            sh.m_TransactionId, hdr.m_Id.m_InstanceId, NMS_OPERATION_TYPE_AVC_NOTIF,
                            answer);
    }
    if (hdr.m_MoreFlag == 0) {
        ForgetPending(hdr.m_TransactionId);
    }
    delete saved;
    return 0;
}

int WncAscMgr::SendGetResponse(NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                               _mib_asc_entry_t* record, _NmsOperationStatus_t status,
                               uint16_t more) {
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = status;
    h.m_MoreFlag = more;
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    if (record != nullptr) {
        record->m_FieldMask = 0xFFFFFFFFull;
        nms_msg_asc_entry_write(&out, record);
    }
    int r = SendNmsBuffer(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                          msg.GetRemoteMbxId(), out, msg.GetRemoteNodeType() == NMS_NODE_TYPE_ASC);
    if (r != 0)
        CFG_ERROR("%s - can't send get response", "SendGetResponse");
    return r;
}

int WncAscMgr::GetEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf,
                        bool all) {
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncAscMgr::%s -> WncAscMgr has not been initialized.",
                  all ? "GetAllEntry" : "GetEntry");
        return QRET_NOT_INIT;
    }
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    NosAscAction act;
    if (all) {
        int n = act.FetchAll();
        if (n <= 0) {
            Nos::instance().EndRead();
            return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
        }
        int i = 0;
        for (NosAsc* row = act.GetFirst(); row != nullptr; row = act.GetNext(), ++i) {
            _mib_asc_entry_t rec;
            memset(&rec, 0, sizeof rec);
            row->CopyTo(rec);
            if (rec.m_UpTime != 0)
                rec.m_UpTime = now - rec.m_UpTime;
            int r =
                SendGetResponse(msg, hdr, &rec, NMS_OPERATION_STATUS_SUCCESS, i + 1 < n ? 1 : 0);
            if (r != 0) {
                Nos::instance().EndRead();
                CFG_ERROR(
                    "WncAscMgr::%s -> SendGetResponse for AscEntry node %d failed. RetCode = %d",
                    "GetAllEntry", rec.m_Id, r);
                return r;
            }
        }
        Nos::instance().EndRead();
        return 0;
    }
    _mib_asc_entry_t req;
    memset(&req, 0, sizeof req);
    nms_msg_asc_entry_read(&buf, &req);
    if (!(req.m_FieldMask & 0x4001))
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_INVALID_PARAMETER, 0);
    uint16_t id = (req.m_FieldMask & 1) ? req.m_Id : FindNmsNodeId(req.m_CommNodeId, false);
    NosAsc* row = FindById(act, id, false);
    if (row == nullptr) {
        Nos::instance().EndRead();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
    }
    _mib_asc_entry_t rec;
    memset(&rec, 0, sizeof rec);
    row->CopyTo(rec);
    if (rec.m_UpTime != 0)
        rec.m_UpTime = now - rec.m_UpTime;
    int r = SendGetResponse(msg, hdr, &rec, NMS_OPERATION_STATUS_SUCCESS, 0);
    Nos::instance().EndRead();
    return r;
}

int WncAscMgr::SendAnswer(NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                          _NmsOperationType_t op, _NmsOperationStatus_t status,
                          const _mib_asc_entry_t* record) {
    _nms_message_header_t h = hdr;
    h.m_OperationType = op;
    h.m_OpStatus = status;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    AnswerCommitFailure(h);
    nms_msg_hdr_write(&out, &h);
    if (record != nullptr)
        nms_msg_asc_entry_write(&out, record);
    return SendNmsBuffer(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                         msg.GetRemoteMbxId(), out, msg.GetRemoteNodeType() == NMS_NODE_TYPE_ASC);
}

// A node that is not in service is removed with its interfaces and addresses.  Whether it
// may go is checked first, so that nothing of it is removed when the delete is refused.
int WncAscMgr::DeleteEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    static const char* kFn = "DeleteEntry";
    const _NmsOperationType_t kResp = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncAscMgr::%s -> WncAscMgr has not been initialized.", kFn);
        return QRET_NOT_INIT;
    }
    _mib_asc_entry_t req;
    memset(&req, 0, sizeof req);
    nms_msg_asc_entry_read(&buf, &req);
    if (!(req.m_FieldMask & 0x4001)) {
        CFG_ERROR("Field Mask %d in WncAscMgr::%s does not set", static_cast<int>(req.m_FieldMask),
                  kFn);
        return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr);
    }
    uint16_t id = (req.m_FieldMask & 1) ? req.m_Id : FindNmsNodeId(req.m_CommNodeId, false);
    _mib_asc_entry_t rec;
    memset(&rec, 0, sizeof rec);
    std::string descr, serial;
    {
        NosAscAction act;
        NosAsc* row = FindById(act, id, false);
        if (row == nullptr) {
            Nos::instance().EndRead();
            return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr);
        }
        if (row->operState == OPERATIONAL_STATE_ENABLED ||
            row->availStatus == AVAIL_STATUS_ONLINE) {
            CFG_ERROR(
                "WncAscMgr::%s -> Can't delete ASC entry for node %d. OperStatus = %d, "
                "Availibity Status = %d",
                kFn, id, row->operState, row->availStatus);
            Nos::instance().EndRead();
            return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_DEL_DB_FAILED, nullptr);
        }
        row->CopyTo(rec);
        descr = rec.m_Descr ? rec.m_Descr : "";
        serial = rec.m_SerialNumber ? rec.m_SerialNumber : "";
        rec.m_Descr = descr.c_str();
        rec.m_SerialNumber = serial.c_str();
        rec.m_Location = rec.m_Contact = rec.m_SoftwareVersion = rec.m_WncDnsName = nullptr;
        Nos::instance().EndRead();
    }
    WncStatMgr::Instance()->RemoveInterfaceStatsForNode(2, id);
    WncAlarmHandler::Instance()->RemoveAlarmsForNode(2, id);
    int r = WncInterfaceMgr::Instance()->RemoveInterfaceFromDb(2, id);
    if (r == 0 || r == QRET_NO_ENTRY)
        r = WncIpAddrMgr::Instance()->RemoveIpAddrFromDb(2, id);
    if (r != 0 && r != QRET_NO_ENTRY)
        return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_DEL_DB_FAILED, nullptr);
    NosAscAction act;
    if (FindById(act, id, true) == nullptr) {
        Nos::instance().EndRead();
        return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr);
    }
    if (act.DeleteSelected() <= 0) {
        CFG_ERROR("WncAscMgr::%s -> Can't delete ASC Entry %d from database", kFn, id);
        Nos::instance().CommitOrReport();
        return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_DEL_DB_FAILED, nullptr);
    }
    Nos::instance().CommitOrReport();
    RemoveIdNameFromMap(id);
    ForwardAvcNotif(msg.GetRemoteMbxId(), msg.GetRemoteNodeType(), id, hdr.m_SessionId,
                    hdr.m_TransactionId, hdr.m_Id.m_InstanceId, NMS_OPERATION_TYPE_DELETE_NOTIF,
                    rec);
    rec.m_FieldMask = 0xFFFFFFFFull;
    return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_SUCCESS, &rec);
}

int WncAscMgr::ProcessSetRequest(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                 _nms_buffer_t& buf) {
    static const char* kFn = "ProcessSetRequest";
    const _NmsOperationType_t kResp = NMS_OPERATION_TYPE_SET_RESPONSE;
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncAscMgr::%s - Unable to locate WncConfigMgr", kFn);
        return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_OTHER_ERROR, nullptr);
    }
    _mib_asc_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_asc_entry_read(&buf, &rec);
    if (rec.m_FieldMask == 0x101)
        return UpdateAlarmState(rec.m_Id, rec.m_AlarmState);
    if (!(rec.m_FieldMask & 0x4001))
        return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr);
    uint16_t id, comm;
    if (!(rec.m_FieldMask & 1)) {
        id = FindNmsNodeId(rec.m_CommNodeId, false);
        comm = rec.m_CommNodeId;
        rec.m_Id = id;
        rec.m_FieldMask |= 1;
    } else {
        id = rec.m_Id;
        comm = FindCommNodeId(id);
    }
    if (id == 0 || comm == 0)
        return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr);
    // Passed on under an id that no unanswered request holds; when every id is held the
    // change cannot be kept for the node's answer and is answered at once.
    _nms_message_header_t h = hdr;
    h.m_TransactionId = FreeTransactionId();
    int filed = FilePending(h.m_TransactionId, msg);
    if (filed != 0) {
        if (filed != QRET_NO_MEMORY)
            CFG_ERROR("WncAscMgr::%s -> Unable to insert requests.", kFn);
        return SendAnswer(msg, hdr, kResp, NMS_OPERATION_STATUS_RESOURCE_ERROR, nullptr);
    }
    int sent = SendSetRequest(NMS_NODE_TYPE_ASC, comm, MBX_CONFIG, h, rec);
    if (sent != 0) {
        CFG_ERROR("WncAscMgr::%s - can't forward message to remote node", kFn);
        ForgetPending(static_cast<uint16_t>(h.m_TransactionId));
        return SendAnswer(msg, hdr, kResp, MapqretToOpStatus(sent), nullptr);
    }
    return 0;
}

int WncAscMgr::SendSetRequest(int16_t nodeType, uint16_t commNodeId, int16_t mailbox,
                              _nms_message_header_t& h, const _mib_asc_entry_t& rec) {
    h.m_OperationType = NMS_OPERATION_TYPE_SET_REQUEST;
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    h.m_Id.m_PlatformType = NMS_NODE_TYPE_ASC;
    h.m_Id.m_PlatformNumber = rec.m_Id;
    h.m_Id.m_InstanceId = rec.m_Id;
    h.m_Id.m_ClassType = NMS_CLASS_TYPE_ASC_ENTRY;
    if (commNodeId < 1) {
        CFG_ERROR("%s - Node Id used for sending msg is %d", "SendSetRequest", commNodeId);
        return QRET_INVALID_PARAM;
    }
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_asc_entry_write(&out, &rec);
    if (SendNmsBuffer(m_pLocalMailBox, nodeType, static_cast<int16_t>(commNodeId), mailbox, out,
                      true) != 0) {
        CFG_ERROR("%s - can't send set request", "SendSetRequest");
        return QRET_SEND_FAILED;
    }
    return 0;
}

// The same order goes to every node: a header with session and transaction id 1 and the
// node's record with the given fields.  Nothing is kept pending; the answers are dropped.
namespace {
_nms_message_header_t OrderHeader() {
    _nms_message_header_t h;
    memset(&h, 0, sizeof h);
    h.m_SessionId = 1;
    h.m_TransactionId = 1;
    h.m_Version = NMS_MSG_HDR_VERSION;
    return h;
}
}  // namespace

int WncAscMgr::RebootAll() {
    static const char* kFn = "RebootAll";
    std::vector<std::pair<uint16_t, uint16_t>> nodes;  // id, transport id
    {
        NosAscAction act;
        if (act.FetchAll() > 0)
            for (NosAsc* row = act.GetFirst(); row != nullptr; row = act.GetNext())
                nodes.emplace_back(static_cast<uint16_t>(row->id),
                                   static_cast<uint16_t>(row->commNodeId));
        Nos::instance().EndRead();
    }
    return OrderEveryNode(
        kFn, nodes,
        [](_mib_asc_entry_t& rec) {
            rec.m_AdministrativeState = ADMIN_STATE_SHUTTING_DOWN;
            rec.m_FieldMask = 0x21;
        },
        true);
}

int WncAscMgr::OrderEveryNode(const char* fn,
                              const std::vector<std::pair<uint16_t, uint16_t>>& nodes,
                              const std::function<void(_mib_asc_entry_t&)>& fill,
                              bool stopAtFailure) {
    if (nodes.empty()) {
        CFG_ERROR("WncAscMgr::%s - No entry found for AscTable", fn);
        return 0;
    }
    for (const auto& [id, comm] : nodes) {
        _mib_asc_entry_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_Id = id;
        fill(rec);
        _nms_message_header_t h = OrderHeader();
        int r = SendSetRequest(NMS_NODE_TYPE_ASC, comm, MBX_CONFIG, h, rec);
        if (r != 0) {
            CFG_ERROR("WncAscMgr::%s -> SendSetRequest for AscEntry node %d failed. RetCode = %d",
                      fn, id, r);
            if (stopAtFailure)
                return r;
        }
    }
    return 0;
}

int WncAscMgr::BroadcastOneQuorMac(const unsigned char* mac) {
    static const char* kFn = "BroadcastOneQuorMac";
    if (mac == nullptr)
        return QRET_INVALID_PARAM;
    std::vector<std::pair<uint16_t, uint16_t>> nodes;
    {
        NosAscAction act;
        if (act.FetchAllForUpdate() > 0)
            for (NosAsc* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
                _mib_asc_entry_t rec;
                memset(&rec, 0, sizeof rec);
                rec.m_Id = static_cast<uint16_t>(row->id);
                memcpy(rec.m_OneQuorMac.data, mac, 6);
                rec.m_FieldMask = 0x801;
                row->SetSomeFieldsUsing(rec);
                act.UpdateCurrentRow();
                nodes.emplace_back(static_cast<uint16_t>(row->id),
                                   static_cast<uint16_t>(row->commNodeId));
            }
        Nos::instance().CommitOrReport();
    }
    return OrderEveryNode(
        kFn, nodes,
        [mac](_mib_asc_entry_t& rec) {
            memcpy(rec.m_OneQuorMac.data, mac, 6);
            rec.m_FieldMask = 0x801;
        },
        false);
}

int WncAscMgr::SetEntry(const _nms_naming_type_t& name, const _mib_asc_entry_t& record) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    uint16_t id = (record.m_FieldMask & 1) ? record.m_Id : name.m_PlatformNumber;
    NosAscAction act;
    NosAsc* row = FindById(act, id, true);
    if (row == nullptr) {
        Nos::instance().EndRead();
        return QRET_NO_ENTRY;
    }
    _mib_asc_entry_t rec = record;
    rec.m_FieldMask &= ~uint64_t{1};  // the key stays
    row->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    if ((rec.m_FieldMask & 0x2) && rec.m_Descr != nullptr)
        AddIdNameToMap(id, rec.m_Descr);
    return 0;
}

int WncAscMgr::CreateEntry(const _nms_naming_type_t& name, const _mib_asc_entry_t& record) {
    static const char* kFn = "CreateEntry";
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    if (!(record.m_FieldMask & (M_ASC_ENTRY_ID | M_ASC_ENTRY_COMM_NODE_ID)))
        return QRET_INVALID_PARAM;
    uint16_t id = 0;
    if (!(record.m_FieldMask & M_ASC_ENTRY_ID))
        id = FindNmsNodeId(record.m_CommNodeId, false);
    if (id == 0)
        id = WncCmWncVars::Instance()->RequestNewId(NMS_CLASS_TYPE_ASC_ENTRY);
    if (id == 0)
        return QRET_INSERT_FAILED;
    // The row carries the id it was looked up by, so that no two rows share an id.
    _mib_asc_entry_t rec = record;
    rec.m_Id = id;
    rec.m_FieldMask |= M_ASC_ENTRY_ID;
    DumpEntry(rec);
    NosAscAction act;
    act.SetSearchKey(id);
    if (act.InsertUnique(&rec) < 1) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncAscMgr::%s -> Unable to insert ASC entry %d for node %d:%d", kFn, id,
                  name.m_PlatformType, name.m_PlatformNumber);
        return QRET_INSERT_FAILED;
    }
    Nos::instance().CommitOrReport();
    if (rec.m_Descr != nullptr)
        AddIdNameToMap(id, rec.m_Descr);
    return 0;
}

// A node's own report of its record.  Only the node itself, at its transport id, may
// report on it; a report of ONLINE fetches its data again.
int WncAscMgr::ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessAvcNotif";
    _mib_asc_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_asc_entry_read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return QRET_CORRUPTED;
    uint16_t id = (rec.m_FieldMask & 1) ? rec.m_Id : hdr.m_Id.m_PlatformNumber;
    uint16_t comm = FindCommNodeId(id);
    if (comm == 0 || msg.GetRemoteNodeType() != NMS_NODE_TYPE_ASC ||
        static_cast<uint16_t>(msg.GetRemoteNodeInstance()) != comm) {
        CFG_ERROR("WncAscMgr::%s -> notification for node %d from %d:%d refused", kFn, id,
                  msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
        return QRET_INVALID_PARAM;
    }
    int r = SetEntry(hdr.m_Id, rec);
    if (r != 0) {
        CFG_ERROR("WncAscMgr::%s - can't set ASC entry in database. RetCode = %d", kFn, r);
        return r;
    }
    if ((rec.m_FieldMask & 0x80) && rec.m_AvailabilityStatus == AVAIL_STATUS_ONLINE) {
        _mib_asc_entry_t node;
        memset(&node, 0, sizeof node);
        node.m_Id = id;
        node.m_CommNodeId = comm;
        node.m_FieldMask = 0x4001;
        r = Upload(node);
        if (r != 0) {
            CFG_ERROR("WncAscMgr::%s - can't upload interfaces for ASC %d. RetCode = %d", kFn, id,
                      r);
            return r;
        }
    }
    ForwardAvcNotif(msg.GetRemoteMbxId(), msg.GetRemoteNodeType(), id, hdr.m_SessionId,
                    hdr.m_TransactionId, hdr.m_Id.m_InstanceId, NMS_OPERATION_TYPE_AVC_NOTIF, rec);
    return 0;
}

int WncAscMgr::UpdateAlarmState(uint16_t nodeId, NmsAlarmState_t state) {
    _mib_asc_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_Id = nodeId;
    rec.m_AlarmState = state;
    rec.m_FieldMask = 0x101;
    NosAscAction act;
    NosAsc* row = FindById(act, nodeId, true);
    if (row == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR("WncAscMgr::%s -> Unablet to retrieve the entry %d for update in database",
                  "UpdateAlarmState", nodeId);
        return QRET_NO_ENTRY;
    }
    row->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    ForwardAvcNotif(MBX_CONFIG, 1, 1, 0, 0, nodeId, NMS_OPERATION_TYPE_AVC_NOTIF, rec);
    return 0;
}

int WncAscMgr::ForwardAvcNotif(int16_t origin, int16_t platformType, uint16_t platformNumber,
                               uint32_t sessionId, uint32_t transactionId, uint32_t instanceId,
                               _NmsOperationType_t operation, const _mib_asc_entry_t& record) {
    _nms_message_header_t h = ObjectHeader(sessionId, transactionId, operation, platformType,
                                           platformNumber, NMS_CLASS_TYPE_ASC_ENTRY, instanceId);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_asc_entry_write(&out, &record);
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (origin != MBX_SNMP && cm != nullptr && cm->SnmpRegistered() &&
        SendNmsBuffer(m_pLocalMailBox, 0, 0, MBX_SNMP, out, false) != 0)
        CFG_ERROR("%s - can't send the message to mbx=%s", "ForwardAvcNotif", MbxName(MBX_SNMP));
    if (origin != MBX_CLID && SendNmsBuffer(m_pLocalMailBox, 0, 0, MBX_CLID, out, false) != 0)
        CFG_ERROR("WncAscMgr::ForwardAvcNotif - failed to forward notification to CLI");
    return 0;
}

uint16_t WncAscMgr::FindNmsNodeId(uint16_t commNodeId, bool any) {
    NosAscAction act;
    uint16_t id = 0;
    if (act.FetchAll() > 0)
        for (NosAsc* row = act.GetFirst(); row != nullptr; row = act.GetNext())
            if (row->commNodeId == static_cast<int16_t>(commNodeId) &&
                (any || row->availStatus == AVAIL_STATUS_ONLINE)) {
                id = static_cast<uint16_t>(row->id);
                break;
            }
    Nos::instance().EndRead();
    return id;
}

uint16_t WncAscMgr::FindCommNodeId(uint16_t nodeId) {
    NosAscAction act;
    NosAsc* row = FindById(act, nodeId, false);
    uint16_t v = row ? static_cast<uint16_t>(row->commNodeId) : 0;
    Nos::instance().EndRead();
    return v;
}

bool WncAscMgr::IsNodeInService(uint16_t nodeId) {
    NosAscAction act;
    NosAsc* row = FindById(act, nodeId, false);
    bool v = row && (row->operState == OPERATIONAL_STATE_ENABLED ||
                     row->availStatus == AVAIL_STATUS_ONLINE);
    Nos::instance().EndRead();
    return v;
}

int WncAscMgr::AddIdNameToMap(uint16_t nodeId, const char* name) {
    if (name == nullptr)
        return QRET_NOT_INIT;
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    m_Names[nodeId] = name;
    return 0;
}

void WncAscMgr::RemoveIdNameFromMap(uint16_t nodeId) {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    m_Names.erase(nodeId);
}

char* WncAscMgr::GetNameDescr(uint16_t nodeId, char* buffer, size_t length) {
    if (buffer == nullptr || length < 2)
        return nullptr;
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    auto it = m_Names.find(nodeId);
    if (it == m_Names.end() || it->second.empty()) {
        buffer[0] = 0;
        return nullptr;
    }
    snprintf(buffer, length, "%s", it->second.c_str());
    return buffer;
}

void WncAscMgr::OwnRequestTimedOut() {
    CFG_TRACE(NMS_TRFLG, "WncAscMgr::%s -> request initiated by WncAscMgr timed out",
              "CleanupOutStdRequests");
}

}  // namespace Quor

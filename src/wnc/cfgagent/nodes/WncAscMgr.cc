// The controller-node manager: discovery updates, the node table and its requests.
#include "WncAscMgr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "WncConfigMgr.h"
#include "WncIfBaseMgr.h"
#include "WncInterfaceMgr.h"
#include "WncIpAddrMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "util/inet_utils.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

void Commit() {
    Nos::instance().Commit();
}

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
        Commit();
        return 0;
    }
    for (NosAsc* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
        m_Names[static_cast<uint16_t>(row->id)] = row->descr ? row->descr : "";
        if (row->operState != OPERATIONAL_STATE_DISABLED ||
            row->availStatus != AVAIL_STATUS_OFFLINE) {
            row->operState = OPERATIONAL_STATE_DISABLED;
            row->availStatus = AVAIL_STATUS_OFFLINE;
            act.UpdateCurrentRow();
        }
    }
    Commit();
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
        default:
            CFG_ERROR("WncAscMgr::%s -> Unsupported operation type %d", "ProcessMsg",
                      hdr.m_OperationType);
            return QRET_UNSUPPORTED;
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
    WncInterfaceMgr::Instance()->GetNorthBoundMac(1, 1, mac);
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
            Commit();
            return;
        }
        uint16_t id = 1;
        NosAscAction all;
        if (all.FetchAll() > 0)
            for (NosAsc* r = all.GetFirst(); r != nullptr; r = all.GetNext())
                if (r->id >= id)
                    id = static_cast<uint16_t>(r->id + 1);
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
        m_Names[id] = descr;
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
    Commit();
    uint16_t id = rec.m_Id;
    if (!up)
        WncInterfaceMgr::Instance()->UpdateIfOperStatus(OPERATIONAL_STATE_DISABLED, 2, id);
    else
        Upload(rec);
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
    if (r != 0)
        MarkAvail(rec.m_Id, AVAIL_STATUS_FAILED);
    return r;
}

void WncAscMgr::MarkAvail(uint16_t id, NmsAvailabilityStatus_t status) {
    NosAscAction act;
    if (NosAsc* row = FindById(act, id, true)) {
        row->availStatus = status;
        act.UpdateCurrentRow();
    }
    Commit();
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
    memset(&h, 0, sizeof h);
    h.m_OperationType = NMS_OPERATION_TYPE_GET_REQUEST;
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_TransactionId = static_cast<uint16_t>(cm->GetNextAvailSeqNumber());
    h.m_Id.m_PlatformType = NMS_NODE_TYPE_ASC;
    h.m_Id.m_PlatformNumber = id;
    h.m_Id.m_ClassType = NMS_CLASS_TYPE_ASC_ENTRY;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    auto* payload = new (std::nothrow) UcommMailBoxMsg(NmsBufSize(&buf));
    if (payload == nullptr)
        return QRET_NO_MEMORY;
    payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    auto* own = new (std::nothrow) NmsMailboxMsg(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
    if (own == nullptr)
        return QRET_NO_MEMORY;
    own->SetTic(Periods().savedRequestPasses);
    {
        NmsMutexGuard guard(&m_OutStdRequestsMutex);
        if (!m_OutStdRequests.emplace(static_cast<uint16_t>(h.m_TransactionId), own).second) {
            CFG_ERROR("WncAscMgr::%s -> Failed to insert", "SendGetRequestToAsc");
            delete own;
            return QRET_NOT_INIT;
        }
    }
    int r = SendNmsBuffer(m_pLocalMailBox, NMS_NODE_TYPE_ASC, static_cast<int16_t>(commNodeId),
                          MBX_CONFIG, buf, true);
    if (r != 0) {
        NmsMutexGuard guard(&m_OutStdRequestsMutex);
        auto it = m_OutStdRequests.find(h.m_TransactionId);
        if (it != m_OutStdRequests.end()) {
            delete it->second;
            m_OutStdRequests.erase(it);
        }
    }
    return r;
}

int WncAscMgr::ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                             _nms_buffer_t& buf) {
    bool own = false;
    {
        NmsMutexGuard guard(&m_OutStdRequestsMutex);
        auto it = m_OutStdRequests.find(hdr.m_TransactionId);
        if (it == m_OutStdRequests.end()) {
            CFG_TRACE(NMS_TRFLG, "WncAscMgr::%s -> No outstanding request in the queue",
                      "ProcessResponseFromRemoteNode");
            return QRET_NO_ENTRY;
        }
        own = it->second->GetRemoteMbxId() == MBX_CONFIG && it->second->GetRemoteNodeType() == 0;
    }
    // Only the node itself answers for the node.
    uint16_t id = hdr.m_Id.m_PlatformNumber;
    if (FindCommNodeId(id) != static_cast<uint16_t>(msg.GetRemoteNodeInstance()))
        return QRET_INVALID_PARAM;
    if (own && hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS) {
        _mib_asc_entry_t rec;
        memset(&rec, 0, sizeof rec);
        nms_msg_asc_entry_read(&buf, &rec);
        rec.m_FieldMask = 0x11C0;
        NosAscAction act;
        if (NosAsc* row = FindById(act, id, true)) {
            row->SetSomeFieldsUsing(rec);
            act.UpdateCurrentRow();
        }
        Commit();
    }
    if (hdr.m_MoreFlag == 0) {
        NmsMutexGuard guard(&m_OutStdRequestsMutex);
        auto it = m_OutStdRequests.find(hdr.m_TransactionId);
        if (it != m_OutStdRequests.end()) {
            delete it->second;
            m_OutStdRequests.erase(it);
        }
    }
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
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    NosAscAction act;
    if (all) {
        int n = act.FetchAll();
        if (n <= 0) {
            Commit();
            return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
        }
        int i = 0;
        for (NosAsc* row = act.GetFirst(); row != nullptr; row = act.GetNext(), ++i) {
            _mib_asc_entry_t rec;
            memset(&rec, 0, sizeof rec);
            row->CopyTo(rec);
            if (rec.m_UpTime != 0)
                rec.m_UpTime = now - rec.m_UpTime;
            SendGetResponse(msg, hdr, &rec, NMS_OPERATION_STATUS_SUCCESS, i + 1 < n ? 1 : 0);
        }
        Commit();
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
        Commit();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
    }
    _mib_asc_entry_t rec;
    memset(&rec, 0, sizeof rec);
    row->CopyTo(rec);
    if (rec.m_UpTime != 0)
        rec.m_UpTime = now - rec.m_UpTime;
    int r = SendGetResponse(msg, hdr, &rec, NMS_OPERATION_STATUS_SUCCESS, 0);
    Commit();
    return r;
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
    Commit();
    return id;
}

uint16_t WncAscMgr::FindCommNodeId(uint16_t nodeId) {
    NosAscAction act;
    NosAsc* row = FindById(act, nodeId, false);
    uint16_t v = row ? static_cast<uint16_t>(row->commNodeId) : 0;
    Commit();
    return v;
}

bool WncAscMgr::IsNodeInService(uint16_t nodeId) {
    NosAscAction act;
    NosAsc* row = FindById(act, nodeId, false);
    bool v = row && (row->operState == OPERATIONAL_STATE_ENABLED ||
                     row->availStatus == AVAIL_STATUS_ONLINE);
    Commit();
    return v;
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

}  // namespace Quor

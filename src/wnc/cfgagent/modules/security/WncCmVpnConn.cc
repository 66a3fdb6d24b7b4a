// The live VPN connections: the notifications that make, change and remove them, the
// reads by MAC, user name, address or all, and the statistics manager's queries.
#include "WncCmVpnConn.h"

#include <net/if.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <optional>
#include <string>

#include "WncCmConnTemplate.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "module_replies.h"
#include "modules/system/record_reply.h"
#include "monitor/WncStatMgr.h"
#include "util/host_interfaces.h"

namespace Quor {

namespace {

using Rec = _mib_vpn_connection_t;

constexpr uint64_t kMac = M_VPN_CONNECTION_MAC_ADDRESS;
constexpr uint64_t kAddr = M_VPN_CONNECTION_CLIENT_IP_ADDR;
constexpr uint64_t kIfIndex = M_VPN_CONNECTION_LOCAL_VIRTUAL_IF_INDEX;
constexpr uint64_t kTemplateId = M_VPN_CONNECTION_IP_SEC_CONN_TEMPLATE_ID;
constexpr uint64_t kUser = M_VPN_CONNECTION_P_USER_NAME;
constexpr uint64_t kAllBits = 0xFF;
// Where a notification record holds the sender's two text references.
constexpr size_t kTextRefs[] = {22, 30};

class Lock {
  public:
    explicit Lock(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~Lock() { pthread_mutex_unlock(&m_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pthread_mutex_t& m_;
};

bool SameUser(const Rec& a, const Rec& b) {
    return strncmp(a.m_PUserName, b.m_PUserName, sizeof a.m_PUserName) == 0;
}

// The names of the interfaces one answer names, each asked of the kernel once: the
// connections of a node share its one tunnel interface, and naming it costs a socket of
// its own each time, which an answer of thousands of connections paid per record.
class IfNames {
  public:
    const char* Of(unsigned index) {
        auto it = names_.find(index);
        if (it == names_.end()) {
            char name[IF_NAMESIZE];
            bool named = index != 0 && if_indextoname(index, name) != nullptr;
            it = names_.emplace(index, named ? name : "").first;
        }
        return it->second.c_str();
    }

  private:
    std::map<unsigned, std::string> names_;
};

// A connection as a read answers it: its own texts copied, every bit set.
struct Answered {
    Rec rec;
    std::string templateName;
    char ifName[IF_NAMESIZE];

    explicit Answered(const VpnConnData& c) : rec(c.GetConnectionData()) {
        if (rec.m_IpSecConnTemplateName != nullptr)
            templateName = rec.m_IpSecConnTemplateName;
    }
    Answered(const Answered& o) : rec(o.rec), templateName(o.templateName) {}
    Answered& operator=(const Answered&) = delete;
    // Points the record at the texts (after the copy has settled) and names the interface.
    Rec& Settle(IfNames& names) {
        snprintf(ifName, sizeof ifName, "%s", names.Of(rec.m_LocalVirtualIfIndex));
        rec.m_LocalVirtualIfName = ifName;
        rec.m_IpSecConnTemplateName = templateName.c_str();
        rec.m_FieldMask = kAllBits;
        return rec;
    }
};

// The bytes a record takes in an answer.
uint32_t WrittenSize(const Rec& r) {
    uint32_t n = WncCmVpnConn::kRecordSize;
    for (const char* t : {r.m_LocalVirtualIfName, r.m_IpSecConnTemplateName})
        if (t != nullptr && t[0] != '\0')
            n += static_cast<uint32_t>(strlen(t)) + 1;
    return n;
}

}  // namespace

WncCmVpnConn* WncCmVpnConn::Instance() {
    static WncCmVpnConn instance;
    return &instance;
}

bool WncCmVpnConn::TakeRecords(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                               const _nms_buffer_t& buf, std::vector<Rec>& out) {
    static const char* kFn = "TakeRecords";
    // Connections are reported by the VPN daemon of this node only.
    if (!WncConfigMgr::Instance()->IsLocalSender(msg.GetRemoteNodeType(),
                                                 msg.GetRemoteNodeInstance())) {
        CFG_ERROR(
            "WncCmVpnConn::%s -> notification from mbx %d of node %d:%d is not local, "
            "dropped",
            kFn, msg.GetRemoteMbxId(), msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
        return false;
    }
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnConn::%s -> num of connections received = %d", kFn,
              static_cast<int>(hdr.m_NumOfRecords));
    uint32_t pos = NmsBufPos(&buf);
    uint32_t size = NmsBufSize(&buf);
    _nms_buffer_t one;
    for (uint32_t i = 0; i < hdr.m_NumOfRecords && pos <= size && size - pos >= kRecordSize; ++i) {
        uint8_t raw[kRecordSize];
        memcpy(raw, buf.m_Data + pos, kRecordSize);
        pos += kRecordSize;
        // The texts are the sender's references, never text: read as empty.
        for (size_t at : kTextRefs)
            memset(raw + at, 0, 4);
        NmsBufInitCopyForReading(&one, raw, kRecordSize);
        Rec rec{};
        nms_msg_vpn_connection_read(&one, &rec);
        rec.m_LocalVirtualIfName = nullptr;
        rec.m_IpSecConnTemplateName = nullptr;
        rec.m_PUserName[sizeof rec.m_PUserName - 1] = '\0';
        out.push_back(rec);
    }
    if (out.size() < hdr.m_NumOfRecords)
        CFG_ERROR("WncCmVpnConn::%s -> %d records announced, %d in the message", kFn,
                  static_cast<int>(hdr.m_NumOfRecords), static_cast<int>(out.size()));
    return true;
}

int WncCmVpnConn::ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    static const char* kFn = "ProcessAvcNotif";
    std::vector<Rec> recs;
    if (!TakeRecords(msg, hdr, buf, recs))
        return 0;
    // The tunnels' interface is looked up once for the message, not once per record: each
    // look-up opens and closes a socket.
    std::optional<unsigned> ipsec0;
    for (Rec& rec : recs) {
        if (!(rec.m_FieldMask & kIfIndex) && !ipsec0)
            ipsec0 = NmsIfIo::GetIfIndex("ipsec0");
        CFG_TRACE(NMS_CONFIGMGR_TRFLG,
                  "WncCmVpnConn::%s -> IP = %x, IfName = %x, TemplateName = %x, UserName Length "
                  "= %d, m_FieldMask = %x",
                  kFn, rec.m_ClientIpAddr, 0u, 0u,
                  static_cast<int>(strnlen(rec.m_PUserName, sizeof rec.m_PUserName)),
                  static_cast<unsigned>(rec.m_FieldMask));
        int r = UpdateVpnConn(rec, ipsec0 ? &*ipsec0 : nullptr);
        if (r != 0) {
            CFG_ERROR("WncCmVpnConn::%s -> Can't connection to map. RetCode = %x", kFn,
                      static_cast<unsigned>(r));
            return r;
        }
        InformVpnChangesToAppln(hdr, msg.GetRemoteMbxId(), rec);
    }
    return 0;
}

int WncCmVpnConn::ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t& buf) {
    return ProcessAvcNotif(hdr, msg, buf);
}

int WncCmVpnConn::ProcessCreateNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t& buf) {
    return ProcessAvcNotif(hdr, msg, buf);
}

void WncCmVpnConn::Drop(VpnConnData* conn, StatsWork& work) {
    auto mac = m_ByMac.find(conn->GetMacAddress());
    if (mac != m_ByMac.end() && mac->second == conn) {
        work.remove.push_back(conn->GetMac());
        m_ByMac.erase(mac);
    }
    m_ByAddress.erase(conn->GetIpAddress());
}

void WncCmVpnConn::DoStatsWork(const StatsWork& work) {
    WncStatMgr* stats = WncStatMgr::Instance();
    for (const NmsMacAddress_t& mac : work.remove)
        stats->RemoveVpnConnStats(mac.data);
    for (const NmsMacAddress_t& mac : work.poll)
        stats->StartPollVpnConnStats(mac.data);
}

int WncCmVpnConn::UpdateVpnConn(Rec& rec, const unsigned* ipsec0Index) {
    uint64_t m = rec.m_FieldMask;
    // The template and the interface come from the database and the kernel: found before
    // the lock is taken.
    char templateName[65];
    const char* matched = nullptr;
    if (!(m & kTemplateId)) {
        unsigned id = rec.m_IpSecConnTemplateId;
        matched = WncCmConnTemplate::Instance()->GetConnTemplateId(rec.m_ClientIpAddr, id,
                                                                   templateName, 65);
        rec.m_IpSecConnTemplateId = id;
    }
    unsigned ipsec0 = (m & kIfIndex)           ? 0
                      : ipsec0Index != nullptr ? *ipsec0Index
                                               : NmsIfIo::GetIfIndex("ipsec0");
    StatsWork work;
    {
        Lock lock(m_OutStdRequestsMutex);
        VpnConnData* conn;
        auto known = m_ByAddress.find(rec.m_ClientIpAddr);
        if (known != m_ByAddress.end()) {
            conn = known->second.get();
            if (m & kMac) {
                // The MAC keys the map by MAC: it leaves the map while it changes.
                auto mine = m_ByMac.find(conn->GetMacAddress());
                if (mine != m_ByMac.end() && mine->second == conn)
                    m_ByMac.erase(mine);
                auto other = m_ByMac.find(rec.m_MacAddress.data);
                if (other != m_ByMac.end())
                    Drop(other->second, work);
            }
            conn->UpdateConnData(rec);
            if (m & kMac)
                m_ByMac[conn->GetMacAddress()] = conn;
        } else {
            if (m & kMac) {
                auto old = m_ByMac.find(rec.m_MacAddress.data);
                if (old != m_ByMac.end())
                    Drop(old->second, work);
            }
            auto fresh = std::make_unique<VpnConnData>(rec);
            conn = fresh.get();
            m_ByAddress[rec.m_ClientIpAddr] = std::move(fresh);
            if (m & kMac) {
                m_ByMac[conn->GetMacAddress()] = conn;
                work.poll.push_back(conn->GetMac());
            }
        }
        if (!(m & kTemplateId)) {
            conn->SetTemplateId(rec.m_IpSecConnTemplateId);
            conn->SetTemplateName(matched);
        }
        if (!(m & kIfIndex))
            conn->SetLocalVirtualIfIndex(ipsec0);
        auto mine = m_ByMac.find(conn->GetMacAddress());
        if (mine != m_ByMac.end() && mine->second == conn) {
            if (!(m & kMac)) {
                rec.m_MacAddress = conn->GetMac();
                rec.m_FieldMask |= kMac;
            }
            work.poll.push_back(conn->GetMac());
        }
        conn->Dump();
    }
    // The statistics manager's lock comes before this module's: called without it.
    DoStatsWork(work);
    return 0;
}

int WncCmVpnConn::RemoveVpnConn(const NmsMacAddress_t& mac) {
    WncStatMgr::Instance()->RemoveVpnConnStats(mac.data);
    StatsWork work;
    Lock lock(m_OutStdRequestsMutex);
    auto it = m_ByMac.find(mac.data);
    if (it == m_ByMac.end())
        return QRET_NO_ENTRY;
    Drop(it->second, work);
    return 0;
}

int WncCmVpnConn::RemoveVpnConn(unsigned clientAddr) {
    StatsWork work;
    {
        Lock lock(m_OutStdRequestsMutex);
        auto it = m_ByAddress.find(clientAddr);
        if (it == m_ByAddress.end())
            return QRET_NO_ENTRY;
        Drop(it->second.get(), work);
    }
    DoStatsWork(work);
    return 0;
}

int WncCmVpnConn::ProcessDeleteNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t& buf) {
    std::vector<Rec> recs;
    if (!TakeRecords(msg, hdr, buf, recs))
        return 0;
    for (Rec& rec : recs) {
        int r;
        if (rec.m_FieldMask & kMac) {
            r = RemoveVpnConn(rec.m_MacAddress);
        } else if (rec.m_FieldMask & kAddr) {
            r = RemoveVpnConn(static_cast<unsigned>(rec.m_ClientIpAddr));
        } else {
            CFG_ERROR("WncCmVpnConn::%s -> Invalid field mask %x", "ProcessDeleteNotif",
                      static_cast<unsigned>(rec.m_FieldMask));
            return QRET_INVALID_PARAM;
        }
        if (r == 0)
            InformVpnChangesToAppln(hdr, msg.GetRemoteMbxId(), rec);
    }
    return 0;
}

int WncCmVpnConn::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "WncCmVpnConn::%s - BEGIN", "ProcessGet");
    Rec rec{};
    bool read = ReadRequestRecord(buf, hdr, nms_msg_vpn_connection_read, rec);
    if (read && (rec.m_FieldMask & kMac))
        return ProcessGetPerConn(hdr, msg, rec);
    if (read && (rec.m_FieldMask & kUser))
        return SendConnections(hdr, msg, true, rec, false);
    if (read && (rec.m_FieldMask & kAddr))
        return ProcessGetPerIpAddr(hdr, msg, rec);
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    hdr.m_OpStatus =
        read ? NMS_OPERATION_STATUS_INVALID_PARAMETER : NMS_OPERATION_STATUS_CORRUPTED_DATA;
    hdr.m_NumOfRecords = 0;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    nms_msg_vpn_connection_write(&out, &rec);
    return SendReply(msg, out);
}

int WncCmVpnConn::ProcessGetPerConn(_nms_message_header_t& hdr, NmsMailboxMsg& msg, Rec& rec) {
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmVpnConn::%s -> WncCmVpnConn handler not initialized, no mailbox assigned",
                  "ProcessGetPerConn");
        return QRET_NOT_INIT;
    }
    std::unique_ptr<Answered> found;
    {
        Lock lock(m_OutStdRequestsMutex);
        auto it = m_ByMac.find(rec.m_MacAddress.data);
        if (it != m_ByMac.end())
            found = std::make_unique<Answered>(*it->second);
    }
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    hdr.m_NumOfRecords = 1;
    if (!found)
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    IfNames names;
    nms_msg_vpn_connection_write(&out, found ? &found->Settle(names) : &rec);
    return SendReply(msg, out);
}

int WncCmVpnConn::ProcessGetPerIpAddr(_nms_message_header_t& hdr, NmsMailboxMsg& msg, Rec& rec) {
    std::unique_ptr<Answered> found;
    {
        Lock lock(m_OutStdRequestsMutex);
        auto it = m_ByAddress.find(rec.m_ClientIpAddr);
        if (it != m_ByAddress.end())
            found = std::make_unique<Answered>(*it->second);
    }
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    hdr.m_NumOfRecords = found ? 1 : 0;
    if (!found)
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    IfNames names;
    if (found)
        nms_msg_vpn_connection_write(&out, &found->Settle(names));
    return SendReply(msg, out);
}

int WncCmVpnConn::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                _nms_buffer_t& buf) {
    Rec filter{};
    if (!ReadRequestRecord(buf, hdr, nms_msg_vpn_connection_read, filter))
        filter = Rec{};
    return SendConnections(hdr, msg, false, filter, filter.m_FieldMask == 0);
}

int WncCmVpnConn::SendConnections(_nms_message_header_t& hdr, NmsMailboxMsg& msg, bool byMac,
                                  const Rec& filter, bool everyone) {
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    hdr.m_NumOfRecords = 0;
    // The connections taken are copied under the lock and sent without it.
    std::vector<Answered> taken;
    bool none;
    {
        Lock lock(m_OutStdRequestsMutex);
        none = byMac ? m_ByMac.empty() : m_ByAddress.empty();
        auto take = [&](const VpnConnData& c) {
            if (everyone ||
                ((filter.m_FieldMask & kUser) && SameUser(c.GetConnectionData(), filter)))
                taken.emplace_back(c);
        };
        if (byMac)
            for (auto& [mac, conn] : m_ByMac)
                take(*conn);
        else
            for (auto& [addr, conn] : m_ByAddress)
                take(*conn);
    }
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    if (none) {
        if (!byMac)
            CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnConn::%s -> No connections.", "ProcessGetAll");
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        nms_msg_hdr_write(&out, &hdr);
        return SendReply(msg, out);
    }
    nms_msg_hdr_write(&out, &hdr);  // room for the header
    IfNames names;
    for (Answered& a : taken) {
        hdr.m_MoreFlag = 0;
        int r = AppendConnRecord(hdr, msg, a.Settle(names), out);
        if (r != 0)
            return r;
    }
    if (hdr.m_NumOfRecords == 0)
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    hdr.m_MoreFlag = 0;
    nms_msg_hdr_rewrite(&out, &hdr);
    return SendReply(msg, out);
}

int WncCmVpnConn::AppendConnRecord(_nms_message_header_t& hdr, NmsMailboxMsg& msg, const Rec& rec,
                                   _nms_buffer_t& buf) {
    static const char* kFn = "AppendConnRecord";
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnConn::%s -> NumRecords ready to sent = %d", kFn,
              static_cast<int>(hdr.m_NumOfRecords));
    // A message holds at most kMessageLimit bytes: the records so far go first when this
    // one would not fit.
    if (hdr.m_NumOfRecords > 0 && NmsBufSize(&buf) + WrittenSize(rec) > kMessageLimit) {
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnConn::%s -> Send the Records (%d) and more to come",
                  kFn, static_cast<int>(hdr.m_NumOfRecords));
        hdr.m_MoreFlag = 1;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        nms_msg_hdr_rewrite(&buf, &hdr);
        int r = SendReply(msg, buf);
        if (r != 0) {
            CFG_ERROR("WncCmVpnConn::%s -> Failed to send reply to originator", kFn);
            return r;
        }
        NmsBufInitForWriting(&buf);
        hdr.m_NumOfRecords = 0;
        nms_msg_hdr_write(&buf, &hdr);
    }
    nms_msg_vpn_connection_write(&buf, &rec);
    hdr.m_NumOfRecords++;
    return 0;
}

int WncCmVpnConn::SendReply(NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    static const char* kFn = "SendReply";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmVpnConn::%s -> WncCmVpnConn handler not initialized, no mailbox assigned",
                  kFn);
        return QRET_NOT_INIT;
    }
    int r = SendBytes(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                      msg.GetRemoteMbxId(), buf);
    if (r != 0) {
        CFG_ERROR("WncCmVpnConn::%s -> Failed to send response to originator. RetCode = %x", kFn,
                  static_cast<unsigned>(r));
        return r;
    }
    sched_yield();
    return 0;
}

void WncCmVpnConn::InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                           const Rec& rec) {
    static const char* kFn = "InformVpnChangesToAppln";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmVpnConn::%s -> WncCmVpnConn not initialized, no mailbox assigned", kFn);
        return;
    }
    if (requesterMbx == MBX_SNMP)
        return;
    bool running = WncConfigMgr::Instance()->SnmpRegistered();
    CFG_TRACE(NMS_INOUT_TRFLG, "%s - Send MSG to SNMP: SNMP running= %s", kFn,
              running ? "Yes" : "No");
    if (!running)
        return;
    _nms_message_header_t h = hdr;
    h.m_NumOfRecords = 1;
    h.pm_ErrorDescr = nullptr;
    Rec r = rec;
    r.m_LocalVirtualIfName = nullptr;
    r.m_IpSecConnTemplateName = nullptr;
    if (SendRecord(m_pLocalMailBox, 0, 0, MBX_SNMP, h, &r, nms_msg_vpn_connection_write) != 0)
        CFG_ERROR("%s - can't send the message to mbx=%s", kFn, MbxName(MBX_SNMP));
}

uint32_t WncCmVpnConn::GetLocalVirtualIfIndex(const unsigned char* mac) {
    static const char* kFn = "GetLocalVirtualIfIndex";
    if (mac == nullptr) {
        CFG_ERROR("WncCmVpnConn::%s -> Invalid input parameters", kFn);
        return 0;
    }
    Lock lock(m_OutStdRequestsMutex);
    auto it = m_ByMac.find(mac);
    if (it == m_ByMac.end())
        return 0;
    uint32_t index = it->second->GetLocalVirtualIfIndex();
    CFG_TRACE(NMS_CONFIGMGR_TRFLG,
              "WncCmVpnConn::%s -> VPN Virtual IfIndex = %d for MAC %x:%x:%x:%x:%x:%x", kFn,
              static_cast<int>(index), mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return index;
}

VpnConnMap WncCmVpnConn::GetAllVpnConnections() {
    VpnConnMap copy;
    Lock lock(m_OutStdRequestsMutex);
    for (auto& [mac, conn] : m_ByMac)
        copy.emplace(conn->GetMac(), *conn);
    return copy;
}

size_t WncCmVpnConn::ConnectionCount() {
    Lock lock(m_OutStdRequestsMutex);
    return m_ByAddress.size();
}

}  // namespace Quor

// VPN statistics: one row per VPN client connection (class 56), keyed by the client's MAC,
// which the client registrar's answers to the manager's polls and the notifications fill,
// and one controller-wide record (class 11) whose event counters notifications keep and
// whose traffic totals are read from the devices whenever the record is asked for.
#include <stddef.h>
#include <string.h>

#include <new>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "comm/comm_mailbox_ids.h"
#include "modules/security/WncCmVpnConn.h"
#include "nodes/WncIfBaseMgr.h"
#include "stat_answers.h"
#include "stat_control.h"
#include "util/host_interfaces.h"

namespace Quor {

namespace {

// The six traffic counters of an interface: octets and packets each way, and the packets
// discarded or in error each way.
struct Traffic {
    uint64_t inOctets, inPackets, inDrops, outOctets, outPackets, outDrops;
};

Traffic TrafficOf(const _mib_if_stats_t& s) {
    return {s.m_IfInOctets,
            static_cast<uint64_t>(s.m_IfInUcastPkts) + s.m_IfInNUcastPkts,
            static_cast<uint64_t>(s.m_IfInDiscards) + s.m_IfInErrors,
            s.m_IfOutOctets,
            static_cast<uint64_t>(s.m_IfOutUcastPkts) + s.m_IfOutNUcastPkts,
            static_cast<uint64_t>(s.m_IfOutDiscards) + s.m_IfOutErrors};
}

void SetTraffic(_mib_vpn_conn_stats_t& row, const Traffic& t) {
    row.m_InOctet = t.inOctets;
    row.m_InPackets = t.inPackets;
    row.m_InDrops = t.inDrops;
    row.m_OutOctet = t.outOctets;
    row.m_OutPackets = t.outPackets;
    row.m_OutDrops = t.outDrops;
}

// Adds (or, with add false, sets) the controller's six traffic totals.
void TakeTotals(_mib_vpn_global_stats_t& g, const Traffic& t, bool add) {
    static const size_t kAt[] = {offsetof(_mib_vpn_global_stats_t, m_TotalInOctets),
                                 offsetof(_mib_vpn_global_stats_t, m_TotalInPackets),
                                 offsetof(_mib_vpn_global_stats_t, m_TotalInDropPackets),
                                 offsetof(_mib_vpn_global_stats_t, m_TotalOutOctets),
                                 offsetof(_mib_vpn_global_stats_t, m_TotalOutPackets),
                                 offsetof(_mib_vpn_global_stats_t, m_TotalOutDropPackets)};
    const uint64_t values[] = {t.inOctets,  t.inPackets,  t.inDrops,
                               t.outOctets, t.outPackets, t.outDrops};
    char* base = reinterpret_cast<char*>(&g);
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
        uint64_t v;
        memcpy(&v, base + kAt[i], sizeof v);
        v = add ? v + values[i] : values[i];
        memcpy(base + kAt[i], &v, sizeof v);
    }
}

// The controller-wide event counters a notification may add to or set, by mask bit.
struct VpnEventCount {
    uint64_t mask;
    size_t at;
};
const VpnEventCount kVpnEventCounts[] = {
    {M_VPN_GLOBAL_STATS_TOTAL_SSL_USER_AUTH_FAILS,
     offsetof(_mib_vpn_global_stats_t, m_TotalSslUserAuthFails)},
    {M_VPN_GLOBAL_STATS_TOTAL_IKE_DECRYPT_FAILS,
     offsetof(_mib_vpn_global_stats_t, m_TotalIkeDecryptFails)},
    {M_VPN_GLOBAL_STATS_TOTAL_IKE_AUTH_FAILS,
     offsetof(_mib_vpn_global_stats_t, m_TotalIkeAuthFails)},
    {M_VPN_GLOBAL_STATS_TOTAL_IKE_HASH_VALID_FAILS,
     offsetof(_mib_vpn_global_stats_t, m_TotalIkeHashValidFails)},
    {M_VPN_GLOBAL_STATS_TOTAL_SSL_USER_AUTH_SUCCESS,
     offsetof(_mib_vpn_global_stats_t, m_TotalSslUserAuthSuccess)},
    {M_VPN_GLOBAL_STATS_TOTAL_IKE_DECRYPT_SUCCESS,
     offsetof(_mib_vpn_global_stats_t, m_TotalIkeDecryptSuccess)},
    {M_VPN_GLOBAL_STATS_TOTAL_IKE_AUTH_SUCCESS,
     offsetof(_mib_vpn_global_stats_t, m_TotalIkeAuthSuccess)},
    {M_VPN_GLOBAL_STATS_TOTAL_IKE_HASH_VALID_SUCCESS,
     offsetof(_mib_vpn_global_stats_t, m_TotalIkeHashValidSuccess)},
};

// VPN counts only add (1) or replace (4); a flag of 2 leaves them as they are.
uint32_t VpnFlag(uint32_t flag) {
    return flag & ~kStatSubtract;
}

class LockHold {
  public:
    explicit LockHold(WncStatMgr& mgr) : mgr_(mgr) { mgr_.LockStats(); }
    ~LockHold() { mgr_.UnlockStats(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

  private:
    WncStatMgr& mgr_;
};

}  // namespace

uint32_t WncStatMgr::ProcessVpnConnStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGetVpnConnStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAllVpnConnStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return ProcessGetResponseVpnConnStats(m, h, b);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessNotifVpnConnStats(m, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", "ProcessVpnConnStatsMsg");
            return 0;
    }
}

uint32_t WncStatMgr::ProcessVpnStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetVpnStats(m, h, b);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessNotifVpnStats(m, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", "ProcessVpnStatsMsg");
            return 0;
    }
}

void WncStatMgr::StartPollVpnConnStats(const unsigned char* mac) {
    static const char* kFn = "StartPollVpnConnStats";
    if (mac == nullptr)
        return;
    _nms_message_header_t h =
        RequestHeader(NMS_NODE_TYPE_CONTROLLER, 1, NMS_CLASS_TYPE_VPN_CONN_STATS, 0,
                      NMS_OPERATION_TYPE_GET_REQUEST);
    h.m_NumOfRecords = 1;
    _mib_vpn_conn_stats_t rec{};
    rec.m_FieldMask = M_VPN_CONN_STATS_MAC_ADDRESS;
    memcpy(rec.m_MacAddress.data, mac, sizeof rec.m_MacAddress.data);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_vpn_conn_stats_write(&buf, &rec);
    if (SendNmsBuffer(m_pLocalMbx, 0, 0, COMM_MBXID_IP_WNCREG, buf, false) != 0)
        CFG_ERROR("WncStatMgr::%s - Failed to send GET REQUEST to WNCREG", kFn);
}

void WncStatMgr::RemoveVpnConnStats(const unsigned char* mac) {
    if (mac == nullptr)
        return;
    LockHold hold(*this);
    auto it = m_vpnConnStats.find(mac);
    if (it == m_vpnConnStats.end())
        return;
    _mib_vpn_conn_stats_t* row = it->second;
    m_vpnConnStats.erase(it);
    delete row;
}

uint32_t WncStatMgr::ProcessGetResponseVpnConnStats(NmsMailboxMsg&, _nms_message_header_t& h,
                                                    _nms_buffer_t& b) {
    static const char* kFn = "ProcessGetResponseVpnConnStats";
    _mib_vpn_conn_stats_t rec{};
    nms_msg_vpn_conn_stats_read(&b, &rec);
    auto it = m_vpnConnStats.find(rec.m_MacAddress.data);
    _mib_vpn_conn_stats_t* row;
    if (it == m_vpnConnStats.end()) {
        if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
            CFG_ERROR("WncStatMgr::%s -> Get Response for class %d failed. OpStatus = %x", kFn,
                      static_cast<int>(h.m_Id.m_ClassType), static_cast<unsigned>(h.m_OpStatus));
            return 0;
        }
        row = new (std::nothrow) _mib_vpn_conn_stats_t();
        if (row == nullptr) {
            CFG_ERROR("WncStatMgr::%s - can't allocate memory for mib_vpn_connction_t", kFn);
            return static_cast<uint32_t>(QRET_NO_MEMORY);
        }
        row->m_MacAddress = rec.m_MacAddress;
        m_vpnConnStats.emplace(row->m_MacAddress.data, row);
    } else {
        row = it->second;
        if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
            m_vpnConnStats.erase(it);
            delete row;
            CFG_ERROR("WncStatMgr::%s - get response from registrar failed opStatus = %d", kFn,
                      static_cast<int>(h.m_OpStatus));
            return 0;
        }
    }
    nms_msg_vpn_conn_stats_update(&rec, row);
    return 0;
}

uint32_t WncStatMgr::ProcessNotifVpnConnStats(NmsMailboxMsg&, _nms_message_header_t&,
                                              _nms_buffer_t& b) {
    _mib_vpn_conn_stats_t rec{};
    nms_msg_vpn_conn_stats_read(&b, &rec);
    auto it = m_vpnConnStats.find(rec.m_MacAddress.data);
    if (it == m_vpnConnStats.end()) {
        auto* row = new (std::nothrow) _mib_vpn_conn_stats_t(rec);
        if (row == nullptr) {
            CFG_ERROR("WncStatMgr::%s - can't allocate memory for mib_vpn_connction_t",
                      "ProcessNotifVpnConnStats");
            return static_cast<uint32_t>(QRET_NO_MEMORY);
        }
        m_vpnConnStats.emplace(row->m_MacAddress.data, row);
        return 0;
    }
    if (rec.m_FieldMask & M_VPN_CONN_STATS_NUMBER_OF_KEYING_ATTEMPTED) {
        _mib_vpn_conn_stats_t& row = *it->second;
        row.m_NumberOfKeyingAttempted =
            ApplyControlFlag<uint64_t>(row.m_NumberOfKeyingAttempted, rec.m_NumberOfKeyingAttempted,
                                       VpnFlag(rec.m_CountControlFlag));
    }
    return 0;
}

uint32_t WncStatMgr::CollectAndSendVpnConnStats(const _mib_vpn_conn_stats_t* row,
                                                unsigned int ifIndex, _nms_message_header_t& h,
                                                NmsMailboxMsg& m) {
    _mib_vpn_conn_stats_t out{};
    if (row != nullptr) {
        out = *row;
        if (ifIndex != 0)
            CollectVpnConnIfStats(out, ifIndex);
    }
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    if (row != nullptr)
        nms_msg_vpn_conn_stats_write(&buf, &out);
    return static_cast<uint32_t>(SendBuffer(m, buf));
}

uint32_t WncStatMgr::CollectVpnConnIfStats(_mib_vpn_conn_stats_t& row, unsigned int ifIndex) {
    if (ifIndex == 0) {
        SetTraffic(row, Traffic{});
        return 0;
    }
    _mib_if_stats_t s{};
    int rc = NmsIfIo::GetInterfaceStatsFromDevice(ifIndex, s);
    if (rc != NmsIfIo::kOk)
        return static_cast<uint32_t>(rc);
    SetTraffic(row, TrafficOf(s));
    return 0;
}

uint32_t WncStatMgr::ProcessGetVpnConnStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b) {
    _mib_vpn_conn_stats_t rec{};
    nms_msg_vpn_conn_stats_read(&b, &rec);
    h.m_MoreFlag = 0;
    const _mib_vpn_conn_stats_t* row = nullptr;
    if (!(rec.m_FieldMask & M_VPN_CONN_STATS_MAC_ADDRESS)) {
        h.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    } else {
        auto it = m_vpnConnStats.find(rec.m_MacAddress.data);
        if (it != m_vpnConnStats.end()) {
            row = it->second;
            h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        } else {
            // A client without a row is not answered from its connection's interface,
            // whether the VPN module still has the connection or not.
            h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        }
    }
    // The record count says what the answer carries.
    h.m_NumOfRecords = row != nullptr ? 1 : 0;
    uint32_t rc = CollectAndSendVpnConnStats(row, 0, h, m);
    if (rc != 0)
        CFG_ERROR("WncStatMgr::%s - can't send set response", "ProcessGetVpnConnStats");
    return rc;
}

uint32_t WncStatMgr::ProcessGetAllVpnConnStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                               _nms_buffer_t& b) {
    // One row a message, in MAC order.
    return SendPagedAnswers(
        *this, m, h, b, static_cast<uint32_t>(m_vpnConnStats.size()), 1, m_vpnConnStats.cbegin(),
        [](auto row) -> const _mib_vpn_conn_stats_t& { return *row->second; },
        nms_msg_vpn_conn_stats_write, "WncStatMgr::ProcessGetAllVpnConnStats");
}

uint32_t WncStatMgr::ProcessGetVpnStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t&) {
    TakeTotals(m_vpnGlobalStats, Traffic{}, false);
    int32_t result = 0;
    const unsigned ipsec = NmsIfIo::GetIfIndex("ipsec0");
    if (ipsec != 0) {
        _mib_if_stats_t s{};
        result = NmsIfIo::GetInterfaceStatsFromDevice(ipsec, s);
        if (result == NmsIfIo::kOk)
            TakeTotals(m_vpnGlobalStats, TrafficOf(s), false);
    } else {
        // Without the tunnel device every connection's own interface counts; the VPN
        // module hands out a copy of its connections, walked without its lock.
        for (const auto& [mac, conn] : WncCmVpnConn::Instance()->GetAllVpnConnections()) {
            _mib_vpn_conn_stats_t local{};
            result =
                static_cast<int32_t>(CollectVpnConnIfStats(local, conn.GetLocalVirtualIfIndex()));
            if (result == 0)
                TakeTotals(m_vpnGlobalStats,
                           Traffic{local.m_InOctet, local.m_InPackets, local.m_InDrops,
                                   local.m_OutOctet, local.m_OutPackets, local.m_OutDrops},
                           true);
        }
    }
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = MapqretToOpStatus(result);
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    int32_t rc = SendRecordAnswer(*this, m, h, nms_msg_vpn_global_stats_write, m_vpnGlobalStats);
    if (rc != 0)
        CFG_ERROR("WncStatMgr::%s - can't send set response", "ProcessGetVpnStats");
    return static_cast<uint32_t>(rc);
}

uint32_t WncStatMgr::ProcessNotifVpnStats(NmsMailboxMsg&, _nms_message_header_t&,
                                          _nms_buffer_t& b) {
    _mib_vpn_global_stats_t rec{};
    nms_msg_vpn_global_stats_read(&b, &rec);
    m_vpnGlobalStats.m_TotalActiveVpnConns = m_vpnConnStats.size();
    for (const VpnEventCount& c : kVpnEventCounts)
        if (rec.m_FieldMask & c.mask)
            ApplyControlFlagAt<uint64_t>(&m_vpnGlobalStats, &rec, c.at,
                                         VpnFlag(rec.m_CountControlFlag));
    return 0;
}

size_t WncStatMgr::VpnConnStatsCount() {
    LockHold hold(*this);
    return m_vpnConnStats.size();
}

}  // namespace Quor

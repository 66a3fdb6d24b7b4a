// WncCmVpnConn: the live VPN client connections (class 55), kept in memory only.  The VPN
// daemon of this node reports them with AVC and DELETE notifications (166-byte records);
// the module labels each with the connection template its address falls into and the
// tunnel's virtual interface, passes every accepted change to the SNMP agent, starts and
// drops the clients' statistics polling, and answers GET and GET-ALL (by client MAC, by
// user name, by client address, or all).  The statistics manager asks it, from its own
// threads, for a client's virtual interface and for a copy of all connections.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMVPNCONN_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMVPNCONN_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WncCmBase.h"
#include "monitor/stat_keys.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

// One connection: its record (the template name the connection's own text) and the time
// it was learnt.
class VpnConnData {
  public:
    // Copies the record, its time now; the record's texts are not taken.
    explicit VpnConnData(const _mib_vpn_connection_t& rec);

    // The record, its template name pointing at the connection's own text (valid while
    // the connection is unchanged).
    _mib_vpn_connection_t GetConnectionData() const;
    const char* GetUserName() const { return m_Rec.m_PUserName; }
    uint32_t GetLocalVirtualIfIndex() const { return m_Rec.m_LocalVirtualIfIndex; }
    void SetLocalVirtualIfIndex(unsigned index) { m_Rec.m_LocalVirtualIfIndex = index; }
    const uint8_t* GetMacAddress() const { return m_Rec.m_MacAddress.data; }
    NmsMacAddress_t GetMac() const { return m_Rec.m_MacAddress; }
    uint32_t GetIpAddress() const { return m_Rec.m_ClientIpAddr; }
    uint32_t GetTemplateId() const { return m_Rec.m_IpSecConnTemplateId; }
    void SetTemplateId(unsigned id) { m_Rec.m_IpSecConnTemplateId = id; }
    // Keeps a copy of the name; a null name is refused and the old one kept.
    void SetTemplateName(const char* name);
    // Copies the fields the record marks (the user name as text; not the two texts).
    void UpdateConnData(const _mib_vpn_connection_t& rec);
    void Dump() const;

  private:
    _mib_vpn_connection_t m_Rec;
    std::string m_TemplateName;
};

// A copy of the connections whose MAC is known, by MAC.
typedef std::map<NmsMacAddress_t, VpnConnData, _lt_NmsMacAddress_t> VpnConnMap;

class WncCmVpnConn : public WncCmBase {
  public:
    static constexpr size_t kRecordSize = 166;       // of a notification's record
    static constexpr uint32_t kMessageLimit = 1344;  // bytes of an answer

    static WncCmVpnConn* Instance();

    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                           _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                        _nms_buffer_t& buf) override;
    int ProcessDeleteNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                           _nms_buffer_t& buf) override;
    virtual int ProcessCreateNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf);

    // The virtual interface index of the client's connection; 0 when it has none (any
    // thread).
    uint32_t GetLocalVirtualIfIndex(const unsigned char* mac);
    // A copy of the connections with a known MAC, taken under the module's lock (any
    // thread; the copy is the caller's to walk).
    VpnConnMap GetAllVpnConnections();
    // Number of connections (any thread).
    size_t ConnectionCount();
    // Applies one reported record: a new connection for a new address (replacing the one
    // its MAC had), else the marked fields; the template and interface filled in when the
    // record lacks them, and the MAC when the connection knows it.  0 (the notifications'
    // step; also for benchmarks).  ipsec0: the index of "ipsec0" when the caller looked it
    // up once for several records (a notification's), else looked up here when needed.
    int UpdateVpnConn(_mib_vpn_connection_t& rec, const unsigned* ipsec0 = nullptr);

  private:
    WncCmVpnConn() = default;

    // What a change asks of the statistics manager, done once the lock is released.
    struct StatsWork {
        std::vector<NmsMacAddress_t> remove, poll;
    };

    // The records of a notification: whole 166-byte records after the header, at most
    // the header's count; false when the sender may not notify.
    bool TakeRecords(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                     const _nms_buffer_t& buf, std::vector<_mib_vpn_connection_t>& out);
    int RemoveVpnConn(const NmsMacAddress_t& mac);
    int RemoveVpnConn(unsigned clientAddr);
    // Unlinks and deletes a connection (lock held).
    void Drop(VpnConnData* conn, StatsWork& work);
    void DoStatsWork(const StatsWork& work);
    int ProcessGetPerConn(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                          _mib_vpn_connection_t& rec);
    int ProcessGetPerIpAddr(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                            _mib_vpn_connection_t& rec);
    // Answers the connections filter takes (by MAC or by address order) in messages of
    // several records.
    int SendConnections(_nms_message_header_t& hdr, NmsMailboxMsg& msg, bool byMac,
                        const _mib_vpn_connection_t& filter, bool everyone);
    int AppendConnRecord(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                         const _mib_vpn_connection_t& rec, _nms_buffer_t& buf);
    int SendReply(NmsMailboxMsg& msg, _nms_buffer_t& buf);
    void InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                 const _mib_vpn_connection_t& rec);

    std::map<uint32_t, std::unique_ptr<VpnConnData>> m_ByAddress;
    // Both maps and the connections are guarded by the base's mutex.
    std::map<const uint8_t*, VpnConnData*, lt_statmac> m_ByMac;  // keys: the connections' MACs
};

}  // namespace Quor

#endif

// WncInterfaceMgr: the module of class 28.  It keeps the interface table of every node,
// answers GET and GET-ALL from it, applies SET requests to this controller's host and its
// interface files or forwards them to the remote node, takes the remote nodes' change
// notifications, uploads and audits this controller's own interfaces, and gives other
// modules the north-bound interface, default gateway and host name.
#ifndef QUOR_WNC_CFGAGENT_NODES_WNCINTERFACEMGR_H
#define QUOR_WNC_CFGAGENT_NODES_WNCINTERFACEMGR_H

#include <string>

#include "WncIfBaseMgr.h"
#include "nms/nms_ipaddr_entry_mib.h"
#include "util/NmsCfgFileBase.h"

namespace Quor {

typedef enum { BRIDGING = 0, ROUTING = 1 } NmsWncMode_t;

class WncInterfaceMgr : public WncIfBaseMgr {
  public:
    static WncInterfaceMgr* Instance();
    WncInterfaceMgr();
    ~WncInterfaceMgr() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int InsertIfEntryToDb(void* record, bool create) override;

    int GetInterfaceEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    int GetAllInterfaces(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    int ProcessSetRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    // Why a set of the interface's MTU, MAC address or gateway cannot work ("" when it can).
    std::string SettingsRefusal(const _mib_if_entry_t& record);
    int SetInterfaceEntry(const _nms_naming_type_t& name, const _mib_if_entry_t& record,
                          NmsMailboxMsg& msg);
    int ProcessNotifFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf);
    int GetInterfaceEntry(const _nms_naming_type_t* name, _mib_if_entry_t& record);
    int InsertIfEntryToDb(_mib_if_entry_t& record, bool create);
    int CreateInterfaceEntry(const _nms_naming_type_t& name, const _mib_if_entry_t& record);
    int CreateDefaultIfEntry(short nodeType, uint16_t nodeNumber, const unsigned char* mac,
                             uint16_t commNodeId);
    int RemoveInterfaceFromDb(uint16_t nodeType, uint16_t nodeNumber);
    void UpdateIfOperStatus(NmsOperationalState_t state, uint16_t nodeType, uint16_t nodeNumber);
    int UpdatePhysAddress(const unsigned char* mac, uint16_t nodeType, uint16_t nodeNumber,
                          uint16_t commNodeId);
    int ForwardAvcNotif(short nodeType, uint16_t nodeNumber, uint32_t sessionId,
                        uint32_t transactionId, uint32_t instanceId, const _mib_if_entry_t& record,
                        _NmsOperationType_t operation, short mailbox);
    int PopulateRemoteNodeInterfaces(uint16_t nodeNumber, uint16_t commNodeId, short nodeType,
                                     short mailbox);

    // This controller's own interfaces.
    int UploadFromLocal(bool init, const char* pUdpIfName, const char* pRealIfName);
    void AuditLocalInterfaces();
    void Audit();
    int AddVirtualIp(int ipNumber, int ifIndex, int sock, const char* aliasName,
                     _mib_ipaddr_entry_t& record);

    // Lookups.
    uint16_t GetNorthBoundIfIndex(uint16_t nodeType, uint16_t nodeNumber);
    uint32_t GetNorthBoundIpAddr(uint16_t nodeType, uint16_t nodeNumber);
    uint32_t GetNorthBoundNetMask(uint16_t nodeType, uint16_t nodeNumber);
    unsigned char* GetNorthBoundMac(uint16_t nodeType, uint16_t nodeNumber, unsigned char* out);
    unsigned char* GetFirstInterfaceMac(uint16_t nodeType, uint16_t nodeNumber, unsigned char* out);
    // The north-bound interface's address and netmask; 0 without doing anything when the
    // node has none, else the IP address manager's result.
    int SetNorthBoundIp(uint16_t nodeType, uint16_t nodeNumber, uint32_t addr);
    int SetNorthBoundIp(uint16_t nodeType, uint16_t nodeNumber, uint32_t addr, uint32_t mask);
    int SetNorthBoundNetmask(uint16_t nodeType, uint16_t nodeNumber, uint32_t mask);
    // The MAC of the interface (index, node type, node number) as text in out; null when
    // there is no such row.
    char* GetInterfaceMac(char* out, uint8_t ifIndex, uint8_t nodeType, uint16_t nodeNumber);
    // A new copy (free()) of the description of the node's first Ethernet interface other
    // than name; null when there is none.
    char* GetIfNotSpecified(const char* name, uint16_t nodeType, uint16_t nodeNumber);
    uint16_t GetSouthBoundIfIndex(uint16_t nodeType, uint16_t nodeNumber);
    uint32_t GetSouthBoundIpAddr(uint16_t nodeType, uint16_t nodeNumber);
    uint32_t GetDefaultGateway(uint16_t nodeType, uint16_t nodeNumber, uint32_t ifIndex);
    uint32_t GetWncDefaultGateway();
    int SetWncDefaultGateway(uint32_t gateway);
    bool IsDefGatewayInNetworkCfg();
    const char* GetHostName();
    int SetHostName(const char* name);

    // Trace dumps, written while the trace flag is on.
    void DisplayInterface(const _mib_if_entry_t& record);
    void DumpInterface(const _mib_if_entry_t& record);
    void DumpIpAddressInfo(const _mib_ipaddr_entry_t& record);

    bool IsBridging() const { return m_WncMode == BRIDGING; }
    const std::string& GetUdpIfName() const { return m_UdpIfName; }
    const std::string& GetRealIfName() const { return m_RealIfName; }

  private:
    void ApplyKeyDefaults(_mib_if_entry_t& rec);
    void FillNodeName(_mib_if_entry_t& rec, char* buffer, size_t size);
    int SendSetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                        const _mib_if_entry_t& record, int result);

    NmsCfgFileBase m_NetworkFile;
    NmsWncMode_t m_WncMode;
    std::string m_UdpIfName;
    std::string m_RealIfName;
};

}  // namespace Quor

#endif

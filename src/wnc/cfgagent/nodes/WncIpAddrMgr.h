// WncIpAddrMgr: the module of class 32.  It keeps the address table of every node,
// answers GET and GET-ALL, applies SET, CREATE and DELETE of this controller's own
// interfaces (stored at once, written to the interface files, the hosts file and the
// template file for the next start), fetches remote nodes' addresses and keeps the
// interface-file editors.
#ifndef QUOR_WNC_CFGAGENT_NODES_WNCIPADDRMGR_H
#define QUOR_WNC_CFGAGENT_NODES_WNCIPADDRMGR_H

#include <map>
#include <memory>

#include "WncCmBase.h"
#include "nms/nms_ipaddr_entry_mib.h"
#include "util/NmsIfCfgFile.h"

namespace Quor {

class WncIpAddrMgr : public WncCmBase {
  public:
    static WncIpAddrMgr* Instance();
    WncIpAddrMgr() = default;
    ~WncIpAddrMgr() override = default;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // A request this manager sent itself that has run out of clean-up passes is only traced.
    void OwnRequestTimedOut() override;
    // The TIMEOUT answer to a request the node left unanswered: the request's own header
    // (class and object name kept) as GET or SET response, without a record.
    void SendTimeoutResponse(const NmsMailboxMsg& request) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

    int SetIpAddressEntry(const _nms_naming_type_t& name, const _mib_ipaddr_entry_t& record,
                          NmsMailboxMsg& msg, char* text);
    static int ValidateIpSettings(uint32_t addr, uint32_t mask, uint32_t bcast, uint32_t gw,
                                  char* text);
    int InsertIpAddrEntryToDb(_mib_ipaddr_entry_t& record);
    int RemoveIpAddrFromDb(uint16_t platformType, uint16_t platformNumber);
    int GetIpAddressEntry(const _nms_naming_type_t& name, _mib_ipaddr_entry_t& record);
    uint32_t GetSpecificIpAddr(uint16_t ifIndex, uint16_t platformType, uint16_t platformNumber);
    uint32_t GetSpecificIpNetmask(uint16_t ifIndex, uint16_t platformType, uint16_t platformNumber);
    int SetSpecificIp(uint16_t platformType, uint16_t platformNumber, uint16_t ifIndex,
                      uint32_t addr);
    int SetSpecificIp(uint16_t platformType, uint16_t platformNumber, uint16_t ifIndex,
                      uint32_t addr, uint32_t mask);
    int SetSpecificIpNetmask(uint16_t platformType, uint16_t platformNumber, uint16_t ifIndex,
                             uint32_t mask);
    int SetSpecificIp(_mib_ipaddr_entry_t& record);
    bool IsIpAddressUnique(uint32_t addr);
    bool IsIpAddressUnique(uint32_t addr, uint32_t mask, uint16_t platformType,
                           uint16_t platformNumber);
    bool IsSecondInterfaceConfigured();
    int PopulateRemoteNodeIp(uint16_t nodeId, uint16_t commNodeId, int16_t nodeType,
                             int16_t mailbox);
    int ForwardAvcNotif(uint16_t platformType, uint16_t platformNumber, uint32_t sessionId,
                        uint32_t transactionId, uint32_t instanceId,
                        const _mib_ipaddr_entry_t& record, _NmsOperationType_t operation,
                        int16_t mailbox);

    // Forwards a request for a remote node's address (naming: the node) to that node;
    // 0xFFF5000B when it went and the answer is awaited.
    int ForwardReqToRemoteNode(const NmsMailboxMsg& request, const _mib_ipaddr_entry_t& record,
                               const _nms_naming_type_t& name);
    // Forgets the agent's own requests to node nodeId of type nodeType (it went away).
    void RemoveOutStdRequests(int16_t nodeType, uint16_t nodeId) {
        ForgetOwnRequestsTo(nodeType, nodeId);
    }
    // The record to the trace, while the trace flag is on.
    void DumpEntry(const _mib_ipaddr_entry_t& record);

    // Interface files and the hosts file.
    void InitPhysIfCfg(const char* name, const unsigned char* mac,
                       const _mib_ipaddr_entry_t& record);
    int UpdatePhysIfCfg(const _mib_ipaddr_entry_t& record);
    int UpdateDefGatewayIfCfg(uint32_t ifIndex, uint32_t gateway);
    int UpdateMtuIfCfg(uint32_t ifIndex, uint32_t mtu);
    // Has the interface's file read as it does now when the change under way is undone.
    void RestoreIfCfgOnUndo(uint32_t ifIndex);
    int UpdateHwAddrIfCfg(uint32_t ifIndex, const unsigned char* mac);
    uint32_t GetDefGatewayIfCfg(uint32_t ifIndex);
    int UpdateHostsCfg(const _mib_ipaddr_entry_t& newRec, const _mib_ipaddr_entry_t& oldRec);
    int SetHostNameInHostsCfg(uint32_t addr, const char* name);

  private:
    int GetIpAddressEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    int GetAllIpAddress(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    int ProcessSetRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                          bool create);
    // Answers a change with its status, text and record (the status also goes into hdr);
    // the send's result, logged with fn when it failed.
    int SendAnswer(const NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                   _NmsOperationType_t operation, int result, const char* text,
                   const _mib_ipaddr_entry_t& rec, const char* fn);
    int ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf);
    int ProcessNotifFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf);
    // Stores the records of a node's answer (their node from the header's object name);
    // 0xFFF50005 when it answers another request or class, 0xFFFE0001 for a failed answer.
    int DecodeReplyAndPopulateDb(_nms_message_header_t& hdr, _nms_buffer_t& buf,
                                 uint16_t transactionId);
    int SendGetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _mib_ipaddr_entry_t* record,
                        _NmsOperationStatus_t status, uint16_t more);
    int FullRewriteIfCfg(const _mib_ipaddr_entry_t& rec, const _mib_ipaddr_entry_t& named,
                         const _mib_ipaddr_entry_t& old, const char* ifName);
    // The editor of the interface's file, re-read from the file; null when none is kept.
    NmsIfCfgFile* Editor(uint32_t ifIndex);

    std::map<uint32_t, std::unique_ptr<NmsIfCfgFile>> m_IfCfg;
    std::map<uint32_t, std::string> m_IfCfgNames;
};

}  // namespace Quor

#endif

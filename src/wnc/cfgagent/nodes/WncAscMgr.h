// WncAscMgr: the module of class 19, the table of remote controller nodes learned from
// discovery.  A node keeps its management id across restarts and new transport ids (it
// is known by its serial number); when it shows up its state, interfaces and addresses
// are fetched from its configuration manager (mailbox 29).
#ifndef QUOR_WNC_CFGAGENT_NODES_WNCASCMGR_H
#define QUOR_WNC_CFGAGENT_NODES_WNCASCMGR_H

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WncCmBase.h"
#include "nms/nms_asc_entry_mib.h"

struct kvm;

namespace Quor {

class WncAscMgr : public WncCmBase {
  public:
    static WncAscMgr* Instance();
    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // A request this manager sent itself that has run out of clean-up passes is only traced.
    void OwnRequestTimedOut() override;

    void StateChange(int16_t commNodeId, int state, kvm* list);
    uint16_t FindNmsNodeId(uint16_t commNodeId, bool anyAvailability);
    uint16_t FindCommNodeId(uint16_t nodeId);
    bool IsNodeInService(uint16_t nodeId);
    char* GetNameDescr(uint16_t nodeId, char* buffer, size_t length);
    int Upload(const _mib_asc_entry_t& record);
    int SendGetRequestToAsc(uint16_t nodeId, uint16_t commNodeId);

    // Writes the availability into the record and applies the record's masked fields to
    // the row of its m_Id.
    void MarkEntryAvail(_mib_asc_entry_t& record, NmsAvailabilityStatus_t status);
    int UpdateAlarmState(uint16_t nodeId, NmsAlarmState_t state);
    // Orders every node to restart (administrative state SHUTTING_DOWN); the first send
    // that fails ends the walk with its code.
    int RebootAll();
    // Stores the identity MAC in every row and sends it to every node; 0.
    int BroadcastOneQuorMac(const unsigned char* mac);
    int SendSetRequest(int16_t nodeType, uint16_t commNodeId, int16_t mailbox,
                       _nms_message_header_t& hdr, const _mib_asc_entry_t& record);
    // Applies the record's masked fields to the row of m_Id (bit 0x1) or of the naming's
    // platform number.
    int SetEntry(const _nms_naming_type_t& name, const _mib_asc_entry_t& record);
    // Inserts a node row: a new id when the record names one (m_Id), else the id of the
    // node at the record's transport id, or a new one when no node is there.  0xFFF50007
    // without either field, 0xFFF5000A when a row with that id exists.
    int CreateEntry(const _nms_naming_type_t& name, const _mib_asc_entry_t& record);
    // The record to the trace, while the trace flag is on.
    void DumpEntry(const _mib_asc_entry_t& record);
    int AddIdNameToMap(uint16_t nodeId, const char* name);
    void RemoveIdNameFromMap(uint16_t nodeId);
    int ForwardAvcNotif(int16_t origin, int16_t platformType, uint16_t platformNumber,
                        uint32_t sessionId, uint32_t transactionId, uint32_t instanceId,
                        _NmsOperationType_t operation, const _mib_asc_entry_t& record);

  private:
    // Sends every node of nodes (node id, transport id) an order: a SET of the record fill
    // makes for the node id.  With none, "No entry found" is logged for fn.  A failed send
    // is logged; with stopAtFailure it ends the round with its code.
    int OrderEveryNode(const char* fn, const std::vector<std::pair<uint16_t, uint16_t>>& nodes,
                       const std::function<void(_mib_asc_entry_t&)>& fill, bool stopAtFailure);

    int DeleteEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    int ProcessSetRequest(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    int ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                        _nms_buffer_t& buf) override;
    int SendAnswer(NmsMailboxMsg& msg, const _nms_message_header_t& hdr, _NmsOperationType_t op,
                   _NmsOperationStatus_t status, const _mib_asc_entry_t* record);
    int GetEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf, bool all);
    int SendGetResponse(NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                        _mib_asc_entry_t* record, _NmsOperationStatus_t status, uint16_t more);
    int ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf);
    void MarkAvail(uint16_t nodeId, NmsAvailabilityStatus_t status);

    std::map<uint16_t, std::string> m_Names;
};

}  // namespace Quor

#endif

// WncAscMgr: the module of class 19, the table of remote controller nodes learned from
// discovery.  A node keeps its management id across restarts and new transport ids (it
// is known by its serial number); when it shows up its state, interfaces and addresses
// are fetched from its configuration manager (mailbox 29).
#ifndef QUOR_WNC_CFGAGENT_NODES_WNCASCMGR_H
#define QUOR_WNC_CFGAGENT_NODES_WNCASCMGR_H

#include <map>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_asc_entry_mib.h"

struct kvm;

namespace Quor {

class WncAscMgr : public WncCmBase {
  public:
    static WncAscMgr* Instance();
    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    void StateChange(int16_t commNodeId, int state, kvm* list);
    uint16_t FindNmsNodeId(uint16_t commNodeId, bool anyAvailability);
    uint16_t FindCommNodeId(uint16_t nodeId);
    bool IsNodeInService(uint16_t nodeId);
    char* GetNameDescr(uint16_t nodeId, char* buffer, size_t length);
    int Upload(const _mib_asc_entry_t& record);
    int SendGetRequestToAsc(uint16_t nodeId, uint16_t commNodeId);

  private:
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

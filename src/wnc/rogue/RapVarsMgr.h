// RapVarsMgr: the controller-wide rogue-AP settings (class 6) as the agent's configuration
// manager sends them; detection, mitigation mode, rogue log, ageing, mitigating APs,
// minimum RSSI and channel lists, read by the other managers through the getters.
#ifndef QUOR_WNC_ROGUE_RAPVARSMGR_H
#define QUOR_WNC_ROGUE_RAPVARSMGR_H

#include "RapMgrBase.h"

namespace Quor {

class RapVarsMgr : public RapMgrBase {
  public:
    int Init(UcommMailBox* mailbox) override;
    int SendGetRequest();

    bool IsDetectionOn() const { return m_Vars.m_Detection == NMS_ON; }
    bool IsLogOn() const { return m_Vars.m_Log == NMS_ON; }
    bool IsMitigationOn() const { return m_Vars.m_Block != BLOCK_NONE; }
    bool IsBlockSelected() const { return m_Vars.m_Block == BLOCK_SELECTED; }
    bool IsBlockAll() const { return m_Vars.m_Block == BLOCK_ALL; }
    bool IsBlockWiredRogue() const { return m_Vars.m_Block == WIRED_ROGUE; }
    uint32_t GetAging() const { return m_Vars.m_Aging; }
    uint32_t GetMitigateAps() const { return m_Vars.m_MitigateAps; }
    int8_t GetMinRssi() const { return m_Vars.m_MinRSSI; }
    bool IsChannelInMitigateList(uint32_t channel) const;

    int ModifyRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                        _nms_buffer_t& buf) override;
    int ProcessGet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGetAll(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) override;

  private:
    int SendReply(const NmsMailboxMsg& msg, _nms_message_header_t hdr,
                  const _mib_rogueap_vars_t* rec);
    void Dump(const _mib_rogueap_vars_t& rec);
    void LogLine(const char* format, const char* on);

    _mib_rogueap_vars_t m_Vars{};
    _mib_rogueap_vars_t m_Reply{};
};

RapVarsMgr* GetRapVarsMgr();

}  // namespace Quor

#endif

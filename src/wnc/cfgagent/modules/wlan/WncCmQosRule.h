// WncCmQosRule: the module of class 35, the traffic-classification rules of the QoS
// engine.  Changes are validated here and forwarded as raw rule messages to the rule
// classifier (mailbox 13) and the flow detector of the rule's protocol; the table changes
// only when the classifier confirms.  GET and GET-ALL are answered from the table.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMQOSRULE_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMQOSRULE_H

#include <pthread.h>
#include <stdint.h>

#include <map>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

// The rule message: the 56-byte header and the 153-byte raw record.
constexpr unsigned kQosRuleMsgSize = 209;
constexpr unsigned kQosRuleRawSize = kQosRuleMsgSize - NMS_MSG_HDR_SIZE;

// The raw record at p (kQosRuleRawSize bytes): numbers little-endian, the four addresses in
// network order, the filter-id text as a 4-byte handle.
void PutRawQosRule(uint8_t* p, const _mib_qos_rule_t& rule, uint32_t handle);
// Reads it back (the text left null); the handle it carries.
uint32_t GetRawQosRule(const uint8_t* p, _mib_qos_rule_t& rule);

class WncCmQosRule : public WncCmBase {
  public:
    static WncCmQosRule* Instance();
    WncCmQosRule();
    ~WncCmQosRule() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                           _nms_buffer_t& buf) override;
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    bool IfKeyExists(const _mib_qos_rule_t& rule);
    bool IfExists(const _mib_qos_rule_t& rule);
    static bool CheckFieldMask(uint64_t mask);
    // Texts kept behind handles (for tests).
    size_t KeptTextCount();

  protected:
    void ForwardEnded(uint16_t txid) override;

  private:
    // Sends the rule (host-order record) with the header hdr to the flow detector of its
    // protocol and to the classifier, which keeps requester waiting; the result of the send
    // to the classifier.  A failed send answers the requester SEND_ERROR.
    int SendRule(const _nms_message_header_t& hdr, const _mib_qos_rule_t& rule,
                 NmsMailboxMsg* requester);
    int SendQosReply(NmsMailboxMsg& requester, _nms_message_header_t hdr,
                     const _mib_qos_rule_t& rule);
    int Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _NmsOperationStatus_t status,
               const char* text, const _mib_qos_rule_t& rule);
    // SendQosReply as the shared answers call it.
    auto Sender() {
        return [this](NmsMailboxMsg& m, const _nms_message_header_t& h, const _mib_qos_rule_t& r) {
            return SendQosReply(m, h, r);
        };
    }
    int Create(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _mib_qos_rule_t& rule);
    int Set(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    // Reads the stored row of id into rule (its text copied into text); false when absent.
    bool FetchRow(uint32_t id, _mib_qos_rule_t& rule, std::string& text);
    uint32_t KeepText(const char* text);
    std::string TextOf(uint32_t handle);

    pthread_mutex_t m_TextLock;
    std::map<uint32_t, std::string> m_Texts;   // by handle
    std::map<uint16_t, uint32_t> m_TxHandles;  // handle of each forwarded message
    uint32_t m_NextHandle = 1;
};

}  // namespace Quor

#endif

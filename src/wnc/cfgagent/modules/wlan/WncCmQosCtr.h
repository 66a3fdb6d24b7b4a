// WncCmQosCtr: the module of class 34, the codec translation rules.  A rule goes to the
// flow detector of its protocol (SIP 17, H.323 16), whose answer completes the request and
// is applied to the table; the detectors' own rules are merged in as default rules.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMQOSCTR_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMQOSCTR_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

// The codec rule message: the 56-byte header and the record as the codec writes it.
constexpr unsigned kQosCtrMsgSize = 112;

class WncCmQosCtr : public WncCmBase {
  public:
    static WncCmQosCtr* Instance();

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
    int ProcessOtherEvent(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                          _nms_buffer_t& buf) override;
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // The id of the rule with this codec and protocol; 0 when there is none.
    int IfExists(int codec, int protocol);
    static bool CheckFieldMask(uint64_t mask);
    // The smallest id from 1 up that no rule uses.
    uint32_t FindNextAvailId();
    // Asks the protocol's detector for its default rule of the codec.
    int SendDefaultCodecRequest(int codec, int protocol);

  private:
    int SendRule(_nms_message_header_t hdr, const _mib_qos_codec_transl_rule_t& rec,
                 NmsMailboxMsg* requester);
    int SendQosReply(NmsMailboxMsg& requester, _nms_message_header_t hdr,
                     const _mib_qos_codec_transl_rule_t& rec);
    int Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _NmsOperationStatus_t status,
               const char* text, const _mib_qos_codec_transl_rule_t& rec);
    // SendQosReply as the shared answers call it.
    auto Sender() {
        return [this](NmsMailboxMsg& m, const _nms_message_header_t& h,
                      const _mib_qos_codec_transl_rule_t& r) { return SendQosReply(m, h, r); };
    }
    int Create(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
               const _mib_qos_codec_transl_rule_t& rec);
    int Set(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
            const _mib_qos_codec_transl_rule_t& rec);
    int SendHeader(short mailbox, _NmsOperationType_t op);
};

}  // namespace Quor

#endif

// WncCmQosVars: the module of class 5, the controller-wide QoS settings, one row.  A SET
// is validated, merged with the stored row and pushed to the QoS daemons; the table
// changes when the resource manager (mailbox 15) confirms.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMQOSVARS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMQOSVARS_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

// The settings message: the 56-byte header and the record as the codec writes it.
constexpr unsigned kQosVarsMsgSize = 144;

class WncCmQosVars : public WncCmBase {
  public:
    static WncCmQosVars* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                           _nms_buffer_t& buf) override;
    int ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) override;
    int ModifyRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // The stored IP proxy type (an NmsIpProxyType_t value); 0 without a row.
    int GetIpProxyType();

  private:
    // Sends the settings (header hdr, record rec) to 17, 16, 15, 13 and 27; only the send to
    // 15 keeps requester waiting.  The result of the send to 27; that of the send to 15
    // into rmResult.
    int SendVars(const _nms_message_header_t& hdr, const _mib_qos_vars_t& rec,
                 NmsMailboxMsg* requester, int* rmResult = nullptr);
    int SendQosReply(NmsMailboxMsg& requester, _nms_message_header_t hdr,
                     const _mib_qos_vars_t& rec);

    _mib_qos_vars_t m_Vars{};  // the settings being sent
};

}  // namespace Quor

#endif

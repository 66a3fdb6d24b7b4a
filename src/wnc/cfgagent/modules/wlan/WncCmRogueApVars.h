// WncCmRogueApVars: the rogue-detection settings (class 6), one row.  A SET is validated
// and forwarded to the rogue-AP manager (mailbox 69); when it confirms, the row changes,
// the settings go to every online AP and the requester gets the manager's answer.  The
// radio manager reads the scanning channels of a band here, the alarm handler the aging
// time.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMROGUEAPVARS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMROGUEAPVARS_H

#include <stdint.h>

#include <atomic>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmRogueApVars : public WncCmBase {
  public:
    static WncCmRogueApVars* Instance();

    // Loads or creates the row and sends the settings to the rogue-AP manager.
    int Init(UcommMailBox* localMailbox) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    // GET-RESPONSE with UNSUPPORTED and an all-zero record, whatever the request.
    int ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) override;
    // Reads and checks a SET's record into the outgoing record: 0, or 0xFFF50007 with the
    // operator's text in ErrorText(), or 0xFFF50008 without a row.
    int ModifyRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // The rogue-AP manager confirmed a SET: the kept request's change is applied.
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // The scanning channels of the band (ATS_B_MODE and ATS_G_MODE bits: 1 to 14, the
    // ATS_A_MODE bit: above 14) into the 256 bytes of out, in stored order; 0xFFF50007 for
    // a null out.
    int GetScanningChannelList(NmsAtsIfModeType_t band, unsigned char* out);
    uint32_t getAging() const { return m_Aging.load(); }
    const std::string& ErrorText() const { return m_ErrorText; }

  private:
    WncCmRogueApVars();
    // The SET-RESPONSE of a refused request, with the request as read.
    int SendVarsReply(NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                      _NmsOperationStatus_t status, const _mib_rogueap_vars_t& rec,
                      const char* text);
    // The current settings from the row (mitigation channels from the country profile);
    // false without a row.
    bool LoadCurrent();
    // Applies a confirmed change (the record as validated) to the row and the settings.
    _NmsOperationStatus_t Apply(_mib_rogueap_vars_t& rec);

    _nms_message_header_t m_OutHeader;
    _mib_rogueap_vars_t m_Out;      // the settings sent at start, then the last SET read
    _mib_rogueap_vars_t m_Current;  // mirrors the row, every mask bit set
    std::atomic<uint32_t> m_Aging{60};
    std::string m_ErrorText;
    NmsMailboxMsg* m_Confirming = nullptr;  // the kept request of the answer being applied
};

}  // namespace Quor

#endif

// WncCmPacketCapture: the module of class 117, named packet-capture profiles in
// NosPacketCapture.  A profile names its APs ("all" or AP ids) and how they capture and
// where they send the frames; every change goes to the APs it concerns, to the SNMP agent
// and to the audit line.  An AP's own GET-ALL gets the profiles that name it.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMPACKETCAPTURE_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMPACKETCAPTURE_H

#include <stdint.h>

#include <map>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

// The stored profiles that apply to each AP, from one read of the table.
struct PacketCaptureCounts {
    int all = 0;                  // profiles naming "all"
    std::map<int32_t, int> byAp;  // the others, by the AP ids their lists name
    int For(int32_t apId) const {
        auto it = byAp.find(apId);
        return all + (it == byAp.end() ? 0 : it->second);
    }
};

class WncCmPacketCapture : public WncCmBase {
  public:
    static constexpr int kMaxOtherProfiles = 3;  // an AP may have at most four profiles
    static constexpr size_t kMaxText = 255;      // AP list, filter and interface list

    static WncCmPacketCapture* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    bool IsProfileExists(const _mib_packet_capture_profile_t& profile);
    // The checks of a request (its connectivity mode may clear the other mode's fields);
    // false with one message in error when one fails.
    bool ValidateProfile(_mib_packet_capture_profile_t& profile, char (&error)[128]);
    // The stored profiles applying to each AP, the one named leaveOut (if any) left out.
    static PacketCaptureCounts CountProfiles(const char* leaveOut);
    static int GetTotalProfilesForAp(uint16_t apId, const char* leaveOut);
    int SendPcapCaptureReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                             const _mib_packet_capture_profile_t& profile);
    // The change to the SNMP agent (1, 0, 27).
    int ForwardAvcNotif(int16_t nodeType, int16_t nodeInstance, uint32_t sessionId,
                        uint32_t transactionId, uint16_t instanceId,
                        const _mib_packet_capture_profile_t& profile, _NmsOperationType_t operation,
                        int16_t mailbox);
    // Heap copies of the four texts (0, or the first failure); their release.
    static int MakeCopy(_mib_packet_capture_profile_t& profile);
    static void DeallocateEntry(_mib_packet_capture_profile_t& profile);
    static void Display(const _mib_packet_capture_profile_t& profile);

  private:
    WncCmPacketCapture() = default;
    // Reads a change's profile and turns the header into the answer's; false, with the
    // refusal sent and its result in result, when the record cannot be read.
    bool ReadChange(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                    _mib_packet_capture_profile_t& profile, int& result);
    void NotifySnmp(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                    const _mib_packet_capture_profile_t& profile, _NmsOperationType_t operation);
};

}  // namespace Quor

#endif

// WncCmApSwap: the module of class 80, the AP replacements an operator entered: each row
// names the serial number (MAC text, canonical form) of a replaced AP and that of the unit
// that replaces it.  When the new unit is discovered, node management gives it the old
// AP's node id and removes the row.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMAPSWAP_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMAPSWAP_H

#include <stdint.h>

#include <string>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmApSwap : public WncCmBase {
  public:
    static WncCmApSwap* Instance();
    // Room for "aa:bb:cc:dd:ee:ff" and its terminator.
    static constexpr size_t kMacTextSize = 18;
    // The module's MAC texts are held as large as the table's MAC keys they are copied into.
    static constexpr size_t kMacKeySize = 19;

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

    // The checks of a create or update: 0, 0xFFF50007 or 0xFFF50015 with the operator's
    // text in error.
    int ValidateSerialNumber(const _mib_ap_swap_t& rec, std::string& error);
    // Inserts the row: 0, 0xFFF50014 (a row for the AP exists) or 0xFFF5000A.
    int CreateInDb(const _mib_ap_swap_t& rec);
    // "aa:bb:cc:dd:ee:ff" from any MAC text convertEthernetAddrToBinary reads: 0,
    // 0xFFF50009 (null argument, size below 18) or 0xFFF50007 (no MAC address).
    static int ConvertFullEthernetMacToString(const char* mac, char* buffer, uint32_t size);

    // The serial number of the AP that newSerial replaces: 0, 0xFFF50008 when no row
    // names it, 0xFFF50009 for a null text.
    int GetOldApSwap(const char* newSerial, std::string& oldSerial);
    // Deletes the swap row of that replaced serial number.
    int DeleteSwapEntry(const char* oldSerial);

    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_ap_swap_t& rec);
    void Dump(const _mib_ap_swap_t& rec) const;

  private:
    WncCmApSwap() = default;
    // The update of an existing row (SET and CREATE_UPDATE): its status.
    _NmsOperationStatus_t UpdateRow(_mib_ap_swap_t& rec, bool audit, uint32_t operation);
    // Reads the request's record, requires the mask bits and (check) runs the checks of a
    // create or update; false when it has answered the request (the send's result in sent).
    bool ReadRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                     uint64_t required, bool check, _mib_ap_swap_t& rec, int& sent);
    // ReadRequest for a request keyed by the current AP's MAC, which it also writes as text
    // into current; false when it has answered the request.
    bool ReadKeyedRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                          bool check, _mib_ap_swap_t& rec, char (&current)[kMacKeySize], int& sent);
    // Inserts the row, writes the audit line and answers.
    int Insert(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _mib_ap_swap_t& rec,
               uint32_t operation);
};

}  // namespace Quor

#endif

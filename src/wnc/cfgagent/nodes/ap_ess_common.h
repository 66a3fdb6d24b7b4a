// Helpers shared by the AP manager's ESS-AP binding, service and edited-BSSID files.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_ESS_COMMON_H
#define QUOR_WNC_CFGAGENT_NODES_AP_ESS_COMMON_H

#include <stdint.h>
#include <string.h>

#include <string>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_all_mibs.h"

namespace Quor::EssAts {

constexpr int32_t kEntryExists = static_cast<int32_t>(0xFFF50015);
constexpr int32_t kDependNotConfigured = static_cast<int32_t>(0xFFF50012);

// Requests and answers to an AP: reliable, 20 resends.
const Options_t* ApReliableOptions();

// The text of a record's name field (empty for null).
inline std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}
inline bool SameMac(const NmsMacAddress_t& a, const NmsMacAddress_t& b) {
    return memcmp(a.data, b.data, 6) == 0;
}
inline bool ZeroMac(const NmsMacAddress_t& a) {
    static const uint8_t z[6] = {};
    return memcmp(a.data, z, 6) == 0;
}
// An ESS name in a service record's byte array, and back.
inline void SetEssName(NmsByteArray_t& a, const char* name) {
    memset(&a, 0, sizeof a);
    size_t n = name ? strnlen(name, NMS_BYTE_ARRAY_SIZE) : 0;
    if (n > 0)
        memcpy(a.m_Buf, name, n);
    a.m_Length = static_cast<uint32_t>(n);
}
inline std::string EssName(const NmsByteArray_t& a) {
    size_t n = a.m_Length < NMS_BYTE_ARRAY_SIZE ? a.m_Length : NMS_BYTE_ARRAY_SIZE;
    std::string s(reinterpret_cast<const char*>(a.m_Buf), n);
    s.resize(strnlen(s.c_str(), s.size()));
    return s;
}
// "%x:%x:..." for traces.
std::string MacText(const uint8_t* mac);

// Appends the audit text of a successful change to the configuration manager's buffer.
void AuditLine(NmsClassType_t cls, _NmsOperationType_t op, void* rec, const void* old);

// Whether the AP manager has its mailbox (mbx); when it has not, traces that the request
// fn came too early.
bool ManagerReady(const UcommMailBox* mbx, const char* fn);

// Sends the bytes of buf to the requester: reliable to an AP, else unreliable; then yields.
// Secure asks the transport to encrypt them with the route's session key.
int32_t SendToRequester(UcommMailBox* mbx, const NmsMailboxMsg& requester, _nms_buffer_t& buf,
                        bool secure = false);

}  // namespace Quor::EssAts

#endif

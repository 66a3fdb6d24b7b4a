// What every part of the rogue-AP manager shares: its trace flags (region 0x0b), its error
// descriptor, the result codes, the clock of the rogue table and the text helpers.
#ifndef QUOR_WNC_ROGUE_RAP_COMMON_H
#define QUOR_WNC_ROGUE_RAP_COMMON_H

#include <stdint.h>
#include <string.h>

#include <string>

#include "nms/nms_mib.h"
#include "quor_debug.h"
#include "util/printable_text.h"

namespace Quor {

#define RAP_TRACE_FLAGS(X)                            \
    X(RAP_TR_PROCESSING, 0x01, "Rogue AP processing") \
    X(RAP_TR_MESSAGING, 0x02, "Rogue AP messaging")   \
    X(RAP_TR_ENTER_EXIT, 0x04, "Rogue AP Enter/Exit") \
    X(RAP_TR_MITIGATION, 0x08, "Rogue AP Mitigation") \
    X(RAP_TR_AUDIT, 0x10, "Rogue AP Audit")           \
    X(RAP_TR_DEBUG, 0x20, "Rogue Debug")              \
    X(RAP_TR_IDS_IPS, 0x40, "Rogue Debug IDS-IPS")

QTRACE_DECLARE_FLAGS(RAP_TRACE_FLAGS)
extern TraceMaskArrayGlobal_t RapGlobalMask;
extern const Error_t RapError;

// Registers the trace data ("rap_default.trc" and the flag array), printing the failures.
void RapTraceInit();

#define RAP_TRACE(flag, ...)                        \
    do {                                            \
        if (mtrflag(&(flag), 0))                    \
            qtrace_uncond(&(flag), 0, __VA_ARGS__); \
    } while (0)
#define RAP_ERROR(...) QError(&RapError, 0, __VA_ARGS__)

constexpr int QRET_FAILED = -131071;
// Results of the managers' sends.
constexpr int kRapOtherError = 3;
constexpr int kRapSendError = 4;

// The rogue table's clock in seconds.  ROGUED_SECOND_MS=N in the environment makes one of
// its seconds N milliseconds long, so that tests of the ageing run in seconds.
uint32_t RapNow();
// The length of one of those seconds in milliseconds (1000 unless the environment says).
uint32_t RapSecondMs();

// "aa:bb:cc:dd:ee:ff".
std::string RapMac(const uint8_t* mac);
inline std::string RapMac(const NmsMacAddress_t& mac) {
    return RapMac(mac.data);
}
inline bool SameMac(const NmsMacAddress_t& a, const NmsMacAddress_t& b) {
    return memcmp(a.data, b.data, 6) == 0;
}

// Ordered keys of 6-byte MAC addresses (byte order).
struct MacLess {
    bool operator()(const NmsMacAddress_t& a, const NmsMacAddress_t& b) const {
        return memcmp(a.data, b.data, 6) < 0;
    }
};

// Reads one record of a received message into rec when the payload still holds all of it:
// false when no byte is left or the record ran past the held bytes, whatever the header's
// record count said.
template <class Record>
bool RapReadHeld(_nms_buffer_t& buf, void (*read)(_nms_buffer_t*, Record*), Record& rec) {
    memset(&rec, 0, sizeof rec);
    if (NmsBufRemains(&buf) == 0)
        return false;
    read(&buf, &rec);
    return NmsBufPos(&buf) <= NmsBufSize(&buf);
}

}  // namespace Quor

#endif

// The AP statistics monitors: the AP interface table (one entry per AP radio, 300
// buckets by AP id) filled from the agent's AP list, and the checks of the 802.11
// interface statistics and of the RN20 and RN30 radio diagnostics against their rules.
#ifndef QUOR_WNC_DIAG_DIAG_APSTATS_H
#define QUOR_WNC_DIAG_DIAG_APSTATS_H

#include <stdint.h>

#include "nms/nms_mib.h"

namespace Quor {

constexpr int kDiagApIfBuckets = 300;

// The serial number text as six bytes ("0a:1b:2c:3d:4e:5f", one-digit bytes allowed):
// 0, or -131071 when it is null or not six hexadecimal bytes.
int32_t ConvertSerialNumberToBinary(const char* text, uint8_t out[6]);

// The table; the callers of add, remove and find hold g_Diag.apIfLock.
int Diag_addApIf(uint32_t apId, uint8_t radio, const uint8_t serial[6]);
int Diag_removeApIf(uint32_t apId, uint8_t radio);
struct DiagApIfEntry* Diag_findApIf(uint32_t apId, uint8_t radio);

// One record of each class (they take the table's lock themselves).
void Diag_noteApEntry(const _mib_ats_entry_t& entry);
void Diag_checkApIfStats(const _mib_if_802_11_stats_t& stats);
void Diag_checkRn20Stats(const _mib_rf6_diag_stats_t& stats);
void Diag_checkRn30Stats(const _mib_rn30_diag_stats_t& stats);

// The 56-byte GET_ALL request of a class.
void Diag_buildApStatsRequest(uint32_t classType, uint8_t out[56]);

}  // namespace Quor

#endif

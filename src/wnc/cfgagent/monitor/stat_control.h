// The control flag of statistics notifications and daemon answers: 1 adds the received
// value, 2 subtracts it (never below 0), 4 replaces it; the first set bit in that order
// decides, none leaves the value alone.  Sums wrap at the field's width.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STAT_CONTROL_H
#define QUOR_WNC_CFGAGENT_MONITOR_STAT_CONTROL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace Quor {

enum : uint32_t { kStatAdd = 1, kStatSubtract = 2, kStatReplace = 4 };

template <class T>
T ApplyControlFlag(T stored, T received, uint32_t flag) {
    if (flag & kStatAdd)
        return static_cast<T>(stored + received);
    if (flag & kStatSubtract)
        return received > stored ? T(0) : static_cast<T>(stored - received);
    if (flag & kStatReplace)
        return received;
    return stored;
}

// The same on a field of width T at offset `at` of two packed records (copied bytewise, as
// packed fields may lie at any address).
template <class T>
void ApplyControlFlagAt(void* stored, const void* received, size_t at, uint32_t flag) {
    T a, b;
    memcpy(&a, static_cast<const char*>(stored) + at, sizeof a);
    memcpy(&b, static_cast<const char*>(received) + at, sizeof b);
    a = ApplyControlFlag<T>(a, b, flag);
    memcpy(static_cast<char*>(stored) + at, &a, sizeof a);
}

}  // namespace Quor

#endif

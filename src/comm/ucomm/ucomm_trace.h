// Trace and error lines of the mailbox library.
#ifndef QUOR_COMM_UCOMM_UCOMM_TRACE_H
#define QUOR_COMM_UCOMM_UCOMM_TRACE_H

#include "comm/comm_qtraces.h"
#include "quor_debug.h"

// One trace line on the communication module's flag, written only while it is on.
#define UCOMM_TRACE(flag, ...)                      \
    do {                                            \
        if (mtrflag(&(flag), 0))                    \
            qtrace_uncond(&(flag), 0, __VA_ARGS__); \
    } while (0)

namespace Quor {

// Error descriptors of the communication module (module 3, global context).
inline constexpr Error_t kUcommErrMailbox = {MODULE_COMMUNICATION, CONTEXT_GLOBAL,
                                             SEV_ERROR_RECOVERABLE, 2};
inline constexpr Error_t kUcommErrManager = {MODULE_COMMUNICATION, CONTEXT_GLOBAL,
                                             SEV_ERROR_CRITICAL, 3};
inline constexpr Error_t kUcommErrSend = {MODULE_COMMUNICATION, CONTEXT_GLOBAL,
                                          SEV_ERROR_RECOVERABLE, 5};
inline constexpr Error_t kUcommErrThread = {MODULE_COMMUNICATION, CONTEXT_GLOBAL,
                                            SEV_ERROR_CRITICAL, 6};

}  // namespace Quor

#endif

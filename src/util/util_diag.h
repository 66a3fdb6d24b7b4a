/*
 * Where the utilities of this folder send their error and trace lines.
 *
 * Everything goes through these two calls so that the lines can move to the
 * trace facility (QError with the descriptor {MODULE_NMS, CONTEXT_GLOBAL,
 * SEV_ERROR_RECOVERABLE, 2}, QTrace on the named flag) in one place.  Both write one
 * line to standard error: this library lies below the trace client, which links it, and
 * programs that do not link the trace client (the kernel host, the traffic-control
 * library) use these utilities too.
 */
#ifndef QUOR_SRC_UTIL_UTIL_DIAG_H
#define QUOR_SRC_UTIL_UTIL_DIAG_H

namespace Quor::UtilDiag {

enum class TraceFlag {
    Nms,           // NMS_TRFLG
    NmsConfigMgr,  // NMS_CONFIGMGR_TRFLG
};

void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(TraceFlag flag, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace Quor::UtilDiag

#endif

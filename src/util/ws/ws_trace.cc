// The web server's trace flags (region 0x12) and its error descriptor.
#include <cstdio>

#include "ws_server.h"

#define QTRACE_REGION 12

namespace Quor::Ws {

#define WS_TRACE_FLAGS(X)                               \
    X(WS_INIT_TRFLAG, 0x1, "Web Server Init")           \
    X(WS_CFG_TRFLAG, 0x2, "Web Server Config")          \
    X(WS_AUTH_TRFLAG, 0x4, "Web Server Authentication") \
    X(WS_DEBUG_TRFLAG, 0x8, "Web Server Debug")

QTRACE_DEFINE_GLOBAL_ARRAY(WsTraceMask, pWsTrFlags, "Web Server subsystem Global Flags", MODULE_WS,
                           WS_TRACE_FLAGS)

QTRACE_DATA(QTRACE_REGION) static char kWsTraceFile[] = "webserver_default.trc";

const Error_t WebServerError = {MODULE_WS, CONTEXT_GLOBAL, SEV_ERROR_CRITICAL, 1};

int ws_qtrace_init() {
    int rc = trace_init(kWsTraceFile);
    if (rc != 0)
        printf("ERROR: trace_init() returned %d while initializing a Web Server process.\n", rc);
    int reg = trace_register_array(&WsTraceMask.hdr, 0);
    if (reg != 0)
        printf(
            "ERROR: trace_register_array() for the web server mask returned %d while "
            "initializing ws process.\n",
            reg);
    return rc != 0 ? rc : reg;
}

int ws_qtrace_cleanup() {
    int rc = trace_deregister_array(&WsTraceMask.hdr);
    if (rc != 0)
        printf(
            "ERROR: trace_deregister_array() for the comm global mask returned %d while "
            "exiting the ws process.\n",
            rc);
    return rc;
}

}  // namespace Quor::Ws

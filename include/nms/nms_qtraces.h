/*
 * Trace flags and error descriptors of the management processes (region 9).
 */
#ifndef QUOR_NMS_NMS_QTRACES_H
#define QUOR_NMS_NMS_QTRACES_H

#include "quor_debug.h"

#define NMS_TRACE_FLAGS(X)                                                           \
    X(NMS_RXMSG_TRFLG, 0x00000001, "NMS Rx Message")                                 \
    X(NMS_TXMSG_TRFLG, 0x00000002, "NMS Tx Message")                                 \
    X(NMS_TRFLG, 0x00000004, "NMS Common")                                           \
    X(NMS_AGENT_TRFLG, 0x00000008, "NMS Agent")                                      \
    X(NMS_CONFIGMGR_TRFLG, 0x00000010, "NMS Configuration Manager")                  \
    X(NMS_ALARMHANDLER_TRFLG, 0x00000020, "NMS Alarm Handler")                       \
    X(NMS_STATMGR_TRFLG, 0x00000040, "NMS Statistics Manager")                       \
    X(NMS_STATEMGR_TRFLG, 0x00000080, "NMS State Manager")                           \
    X(NMS_STAMGR_TRFLG, 0x00000100, "NMS Station Manager")                           \
    X(NMS_SVCMGR_TRFLG, 0x00000200, "NMS Service Manager")                           \
    X(NMS_ROGUEMGR_TRFLG, 0x00000400, "NMS Rogue Manager")                           \
    X(NMS_SYSLOG_TRFLG, 0x00001000, "NMS Syslog Manager")                            \
    X(NMS_DBMGR_TRFLG, 0x00000800, "NMS Database Manager")                           \
    X(NMS_INOUT_TRFLG, 0x00010000, "NMS Common Enter/Exit")                          \
    X(NMS_AGENT_INOUT_TRFLG, 0x00020000, "NMS Agent Enter/Exit")                     \
    X(NMS_CONFIGMGR_INOUT_TRFLG, 0x00040000, "NMS Configuration Manager Enter/Exit") \
    X(NMS_ALARMHANDLER_INOUT_TRFLG, 0x00080000, "NMS Alarm Handler Enter/Exit")      \
    X(NMS_STATMGR_INOUT_TRFLG, 0x00100000, "NMS Statistics Manager Enter/Exit")      \
    X(NMS_DEBUG_TRFLG, 0x00200000, "NMS Debug")                                      \
    X(NMS_RAP_TRFLG, 0x00800000, "NMS-IDS-IPS")                                      \
    X(NMS_STATEMGR_INOUT_TRFLG, 0x01000000, "NMS State Manager Enter/Exit")          \
    X(NMS_STAMGR_INOUT_TRFLG, 0x02000000, "NMS Station Manager Enter/Exit")

extern "C" {
QTRACE_DECLARE_FLAGS(NMS_TRACE_FLAGS)
extern TraceMaskArrayGlobal_t NmsMask;
extern TraceFlag_t* pNmsTrFlags[];
/* Error descriptors of the management module. */
extern Error_t gNmsWarning;       /* {MODULE_NMS, CONTEXT_GLOBAL, SEV_WARNING, 1} */
extern Error_t gNmsError;         /* {MODULE_NMS, CONTEXT_GLOBAL, SEV_ERROR_RECOVERABLE, 2} */
extern Error_t gNmsCriticalError; /* {MODULE_NMS, CONTEXT_GLOBAL, SEV_ERROR_CRITICAL, 3} */
}

/* trace_init("nms_default.trc"), then registers NmsMask with mask 0. */
int nms_qtrace_init();

#endif

/* The appliance kernel's trace call: a module's flag record and QTrace, which writes
 * the line to the kernel log while the flag is on. */
#ifndef _QUOR_LINUX_QUOR_QTRACE_H
#define _QUOR_LINUX_QUOR_QTRACE_H

#include <linux/types.h>

/* Values of the system's module and context enumerations that kernel flags use. */
typedef enum { KMODULE_COMMUNICATION = 3, KMODULE_IP = 4 } KModuleType_t;
typedef enum { KCONTEXT_GLOBAL = 0 } KContextType_t;

typedef struct {
    u32 bitValue; /* non-zero: the flag is on */
    KModuleType_t module;
    KContextType_t contextType;
    const char* pDescription;
} TraceFlag_t;

QUOR_KAPI_BEGIN
/* "<6>DESCRIPTION: text" in the kernel log while flag->bitValue is non-zero. */
void QTrace(const TraceFlag_t* flag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
QUOR_KAPI_END

#endif

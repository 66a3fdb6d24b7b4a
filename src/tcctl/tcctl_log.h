/* Helpers shared by the dumpers; not exported. */
#ifndef TCCTL_TCCTL_LOG_H
#define TCCTL_TCCTL_LOG_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

/* The address of a printed object, in the form the dumpers print it. */
#define QADDR(p) ((unsigned long)(uintptr_t)(p))

__attribute__((visibility("hidden"))) void qtc_vprefix(FILE* f, const char* fmt, va_list ap);

/* Prints a dumper's leading text: its format and the further arguments. */
#define QTC_PREFIX(f, fmt)            \
    do {                              \
        va_list ap_;                  \
        va_start(ap_, fmt);           \
        qtc_vprefix((f), (fmt), ap_); \
        va_end(ap_);                  \
    } while (0)

#endif

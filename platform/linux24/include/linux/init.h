/* Module entry points. */
#ifndef _QUOR_LINUX_INIT_H
#define _QUOR_LINUX_INIT_H

#include <linux/types.h>

/* Section markers of kernel code (the C++ library uses these names itself). */
#ifndef __cplusplus
#define __init
#define __exit
#define __initdata
#define __exitdata
#define __devinit
#define __devexit
#endif

QUOR_KAPI_BEGIN
extern int init_module(void) __attribute__((visibility("default")));
extern void cleanup_module(void) __attribute__((visibility("default")));
QUOR_KAPI_END

/* module_init(fn): fn becomes the module's load entry, as insmod calls it. */
#define module_init(fn) int init_module(void) __attribute__((alias(#fn)));
#define module_exit(fn) void cleanup_module(void) __attribute__((alias(#fn)));

#endif

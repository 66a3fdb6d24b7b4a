#ifndef _QUOR_ASM_SYSTEM_H
#define _QUOR_ASM_SYSTEM_H
#include <linux/spinlock.h>
#define mb() __sync_synchronize()
#define rmb() __sync_synchronize()
#define wmb() __sync_synchronize()
#endif

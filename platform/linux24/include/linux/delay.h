#ifndef _QUOR_LINUX_DELAY_H
#define _QUOR_LINUX_DELAY_H
#include <linux/types.h>
QUOR_KAPI_BEGIN
void udelay(unsigned long usecs);
void mdelay(unsigned long msecs);
QUOR_KAPI_END
#endif

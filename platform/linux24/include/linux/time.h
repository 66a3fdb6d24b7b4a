#ifndef _QUOR_LINUX_TIME_H
#define _QUOR_LINUX_TIME_H

#include <linux/types.h>
#include <sys/time.h>

QUOR_KAPI_BEGIN
void do_gettimeofday(struct timeval* tv);
extern struct timezone sys_tz;
QUOR_KAPI_END

#endif

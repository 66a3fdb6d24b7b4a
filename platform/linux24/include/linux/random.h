#ifndef _QUOR_LINUX_RANDOM_H
#define _QUOR_LINUX_RANDOM_H
#include <linux/types.h>
QUOR_KAPI_BEGIN
void get_random_bytes(void* buf, int nbytes);
QUOR_KAPI_END
#endif

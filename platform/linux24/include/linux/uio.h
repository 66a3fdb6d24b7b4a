#ifndef _QUOR_LINUX_UIO_H
#define _QUOR_LINUX_UIO_H

#include <linux/types.h>
#include <sys/uio.h>

QUOR_KAPI_BEGIN
/* Copies len bytes out of / into an I/O vector, advancing it; 0 or -EFAULT. */
int memcpy_fromiovec(unsigned char* kdata, struct iovec* iov, int len);
int memcpy_toiovec(struct iovec* iov, unsigned char* kdata, int len);
QUOR_KAPI_END

#endif

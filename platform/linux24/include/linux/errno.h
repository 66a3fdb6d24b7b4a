#ifndef _QUOR_LINUX_ERRNO_H
#define _QUOR_LINUX_ERRNO_H
/* The host's errno numbers are Linux's.  The C library's <errno.h> includes this
 * header name as well, so the host's own comes first. */
#include <errno.h>
#include_next <linux/errno.h>
#endif

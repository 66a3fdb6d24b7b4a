// Exact reads and writes of a descriptor: a loop over read/write that goes on after
// EINTR and short transfers, for stream sockets that carry fixed-size records.
#ifndef QUOR_UTIL_EXACT_IO_H
#define QUOR_UTIL_EXACT_IO_H

#include <stddef.h>
#include <sys/types.h>

// Reads until n bytes have come or the peer closed; the bytes read, or -1 on an error
// (a receive time-out of the socket included).
ssize_t np1readn(int fd, void* buf, size_t n);
// Writes all n bytes; n, or -1 on an error.
ssize_t np1writen(int fd, const void* buf, size_t n);

#endif

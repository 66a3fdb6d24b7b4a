/* Socket addresses, message headers and flags as kernel code sees them. */
#ifndef _QUOR_LINUX_SOCKET_H
#define _QUOR_LINUX_SOCKET_H

#include <linux/types.h>
#include <linux/uio.h>
#include <sys/socket.h> /* struct sockaddr, struct msghdr, MSG_*, SOL_SOCKET, SO_* */

#ifndef AF_QUOR_KPOST
#define AF_QUOR_KPOST 30
#define PF_QUOR_KPOST AF_QUOR_KPOST
#endif

struct scm_cookie;

#endif

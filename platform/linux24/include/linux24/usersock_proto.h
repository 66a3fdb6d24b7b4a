/* What a process and the kernel host say about one process socket.
 *
 * A process socket is two connections to the host: the control connection (a
 * SOCK_SEQPACKET stream to $QUOR_ROOT/var/run/khost.sock) carries requests and
 * their replies; the data connection (one end of a socket pair, handed to the host
 * with the create request) carries the received datagrams, one message each: the
 * 16-byte sender address, then the payload.  The data end is the descriptor the
 * process uses, so select and poll see a waiting datagram. */
#ifndef QUOR_LINUX24_USERSOCK_PROTO_H
#define QUOR_LINUX24_USERSOCK_PROTO_H

#include <stdint.h>

#define USOCK_SOCKET_PATH "/var/run/khost.sock"
#define USOCK_ADDR_MAX 128
#define USOCK_DATA_MAX 65536
#define USOCK_RECORD 16 /* sender address in front of each received datagram */

enum usock_op {
    USOCK_CREATE = 1, /* a: family, b: type, c: protocol; carries the data end */
    USOCK_BIND,       /* addr */
    USOCK_CONNECT,    /* addr, a: flags */
    USOCK_SENDMSG,    /* addr (addrlen 0: none), a: flags; payload follows */
    USOCK_GETNAME,    /* a: 1 for the peer */
    USOCK_IOCTL,      /* a: command, arg: value */
    USOCK_SETSOCKOPT, /* a: level, b: option; payload: value */
    USOCK_GETSOCKOPT, /* a: level, b: option, c: length */
    USOCK_LISTEN,     /* a: backlog */
    USOCK_SHUTDOWN,   /* a: how */
    USOCK_RELEASE,
};

struct usock_req {
    uint32_t op;
    int32_t a, b, c;
    uint64_t arg;
    uint32_t addrlen;
    uint32_t len; /* payload bytes after the request */
    uint8_t addr[USOCK_ADDR_MAX];
};

struct usock_rep {
    int32_t result; /* 0 or more, or a negative errno */
    uint32_t addrlen;
    uint32_t len; /* value bytes after the reply */
    uint8_t addr[USOCK_ADDR_MAX];
};

/* The request area a process shares with the host for one socket (a memfd handed
 * over with the create request next to the data end).  A request is written, then
 * req_seq raised; the host answers in place and sets rep_seq to it.  A side that
 * sleeps says so first (host_waiting: the process kicks it with a byte on the
 * control connection; client_waiting: the host wakes it with a futex wake on
 * rep_seq).  host_waiting is USOCK_HOST_IDLE when the host sleeps after looking for a
 * request in vain, USOCK_HOST_BUSY when it sleeps because the machine has no processor
 * to spare: then the process sleeps at once too rather than look for the reply.  Each
 * side also says on which processor it last ran (host_cpu,
 * client_cpu): a side that waits for the other on the same processor gives it up at
 * once instead of looking without pause.  Counters are accessed atomically. */
enum { USOCK_HOST_IDLE = 1, USOCK_HOST_BUSY = 2 };

struct usock_shm {
    uint32_t req_seq;
    uint32_t rep_seq;
    uint32_t host_waiting;
    uint32_t client_waiting;
    int32_t host_cpu;
    int32_t client_cpu;
    struct usock_req req;
    struct usock_rep rep;
    uint8_t out[256];
    uint8_t data[USOCK_DATA_MAX];
};

#endif

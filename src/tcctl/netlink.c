/* The rtnetlink layer: socket, request buffer, attributes and the three
 * exchanges with the kernel (acknowledged request, dump, dump reader). */
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "tcctl.h"
#include "tcctl_internal.h"

/* Receive failures that are worth another try, and how many tries. */
#define QTC_RECV_RETRIES 16

void log_msg(FILE* stream, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stream, fmt, ap);
    va_end(ap);
    fflush(stream);
}

void qtc_log_error(const char* text) {
    int e = errno;
    log_msg(stderr, "%s: %s\n", text, strerror(e));
    errno = e;
}

static ssize_t qtc_send(QSession* s, const struct msghdr* msg) {
    if (s->transport.send != NULL) {
        return s->transport.send(s->transport.ctx, s->fd, msg, 0);
    }
    return sendmsg(s->fd, msg, 0);
}

static ssize_t qtc_recv(QSession* s, struct msghdr* msg) {
    if (s->transport.recv != NULL) {
        return s->transport.recv(s->transport.ctx, s->fd, msg, 0);
    }
    return recvmsg(s->fd, msg, 0);
}

int netlink_open(QSession* s) {
    struct sockaddr_nl addr;
    socklen_t len;
    int rc;

    s->fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (s->fd < 0) {
        log_msg(stderr, "netlink_open: Cannot open netlink socket, rc = %d", s->fd);
        return -1;
    }
    memset(&addr, 0, sizeof(addr));
    addr.nl_family = AF_NETLINK;
    rc = bind(s->fd, (struct sockaddr*)&addr, sizeof(addr));
    if (rc < 0) {
        log_msg(stderr, "netlink_open: Cannot bind() netlink socket, rc = %d", rc);
        return -2;
    }
    len = sizeof(s->local);
    if (getsockname(s->fd, (struct sockaddr*)&s->local, &len) < 0) {
        log_msg(stderr, "netlink_open: getsockname() failed");
        return -3;
    }
    if (len != sizeof(s->local)) {
        log_msg(stderr, "netlink_open: Wrong address length %d\n", (int)len);
        return -4;
    }
    if (s->local.nl_family != AF_NETLINK) {
        log_msg(stderr, "netlink_open: Wrong address family %d\n", s->local.nl_family);
        return -5;
    }
    return s->fd;
}

int BuildMsgHeader(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QRequest* r,
                   uint16_t type, uint16_t flags) {
    if (s == NULL) {
        return 0;
    }
    memset(r, 0, sizeof(*r));
    r->n.nlmsg_len = NLMSG_LENGTH(sizeof(struct tcmsg));
    r->n.nlmsg_type = type;
    r->n.nlmsg_flags = flags;
    r->n.nlmsg_seq = ++s->seq;
    r->n.nlmsg_pid = 0;
    r->t.tcm_family = AF_UNSPEC;
    r->t.tcm_ifindex = ifindex;
    r->t.tcm_parent = parent;
    r->t.tcm_handle = handle;
    r->t.tcm_info = 0;
    return 1;
}

int addattr_to_list(QRequest* r, int type, const void* data, int len) {
    uint32_t at = NLMSG_ALIGN(r->n.nlmsg_len);
    struct rtattr* rta;

    if (len < 0 || (uint64_t)at + (uint64_t)len + 4 > QREQ_SIZE) {
        return -1;
    }
    rta = (struct rtattr*)((char*)r + at);
    rta->rta_len = (unsigned short)(len + 4);
    rta->rta_type = (unsigned short)type;
    if (len > 0) {
        memcpy(RTA_DATA(rta), data, (size_t)len);
    }
    r->n.nlmsg_len = at + (uint32_t)len + 4;
    return 0;
}

int parse_rtattr_list(struct rtattr** table, int max, struct rtattr* rta, int len) {
    while (len >= (int)sizeof(*rta) && rta->rta_len >= sizeof(*rta) && rta->rta_len <= len) {
        if (rta->rta_type <= max) {
            table[rta->rta_type] = rta;
        }
        len -= RTA_ALIGN(rta->rta_len);
        rta = (struct rtattr*)((char*)rta + RTA_ALIGN(rta->rta_len));
    }
    return 0;
}

/* A message over n buffers, to or from the netlink address in nladdr. */
static void qtc_msg_init(struct msghdr* msg, struct sockaddr_nl* nladdr, struct iovec* iov,
                         size_t n) {
    memset(msg, 0, sizeof(*msg));
    msg->msg_name = nladdr;
    msg->msg_namelen = sizeof(*nladdr);
    msg->msg_iov = iov;
    msg->msg_iovlen = n;
}

/* Receives one datagram, retrying an interrupted call or a socket overrun a
 * bounded number of times; the result and errno as recvmsg leaves them. */
static ssize_t qtc_recv_retry(QSession* s, struct msghdr* msg, int report) {
    for (int tries = 0;; tries++) {
        ssize_t n = qtc_recv(s, msg);
        if (n >= 0) {
            return n;
        }
        if ((errno != EINTR && errno != ENOBUFS) || tries + 1 >= QTC_RECV_RETRIES) {
            return n;
        }
        if (errno == ENOBUFS && report) {
            qtc_log_error("OVERRUN");
        }
    }
}

int netlink_talk(QSession* s, QRequest* r) {
    struct sockaddr_nl nladdr;
    struct iovec iov;
    struct msghdr msg;
    uint32_t seq = r->n.nlmsg_seq;

    memset(&nladdr, 0, sizeof(nladdr));
    nladdr.nl_family = AF_NETLINK;
    iov.iov_base = r;
    iov.iov_len = r->n.nlmsg_len;
    qtc_msg_init(&msg, &nladdr, &iov, 1);
    if (qtc_send(s, &msg) < 0) {
        qtc_log_error("libnetlink: sendmsg failed, Cannot talk to rtnetlink ");
        return -1;
    }

    for (;;) {
        ssize_t got;
        int left;
        struct nlmsghdr* h;

        iov.iov_base = r->buf;
        iov.iov_len = sizeof(r->buf);
        qtc_msg_init(&msg, &nladdr, &iov, 1);
        got = qtc_recv_retry(s, &msg, 1);
        if (got < 0) {
            qtc_log_error("netlink_talk: recvmsg failed");
            return QTC_ERR_RECV;
        }
        if (got == 0) {
            log_msg(stderr, "netlink_talk: EOF on netlink, nbytes=0\n");
            return -2;
        }
        if (msg.msg_namelen != sizeof(nladdr)) {
            log_msg(stderr, "netlink_talk: msg.msg_namelen=%d != sizeof(local)=%d\n",
                    (int)msg.msg_namelen, (int)sizeof(nladdr));
            return -3;
        }
        /* A truncated datagram reports its full length; only what arrived is read. */
        left = got > (ssize_t)sizeof(r->buf) ? (int)sizeof(r->buf) : (int)got;
        h = (struct nlmsghdr*)r->buf;
        while (left >= (int)sizeof(*h)) {
            int len = (int)h->nlmsg_len;
            if (len < (int)sizeof(*h) || len > left) {
                if (msg.msg_flags & MSG_TRUNC) {
                    log_msg(stderr, "netlink_talk: Truncated message \n");
                    return -4;
                }
                log_msg(stderr,
                        "netlink_talk: malformed message: reply->nlmsg_len=%d  nbytes=%d \n", len,
                        left);
                return -5;
            }
            if (h->nlmsg_seq == seq) {
                if (h->nlmsg_type == NLMSG_ERROR) {
                    struct nlmsgerr* err = (struct nlmsgerr*)NLMSG_DATA(h);
                    if (len < (int)NLMSG_LENGTH(sizeof(struct nlmsgerr))) {
                        log_msg(stderr, "netlink_talk: error object truncated \n");
                        return -6;
                    }
                    errno = -err->error;
                    if (err->error == 0) {
                        return 0;
                    }
                    qtc_log_error("netlink_talk: RTNETLINK error: ");
                    return -7;
                }
                log_msg(stderr, "netlink_talk: unexpected reply \n");
            }
            left -= NLMSG_ALIGN(len);
            h = (struct nlmsghdr*)((char*)h + NLMSG_ALIGN(len));
        }
        if (msg.msg_flags & MSG_TRUNC) {
            log_msg(stderr, "netlink_talk: message truncated\n");
            continue;
        }
        if (left > 0) {
            log_msg(stderr, "netlink_talk: remnant of size %d bytes\n", left);
            return 1;
        }
    }
}

/* Reads dump answers until NLMSG_DONE or the end of the stream; shared by
 * netlink_dump (which also checks the interface index) and the reader. */
static int qtc_read_dump(QSession* s, char* buf, size_t size, const QRequest* req,
                         QDumpHandler handler, void* arg, const char* who) {
    struct sockaddr_nl nladdr;
    struct iovec iov;
    struct msghdr msg;

    for (;;) {
        ssize_t got;
        int left, first = 1;
        struct nlmsghdr* h;

        memset(&nladdr, 0, sizeof(nladdr));
        iov.iov_base = buf;
        iov.iov_len = size;
        qtc_msg_init(&msg, &nladdr, &iov, 1);
        got = qtc_recv_retry(s, &msg, 0);
        if (got <= 0) {
            return 0;
        }
        left = got > (ssize_t)size ? (int)size : (int)got;
        h = (struct nlmsghdr*)buf;
        while (left > 0) {
            if (left < (int)sizeof(*h) || h->nlmsg_len < sizeof(*h) || (int)h->nlmsg_len > left) {
                if (first) {
                    return 0;
                }
                break;
            }
            first = 0;
            if (h->nlmsg_type == NLMSG_DONE) {
                return 0;
            }
            if (msg.msg_flags & MSG_TRUNC) {
                log_msg(stderr, "%s: MSG_TRUNC failed, nbytes=%d \n", who, (int)got);
                return -3;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                log_msg(stderr, "%s: NLMSG_ERROR failed, nbytes=%d \n", who, (int)got);
                if (req == NULL) {
                    struct nlmsgerr* err = (struct nlmsgerr*)NLMSG_DATA(h);
                    if (h->nlmsg_len >= NLMSG_LENGTH(sizeof(*err))) {
                        errno = -err->error;
                    }
                    qtc_log_error("netlink_dump_reader:");
                }
                return -4;
            }
            if (h->nlmsg_seq != s->seq) {
                log_msg(stderr, "%s: Wrong sequence number, reply=%d != %d=qSession \n", who,
                        (int)h->nlmsg_seq, (int)s->seq);
            } else if (req != NULL && h->nlmsg_len >= NLMSG_LENGTH(sizeof(struct tcmsg)) &&
                       ((struct tcmsg*)NLMSG_DATA(h))->tcm_ifindex != req->t.tcm_ifindex) {
                log_msg(stderr,
                        "netlink_dump: skipping: req->t.tcm_ifindex=%d != %d=tcm->tcm_ifindex \n",
                        req->t.tcm_ifindex, ((struct tcmsg*)NLMSG_DATA(h))->tcm_ifindex);
            } else if (handler != NULL) {
                int rc = handler(s, h, arg);
                if (rc < 0) {
                    log_msg(stderr, "netlink_dump: handler returned err=%d, going on...\n", rc);
                }
            }
            left -= NLMSG_ALIGN(h->nlmsg_len);
            h = (struct nlmsghdr*)((char*)h + NLMSG_ALIGN(h->nlmsg_len));
        }
    }
}

int netlink_dump(QSession* s, QRequest* r, QDumpHandler handler, void* arg) {
    struct sockaddr_nl nladdr;
    struct iovec iov[2];
    struct msghdr msg;

    memset(&nladdr, 0, sizeof(nladdr));
    nladdr.nl_family = AF_NETLINK;
    iov[0].iov_base = &r->n;
    iov[0].iov_len = sizeof(r->n);
    iov[1].iov_base = &r->t;
    iov[1].iov_len = sizeof(r->t);
    qtc_msg_init(&msg, &nladdr, iov, 2);
    if (qtc_send(s, &msg) < 0) {
        log_msg(stderr, "netlink_dump: sendmsg() failed \n");
        return -1;
    }
    return qtc_read_dump(s, r->buf, sizeof(r->buf), r, handler, arg, "netlink_dump");
}

int netlink_dump_reader(QSession* s, QDumpHandler handler, void* arg) {
    char buf[QREQ_BUFSIZE] __attribute__((aligned(4)));
    return qtc_read_dump(s, buf, sizeof(buf), NULL, handler, arg, "netlink_dump_reader");
}

int netlink_interface_dump(QSession* s, int family, int type) {
    struct {
        struct nlmsghdr n;
        struct rtgenmsg g;
        unsigned char pad[3];
    } req;
    struct sockaddr_nl nladdr;
    struct iovec iov;
    struct msghdr msg;

    memset(&req, 0, sizeof(req));
    req.n.nlmsg_len = sizeof(req);
    req.n.nlmsg_type = (uint16_t)type;
    req.n.nlmsg_flags = NLM_F_REQUEST | NLM_F_ROOT | NLM_F_MATCH;
    req.n.nlmsg_seq = ++s->seq;
    req.g.rtgen_family = (unsigned char)family;
    memset(&nladdr, 0, sizeof(nladdr));
    nladdr.nl_family = AF_NETLINK;
    iov.iov_base = &req;
    iov.iov_len = sizeof(req);
    qtc_msg_init(&msg, &nladdr, &iov, 1);
    return (int)qtc_send(s, &msg);
}

/* Sockets and protocol families. */
#ifndef _QUOR_LINUX_NET_H
#define _QUOR_LINUX_NET_H

#include <linux/socket.h>
#include <linux/types.h>
#include <linux/wait.h>

struct sock;
struct socket;
struct poll_table_struct;
struct file;
struct vm_area_struct;
struct page;
struct module;

typedef enum {
    SS_FREE = 0,
    SS_UNCONNECTED,
    SS_CONNECTING,
    SS_CONNECTED,
    SS_DISCONNECTING
} socket_state;

struct proto_ops {
    int family;
    int (*release)(struct socket* sock);
    int (*bind)(struct socket* sock, struct sockaddr* umyaddr, int sockaddr_len);
    int (*connect)(struct socket* sock, struct sockaddr* uservaddr, int sockaddr_len, int flags);
    int (*socketpair)(struct socket* sock1, struct socket* sock2);
    int (*accept)(struct socket* sock, struct socket* newsock, int flags);
    int (*getname)(struct socket* sock, struct sockaddr* uaddr, int* usockaddr_len, int peer);
    unsigned int (*poll)(struct file* file, struct socket* sock, struct poll_table_struct* wait);
    int (*ioctl)(struct socket* sock, unsigned int cmd, unsigned long arg);
    int (*listen)(struct socket* sock, int len);
    int (*shutdown)(struct socket* sock, int flags);
    int (*setsockopt)(struct socket* sock, int level, int optname, char* optval, int optlen);
    int (*getsockopt)(struct socket* sock, int level, int optname, char* optval, int* optlen);
    int (*sendmsg)(struct socket* sock, struct msghdr* m, int total_len, struct scm_cookie* scm);
    int (*recvmsg)(struct socket* sock, struct msghdr* m, int total_len, int flags,
                   struct scm_cookie* scm);
    int (*mmap)(struct file* file, struct socket* sock, struct vm_area_struct* vma);
    ssize_t (*sendpage)(struct socket* sock, struct page* page, int offset, size_t size, int flags);
};

struct socket {
    socket_state state;
    unsigned long flags;
    struct proto_ops* ops;
    struct file* file;
    struct sock* sk;
    wait_queue_head_t wait;
    short type;
    void* quor_host; /* the kernel host's record of the process side */
};

struct net_proto_family {
    int family;
    int (*create)(struct socket* sock, int protocol);
    short authentication;
    short encryption;
    short encrypt_net;
};

QUOR_KAPI_BEGIN
int sock_register(struct net_proto_family* fam);
int sock_unregister(int family);
/* Nonzero when a network message may be logged now (by default a burst of 10, then one
 * per 5 seconds; the settings are in linux/quor_debugp.h). */
int net_ratelimit(void);
/* Generic socket-level options (SOL_SOCKET). */
int sock_setsockopt(struct socket* sock, int level, int optname, char* optval, int optlen);
int sock_getsockopt(struct socket* sock, int level, int optname, char* optval, int* optlen);
int sock_no_socketpair(struct socket* a, struct socket* b);
int sock_no_accept(struct socket* a, struct socket* b, int flags);
int sock_no_listen(struct socket* s, int backlog);
int sock_no_shutdown(struct socket* s, int how);
int sock_no_setsockopt(struct socket* s, int level, int optname, char* optval, int optlen);
int sock_no_getsockopt(struct socket* s, int level, int optname, char* optval, int* optlen);
int sock_no_mmap(struct file* file, struct socket* sock, struct vm_area_struct* vma);
ssize_t sock_no_sendpage(struct socket* sock, struct page* page, int offset, size_t size,
                         int flags);
QUOR_KAPI_END

#define SOCK_MIN_RCVBUF 256

#endif

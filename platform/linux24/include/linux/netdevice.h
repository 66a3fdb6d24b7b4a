/* Network devices and packet types.  In the kernel host an Ethernet device is a packet
 * socket on a real interface named with --netdev; IPv4 goes over real sockets. */
#ifndef _QUOR_LINUX_NETDEVICE_H
#define _QUOR_LINUX_NETDEVICE_H

#include <asm/atomic.h>
#include <linux/if_ether.h>
#include <linux/skbuff.h>
#include <linux/types.h>

#ifndef IFNAMSIZ
#define IFNAMSIZ 16
#endif

/* skb->pkt_type */
#ifndef PACKET_HOST
#define PACKET_HOST 0
#define PACKET_BROADCAST 1
#define PACKET_MULTICAST 2
#define PACKET_OTHERHOST 3
#define PACKET_OUTGOING 4
#endif

#define NET_RX_SUCCESS 0
#define NET_RX_DROP 1

struct net_device {
    char name[IFNAMSIZ];
    int ifindex;
    unsigned int mtu;
    unsigned short type;
    unsigned short hard_header_len;
    unsigned char addr_len;
    unsigned char dev_addr[8];
    unsigned char broadcast[8];
    int (*hard_header)(struct sk_buff* skb, struct net_device* dev, unsigned short type,
                       void* daddr, void* saddr, unsigned len);
    atomic_t refcnt;
    void* priv;
};

struct packet_type {
    unsigned short type;    /* network byte order */
    struct net_device* dev; /* NULL: every device */
    int (*func)(struct sk_buff* skb, struct net_device* dev, struct packet_type* pt);
    void* data;
    struct packet_type* next;
};

QUOR_KAPI_BEGIN
/* Both hold a reference the caller gives back with dev_put. */
struct net_device* dev_get_by_name(const char* name);
struct net_device* dev_get_by_index(int ifindex);
void dev_put(struct net_device* dev);
void dev_hold(struct net_device* dev);
/* Transmits the frame at skb->data (link header included) and frees the buffer. */
int dev_queue_xmit(struct sk_buff* skb);
void dev_add_pack(struct packet_type* pt);
void dev_remove_pack(struct packet_type* pt);
QUOR_KAPI_END

#endif

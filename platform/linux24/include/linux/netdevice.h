/* Network devices and packet types.  In the kernel host an Ethernet device is a packet
 * socket on a real interface named with --netdev; IPv4 goes over real sockets. */
#ifndef _QUOR_LINUX_NETDEVICE_H
#define _QUOR_LINUX_NETDEVICE_H

#include <asm/atomic.h>
#include <linux/if_ether.h>
#include <linux/skbuff.h>
#include <linux/spinlock.h>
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

/* Interface flags (as the host's). */
#ifndef IFF_UP
#define IFF_UP 0x1
#define IFF_BROADCAST 0x2
#define IFF_DEBUG 0x4
#define IFF_LOOPBACK 0x8
#define IFF_POINTOPOINT 0x10
#define IFF_NOTRAILERS 0x20
#define IFF_RUNNING 0x40
#define IFF_NOARP 0x80
#define IFF_PROMISC 0x100
#define IFF_ALLMULTI 0x200
#define IFF_MULTICAST 0x1000
#endif

#define ARPHRD_ETHER 1

struct net_device_stats {
    unsigned long rx_packets;
    unsigned long tx_packets;
    unsigned long rx_bytes;
    unsigned long tx_bytes;
    unsigned long rx_errors;
    unsigned long tx_errors;
    unsigned long rx_dropped;
    unsigned long tx_dropped;
    unsigned long multicast;
    unsigned long collisions;
    unsigned long rx_length_errors;
    unsigned long rx_over_errors;
    unsigned long rx_crc_errors;
    unsigned long rx_frame_errors;
    unsigned long rx_fifo_errors;
    unsigned long rx_missed_errors;
    unsigned long tx_aborted_errors;
    unsigned long tx_carrier_errors;
    unsigned long tx_fifo_errors;
    unsigned long tx_heartbeat_errors;
    unsigned long tx_window_errors;
};

struct module;

struct net_device {
    char name[IFNAMSIZ];
    struct net_device* next; /* dev_base list */
    int ifindex;
    unsigned int mtu;
    unsigned short type;
    unsigned short hard_header_len;
    unsigned short flags; /* IFF_*: IFF_UP follows the host's interface */
    unsigned char addr_len;
    unsigned char dev_addr[8];
    unsigned char broadcast[8];
    struct module* owner;
    void* priv; /* the driver's private record */
    atomic_t refcnt;
    /* Operations: a registered device's driver sets them; the host calls open, stop,
     * change_mtu and set_mac_address when the interface is changed with ip. */
    int (*init)(struct net_device* dev);
    void (*uninit)(struct net_device* dev);
    void (*destructor)(struct net_device* dev);
    int (*open)(struct net_device* dev);
    int (*stop)(struct net_device* dev);
    int (*hard_start_xmit)(struct sk_buff* skb, struct net_device* dev);
    struct net_device_stats* (*get_stats)(struct net_device* dev);
    int (*change_mtu)(struct net_device* dev, int new_mtu);
    int (*set_mac_address)(struct net_device* dev, void* addr); /* a struct sockaddr */
    void (*set_multicast_list)(struct net_device* dev);
    int (*hard_header)(struct sk_buff* skb, struct net_device* dev, unsigned short type,
                       void* daddr, void* saddr, unsigned len);
    void* quor_host; /* the kernel host's record of the device */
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

/* Every device: the --netdev ones once their interface exists, and the registered
 * ones; walked under dev_base_lock. */
extern struct net_device* dev_base;
extern rwlock_t dev_base_lock;
/* Without taking a reference. */
struct net_device* __dev_get_by_name(const char* name);

/* An Ethernet device with sizeof_priv zeroed bytes of private record (dev->priv);
 * freed with kfree (or free_netdev) after it is unregistered. */
struct net_device* alloc_etherdev(int sizeof_priv);
void free_netdev(struct net_device* dev);
void ether_setup(struct net_device* dev);
/* Registers the device as a TAP interface of its name in the host's network
 * namespace, with its MAC address and MTU, down: frames the host's stack sends on it
 * reach hard_start_xmit on the receive thread with bottom halves off.  0 or -errno. */
int register_netdev(struct net_device* dev);
void unregister_netdev(struct net_device* dev);
/* Hands a received frame (from skb->mac.raw) to the host's stack through the device's
 * TAP interface; frees the buffer.  NET_RX_SUCCESS or NET_RX_DROP. */
int netif_rx(struct sk_buff* skb);
QUOR_KAPI_END

#endif

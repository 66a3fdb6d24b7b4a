/* Multicast and IGMP snooping.  The IGMP daemon (mailbox 97) decides membership: every
 * IGMP packet of a client goes to it, and it sends back on the device's mailbox 96 the
 * per-AP source filters of each group and ESS, and the commands that enable, disable
 * and clear snooping.  With snooping on, an IPv4 multicast goes only to the APs whose
 * filter lets its source through.  The table is 256 chains of groups, each with its
 * APs and their sources, under snoop_table_lock (taken after ats_demux_lock).
 *
 * Commands are taken only from the daemon's mailbox on this node, and an update is
 * refused when it is shorter than its own count of sources says. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/if_ether.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/proc_fs.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "clvif_internal.h"
#include "comm/comm_mailbox_ids.h"

enum {
    SNOOP_TABLE_UPDATE,
    SNOOP_TABLE_CLEAR,
    SNOOP_TABLE_ENABLE,
    SNOOP_TABLE_DISABLE,
    SNOOP_TABLE_HANDOFF,
};
enum { FILTER_EXCLUDE, FILTER_INCLUDE };
enum { IGMP_TRAILER = 18, SNOOP_PAGE = 4096 };

/* The mailbox-96 message (little-endian integers, addresses in network order). */
struct ats_igmp_info {
    u16 essid;
    u8 ap_mac[6];
    u16 atsid;
} __attribute__((packed));

struct ats_client_info {
    u16 reserved;
    u8 client_mac[6];
} __attribute__((packed));

struct ats_ip_msfilter {
    u32 comm_type;
    struct ats_igmp_info info;
    u16 pad;
    u32 imsf_multiaddr;
    u32 imsf_interface;
    u32 imsf_fmode;
    u32 imsf_numsrc;
    u32 imsf_slist[1];
} __attribute__((packed));

#define MSFILTER_FIXED 32u

static unsigned snoop_chain(u16 essid, const u8* g) {
    return (unsigned)((essid & 0xff) ^ g[0] ^ g[2]);
}

static struct clvif_dev_info* dev_info(struct net_device* dev) {
    return (struct clvif_dev_info*)dev->priv;
}

static void ap_mac_print(const struct ats_snoop_info* ap) {
    QUOR_DEBUGP(7, MAC_FMT "\n", MAC_ARGS(ap->ap_mac));
}

static struct ats_mc_snoop_table* clvif_mc_snoop_table_lookup(u16 essid, const u32* group,
                                                              int family, struct net_device* dev) {
    struct ats_mc_snoop_table* e = dev_info(dev)->snoop_table[snoop_chain(essid, (const u8*)group)];
    for (; e; e = e->next)
        if (e->family == family && e->essid == essid && e->mc_in_addr == *group)
            return e;
    return NULL;
}

static struct ats_mc_snoop_table* clvif_mc_snoop_table_insert(const struct ats_ip_msfilter* m,
                                                              struct net_device* dev) {
    struct ats_mc_snoop_table** link;
    u32 group = m->imsf_multiaddr;
    struct ats_mc_snoop_table* e = clvif_mc_snoop_table_lookup(m->info.essid, &group, 2, dev);
    if (e)
        return e;
    e = (struct ats_mc_snoop_table*)kmalloc(sizeof *e, GFP_ATOMIC);
    if (!e) {
        QUOR_DEBUGP(7, "No memory to alloc for snoop entry\n\n");
        return NULL;
    }
    memset(e, 0, sizeof *e);
    e->family = 2;
    e->essid = m->info.essid;
    e->mc_in_addr = m->imsf_multiaddr;
    link = &dev_info(dev)->snoop_table[snoop_chain(m->info.essid, (const u8*)&group)];
    while (*link)
        link = &(*link)->next;
    *link = e;
    QUOR_DEBUGP(7, "Created a snoop entry for 0x%x\n\n", ntohl(e->mc_in_addr));
    return e;
}

static void free_sources(struct ats_mc_src_list* s) {
    while (s) {
        struct ats_mc_src_list* next = s->next;
        kfree(s);
        s = next;
    }
}

static int clvif_mc_snoop_table_del(struct ats_mc_snoop_table* e, struct net_device* dev) {
    struct ats_mc_snoop_table** link =
        &dev_info(dev)->snoop_table[snoop_chain((u16)e->essid, (const u8*)&e->mc_in_addr)];
    for (; *link; link = &(*link)->next) {
        if (*link == e) {
            *link = e->next;
            kfree(e);
            return 0;
        }
    }
    QUOR_DEBUGP(7, "No snoop entry to delete\n\n");
    return -EINVAL;
}

static struct ats_snoop_info* clvif_mc_snoop_info_insert(struct ats_mc_snoop_table* e,
                                                         const struct ats_ip_msfilter* m) {
    struct ats_snoop_info **link = &e->ap_info, *ap;
    for (; *link; link = &(*link)->next)
        if (memcmp((*link)->ap_mac, m->info.ap_mac, ETH_ALEN) == 0)
            return *link;
    ap = (struct ats_snoop_info*)kmalloc(sizeof *ap, GFP_ATOMIC);
    if (!ap) {
        QUOR_DEBUGP(7, "No memory to alloc for snoop info\n\n");
        return NULL;
    }
    memset(ap, 0, sizeof *ap);
    memcpy(ap->ap_mac, m->info.ap_mac, ETH_ALEN);
    ap->filter_mode = (u8)m->imsf_fmode;
    ap->snoop_table = e;
    *link = ap;
    return ap;
}

static int clvif_mc_snoop_info_del(struct ats_snoop_info* ap, struct net_device* dev) {
    struct ats_mc_snoop_table* e = ap->snoop_table;
    struct ats_snoop_info** link;
    if (!e) {
        QUOR_DEBUGP(7, "Cannot delete ap info, no parent snoop entry\n\n");
        return -EFAULT;
    }
    for (link = &e->ap_info; *link; link = &(*link)->next)
        if (*link == ap) {
            *link = ap->next;
            break;
        }
    QUOR_DEBUGP(7, "AP info deleted for \n\n");
    ap_mac_print(ap);
    free_sources(ap->src_list);
    kfree(ap);
    if (!e->ap_info) {
        QUOR_DEBUGP(7, "Leave for ess %d mc addr 0x%x\n\n", e->essid, ntohl(e->mc_in_addr));
        return clvif_mc_snoop_table_del(e, dev);
    }
    return 0;
}

static int clvif_mc_snoop_srclist_insert(struct ats_snoop_info* ap, const struct ats_ip_msfilter* m,
                                         struct net_device* dev) {
    struct ats_mc_src_list **link, *s;
    u32 i = 0, n = m->imsf_numsrc;
    (void)dev;
    if (!ap)
        return -EINVAL;
    /* The nodes there are take the first sources, surplus ones go, the rest are new. */
    for (link = &ap->src_list; *link && i < n; link = &(*link)->next)
        (*link)->addr = m->imsf_slist[i++];
    free_sources(*link);
    *link = NULL;
    for (; i < n; i++) {
        s = (struct ats_mc_src_list*)kmalloc(sizeof *s, GFP_ATOMIC);
        if (!s) {
            QUOR_DEBUGP(7, "%s:%s:%d\n\n", __FUNCTION__, "clvif_mcast.c", __LINE__);
            return -ENOMEM;
        }
        s->addr = m->imsf_slist[i];
        s->next = ap->src_list;
        ap->src_list = s;
    }
    ap->filter_mode = (u8)m->imsf_fmode;
    QUOR_DEBUGP(7, "Source filter mode set to %d\n\n", ap->filter_mode);
    return 0;
}

static int clvif_add_mc_snoop_entry(const struct ats_ip_msfilter* m, struct net_device* dev,
                                    int family) {
    struct clvif_dev_info* info = dev_info(dev);
    struct ats_mc_snoop_table* e;
    struct ats_snoop_info* ap;
    int err = 0;
    (void)family;
    if (!m)
        return -EINVAL;
    spin_lock_bh(&info->snoop_table_lock);
    e = clvif_mc_snoop_table_insert(m, dev);
    ap = e ? clvif_mc_snoop_info_insert(e, m) : NULL;
    if (!ap) {
        spin_unlock_bh(&info->snoop_table_lock);
        return -ENOMEM;
    }
    err = clvif_mc_snoop_srclist_insert(ap, m, dev);
    if (err == 0 && ap->filter_mode == FILTER_INCLUDE && !ap->src_list) {
        QUOR_DEBUGP(7, "Leave for \n");
        ap_mac_print(ap);
        clvif_mc_snoop_info_del(ap, dev);
    }
    spin_unlock_bh(&info->snoop_table_lock);
    if (err)
        QUOR_DEBUGP(7, "Failed to add source list %d\n\n", err);
    return err;
}

void clvif_clear_snoop_table(struct clvif_dev_info* info) {
    unsigned i;
    spin_lock_bh(&info->snoop_table_lock);
    for (i = 0; i < ATS_SNOOP_HASH_SIZE; i++) {
        struct ats_mc_snoop_table* e = info->snoop_table[i];
        while (e) {
            struct ats_mc_snoop_table* next = e->next;
            struct ats_snoop_info* ap = e->ap_info;
            while (ap) {
                struct ats_snoop_info* an = ap->next;
                free_sources(ap->src_list);
                kfree(ap);
                ap = an;
            }
            kfree(e);
            e = next;
        }
        info->snoop_table[i] = NULL;
    }
    spin_unlock_bh(&info->snoop_table_lock);
}

/* The listing, one page. */
static int ats_proc_snoop_table_read(char* page, char** start, off_t off, int count, int* eof,
                                     void* data) {
    struct clvif_dev_info* info = (struct clvif_dev_info*)data;
    int n = 0, i;
    (void)start, (void)count;
    if (off != 0) {
        printk("off != 0\n");
        *eof = 1;
        return 0;
    }
    printk("In ats_proc_snoop_table_read\n");
#define SNOOP_PRINT(...)                                                    \
    do {                                                                    \
        if (n < SNOOP_PAGE)                                                 \
            n += snprintf(page + n, (size_t)(SNOOP_PAGE - n), __VA_ARGS__); \
        if (n > SNOOP_PAGE - 1)                                             \
            n = SNOOP_PAGE - 1;                                             \
    } while (0)
    SNOOP_PRINT("Index   Vlan   Multicast group          AP mac     Filter mode     Sources\n");
    spin_lock_bh(&info->snoop_table_lock);
    for (i = 0; i < ATS_SNOOP_HASH_SIZE; i++) {
        const struct ats_mc_snoop_table* e;
        for (e = info->snoop_table[i]; e; e = e->next) {
            const struct ats_snoop_info* ap = e->ap_info;
            SNOOP_PRINT("%3d     %4d      0x%x          ", i, e->essid, ntohl(e->mc_in_addr));
            if (ap) {
                const struct ats_mc_src_list* s;
                SNOOP_PRINT(MAC_FMT "  %s", MAC_ARGS(ap->ap_mac),
                            ap->filter_mode ? "INCLUDE" : "EXCLUDE");
                for (s = ap->src_list; s; s = s->next)
                    SNOOP_PRINT("0x%-100x\n", ntohl(s->addr));
                SNOOP_PRINT("\n");
                for (ap = ap->next; ap; ap = ap->next)
                    SNOOP_PRINT("%38s" MAC_FMT "\n", "", MAC_ARGS(ap->ap_mac));
            }
        }
    }
    spin_unlock_bh(&info->snoop_table_lock);
#undef SNOOP_PRINT
    *eof = 1;
    return n;
}

static void clvif_enable_snoop_table(struct clvif_dev_info* info) {
    if (atomic_read(&info->snoop_table_enable))
        return;
    atomic_set(&info->snoop_table_enable, 1);
    if (!proc_quor_clvif_dir ||
        !create_proc_read_entry("igmp_snoop_table", S_IFREG | 0444, proc_quor_clvif_dir,
                                ats_proc_snoop_table_read, info))
        printk("Failed to register snoop proc read entry\n");
}

void clvif_disable_snoop_table(struct clvif_dev_info* info) {
    if (!atomic_read(&info->snoop_table_enable))
        return;
    atomic_set(&info->snoop_table_enable, 0);
    if (proc_quor_clvif_dir)
        remove_proc_entry("igmp_snoop_table", proc_quor_clvif_dir);
}

static int snoop_update(const struct ats_ip_msfilter* m, u32 len, struct net_device* dev) {
    u32 i;
    int err;
    if (len < MSFILTER_FIXED || m->imsf_numsrc > (len - MSFILTER_FIXED) / 4) {
        QUOR_DEBUGP(7, "Snoop update of %u bytes is short\n\n", len);
        return -EINVAL;
    }
    QUOR_DEBUGP(7,
                "essid: %d, ap_mac: %x:%x:%x:%x:%x:%x,\n                        multicast addr : "
                "0x%x\n, filter mode %d\n\n",
                m->info.essid, MAC_ARGS(m->info.ap_mac), ntohl(m->imsf_multiaddr),
                (int)m->imsf_fmode);
    for (i = 0; i < m->imsf_numsrc; i++)
        QUOR_DEBUGP(7, "Source %d: 0x%x\n\n", (int)i, ntohl(m->imsf_slist[i]));
    err = clvif_add_mc_snoop_entry(m, dev, 2);
    if (err < 0) {
        QUOR_DEBUGP(7, "%s:%s:%d, Cannot add report, comm failed %d\n\n", __FUNCTION__,
                    "clvif_mcast.c", __LINE__, err);
        return -EFAULT;
    }
    return 0;
}

int ats_snoop_comm_recv(comm_mailbox_t* handle, s16 mailbox, s16 node, s16 instance,
                        s16 src_mailbox, comm_message* message, void* arg) {
    struct net_device* dev = (struct net_device*)arg;
    struct clvif_dev_info* info = dev_info(dev);
    const struct ats_ip_msfilter* m;
    int local =
        (node == 0 && instance == 0) || (node == g_our_node && instance == g_our_node_instance);
    (void)handle, (void)mailbox;
    if (strncmp(dev->name, "ats", 3) != 0) {
        QUOR_DEBUGP(7, "Received comm message on a non ATS device\n\n");
        return -EINVAL;
    }
    if (src_mailbox != COMM_MBXID_IGMP_DAEMON || !local) {
        QUOR_DEBUGP(7, "Unrecognised comm message %d\n\n", src_mailbox);
        return -EOPNOTSUPP;
    }
    if (!message || message->len < 4)
        return -EINVAL;
    m = (const struct ats_ip_msfilter*)message->payload;
    switch (m->comm_type) {
        case SNOOP_TABLE_UPDATE: {
            int err = snoop_update(m, message->len, dev);
            if (err)
                return err;
            break;
        }
        case SNOOP_TABLE_CLEAR:
            clvif_clear_snoop_table(info);
            QUOR_DEBUGP(7, "Snoop table cleared\n\n");
            break;
        case SNOOP_TABLE_ENABLE:
            clvif_enable_snoop_table(info);
            QUOR_DEBUGP(7, "Snoop table enabled\n\n");
            break;
        case SNOOP_TABLE_DISABLE:
            clvif_disable_snoop_table(info);
            QUOR_DEBUGP(7, "Snoop table disabled\n\n");
            break;
        default:
            QUOR_DEBUGP(7, "Unrecognised snoop command %u\n\n", m->comm_type);
            return -EOPNOTSUPP;
    }
    comm_mailbox_message_free(message);
    return 0;
}

void ats_send_igmp_pkt_to_daemon(struct sk_buff* skb, const u8* ap_mac, u32 essid,
                                 struct net_device* dev, u16 atsid) {
    const struct iphdr* iph = (const struct iphdr*)(skb->data + ETH_HLEN);
    struct ats_igmp_info gi;
    struct ats_client_info ci;
    comm_message* msg;
    unsigned len;
    int err;
    if (skb->len < ETH_HLEN + 20)
        return;
    len = ntohs(iph->tot_len);
    QUOR_DEBUGP(4, "IGMP packet, src 0x%x, %d, %d to comm\n\n", ntohl(iph->saddr), (int)len,
                (int)iph->ihl);
    if (len < 20 || len > skb->len - ETH_HLEN)
        return;
    msg = comm_mailbox_message_alloc(len + IGMP_TRAILER);
    if (!msg) {
        QUOR_DEBUGP(7, "No memory available to create comm message\n\n");
        return;
    }
    memset(msg->payload, 0, len + IGMP_TRAILER);
    memcpy(msg->payload, iph, len);
    gi.essid = (u16)(essid & 0xff);
    memcpy(gi.ap_mac, ap_mac, ETH_ALEN);
    gi.atsid = atsid;
    ci.reserved = 0;
    memcpy(ci.client_mac, skb->data + ETH_ALEN, ETH_ALEN);
    memcpy(msg->payload + len, &gi, sizeof gi);
    memcpy(msg->payload + len + sizeof gi, &ci, sizeof ci);
    err = comm_mailbox_sendto(dev_info(dev)->comm, 0, 0, COMM_MBXID_IGMP_DAEMON, msg);
    if (err < 0) {
        QUOR_DEBUGP(7, "Failed to send data to COMM_MBXID_IGMP_DAEMON %d\n\n", err);
        comm_mailbox_message_free(msg);
    }
}

void ats_dev_mcast_xmit(struct sk_buff* skb, struct net_device* dev, const u8* src, const u8* dst,
                        u16 type) {
    static int sent;
    struct clvif_dev_info* info = dev_info(dev);
    const struct iphdr* iph = (const struct iphdr*)skb->data;
    const struct ats_mc_snoop_table* e;
    const struct ats_snoop_info* ap;
    u16 essid = (u16)(skb->quor_flowtag >> 8);
    u32 group = iph->daddr;
    spin_lock_bh(&info->snoop_table_lock);
    e = clvif_mc_snoop_table_lookup(essid, &group, 2, dev);
    if (!e) {
        QUOR_DEBUGP(7, "snoop lookup failed for 0x%x, destroying packet\n\n", ntohl(group));
        spin_unlock_bh(&info->snoop_table_lock);
        return;
    }
    if (!e->ap_info)
        QUOR_DEBUGP(7, "No ats entry for 0x%x in snooping table, destroying packet\n\n",
                    ntohl(group));
    for (ap = e->ap_info; ap; ap = ap->next) {
        const struct ats_mc_src_list* s;
        struct ats_demux_interface* rec;
        int listed = 0;
        for (s = ap->src_list; s; s = s->next)
            listed |= s->addr == iph->saddr;
        if (ap->filter_mode == FILTER_EXCLUDE ? listed : !listed) {
            QUOR_DEBUGP(7, "Excluding for ats\n");
            ap_mac_print(ap);
            continue;
        }
        rec = ats_demux(ap->ap_mac);
        if (!rec) {
            QUOR_DEBUGP(7, "Demux entry not found for addr 0x%x AP mac %x:%x:%x:%x:%x:%x\n\n",
                        ntohl(group), MAC_ARGS(ap->ap_mac));
            continue;
        }
        if (ats_send_copy(skb, dev, rec, src, dst, type, sent) != 0)
            continue;
        QUOR_DEBUGP(7, "Sent %d multicast packets to ats for group 0x%x on AP\n", ++sent,
                    ntohl(group));
        ap_mac_print(ap);
    }
    spin_unlock_bh(&info->snoop_table_lock);
}

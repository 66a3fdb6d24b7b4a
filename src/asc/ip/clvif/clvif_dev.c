/* The device "ats" over the real interface g_real_if_name, its kernel mailbox 96 and
 * its network-device operations. */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/string.h>

#include <linux/quor_fastpath.h>

#include "clvif_internal.h"
#include "comm/comm_mailbox_ids.h"

struct net_device* g_ats_dev;

static int ats_dev_init(struct net_device* dev) {
    (void)dev;
    return 0;
}

static void ats_dev_destruct(struct net_device* dev) {
    (void)dev;
}

static struct net_device_stats* ats_dev_get_stats(struct net_device* dev) {
    return &((struct clvif_dev_info*)dev->priv)->dev_stats;
}

static int ats_dev_change_mtu(struct net_device* dev, int new_mtu) {
    struct net_device* real = ((struct clvif_dev_info*)dev->priv)->real_dev;
    if ((unsigned)new_mtu + CLVIF_TUNNEL_HDR_LEN > real->mtu)
        QUOR_DEBUGP(4,
                    "%s: WARNING: mtu %d is greater than mtu %d of underlying interface "
                    "%s...oversized frames will be dropped!\n\n",
                    dev->name, new_mtu, (int)real->mtu, real->name);
    dev->mtu = (unsigned)new_mtu;
    return 0;
}

static int ats_dev_open(struct net_device* dev) {
    struct net_device* real = ((struct clvif_dev_info*)dev->priv)->real_dev;
    return (real->flags & IFF_UP) ? 0 : -ENETDOWN;
}

static int ats_dev_stop(struct net_device* dev) {
    (void)dev;
    return 0;
}

static void ats_dev_set_multicast_list(struct net_device* dev) {
    (void)dev;
}

int clvif_create_interface(struct net_device** out, const char* name) {
    struct net_device *real, *other, *dev;
    struct clvif_dev_info* info;
    int err;
    *out = NULL;
    real = dev_get_by_name(g_real_if_name);
    if (!real)
        return -ENODEV;
    other = dev_get_by_name(name);
    if (other) {
        dev_put(other);
        dev_put(real);
        return -EEXIST;
    }
    qfp_set_output_dev(real);
    dev = alloc_etherdev(sizeof(struct clvif_dev_info));
    if (!dev) {
        dev_put(real);
        return -ENOBUFS;
    }
    info = (struct clvif_dev_info*)dev->priv;
    dev->owner = THIS_MODULE;
    snprintf(dev->name, sizeof dev->name, "%s", name);
    memcpy(dev->dev_addr, real->dev_addr, real->addr_len);
    memcpy(dev->broadcast, real->broadcast, real->addr_len);
    dev->addr_len = 6;
    dev->flags = real->flags & (unsigned short)~IFF_UP;
    dev->mtu = real->mtu > 1500 ? real->mtu : 1500;
    dev->hard_header_len = (unsigned short)(real->hard_header_len + CLVIF_TUNNEL_HDR_LEN);
    dev->init = ats_dev_init;
    dev->destructor = ats_dev_destruct;
    dev->get_stats = ats_dev_get_stats;
    dev->change_mtu = ats_dev_change_mtu;
    dev->open = ats_dev_open;
    dev->stop = ats_dev_stop;
    dev->hard_start_xmit = ats_dev_hard_start_xmit;
    dev->set_mac_address = ats_dev_set_mac_address;
    dev->set_multicast_list = ats_dev_set_multicast_list;
    memset(info, 0, sizeof *info);
    info->magic = CLVIF_DEV_MAGIC;
    info->real_dev = real;
    spin_lock_init(&info->snoop_table_lock);
    atomic_set(&info->snoop_table_enable, 0);
    err = register_netdev(dev);
    if (err) {
        free_netdev(dev);
        dev_put(real);
        return err;
    }
    err = comm_mailbox_create(&info->comm, COMM_MBXID_ATS_MULTI, ats_snoop_comm_recv, 0, 0, dev);
    if (err) {
        CLVIF_TRACE("%s: Failed to register comm for clvif %d\n", __FUNCTION__, err);
        unregister_netdev(dev);
        free_netdev(dev);
        dev_put(real);
        return err;
    }
    *out = dev;
    return 0;
}

int clvif_remove_interface(const char* name) {
    struct net_device* dev = dev_get_by_name(name);
    struct clvif_dev_info* info;
    if (!dev)
        return -ENODEV;
    info = (struct clvif_dev_info*)dev->priv;
    if (!info || dev->hard_start_xmit != ats_dev_hard_start_xmit ||
        info->magic != CLVIF_DEV_MAGIC) {
        dev_put(dev);
        return -ENOTSOCK;
    }
    clvif_disable_snoop_table(info);
    comm_mailbox_close(info->comm);
    info->comm = NULL;
    clvif_clear_snoop_table(info);
    dev_put(info->real_dev);
    dev_put(dev);
    unregister_netdev(dev);
    free_netdev(dev);
    return 0;
}

int clvif_dev_init(void) {
    int err;
    if (!g_real_if_name) {
        QUOR_DEBUGP(3, "Must supply ifname\n\n");
        return -EINVAL;
    }
    err = clvif_create_interface(&g_ats_dev, "ats");
    if (err)
        return err;
    err = clvif_demux_init();
    if (err) {
        clvif_remove_interface("ats");
        g_ats_dev = NULL;
        return err;
    }
    err = clvif_l3_init();
    notifier_chain_register(&dump_notifier_list, &clvif_dump_notifier);
    return err;
}

void clvif_dev_exit(void) {
    clvif_l3_terminate();
    clvif_remove_interface("ats");
    g_ats_dev = NULL;
    clvif_demux_exit();
    notifier_chain_unregister(&dump_notifier_list, &clvif_dump_notifier);
}

/* kpost: module parameters, start and stop of the transport. */
#include <linux/errno.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/string.h>

#include "kpost_internal.h"
#include "util/quor_proc.h"

MODULE_DESCRIPTION("Kernel message transport");
MODULE_LICENSE("Proprietary");

s16 g_our_node = 0;
s16 g_our_node_instance = 0;
u32 mailbox_hash_size = 4096;
u32 rt_hash_size = 4096;
u32 comm_trans_udp_port = 5000;
MODULE_PARM(g_our_node, "h");
MODULE_PARM_DESC(
    g_our_node,
    "The initial value of our local node address--must be given to insmod AFTER the node instance");
MODULE_PARM(g_our_node_instance, "h");
MODULE_PARM_DESC(g_our_node_instance, "The initial value of our local node instance address");
MODULE_PARM(mailbox_hash_size, "i");
MODULE_PARM_DESC(mailbox_hash_size, "The size of the local hash dispatch table");
MODULE_PARM(rt_hash_size, "i");
MODULE_PARM_DESC(rt_hash_size, "The size of the Comm routing hash table");
MODULE_PARM(comm_trans_udp_port, "i");
MODULE_PARM_DESC(comm_trans_udp_port, "The UDP port to send and receive messages on");

int kpost_is_initialized = 0;
struct proc_dir_entry* g_proc_quor_kpost;
u32 g_kpost_stats[6];
u8 g_encryption_on = 1;
s16 g_our_lumo_node = 0, g_our_lumo_node_instance = 0;
s16 g_our_simulated = 0;
u32 g_l3comm_ha_sharedIp = 0;
struct kpost_csre_ops* csre = NULL;

struct kpost_step {
    const char* name;
    int (*start)(void);
    void (*stop)(void);
};

/* Started in this order; a failed start stops the steps already started. */
static const struct kpost_step kpost_steps[] = {
    {"mailbox table", kpost_mailbox_start, kpost_mailbox_stop},
    {"socket family", kpost_socket_start, kpost_socket_stop},
    {"routing", kpost_routing_start, kpost_routing_stop},
    {"UDP transport", kpost_trans_udp_init, kpost_trans_udp_exit},
    {"Ethernet transport", kpost_trans_eth_init, kpost_trans_eth_exit},
    {"control and echo mailboxes", kpost_services_init, kpost_services_exit},
};
/* The transport's own mailboxes (echo and control) while it runs. */
#define KPOST_OWN_MAILBOXES 2
#define KPOST_STEPS ((int)(sizeof kpost_steps / sizeof kpost_steps[0]))

int start_kpost(s16 node, s16 instance) {
    int i, err;
    if (kpost_is_initialized)
        return 0;
    g_our_node = node;
    g_our_node_instance = instance;
    memset(g_kpost_stats, 0, sizeof g_kpost_stats);
    g_proc_quor_kpost = proc_mkdir("kpost", g_proc_quor);
    if (!g_proc_quor_kpost)
        return -ENOMEM;
    for (i = 0; i < KPOST_STEPS; i++) {
        err = kpost_steps[i].start();
        if (err) {
            printk(KERN_ERR "kpost: starting the %s failed (%d)\n", kpost_steps[i].name, err);
            while (--i >= 0)
                kpost_steps[i].stop();
            remove_proc_entry("kpost", g_proc_quor);
            g_proc_quor_kpost = NULL;
            return err;
        }
    }
    kpost_is_initialized = 1;
    return 0;
}

int stop_kpost(void) {
    if (!kpost_is_initialized)
        return 0;
    /* A mailbox left behind would point a socket or a module at freed records. */
    if (kpost_mailbox_count() > KPOST_OWN_MAILBOXES) {
        printk(KERN_WARNING "kpost: %d mailboxes still open, not stopping\n",
               kpost_mailbox_count() - KPOST_OWN_MAILBOXES);
        return -EBUSY;
    }
    kpost_services_exit();
    kpost_trans_eth_exit();
    kpost_trans_udp_exit();
    /* Routing stops after the mailbox table, not in reverse of the start. */
    kpost_socket_stop();
    kpost_mailbox_stop();
    kpost_routing_stop();
    remove_proc_entry("kpost", g_proc_quor);
    g_proc_quor_kpost = NULL;
    kpost_is_initialized = 0;
    return 0;
}

static int __init kpost_init(void) {
    return start_kpost(g_our_node, g_our_node_instance);
}

static void __exit kpost_exit(void) {
    stop_kpost();
}

module_init(kpost_init);
module_exit(kpost_exit);

EXPORT_SYMBOL(start_kpost);
EXPORT_SYMBOL(stop_kpost);
EXPORT_SYMBOL(kpost_is_initialized);
EXPORT_SYMBOL(csre);
EXPORT_SYMBOL(g_our_node);
EXPORT_SYMBOL(g_our_node_instance);
EXPORT_SYMBOL(kpost_services_init);
EXPORT_SYMBOL(kpost_services_exit);

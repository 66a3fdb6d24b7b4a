/* clvif: the client virtual interface.  All client traffic the APs tunnel to the
 * controller appears on the Ethernet device "ats" over one real interface; this file
 * brings the module up and down, and holds its switches, its crash-dump notification
 * and the profiling counters it exports. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/string.h>

#include "atsasc_tunnel.h"
#include "clvif_internal.h"
#include "comm/comm_mailbox_ids.h"

MODULE_DESCRIPTION("Client virtual interface: AP tunnels on the device ats");
MODULE_LICENSE("Proprietary");

char* g_real_if_name;
MODULE_PARM(g_real_if_name, "s");
MODULE_PARM_DESC(g_real_if_name, "Real if name");

static comm_mailbox_t* clvif_comm;
TraceFlag_t clvif_trace_flag = {0, KMODULE_IP, KCONTEXT_GLOBAL, "CLVIF"};
u32 clvif_share_ip;
int clvif_strict_vlan;
u8 dump_begin;

/* Set by another module; called for the client frames delivered to the host. */
int (*quor_clvif_receive_hook)(struct sk_buff* skb, struct net_device* dev, const u8* ap_ifmac);
EXPORT_SYMBOL(quor_clvif_receive_hook);

static struct packet_type clvif_packet_type;

/* Profiling counters, filled by the kernel's profiling facility (only reset here). */
enum {
    QPROF_ats_vlan_transpass_check,
    QPROF_ats_filter_captive,
    QPROF_ats_filter_in,
    QPROF_ats_captive_portal_filter_out,
    QPROF_ats_packet_l2_rcv,
    QPROF_ats_packet_rcv,
    QPROF_clvif_l2_transmit,
    QPROF_ats_tunnel_send,
    QPROF_ats_frag_and_send,
    QPROF_ats_dev_hard_start_xmit,
    QPROF_LAST
};
#define QPROF_RET_CODE_LAST 7
#define QPROF_CTR_LAST 12

static u32 qprof_hw_ctr[QPROF_LAST][QPROF_RET_CODE_LAST][QPROF_CTR_LAST];
static char qprof_ret_name[QPROF_RET_CODE_LAST][10] = {"normal", "drop",  "error", "cond1",
                                                       "cond2",  "cond3", "cond4"};
static char qprof_fname_string[QPROF_LAST + 1][35] = {"ats_vlan_transpass_check",
                                                      "ats_filter_captive",
                                                      "ats_filter_in",
                                                      "ats_captive_portal_filter_out",
                                                      "ats_packet_l2_rcv",
                                                      "ats_packet_rcv",
                                                      "clvif_l2_transmit",
                                                      "ats_tunnel_send",
                                                      "ats_frag_and_send",
                                                      "ats_dev_hard_start_xmit",
                                                      ""};

void* clvif_get_fname_string_ptr(void) {
    (void)qprof_ret_name;
    return qprof_fname_string;
}
void* clvif_get_qprof_hw_ctr_ptr(void) {
    return qprof_hw_ctr;
}
void clvif_reset_stats(void) {
    memset(qprof_hw_ctr, 0, sizeof qprof_hw_ctr);
}
EXPORT_SYMBOL(clvif_get_fname_string_ptr);
EXPORT_SYMBOL(clvif_get_qprof_hw_ctr_ptr);
EXPORT_SYMBOL(clvif_reset_stats);

static int clvif_dump_handler(struct notifier_block* nb, unsigned long event, void* data) {
    (void)nb, (void)data;
    if (event == DUMP_BEGIN) {
        QUOR_DEBUGP(0, "Received DUMP_BEGIN\n");
        dump_begin = 1;
    } else if (event == DUMP_END) {
        QUOR_DEBUGP(0, "Received DUMP_END - ignore it\n");
    } else {
        QUOR_DEBUGP(0, "Received wrong notification\n");
    }
    return 0;
}

struct notifier_block clvif_dump_notifier = {clvif_dump_handler, NULL, 0};

static int __init ats_module_init(void) {
    int err = clvif_dev_init();
    if (err)
        return err;
    if (clvif_proc_init() < 0) {
        printk(KERN_ERR
               "ats_module_init"
               "can't create entry in proc filesystem!\n");
        clvif_dev_exit();
        return 1;
    }
    if (comm_mailbox_create(&clvif_comm, COMM_MBXID_CLVIF, clvif_entry_rcv, 0, 0, NULL) != 0) {
        printk(KERN_ERR
               "ats_module_init"
               "can't create mailbox in clvif!\n");
        clvif_proc_cleanup();
        clvif_dev_exit();
        return 1;
    }
    clvif_packet_type.type = htons(ETH_P_ATSASC);
    clvif_packet_type.dev = NULL;
    clvif_packet_type.func = ats_packet_rcv;
    clvif_packet_type.data = (void*)1; /* takes shared buffers */
    dev_add_pack(&clvif_packet_type);
    clvif_trace_flag.bitValue = 0;
    clvif_trace_flag.module = KMODULE_IP;
    clvif_trace_flag.contextType = KCONTEXT_GLOBAL;
    clvif_trace_flag.pDescription = "CLVIF";
    return 0;
}

static void __exit ats_module_exit(void) {
    clvif_flush();
    dev_remove_pack(&clvif_packet_type);
    comm_mailbox_close(clvif_comm);
    clvif_comm = NULL;
    /* The snooping listing lives in the control files' directory. */
    if (g_ats_dev)
        clvif_disable_snoop_table((struct clvif_dev_info*)g_ats_dev->priv);
    clvif_proc_cleanup();
    clvif_dev_exit();
}

module_init(ats_module_init);
module_exit(ats_module_exit);

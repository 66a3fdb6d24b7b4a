/* Stand-in for the appliance's fast-path module qfp and its packet classifier, which
 * the client virtual interface calls: the downstream device it is told, the flows it
 * is asked to learn (listed in /proc/quor/qfp/flows, the newest last) and the filter
 * ids whose rules let frames pass (set by writing /proc/quor/qfp/pass_filters: the
 * ids, blank-separated; an empty line passes none). */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/netdevice.h>
#include <linux/proc_fs.h>
#include <linux/quor_fastpath.h>
#include <linux/string.h>

#include <asm/uaccess.h>

#include "number_list.h"
#include "util/proc_cmd.h"
#include "util/quor_proc.h"

MODULE_DESCRIPTION("Fast path and classifier stand-in");
MODULE_LICENSE("Proprietary");

#define QFP_FLOWS 256
#define QFP_PASS_IDS 32

struct qfp_flow {
    u32 saddr, daddr, outer_daddr;
    u16 sport, dport, outer_dport;
    u8 proto;
    u8 client_mac[6], next_hop_mac[6];
};

struct net_device* qfp_downstream_dev;
static struct qfp_flow flows[QFP_FLOWS];
static unsigned flow_count; /* every call; the last QFP_FLOWS are kept */
static u16 pass_ids[QFP_PASS_IDS];
static int pass_count;
static struct proc_dir_entry *qfp_dir, *qfp_flows_file, *qfp_pass_file;

void qfp_set_output_dev(struct net_device* dev) {
    qfp_downstream_dev = dev;
}

int qfp_add_down(u32 saddr, u16 sport, u32 daddr, u16 dport, u8 proto, const u8* client_mac,
                 const u8* next_hop_mac, u32 outer_daddr, u16 outer_dport) {
    struct qfp_flow* f = &flows[flow_count++ % QFP_FLOWS];
    f->saddr = saddr, f->sport = sport, f->daddr = daddr, f->dport = dport, f->proto = proto;
    memcpy(f->client_mac, client_mac, 6);
    memcpy(f->next_hop_mac, next_hop_mac, 6);
    f->outer_daddr = outer_daddr, f->outer_dport = outer_dport;
    return 0;
}

int quor_clsfy_packet_match_rule(u32 saddr, u32 daddr, u16 sport, u16 dport, u16 filter_id,
                                 u8 proto, u16 tot_len, int zero, int captive) {
    int i;
    (void)saddr, (void)daddr, (void)sport, (void)dport, (void)proto, (void)tot_len;
    (void)zero, (void)captive;
    for (i = 0; i < pass_count; i++)
        if (pass_ids[i] == filter_id)
            return 1;
    return 0;
}

EXPORT_SYMBOL(qfp_downstream_dev);
EXPORT_SYMBOL(qfp_set_output_dev);
EXPORT_SYMBOL(qfp_add_down);
EXPORT_SYMBOL(quor_clsfy_packet_match_rule);

#define IP4(a) \
    ((const u8*)&(a))[0], ((const u8*)&(a))[1], ((const u8*)&(a))[2], ((const u8*)&(a))[3]
#define MAC(m) (m)[0], (m)[1], (m)[2], (m)[3], (m)[4], (m)[5]

static int qfp_flows_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    struct proc_page p;
    unsigned i, first = flow_count > QFP_FLOWS ? flow_count - QFP_FLOWS : 0;
    (void)data;
    proc_page_init(&p, page, off, count);
    proc_page_printf(&p, "downstream %s\n", qfp_downstream_dev ? qfp_downstream_dev->name : "-");
    for (i = first; i < flow_count && !p.stopped; i++) {
        const struct qfp_flow* f = &flows[i % QFP_FLOWS];
        proc_page_printf(&p,
                         "%u.%u.%u.%u:%u > %u.%u.%u.%u:%u proto %u client "
                         "%02x:%02x:%02x:%02x:%02x:%02x via %02x:%02x:%02x:%02x:%02x:%02x "
                         "outer %u.%u.%u.%u:%u\n",
                         IP4(f->saddr), ntohs(f->sport), IP4(f->daddr), ntohs(f->dport), f->proto,
                         MAC(f->client_mac), MAC(f->next_hop_mac), IP4(f->outer_daddr),
                         ntohs(f->outer_dport));
        proc_page_next(&p);
    }
    return proc_page_done(&p, start, eof);
}

static int qfp_pass_write(struct file* file, const char* buffer, unsigned long count, void* data) {
    char line[256];
    u16 ids[QFP_PASS_IDS];
    int n;
    (void)file, (void)data;
    if (count >= sizeof line)
        return -EINVAL;
    if (copy_from_user(line, buffer, count))
        return -EFAULT;
    line[count] = 0;
    n = standin_number_list(line, ids, QFP_PASS_IDS, 0);
    if (n < 0)
        return n;
    memcpy(pass_ids, ids, (size_t)n * sizeof ids[0]);
    pass_count = n;
    return (int)count;
}

static void qfp_remove(void) {
    if (qfp_pass_file)
        remove_proc_entry("pass_filters", qfp_dir);
    if (qfp_flows_file)
        remove_proc_entry("flows", qfp_dir);
    if (qfp_dir)
        remove_proc_entry("qfp", g_proc_quor);
    qfp_pass_file = qfp_flows_file = qfp_dir = NULL;
}

static int __init qfp_init(void) {
    qfp_dir = proc_mkdir("qfp", g_proc_quor);
    if (qfp_dir)
        qfp_flows_file = create_proc_read_entry("flows", 0444, qfp_dir, qfp_flows_read, NULL);
    if (qfp_flows_file)
        qfp_pass_file = create_proc_entry("pass_filters", S_IFREG | 0200, qfp_dir);
    if (!qfp_pass_file) {
        qfp_remove();
        return -ENOMEM;
    }
    qfp_pass_file->write_proc = qfp_pass_write;
    return 0;
}

static void __exit qfp_exit(void) {
    qfp_remove();
}

module_init(qfp_init);
module_exit(qfp_exit);

/* /proc/quor/clvif: the command file "config" and the listings "ap_table" and
 * "ap_stats". */
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/string.h>

#include "clvif_internal.h"
#include "util/inet_utils.h"
#include "util/proc_cmd.h"
#include "util/quor_proc.h"

struct proc_dir_entry* proc_quor_clvif_dir;
static struct proc_dir_entry *proc_clvif_config, *proc_clvif_entry, *proc_clvif_stats;

static const char* const config_usage[] = {
    "       [news|adds <real_interface> <new_interface> <mac>] ",
    "       [secure set|reset <mac>] ",
    "       [new|add <real_interface> <new_interface> <mac>] ",
    "       [delete|del <new_interface>] ",
    "       [flow_stop <new_interface>] ",
    "       [flow_start <new_interface>] ",
    "       [vlan-restrict loose] ",
    "       [vlan-restrict firm] ",
    "       [share-ip ip] ",
    "       [trace on|off] ",
};

static int ats_proc_config_open(struct inode* inode, struct file* file) {
    struct proc_cmd_data* d;
    const u8* ip = (const u8*)&clvif_share_ip;
    unsigned i;
    (void)inode;
    if (proc_cmd_open(file, THIS_MODULE) != 0)
        return -ENOMEM;
    d = (struct proc_cmd_data*)file->private_data;
    if (clvif_share_ip == 0)
        proc_cmd_reply(d, "share-ip is not configured on HA mode.\n\n");
    else
        proc_cmd_reply(d, "share-ip is set to %d.%d.%d.%d on HA mode.\n\n", ip[0], ip[1], ip[2],
                       ip[3]);
    proc_cmd_append(d, "Usage:\n       echo 'command' > /proc/%s/%s/%s\nCommand:\n", "quor",
                    "clvif", "config");
    for (i = 0; i < sizeof config_usage / sizeof config_usage[0]; i++)
        proc_cmd_append(d, "%s\n", config_usage[i]);
    proc_cmd_append(d,
                    "\n       Writing a command that is invalid will return, to the calling\n"
                    "       write() syscall the appropriate error.  Reading from the fd\n"
                    "       will then return the text message that explains the error.\n"
                    "       Note that only one command at a time is supported!\n");
    return 0;
}

/* A decimal number of at most max; -1 for anything else. */
static long parse_decimal(const char* s, long max) {
    long v = 0;
    if (!*s)
        return -1;
    for (; *s; s++) {
        if (*s < '0' || *s > '9')
            return -1;
        v = v * 10 + (*s - '0');
        if (v > max)
            return -1;
    }
    return v;
}

static int parse_mac(const char* text, u8* mac) {
    return inet_utils_parse_eth(text, (unsigned)strlen(text) + 1, mac);
}

/* news, adds (secure) and new, add: AP number, AP MAC, interface MAC. */
static int cmd_register(struct proc_cmd_data* d, char* args, int secure, int count) {
    char *num = args, *apmac, *ifmac, *blank;
    u8 mac[6], ifm[6];
    long node;
    int err;
    blank = strchr(num, ' ');
    if (!blank)
        goto few;
    *blank = 0;
    apmac = blank + 1;
    blank = strchr(apmac, ' ');
    if (!blank)
        goto few;
    *blank = 0;
    ifmac = blank + 1;
    node = parse_decimal(num, 65535);
    if (node < 0) {
        proc_cmd_reply(d, "Invalid AP number '%s'\n", num);
        return -EINVAL;
    }
    err = parse_mac(apmac, mac);
    if (err) {
        proc_cmd_reply(d, "Ethernet address '%s' is invalid!'\n", apmac);
        return err;
    }
    err = parse_mac(ifmac, ifm);
    if (err) {
        proc_cmd_reply(d, "If Ethernet address '%s' is invalid!'\n", ifmac);
        return err;
    }
    err = clvif_register_interface((u16)node, mac, ifm, secure ? 1 : 0, 0);
    if (err) {
        if (secure)
            return -EINVAL;
        proc_cmd_reply(d, "Unable to register device %s\n", ifmac);
        return err;
    }
    proc_cmd_reply(d, "Registered virtual device '%s'\n", ifmac);
    return count;
few:
    proc_cmd_reply(d, "Not enough arguments\n");
    return -EINVAL;
}

static int cmd_secure(struct proc_cmd_data* d, char* args, int count) {
    char* blank = strchr(args, ' ');
    struct ats_demux_interface* rec;
    u8 mac[6];
    int set, err;
    if (!blank) {
        proc_cmd_reply(d, "Not enough arguments\n");
        return -EINVAL;
    }
    *blank = 0;
    err = parse_mac(blank + 1, mac);
    if (err) {
        printk(KERN_WARNING "clvif: Ethernet address '%s' is invalid\n", blank + 1);
        proc_cmd_reply(d, "Ethernet address '%s' is invalid!'\n", blank + 1);
        return err;
    }
    if (strcmp(args, "set") == 0)
        set = 1;
    else if (strcmp(args, "reset") == 0)
        set = 0;
    else
        return count;
    spin_lock_bh(&ats_demux_lock);
    rec = ats_demux(mac);
    if (rec)
        rec->flags = (u16)set;
    spin_unlock_bh(&ats_demux_lock);
    if (rec)
        printk("ats " MAC_FMT " secure flag %s.\n", MAC_ARGS(mac), set ? "SET" : "RESET");
    return count;
}

static int cmd_del(struct proc_cmd_data* d, char* args, int count) {
    u8 mac[6];
    int err = parse_mac(args, mac);
    if (err) {
        proc_cmd_reply(d, "Ethernet address '%s' is invalid!'\n", args);
        return err;
    }
    if (clvif_unregister_interface(mac) != 0) {
        proc_cmd_reply(d, "Unable to unregister device %s\n", args);
        return -ENOTSOCK;
    }
    proc_cmd_reply(d, "Unregistered device '%s'\n", args);
    return count;
}

/* Four dot-separated decimal parts of at most 255 each, stored in network order. */
static int cmd_share_ip(struct proc_cmd_data* d, char* args, int count) {
    u8 b[4];
    char* p = args;
    int i;
    for (i = 0; i < 4; i++) {
        char part[4];
        int n = 0;
        long v;
        while (p[n] && p[n] != '.' && n < 4)
            n++;
        if (n == 0 || n > 3 || (i < 3 && p[n] != '.') || (i == 3 && p[n]))
            goto bad;
        memcpy(part, p, (size_t)n);
        part[n] = 0;
        v = parse_decimal(part, 255);
        if (v < 0)
            goto bad;
        b[i] = (u8)v;
        p += n + 1;
    }
    memcpy(&clvif_share_ip, b, 4);
    return count;
bad:
    proc_cmd_reply(d, "Invalid IP address '%s'\n", args);
    return -EINVAL;
}

static ssize_t ats_proc_config_write(struct file* file, const char* buf, size_t count,
                                     loff_t* ppos) {
    struct proc_cmd_data* d = (struct proc_cmd_data*)file->private_data;
    char text[PROC_CMD_MAX + 1];
    char *cmd, *args;
    int n = (int)count;
    int r = proc_cmd_take(d, buf, count, ppos, text, &cmd, &args);
    if (r != 1)
        return r;
    if (strcmp(cmd, "news") == 0 || strcmp(cmd, "adds") == 0)
        return cmd_register(d, args, 1, n);
    if (strcmp(cmd, "new") == 0 || strcmp(cmd, "add") == 0)
        return cmd_register(d, args, 0, n);
    if (strcmp(cmd, "secure") == 0)
        return cmd_secure(d, args, n);
    if (strcmp(cmd, "del") == 0)
        return cmd_del(d, args, n);
    if (strcmp(cmd, "vlan-restrict") == 0) {
        clvif_strict_vlan = strcmp(args, "loose") == 0 ? 1 : strcmp(args, "firm") == 0 ? 2 : 0;
        return n;
    }
    if (strcmp(cmd, "share-ip") == 0)
        return cmd_share_ip(d, args, n);
    if (strcmp(cmd, "trace") == 0) {
        if (strcmp(args, "on") == 0 || strcmp(args, "off") == 0) {
            clvif_trace_flag.bitValue = args[1] == 'n';
            printk("clvif trace %s\n", args);
            return n;
        }
        proc_cmd_reply(d, "Bad value for trace '%s %s'\n", args, args);
        return -EINVAL;
    }
    proc_cmd_reply(d, "Unknown command '%s %s'\n", cmd, args);
    return -EINVAL;
}

static struct file_operations ats_proc_config_fops;

/* Walks the table in bucket order under its lock, one record at a time, into the
 * page of one read call. */
static int clvif_list(char* page, char** start, off_t off, int count, int* eof, const char* header,
                      void (*row)(struct proc_page* p, const struct ats_demux_interface* rec)) {
    struct proc_page p;
    unsigned i;
    proc_page_init(&p, page, off, count);
    proc_page_printf(&p, "%s", header);
    spin_lock_bh(&ats_demux_lock);
    for (i = 0; i < ATS_DEMUX_HASH_SIZE && !p.stopped; i++) {
        const struct ats_demux_interface* rec;
        for (rec = ats_demux_hash[i]; rec; rec = rec->next) {
            row(&p, rec);
            if (proc_page_next(&p))
                break;
        }
    }
    spin_unlock_bh(&ats_demux_lock);
    return proc_page_done(&p, start, eof);
}

static void ap_entry_row(struct proc_page* p, const struct ats_demux_interface* r) {
    const u8* ip = (const u8*)&r->ipaddr;
    proc_page_printf(p, "%4d | " MAC_FMT " | %d.%d.%d.%d\t\t%4d\t%s:%s\n       " MAC_FMT " \n",
                     (s16)r->node_id, MAC_ARGS(r->mac), ip[0], ip[1], ip[2], ip[3], r->port,
                     r->ats_mode == 0 ? "TUNNEL" : "BRIDGE", (r->flags & 1) ? "Secure" : " ",
                     MAC_ARGS(r->ifmac));
}

static void ap_stats_row(struct proc_page* p, const struct ats_demux_interface* r) {
    proc_page_printf(p,
                     "%4d | Rx Packets: %d Rx Bytes: %d Tx Packets: %d Tx Bytes: %d\n"
                     "       Frags: %d ReassemblyOK: %d ReassemblyErr: %d\n"
                     "       RX Detected Loss: %llu TX Detected Loss: %llu\n"
                     "       LastSeqSent: %u LastAckRcvd: %u LastSeqRcvd: %u\n",
                     (s16)r->node_id, (int)r->rx_pkts, (int)r->rx_bytes, (int)r->tx_pkts,
                     (int)r->tx_bytes, (int)r->frags, (int)r->reassembly_ok,
                     (int)r->reassembly_drops, (unsigned long long)r->losses,
                     (unsigned long long)r->ackLosses, r->sequenceNumber, r->lastAckLosses,
                     r->lastSequenceRcv);
}

static int clvif_ap_entry_read(char* page, char** start, off_t off, int count, int* eof,
                               void* data) {
    (void)data;
    return clvif_list(page, start, off, count, eof,
                      "\n  Id | MAC Address       | IP Address\t\tPort\tMode\n"
                      "     | WBS Address       |\n"
                      "----------------------------------------------------------------------\n",
                      ap_entry_row);
}

static int clvif_ap_stats_read(char* page, char** start, off_t off, int count, int* eof,
                               void* data) {
    (void)data;
    return clvif_list(
        page, start, off, count, eof,
        "\n  Id | AP Statistics\n"
        "-------------------------------------------------------------------------------\n",
        ap_stats_row);
}

int clvif_proc_init(void) {
    proc_quor_clvif_dir = proc_mkdir("clvif", g_proc_quor);
    if (!proc_quor_clvif_dir)
        return -ENOBUFS;
    proc_clvif_config = create_proc_entry("config", S_IFREG | 0444, proc_quor_clvif_dir);
    if (!proc_clvif_config)
        goto fail;
    proc_clvif_config->uid = 0;
    proc_clvif_config->gid = 0;
    ats_proc_config_fops.owner = THIS_MODULE;
    ats_proc_config_fops.open = ats_proc_config_open;
    ats_proc_config_fops.read = proc_cmd_read;
    ats_proc_config_fops.write = ats_proc_config_write;
    ats_proc_config_fops.release = proc_cmd_release;
    proc_clvif_config->proc_fops = &ats_proc_config_fops;
    proc_clvif_entry = create_proc_read_entry("ap_table", S_IFREG | 0444, proc_quor_clvif_dir,
                                              clvif_ap_entry_read, NULL);
    if (!proc_clvif_entry)
        goto fail;
    proc_clvif_stats = create_proc_read_entry("ap_stats", S_IFREG | 0444, proc_quor_clvif_dir,
                                              clvif_ap_stats_read, NULL);
    if (!proc_clvif_stats)
        goto fail;
    return 0;
fail:
    clvif_proc_cleanup();
    return -ENOBUFS;
}

void clvif_proc_cleanup(void) {
    if (proc_clvif_stats)
        remove_proc_entry("ap_stats", proc_quor_clvif_dir);
    if (proc_clvif_entry)
        remove_proc_entry("ap_table", proc_quor_clvif_dir);
    if (proc_clvif_config)
        remove_proc_entry("config", proc_quor_clvif_dir);
    if (proc_quor_clvif_dir)
        remove_proc_entry("clvif", g_proc_quor);
    proc_clvif_stats = proc_clvif_entry = proc_clvif_config = proc_quor_clvif_dir = NULL;
}

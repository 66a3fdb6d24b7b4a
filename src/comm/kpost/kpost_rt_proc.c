/* /proc/quor/kpost/rt_config, rt_table and rt_transports: the route table set and
 * shown as text. */
#include <asm/uaccess.h>
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "kpost_internal.h"
#include "util/proc_cmd.h"

static const char rt_usage[] =
    "Nothing exciting to see here!\n\nUsage:\n       echo 'command' > /proc/quor/kpost/%s\n"
    "Command:\n       [add <node> <node_instance> <transport_number> <transport_address>] | \n"
    "       [delete|del <node> <node_instance>]\n"
    "       [session_key <node> <node_instance> <session key>]\n"
    "       [lumo_node <node> <node_instance>]\n       [lumo_roundtrip <mbx>]\n"
    "       [ha_sharedip <ip_address>]\n\n"
    "       Writing a command that is invalid will return, to the calling\n"
    "       write() syscall the appropriate error.  Reading from the fd\n"
    "       will then return the text message that explains the error.\n"
    "       Note that only one command at a time is supported!\n";

static int kpost_rt_proc_config_open(struct inode* inode, struct file* file) {
    (void)inode;
    if (proc_cmd_open(file, THIS_MODULE) != 0)
        return -ENOMEM;
    proc_cmd_reply((struct proc_cmd_data*)file->private_data, rt_usage, "rt_config");
    return 0;
}

/* The next argument: up to the next blank (which it needs), or the rest when last. */
static int next_arg(char** p, char** arg, int last) {
    char* blank;
    *arg = *p;
    if (last)
        return 0;
    blank = strchr(*p, ' ');
    if (!blank)
        return -1;
    *blank = 0;
    *p = blank + 1;
    return 0;
}

/* A signed decimal number as "%d" reads it; text without digits is refused. */
static int parse_num(const char* s, int* out) {
    long v = 0;
    int neg = 0, digits = 0;
    while (*s == ' ' || *s == '\t')
        s++;
    if (*s == '-' || *s == '+')
        neg = *s++ == '-';
    while (*s >= '0' && *s <= '9') {
        if (v < 0x7fffffffL)
            v = v * 10 + (*s - '0');
        s++;
        digits++;
    }
    if (!digits)
        return -1;
    *out = (int)(neg ? -v : v);
    return 0;
}

#define ARG(last)                                         \
    do {                                                  \
        if (next_arg(&p, &arg, last) != 0) {              \
            proc_cmd_reply(st, "Not enough arguments\n"); \
            return -EINVAL;                               \
        }                                                 \
    } while (0)
#define NUM(var, last)                                        \
    do {                                                      \
        ARG(last);                                            \
        if (parse_num(arg, &(var)) != 0) {                    \
            proc_cmd_reply(st, "Invalid number '%s'\n", arg); \
            return -EINVAL;                                   \
        }                                                     \
    } while (0)

static int rt_cmd_add(struct proc_cmd_data* st, char* p, int count) {
    char* arg;
    int node, inst, transport, err;
    u8 address[16];
    NUM(node, 0);
    NUM(inst, 0);
    NUM(transport, 0);
    ARG(1);
    if (transport < 0 || transport >= KPOST_TRANSPORTS) {
        proc_cmd_reply(st, "Unknown transport %d\n", transport);
        return -EINVAL;
    }
    memset(address, 0, sizeof address);
    spin_lock_bh(&kpost_routing_lock);
    if (!g_transports[transport].in_use)
        err = -EPROTONOSUPPORT;
    else
        err = g_transports[transport].parseaddr(arg, (int)strlen(arg), address);
    if (err == 0)
        err = kpost_routing_rt_add((s16)node, (s16)inst, (u32)transport, address,
                                   transport == KPOST_TRANS_UDP ? 5000 : 0, NULL, 0);
    spin_unlock_bh(&kpost_routing_lock);
    if (err) {
        proc_cmd_reply(st, "Unable to add new route\n");
        return err;
    }
    proc_cmd_reply(st, "Added new route\n");
    return count;
}

static int rt_cmd_del(struct proc_cmd_data* st, char* p, int count) {
    char* arg;
    int node, inst;
    NUM(node, 0);
    NUM(inst, 1);
    kpost_routing_rt_del((s16)node, (s16)inst);
    proc_cmd_reply(st, "Deleted route\n");
    return count;
}

static int rt_cmd_lumo_node(struct proc_cmd_data* st, char* p, int count) {
    char* arg;
    int node, inst;
    NUM(node, 0);
    NUM(inst, 1);
    if (node != 4) {
        proc_cmd_reply(st, "Unable to set Lumo node [%d:%d]\n", node, inst);
        return -EINVAL;
    }
    g_our_lumo_node = (s16)node;
    g_our_lumo_node_instance = (s16)inst;
    g_kpost_stats[3] = (u32)(s32)g_our_lumo_node;
    g_kpost_stats[4] = (u32)(s32)g_our_lumo_node_instance;
    proc_cmd_reply(st, "Updated Lumo node [%d:%d]\n", node, inst);
    return count;
}

static int rt_cmd_session_key(struct proc_cmd_data* st, char* p, int count) {
    char* arg;
    int node, inst, err;
    u8 key[24];
    size_t n;
    NUM(node, 0);
    NUM(inst, 0);
    ARG(1);
    /* 24 key characters; a shorter text leaves zeros, not the command's leftovers. */
    memset(key, 0, sizeof key);
    n = strlen(arg);
    memcpy(key, arg, n < sizeof key ? n : sizeof key);
    err = kpost_routing_rt_set_key((s16)node, (s16)inst, key, sizeof key);
    if (err) {
        proc_cmd_reply(st, "[%d:%d] Fail to set session_key %s.\n", node, inst, arg);
        return err;
    }
    proc_cmd_reply(st, "[%d:%d] Updated session_key %s.\n", node, inst, arg);
    return count;
}

static int rt_cmd_lumo_roundtrip(struct proc_cmd_data* st, char* p, int count) {
    char* arg;
    int mbx;
    NUM(mbx, 1);
    g_our_simulated = (s16)(u16)mbx;
    g_kpost_stats[5] = (u32)(u16)mbx;
    proc_cmd_reply(st, "roundtrip turned %s\n", (u16)mbx ? "ON" : "OFF");
    return count;
}

static int rt_cmd_ha_sharedip(struct proc_cmd_data* st, char* p, int count) {
    char* arg;
    u8 b[4];
    int i, v;
    ARG(1);
    g_l3comm_ha_sharedIp = 0;
    for (i = 0; i < 4; i++) {
        char* dot = i < 3 ? strchr(arg, '.') : NULL;
        if (i < 3 && !dot) {
            proc_cmd_reply(st, "Not enough arguments\n");
            return -EINVAL;
        }
        if (dot)
            *dot = 0;
        if (parse_num(arg, &v) != 0 || v < 0) {
            proc_cmd_reply(st, "Invalid number '%s'\n", arg);
            return -EINVAL;
        }
        b[i] = (u8)v;
        if (dot)
            arg = dot + 1;
    }
    memcpy(&g_l3comm_ha_sharedIp, b, 4);
    proc_cmd_reply(st, "ha_sharedip turned %s\n", g_l3comm_ha_sharedIp ? "ON" : "OFF");
    return count;
}

struct rt_command {
    const char* word;
    int (*run)(struct proc_cmd_data* st, char* args, int count);
};

static const struct rt_command rt_commands[] = {
    {"add", rt_cmd_add},
    {"del", rt_cmd_del},
    {"lumo_node", rt_cmd_lumo_node},
    {"session_key", rt_cmd_session_key},
    {"lumo_roundtrip", rt_cmd_lumo_roundtrip},
    {"ha_sharedip", rt_cmd_ha_sharedip},
};

static ssize_t kpost_rt_proc_config_write(struct file* file, const char* buf, size_t count,
                                          loff_t* ppos) {
    struct proc_cmd_data* st = (struct proc_cmd_data*)file->private_data;
    char text[PROC_CMD_MAX + 1];
    char *cmd, *args;
    unsigned i;
    int r = proc_cmd_take(st, buf, count, ppos, text, &cmd, &args);
    if (r != 1)
        return r;
    for (i = 0; i < sizeof rt_commands / sizeof rt_commands[0]; i++)
        if (strncmp(cmd, rt_commands[i].word, strlen(rt_commands[i].word)) == 0)
            return rt_commands[i].run(st, args, (int)count);
    proc_cmd_reply(st, "Unknown command '%s %s'\n", cmd, args);
    return -EINVAL;
}

static struct file_operations kpost_rt_config_fops;

static const char* const rt_stat_names[6] = {"routing_lumo_node",      "routing_lumo_node_instance",
                                             "routing_lumo_roundtrip", "routing_dest_unreachable",
                                             "routing_loop",           "routing_source_unknown"};
static const int rt_stat_order[6] = {3, 4, 5, 0, 1, 2};

static int kpost_routing_rt_proc_read(char* page, char** start, off_t off, int count, int* eof,
                                      void* data) {
    struct proc_page t;
    const u8* ha = (const u8*)&g_l3comm_ha_sharedIp;
    u32 i;
    int k;
    (void)data;
    proc_page_init(&t, page, off, count);
    proc_page_printf(&t, "Stats\n-----------------------------------\n");
    for (k = 0; k < 6; k++)
        proc_page_printf(&t, "%-50s%u\n", rt_stat_names[k], g_kpost_stats[rt_stat_order[k]]);
    if (g_l3comm_ha_sharedIp == 0)
        proc_page_printf(&t, "%-50s%s\n", "routing_l3comm_ha_sharedIp", "not configured");
    else
        proc_page_printf(&t, "%-50s%d.%d.%d.%d\n", "routing_l3comm_ha_sharedIp", ha[0], ha[1],
                         ha[2], ha[3]);
    proc_page_printf(&t,
                     "\nDest Address       Next-Hop      Next-Hop Transport       Next-Hop Port\n"
                     "Node Node Instance Transport     Address (from printaddr)              \n"
                     "---- ------------- ------------- -----------------------  -------------\n");
    spin_lock_bh(&kpost_routing_lock);
    for (i = 0; g_rttable && i < rt_hash_size; i++) {
        struct kpost_rt_entry* e;
        for (e = g_rttable[i]; e; e = e->next) {
            char addr[100] = "";
            const char* name = "";
            if (e->transport < KPOST_TRANSPORTS && g_transports[e->transport].in_use) {
                g_transports[e->transport].printaddr(addr, sizeof addr, e->address);
                name = g_transports[e->transport].name;
            }
            if (e->node == 0 && e->instance == 0) {
                proc_page_printf(&t, "%-18s %-2d:%-10s %-25s %d\n", "default", (int)e->transport,
                                 name, addr, e->port);
            } else {
                proc_page_printf(&t, "%-4d:%-13d %-2d:%-10s %-25s %d\n", e->node, e->instance,
                                 (int)e->transport, name, addr, e->port);
                proc_page_printf(&t, "Session key (%d): ", e->key_len);
                for (k = 0; k < e->key_len; k++)
                    proc_page_printf(&t, "%0x", e->key[k]);
                proc_page_printf(&t, " (%0x)\n", e->secure);
            }
            if (proc_page_next(&t))
                break;
        }
        if (t.stopped)
            break;
    }
    spin_unlock_bh(&kpost_routing_lock);
    return proc_page_done(&t, start, eof);
}

static int kpost_routing_trans_proc_read(char* page, char** start, off_t off, int count, int* eof,
                                         void* data) {
    struct proc_page t;
    int i;
    (void)data;
    proc_page_init(&t, page, off, count);
    proc_page_printf(&t,
                     "Name          Send     Printaddr Parseaddr\n"
                     "------------- -------- --------- ---------\n");
    spin_lock_bh(&kpost_routing_lock);
    for (i = 0; i < KPOST_TRANSPORTS; i++) {
        struct kpost_transport* tr = &g_transports[i];
        if (!tr->in_use)
            continue;
        proc_page_printf(&t, "%-2d:%-10s %-8p %-8p  %-8p\n", i, tr->name, (void*)tr->send,
                         (void*)tr->printaddr, (void*)tr->parseaddr);
        if (proc_page_next(&t))
            break;
    }
    spin_unlock_bh(&kpost_routing_lock);
    return proc_page_done(&t, start, eof);
}

int kpost_routing_proc_init(void) {
    struct proc_dir_entry* e;
    kpost_rt_config_fops.owner = THIS_MODULE;
    kpost_rt_config_fops.open = kpost_rt_proc_config_open;
    kpost_rt_config_fops.read = proc_cmd_read;
    kpost_rt_config_fops.write = kpost_rt_proc_config_write;
    kpost_rt_config_fops.release = proc_cmd_release;
    e = create_proc_entry("rt_config", S_IFREG | S_IRUGO | S_IWUSR, g_proc_quor_kpost);
    if (!e)
        return -ENOMEM;
    e->proc_fops = &kpost_rt_config_fops;
    if (!create_proc_read_entry("rt_transports", 0, g_proc_quor_kpost,
                                kpost_routing_trans_proc_read, NULL)) {
        remove_proc_entry("rt_config", g_proc_quor_kpost);
        return -ENOMEM;
    }
    /* The listing holds the session keys: for root's eyes only. */
    if (!create_proc_read_entry("rt_table", S_IFREG | S_IRUSR, g_proc_quor_kpost,
                                kpost_routing_rt_proc_read, NULL)) {
        remove_proc_entry("rt_transports", g_proc_quor_kpost);
        remove_proc_entry("rt_config", g_proc_quor_kpost);
        return -ENOMEM;
    }
    return 0;
}

void kpost_routing_proc_exit(void) {
    remove_proc_entry("rt_table", g_proc_quor_kpost);
    remove_proc_entry("rt_transports", g_proc_quor_kpost);
    remove_proc_entry("rt_config", g_proc_quor_kpost);
}

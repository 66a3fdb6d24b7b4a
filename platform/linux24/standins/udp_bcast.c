/* The patched kernel's UDP broadcast port lists (part of kappliance): the file
 * /proc/quor/udp_bcast_allow_ports takes one line per write, the direction word and
 * the direction's whole list ("up 137 138\n", "down \n" empties it; at most 8 ports of
 * 1 to 65535), and reads back both lists ("up 137 138\ndown \n").  The all-ports
 * switches are kappliance's files /proc/sys/net/core/quor_allow_udp_broadcast_up and
 * _down. */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/quor_udp_bcast.h>
#include <linux/spinlock.h>
#include <linux/string.h>

#include <asm/uaccess.h>

#include "number_list.h"
#include "util/quor_proc.h"

int g_quor_allow_udp_broadcast_up;
int g_quor_allow_udp_broadcast_down;
u16 g_udp_upstream_bcast_allow_ports[QUOR_UDP_BCAST_PORTS];
u16 g_udp_downstream_bcast_allow_ports[QUOR_UDP_BCAST_PORTS];
EXPORT_SYMBOL(g_quor_allow_udp_broadcast_up);
EXPORT_SYMBOL(g_quor_allow_udp_broadcast_down);
EXPORT_SYMBOL(g_udp_upstream_bcast_allow_ports);
EXPORT_SYMBOL(g_udp_downstream_bcast_allow_ports);

#define UDP_BCAST_LINE 256

static struct proc_dir_entry* ports_file;

static int list_print(char* out, int size, const char* word, const u16* ports) {
    int n = snprintf(out, (size_t)size, "%s ", word), i;
    for (i = 0; i < QUOR_UDP_BCAST_PORTS && ports[i] && n < size; i++)
        n += snprintf(out + n, (size_t)(size - n), i ? " %u" : "%u", ports[i]);
    if (n < size)
        n += snprintf(out + n, (size_t)(size - n), "\n");
    return n < size ? n : size - 1;
}

static int ports_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    int n;
    (void)start, (void)off, (void)count, (void)data;
    n = list_print(page, 512, "up", g_udp_upstream_bcast_allow_ports);
    n += list_print(page + n, 512, "down", g_udp_downstream_bcast_allow_ports);
    *eof = 1;
    return n;
}

static int ports_write(struct file* file, const char* buffer, unsigned long count, void* data) {
    char line[UDP_BCAST_LINE], *p;
    u16 ports[QUOR_UDP_BCAST_PORTS], *list;
    (void)file, (void)data;
    if (count >= sizeof line)
        return -EINVAL;
    if (copy_from_user(line, buffer, count))
        return -EFAULT;
    line[count] = 0;
    if (count > 0 && line[count - 1] == '\n')
        line[count - 1] = 0;
    if (strncmp(line, "up ", 3) == 0 || strcmp(line, "up") == 0) {
        list = g_udp_upstream_bcast_allow_ports;
        p = line + 2;
    } else if (strncmp(line, "down ", 5) == 0 || strcmp(line, "down") == 0) {
        list = g_udp_downstream_bcast_allow_ports;
        p = line + 4;
    } else {
        printk(KERN_WARNING "appliance: udp_bcast_allow_ports: expected up or down\n");
        return -EINVAL;
    }
    memset(ports, 0, sizeof ports);
    if (standin_number_list(p, ports, QUOR_UDP_BCAST_PORTS, 1) < 0) {
        printk(KERN_WARNING "appliance: udp_bcast_allow_ports: bad port list\n");
        return -EINVAL;
    }
    /* The readers run in the softirq: with it held off they see one list or the other. */
    local_bh_disable();
    memcpy(list, ports, sizeof ports);
    local_bh_enable();
    return (int)count;
}

int udp_bcast_init(void) {
    ports_file =
        create_proc_entry("udp_bcast_allow_ports", S_IFREG | S_IRUGO | S_IWUSR, g_proc_quor);
    if (!ports_file)
        return -ENOMEM;
    ports_file->read_proc = ports_read;
    ports_file->write_proc = ports_write;
    return 0;
}

void udp_bcast_exit(void) {
    if (ports_file)
        remove_proc_entry("udp_bcast_allow_ports", g_proc_quor);
    ports_file = NULL;
}

/* A module for clvif's delivery tests that installs clvif's receive hook: each call is
 * kept as a line "DEVICE AP-IFMAC ETHERTYPE LENGTH" in /proc/quor/clvif_hook (read back
 * whole); writing "0" or "1" there sets what the hook answers for IPv4 frames (0 at
 * load; other frames always get 0). */
#include <asm/byteorder.h>
#include <asm/uaccess.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/netdevice.h>
#include <linux/proc_fs.h>
#include <linux/skbuff.h>
#include <linux/spinlock.h>
#include <linux/string.h>

#include "util/quor_proc.h"

extern int (*quor_clvif_receive_hook)(struct sk_buff* skb, struct net_device* dev,
                                      const u8* ap_ifmac);

#define HOOK_TEXT 2048

static spinlock_t lock = SPIN_LOCK_UNLOCKED;
static char calls[HOOK_TEXT];
static int calls_len;
static int answer;
static struct proc_dir_entry* file;

static int hook(struct sk_buff* skb, struct net_device* dev, const u8* ap_ifmac) {
    int room;
    spin_lock_bh(&lock);
    room = HOOK_TEXT - calls_len;
    if (room > 64)
        calls_len +=
            snprintf(calls + calls_len, (size_t)room, "%s %02x:%02x:%02x:%02x:%02x:%02x %04x %u\n",
                     dev ? dev->name : "-", ap_ifmac[0], ap_ifmac[1], ap_ifmac[2], ap_ifmac[3],
                     ap_ifmac[4], ap_ifmac[5], ntohs(skb->protocol), skb->len);
    spin_unlock_bh(&lock);
    return skb->protocol == htons(ETH_P_IP) ? answer : 0;
}

static int hook_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    int n;
    (void)start, (void)off, (void)count, (void)data;
    spin_lock_bh(&lock);
    memcpy(page, calls, (size_t)calls_len);
    n = calls_len;
    spin_unlock_bh(&lock);
    *eof = 1;
    return n;
}

static int hook_write(struct file* f, const char* buffer, unsigned long count, void* data) {
    char c;
    (void)f, (void)data;
    if (count < 1 || copy_from_user(&c, buffer, 1))
        return -EFAULT;
    if (c != '0' && c != '1')
        return -EINVAL;
    answer = c - '0';
    return (int)count;
}

static int __init hook_init(void) {
    file = create_proc_entry("clvif_hook", 0644, g_proc_quor);
    if (!file)
        return -ENOMEM;
    file->read_proc = hook_read;
    file->write_proc = hook_write;
    quor_clvif_receive_hook = hook;
    return 0;
}

static void __exit hook_exit(void) {
    quor_clvif_receive_hook = NULL;
    remove_proc_entry("clvif_hook", g_proc_quor);
}

module_init(hook_init);
module_exit(hook_exit);
MODULE_LICENSE("GPL");

/* Fuzz target: commands written to kpost's route file (/proc/quor/kpost/rt_config), one
 * write each, with the UDP and Ethernet transports registered as the module registers
 * them, and the route table's listing read back after each input.  Commands are
 * separated by newlines in the input. */
#include <linux/fs.h>
#include <stdint.h>
#include <string.h>

#include "../../../src/comm/kpost/kpost_rt_proc.c"

/* The mailbox layer's receive: no message arrives there. */
int kpost_mailbox_rcv(s16 node, s16 instance, struct sk_buff* skb, u8 has_key) {
    (void)node, (void)instance, (void)has_key;
    kfree_skb(skb);
    return 0;
}

static void Write(const char* text, size_t n) {
    struct file file;
    loff_t pos = 0;
    memset(&file, 0, sizeof file);
    if (kpost_rt_proc_config_open(NULL, &file) != 0)
        return;
    kpost_rt_proc_config_write(&file, text, n, &pos);
    proc_cmd_release(NULL, &file);
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char page[4096];
    const char* text = (const char*)data;
    size_t at = 0;
    int eof = 0;
    char* start = NULL;
    off_t off;
    /* Each input starts with an empty table, as the module does. */
    if (kpost_routing_start() != 0)
        return 0;
    kpost_trans_udp_init();
    kpost_trans_eth_init();
    while (at < size) {
        const char* nl = memchr(text + at, '\n', size - at);
        size_t n = nl ? (size_t)(nl - (text + at)) + 1 : size - at;
        Write(text + at, n);
        at += n;
    }
    for (off = 0, eof = 0; !eof && off < 1 << 20;) {
        int got = kpost_routing_rt_proc_read(page, &start, off, sizeof page - 1, &eof, NULL);
        if (got <= 0)
            break;
        off += got;
    }
    kpost_trans_eth_exit();
    kpost_trans_udp_exit();
    kpost_routing_stop();
    return 0;
}

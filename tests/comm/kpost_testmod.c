/* A kernel module for the transport's tests: mailbox 200 refuses every message,
 * mailbox 201 sends every message back to its sender from inside the delivery. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/skbuff.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "util/quor_proc.h"

#include "comm/kpost.h"

static comm_mailbox_t* refuser;
static comm_mailbox_t* echoer;
static comm_mailbox_t* recorder;
static char report[1024];
static char lens[64];
static int last_was_copy = 0;
static struct sk_buff* shared_skb;

/* Mailbox 203 keeps what it gets, notes its length and frees it. */
static int record(comm_mailbox_t* h, s16 mbx, s16 node, s16 inst, s16 src, comm_message* m,
                  void* arg) {
    (void)h, (void)mbx, (void)node, (void)inst, (void)src, (void)arg;
    snprintf(lens + strlen(lens), sizeof lens - strlen(lens), " %u", m->len);
    last_was_copy = shared_skb && (void*)m->payload != (void*)shared_skb->data;
    comm_mailbox_message_free(m);
    return 0;
}

static void note(const char* what, int value) {
    size_t n = strlen(report);
    snprintf(report + n, sizeof report - n, "%s %d\n", what, value);
}

/* The in-kernel calls through their edge cases; the results read back from
 * /proc/quor/kposttest/report. */
static void selftest(void) {
    comm_mailbox_t* h = NULL;
    comm_message* m;
    struct sk_buff* skb;
    unsigned char* hdr;

    note("create_without_handle", comm_mailbox_create(NULL, 210, record, NULL, NULL, NULL));
    note("create_taken", comm_mailbox_create(&h, 200, record, NULL, NULL, NULL));
    note("handle_left", h != NULL);
    note("close_none", comm_mailbox_close(NULL));

    m = comm_mailbox_message_alloc(0);
    note("alloc0_len", m ? (int)m->len : -1);
    note("alloc0_send", comm_mailbox_sendto(recorder, 0, 0, 203, m));

    m = comm_mailbox_message_alloc(1000);
    note("absent_send", comm_mailbox_sendto(recorder, 0, 0, 555, m));
    comm_mailbox_message_free(m); /* still the caller's */
    comm_mailbox_message_free(NULL);

    m = comm_mailbox_message_alloc(1000);
    memset(m->payload, 'x', 1000);
    m->len = 10; /* sends only the first 10 bytes */
    note("short_send", comm_mailbox_sendto(recorder, 0, 0, 203, m));

    /* A buffer shared with someone else arrives as a private copy. */
    skb = kpost_mailbox_alloc_skb(20, GFP_KERNEL);
    hdr = skb_put(skb, 10 + 20);
    memset(hdr, 0, 30);
    hdr[2] = 0;
    hdr[3] = 203; /* destination mailbox, big-endian */
    shared_skb = skb_get(skb);
    note("shared_rcv", kpost_mailbox_rcv(1, 1, skb, 0));
    note("shared_was_copy", last_was_copy);
    kdump(report, 0); /* nothing */
    printk("<7>dump follows\n");
    kdump("0123456789abcdefg", 17); /* the header and two lines */
    kfree_skb(shared_skb);
    shared_skb = NULL;
}

static int report_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    int len = snprintf(page, 4096, "%slens%s\n", report, lens);
    (void)start, (void)count, (void)data;
    *eof = 1;
    return len > off ? len : (int)off;
}

static int refuse(comm_mailbox_t* h, s16 mbx, s16 node, s16 inst, s16 src, comm_message* m,
                  void* arg) {
    (void)h, (void)mbx, (void)node, (void)inst, (void)src, (void)m, (void)arg;
    return -EINVAL;
}

static int echo(comm_mailbox_t* h, s16 mbx, s16 node, s16 inst, s16 src, comm_message* m,
                void* arg) {
    (void)mbx, (void)arg;
    return comm_mailbox_sendto(h, node, inst, src, m);
}

/* The record's argument is the mailbox's handle; the caller's argument hangs on it. */
static void stats(s16 mbx, char* text, int size, void* arg) {
    (void)mbx;
    snprintf(text, (size_t)size, "%s",
             (const char*)comm_mailbox_get_callback_arg((comm_mailbox_t*)arg));
}

static int __init kposttest_init(void) {
    int err = comm_mailbox_create(&refuser, 200, refuse, NULL, stats, "refuser");
    if (err)
        return err;
    err = comm_mailbox_create(&echoer, 201, echo, NULL, stats, "echoer");
    if (err) {
        comm_mailbox_close(refuser);
        return err;
    }
    err = comm_mailbox_create(&recorder, 203, record, NULL, stats, "recorder");
    if (err) {
        comm_mailbox_close(echoer);
        comm_mailbox_close(refuser);
        return err;
    }
    selftest();
    create_proc_read_entry("kposttest", 0, g_proc_quor, report_read, NULL);
    return 0;
}

static void __exit kposttest_exit(void) {
    remove_proc_entry("kposttest", g_proc_quor);
    comm_mailbox_close(recorder);
    comm_mailbox_close(echoer);
    comm_mailbox_close(refuser);
}

module_init(kposttest_init);
module_exit(kposttest_exit);

/* A kernel module for the transport's tests: mailbox 200 refuses every message,
 * mailbox 201 sends every message back to its sender from inside the delivery. */
#include <linux/errno.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>

#include "comm/kpost.h"

static comm_mailbox_t* refuser;
static comm_mailbox_t* echoer;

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
    if (err)
        comm_mailbox_close(refuser);
    return err;
}

static void __exit kposttest_exit(void) {
    comm_mailbox_close(echoer);
    comm_mailbox_close(refuser);
}

module_init(kposttest_init);
module_exit(kposttest_exit);

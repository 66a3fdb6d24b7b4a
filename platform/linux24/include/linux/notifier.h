/* Notifier chains, and the appliance kernel's crash-dump chain. */
#ifndef _QUOR_LINUX_NOTIFIER_H
#define _QUOR_LINUX_NOTIFIER_H

#include <linux/types.h>

struct notifier_block {
    int (*notifier_call)(struct notifier_block* self, unsigned long event, void* data);
    struct notifier_block* next;
    int priority; /* higher first */
};

#define NOTIFY_DONE 0x0000
#define NOTIFY_OK 0x0001
#define NOTIFY_STOP_MASK 0x8000

/* Events of dump_notifier_list: a crash dump begins, or has ended. */
#define DUMP_BEGIN 1
#define DUMP_END 2

QUOR_KAPI_BEGIN
int notifier_chain_register(struct notifier_block** list, struct notifier_block* n);
/* -ENOENT when n is not on the chain. */
int notifier_chain_unregister(struct notifier_block** list, struct notifier_block* n);
/* Calls each block in priority order until one returns NOTIFY_STOP_MASK set; the last
 * result. */
int notifier_call_chain(struct notifier_block** list, unsigned long event, void* data);

/* Told when the kernel starts and ends a crash dump. */
extern struct notifier_block* dump_notifier_list;
QUOR_KAPI_END

#endif

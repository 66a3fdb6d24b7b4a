/* IGMP snooping: its commands arrive on mailbox 96.  Snooping is not built yet: every
 * command is refused and the table stays empty. */
#include <linux/errno.h>

#include "clvif_internal.h"

int ats_snoop_comm_recv(comm_mailbox_t* handle, s16 mailbox, s16 node, s16 instance,
                        s16 src_mailbox, comm_message* message, void* arg) {
    (void)handle, (void)mailbox, (void)node, (void)instance, (void)src_mailbox;
    (void)message, (void)arg;
    return -EOPNOTSUPP;
}

void clvif_disable_snoop_table(struct clvif_dev_info* info) {
    atomic_set(&info->snoop_table_enable, 0);
}

void clvif_clear_snoop_table(struct clvif_dev_info* info) {
    (void)info;
}

/* Mailbox 121: the client registrar adds and removes APs with one 120-byte control
 * message each; only messages from the registrar's mailbox 6 on this node count. */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/string.h>

#include "clvif_internal.h"
#include "comm/comm_mailbox_ids.h"
#include "comm/kpost_control.h"

enum { WNCREG_AP_ADD_CLVIF = 26, WNCREG_AP_DELETE_CLVIF = 27 };

int clvif_entry_rcv(comm_mailbox_t* handle, s16 mailbox, s16 node, s16 instance, s16 src_mailbox,
                    comm_message* message, void* arg) {
    kpost_control_message_t m;
    const kcm_add_routing_t* e = &m.u.add_routing;
    int local =
        (node == 0 && instance == 0) || (node == g_our_node && instance == g_our_node_instance);
    (void)handle, (void)mailbox, (void)arg;
    if (src_mailbox != COMM_MBXID_IP_WNCREG || !local) {
        CLVIF_TRACE("%s: unknown sender[%d] drop message...\n", "clvif_entry_rcv", src_mailbox);
        return -1;
    }
    if (!message) {
        CLVIF_TRACE("%s: No message is included on Mbx[%d]...\n", "clvif_entry_rcv", src_mailbox);
        return -EINVAL;
    }
    if (message->len != sizeof m) {
        CLVIF_TRACE("%s: message of %u bytes on Mbx[%d] dropped...\n", "clvif_entry_rcv",
                    (unsigned)message->len, src_mailbox);
        return -EINVAL;
    }
    memcpy(&m, message->payload, sizeof m);
    switch (m.message_type) {
        case WNCREG_AP_ADD_CLVIF:
            if (clvif_register_interface((u16)e->NodeInstance, e->mac_address, e->ifmac,
                                         (u16)e->secure, e->mode) != 0) {
                CLVIF_TRACE("%s: failed to add AP-%d " MAC_FMT " secure %d mode %d from Mbx %d.\n",
                            "clvif_entry_rcv", e->NodeInstance, MAC_ARGS(e->mac_address),
                            (int)e->secure, (int)e->mode, src_mailbox);
                return -EINVAL;
            }
            CLVIF_TRACE("%s: add AP-%d " MAC_FMT " ifmac " MAC_FMT
                        " secure %d mode %d from Mbx %d.\n",
                        "clvif_entry_rcv", e->NodeInstance, MAC_ARGS(e->mac_address),
                        MAC_ARGS(e->ifmac), (int)e->secure, (int)e->mode, src_mailbox);
            comm_mailbox_message_free(message);
            return 0;
        case WNCREG_AP_DELETE_CLVIF:
            if (clvif_unregister_interface(e->mac_address) != 0) {
                CLVIF_TRACE("%s: failed to delete AP-%d " MAC_FMT " from Mbx %d.\n",
                            "clvif_entry_rcv", e->NodeInstance, MAC_ARGS(e->mac_address),
                            src_mailbox);
                return -EINVAL;
            }
            CLVIF_TRACE("%s: delete AP-%d " MAC_FMT " from Mbx %d.\n", "clvif_entry_rcv",
                        e->NodeInstance, MAC_ARGS(e->mac_address), src_mailbox);
            comm_mailbox_message_free(message);
            return 0;
        default:
            printk(KERN_ERR
                   "clvif_entry_rcv"
                   "unknown message type[%d] drop message...\n",
                   (int)m.message_type);
            return -EINVAL;
    }
}

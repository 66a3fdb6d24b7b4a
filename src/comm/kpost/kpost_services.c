/* The transport's own mailboxes: echo (1) sends every message back; control (39) sets
 * this node's address, the Lumo address, routes, keys and secure flags at the request of
 * this node's daemons. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/netdevice.h>
#include <linux/string.h>

#include "comm/comm_mailbox_ids.h"
#include "comm/kpost_control.h"
#include "kpost_internal.h"

static comm_mailbox_t* comm;         /* echo */
static comm_mailbox_t* control_comm; /* control */

static void comm_echo_printstats(s16 mailbox, char* text, int size, void* arg) {
    (void)mailbox;
    (void)arg;
    snprintf(text, (size_t)size, "<echo mailbox>");
}

static int comm_echo_rcv(comm_mailbox_t* handle, s16 mailbox, s16 node, s16 instance,
                         s16 src_mailbox, comm_message* message, void* arg) {
    (void)handle;
    (void)mailbox;
    (void)arg;
    if (node == g_our_node && instance == g_our_node_instance && src_mailbox == COMM_MBXID_ECHO)
        return -EDEADLK; /* never answer itself */
    return comm_mailbox_sendto(comm, node, instance, src_mailbox, message);
}

static void control_reply(s16 node, s16 instance, s16 mailbox, u32 type, s16 rnode, s16 rinstance) {
    comm_message* reply = comm_mailbox_message_alloc(sizeof(kpost_control_message_t));
    kpost_control_message_t* m;
    if (!reply)
        return;
    m = (kpost_control_message_t*)reply->payload;
    memset(m, 0, sizeof *m);
    m->message_type = type;
    if (type == KCM_OK) {
        m->u.add_routing.NodeType = rnode;
        m->u.add_routing.NodeInstance = rinstance;
    }
    if (comm_mailbox_sendto(control_comm, node, instance, mailbox, reply) != 0)
        comm_mailbox_message_free(reply);
}

static int comm_control_rcv(comm_mailbox_t* handle, s16 mailbox, s16 node, s16 instance,
                            s16 src_mailbox, comm_message* message, void* arg) {
    kpost_control_message_t req;
    kcm_add_routing_t* r = &req.u.add_routing;
    int result = 0, reply = -1; /* reply: KCM_OK, KCM_ERROR or none */
    (void)handle;
    (void)mailbox;
    (void)arg;

    if (src_mailbox != COMM_MBXID_WNC_DISCOVERY_CONTROL_MAILBOX &&
        src_mailbox != COMM_MBXID_ASC_DISCOVERY_CONTROL_MAILBOX &&
        src_mailbox != COMM_MBXID_NMS_CLID_REPLY && src_mailbox != COMM_MBXID_HEARTBEAT)
        return -1;
    /* The control requests set this node's own address, routes and keys: they are taken
     * from this node's daemons only.  Another node, an AP above all, could otherwise move
     * other nodes' traffic to itself, clear this node's address or switch encryption. */
    if (!kpost_message_from_this_node(message)) {
        struct kpost_source from;
        u32 type = 0;
        memcpy(&type, message->payload, message->len < sizeof type ? message->len : sizeof type);
        kpost_node_source(node, instance, &from);
        kpost_droplog(KPOST_DROP_CONTROL, &from,
                      "<4>kpost: control request %u from %d:%d mailbox %d refused: not from "
                      "this node\n",
                      type, node, instance, src_mailbox);
        return -EPERM;
    }
    memset(&req, 0, sizeof req);
    memcpy(&req, message->payload, message->len < sizeof req ? message->len : sizeof req);

    switch (req.message_type) {
        case KCM_ADD_ROUTING: {
            u8 address[16];
            struct net_device* dev = NULL;
            int err;
            char ifname[17];
            memcpy(ifname, r->interface, 16);
            ifname[16] = 0;
            memset(address, 0, sizeof address);
            if (ifname[0])
                dev = dev_get_by_name(ifname);
            if (dev) {
                int ifindex = dev->ifindex;
                memcpy(address, r->mac_address, 6);
                memcpy(address + 6, &ifindex, sizeof ifindex);
                err = kpost_routing_rt_add(r->NodeType, r->NodeInstance, KPOST_TRANS_ETH, address,
                                           0, r->session_key, r->session_key_len);
                dev_put(dev);
            } else {
                memcpy(address, &r->ip_address, 4);
                err = kpost_routing_rt_add(r->NodeType, r->NodeInstance, KPOST_TRANS_UDP, address,
                                           r->transport_port, r->session_key, r->session_key_len);
            }
            reply = err ? KCM_ERROR : KCM_OK;
            result = err ? -EINVAL : 0;
            break;
        }
        case KCM_DELETE_ROUTING:
            kpost_routing_rt_del(r->NodeType, r->NodeInstance);
            reply = KCM_OK;
            break;
        case KCM_ADD_ADDRESS:
            if (r->NodeType == g_our_node && r->NodeInstance == g_our_node_instance) {
                reply = KCM_OK;
            } else if (g_our_node == 0 && g_our_node_instance == 0) {
                g_our_node = r->NodeType;
                g_our_node_instance = r->NodeInstance;
                reply = KCM_OK;
            } else {
                reply = KCM_ERROR;
                result = -EADDRINUSE;
            }
            break;
        case KCM_DELETE_ADDRESS:
            if (r->NodeType == g_our_node && r->NodeInstance == g_our_node_instance) {
                g_our_node = g_our_node_instance = 0;
                reply = KCM_OK;
            } else {
                reply = KCM_ERROR;
                result = -EINVAL;
            }
            break;
        case KCM_SET_KEY:
            if (kpost_routing_rt_set_key(r->NodeType, r->NodeInstance, r->session_key,
                                         r->session_key_len) != 0) {
                reply = KCM_ERROR;
                result = -EINVAL;
            }
            break;
        case KCM_ALLOW_SECURECOMM:
        case KCM_DISALLOW_SECURECOMM: {
            u8 on = req.message_type == KCM_ALLOW_SECURECOMM;
            if (r->NodeType != 0 && r->NodeInstance != 0)
                kpost_routing_rt_toggle_securecomm(r->NodeType, r->NodeInstance, on);
            else
                g_encryption_on = on;
            break;
        }
        case KCM_ALLOW_COMM:
        case KCM_DISALLOW_COMM:
            break;
        case KCM_LUMO_ADD_ADDRESS:
            if (r->NodeType == g_our_lumo_node && r->NodeInstance == g_our_lumo_node_instance) {
                reply = KCM_OK;
            } else if (g_our_lumo_node == 0) {
                g_our_lumo_node = r->NodeType;
                g_our_lumo_node_instance = r->NodeInstance;
                g_kpost_stats[3] = (u32)(s32)g_our_lumo_node;
                g_kpost_stats[4] = (u32)(s32)g_our_lumo_node_instance;
                reply = KCM_OK;
            } else {
                reply = KCM_ERROR;
                result = -EADDRINUSE;
            }
            break;
        case KCM_LUMO_UPDATE_ADDRESS:
            if (r->NodeType == g_our_lumo_node && r->NodeInstance != g_our_lumo_node_instance) {
                g_our_lumo_node_instance = r->NodeInstance;
                g_kpost_stats[4] = (u32)(s32)g_our_lumo_node_instance;
                reply = KCM_OK;
            } else {
                reply = KCM_ERROR;
                result = -EADDRINUSE;
            }
            break;
        default:
            return -EINVAL;
    }
    if (reply >= 0)
        control_reply(node, instance, src_mailbox, (u32)reply, r->NodeType, r->NodeInstance);
    if (result == 0)
        comm_mailbox_message_free(message);
    return result;
}

int kpost_services_init(void) {
    int err = comm_mailbox_create(&comm, COMM_MBXID_ECHO, comm_echo_rcv, NULL, comm_echo_printstats,
                                  NULL);
    if (err)
        return err;
    err = comm_mailbox_create(&control_comm, COMM_MBXID_KPOST_CONTROL_MAILBOIX, comm_control_rcv,
                              NULL, NULL, NULL);
    if (err) {
        comm_mailbox_close(comm);
        comm = NULL;
        return err;
    }
    /* The transport's own mailboxes do not keep it loaded. */
    MOD_DEC_USE_COUNT;
    MOD_DEC_USE_COUNT;
    return 0;
}

void kpost_services_exit(void) {
    if (comm) {
        MOD_INC_USE_COUNT;
        KPOST_QASSERT(!comm_mailbox_close(comm));
    }
    if (control_comm) {
        MOD_INC_USE_COUNT;
        KPOST_QASSERT(!comm_mailbox_close(control_comm));
    }
    comm = control_comm = NULL;
}

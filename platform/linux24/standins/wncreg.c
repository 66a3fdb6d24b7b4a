/* Stand-in for the appliance's client registrar module wncreg, whose kernel calls the
 * client virtual interface makes (linux/quor_fastpath.h).  A test sets what it answers
 * through /proc/quor/wncreg/config, one command per write:
 *
 *   client CLIENT-MAC AP-MAC [KEY VALUE]...   a client (replaced whole); keys below
 *   del CLIENT-MAC
 *   vlan TAG PARENT-ESS CHILD-ESS PARENT-MARK CHILD-MARK   ESS numbers sharing a VLAN
 *   multicast ESS 0|1           multicast forwarded for the ESS
 *   roaming 0|1                 inter-controller roaming on
 *   peer ESS ADDRESS            the roaming peer serving DHCP for the ESS
 *   routable ADDRESS ESS        an address reached through the roaming peer of the ESS
 *   dhcp_no_broadcast 0|1, wireless_management_disabled 0|1, ssl_port PORT,
 *   captive_update_result N, ats_update_result N   further answers
 *
 * and reads back the calls that change the registrar (/proc/quor/wncreg/calls, the
 * newest last) and the client table (/proc/quor/wncreg/reg_table: five header lines,
 * then per client 90 characters, the AP number and the client's MAC).
 *
 * The packet paths ask for a client by MAC and for the VLAN of a destination address on
 * every frame: both are hashed (chains of slot numbers through the client table), so
 * a full table of APs and clients costs a frame what a nearly empty one does. */
#include <stdarg.h>
#include <stddef.h>

#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/quor_fastpath.h>
#include <linux/spinlock.h>
#include <linux/string.h>

#include "util/inet_utils.h"
#include "util/proc_cmd.h"
#include "util/quor_proc.h"

MODULE_DESCRIPTION("Client registrar stand-in");
MODULE_LICENSE("Proprietary");

#define WNCREG_CLIENTS 2048
#define WNCREG_HASH 2048 /* chain heads of each of the two hashes; a power of two */
#define WNCREG_NONE (-1)
#define WNCREG_LIST 32
#define WNCREG_CALLS 64
#define WNCREG_CALL_LEN 160
#define WNCREG_CONNS 64

/* X(key, field, type): the values a "client" command sets. */
#define WNCREG_CLIENT_KEYS(X)                           \
    X(ap, ap_number, WNCREG_NUM)                        \
    X(vlan_index, vlan_index, WNCREG_NUM)               \
    X(vlan_tag, vlan_tag, WNCREG_NUM)                   \
    X(vlan_ip, vlan_ip, WNCREG_ADDR)                    \
    X(dhcp_server, dhcp_server, WNCREG_ADDR)            \
    X(captive, captive, WNCREG_NUM)                     \
    X(state, state, WNCREG_NUM)                         \
    X(authenticated, authenticated, WNCREG_NUM)         \
    X(alt_ports, alt_ports, WNCREG_NUM)                 \
    X(filter_id, filter_id, WNCREG_NUM)                 \
    X(captive_filter_id, captive_filter_id, WNCREG_NUM) \
    X(bridging, bridging, WNCREG_NUM)                   \
    X(ess, ess, WNCREG_NUM)                             \
    X(ip, ip, WNCREG_ADDR)                              \
    X(icr_dhcp, icr_dhcp, WNCREG_ADDR)                  \
    X(bypass, bypass, WNCREG_NUM)

enum { WNCREG_NUM, WNCREG_ADDR };

struct wncreg_client {
    int used;
    u8 mac[6];
    u8 ap_mac[6];
#define WNCREG_FIELD(key, field, type) u32 field;
    WNCREG_CLIENT_KEYS(WNCREG_FIELD)
#undef WNCREG_FIELD
};

static const struct {
    const char* key;
    size_t offset;
    int type;
} client_keys[] = {
#define WNCREG_KEY(key, field, type) {#key, offsetof(struct wncreg_client, field), type},
    WNCREG_CLIENT_KEYS(WNCREG_KEY)
#undef WNCREG_KEY
};

struct wncreg_pair {
    u32 a, b, c, d, e;
};

/* A redirected captive-portal connection: the client's side and where it was going. */
struct wncreg_conn {
    u8 client[6];
    u32 caddr, daddr;
    u16 cport, dport;
};

static spinlock_t wncreg_lock = SPIN_LOCK_UNLOCKED;
static struct wncreg_client clients[WNCREG_CLIENTS];
/* Chains of used slots by client MAC and by client address (slot numbers, WNCREG_NONE
 * at the end), kept beside the records so that replacing a record keeps its links. */
static int mac_head[WNCREG_HASH], ip_head[WNCREG_HASH];
static int mac_next[WNCREG_CLIENTS], ip_next[WNCREG_CLIENTS];
static struct wncreg_pair vlans[WNCREG_LIST], multicast[WNCREG_LIST], peers[WNCREG_LIST],
    routable[WNCREG_LIST];
static int vlan_count, multicast_count, peer_count, routable_count;
static struct wncreg_conn conns[WNCREG_CONNS];
static unsigned conn_count;
static char calls[WNCREG_CALLS][WNCREG_CALL_LEN];
static unsigned call_count;
static int roaming_on, no_broadcast, wireless_mgmt_disabled, captive_update_result,
    ats_update_result;
static u16 ssl_port; /* network order; 443 at load */
static u64 seq;
static struct proc_dir_entry *wncreg_dir, *wncreg_config, *wncreg_calls, *wncreg_table;
static struct file_operations wncreg_config_fops;

#define MAC_FMT "%02x:%02x:%02x:%02x:%02x:%02x"
#define MAC_ARGS(m) (m)[0], (m)[1], (m)[2], (m)[3], (m)[4], (m)[5]
#define IP_FMT "%u.%u.%u.%u"
#define IP_ARGS(a) \
    ((const u8*)&(a))[0], ((const u8*)&(a))[1], ((const u8*)&(a))[2], ((const u8*)&(a))[3]

static void record_call(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void record_call(const char* fmt, ...) {
    va_list ap;
    spin_lock_bh(&wncreg_lock);
    va_start(ap, fmt);
    vsnprintf(calls[call_count++ % WNCREG_CALLS], WNCREG_CALL_LEN, fmt, ap);
    va_end(ap);
    spin_unlock_bh(&wncreg_lock);
}

static unsigned mac_hash(const u8* m) {
    u32 low = ((u32)m[2] << 24) | ((u32)m[3] << 16) | ((u32)m[4] << 8) | m[5];
    return ((low ^ ((u32)m[0] << 8 | m[1])) * 2654435761u) >> 21;
}

static unsigned ip_hash(u32 addr) {
    return (addr * 2654435761u) >> 21;
}

static void hash_init(void) {
    int i;
    for (i = 0; i < WNCREG_HASH; i++)
        mac_head[i] = ip_head[i] = WNCREG_NONE;
}

/* Takes slot i out of the chain at *head whose links are next[]. */
static void unlink_slot(int* head, int* next, int i) {
    int* p = head;
    while (*p != WNCREG_NONE && *p != i)
        p = &next[*p];
    if (*p == i)
        *p = next[i];
}

/* Enters the record of slot i (used, filled) into both hashes (under the lock). */
static void hash_slot(int i) {
    unsigned m = mac_hash(clients[i].mac), a = ip_hash(clients[i].ip);
    mac_next[i] = mac_head[m];
    mac_head[m] = i;
    ip_next[i] = ip_head[a];
    ip_head[a] = i;
}

static void unhash_slot(int i) {
    unlink_slot(&mac_head[mac_hash(clients[i].mac)], mac_next, i);
    unlink_slot(&ip_head[ip_hash(clients[i].ip)], ip_next, i);
}

/* The client of a MAC (under the lock), or null. */
static struct wncreg_client* find(const u8* mac) {
    int i = mac_head[mac_hash(mac)];
    for (; i != WNCREG_NONE; i = mac_next[i])
        if (memcmp(clients[i].mac, mac, 6) == 0)
            return &clients[i];
    return NULL;
}

/* Copies the client of mac out (0), or -ENOENT. */
static int get_client(const u8* mac, struct wncreg_client* out) {
    struct wncreg_client* c;
    spin_lock_bh(&wncreg_lock);
    c = find(mac);
    if (c)
        *out = *c;
    spin_unlock_bh(&wncreg_lock);
    return c ? 0 : -ENOENT;
}

#define PUT(p, v)       \
    do {                \
        if (p)          \
            *(p) = (v); \
    } while (0)

int wncreg_client_lookup_ats_by_client_mac(const u8* client, u8* ap_mac, u8* unused) {
    struct wncreg_client c;
    if (get_client(client, &c))
        return -ENOENT;
    if (ap_mac)
        memcpy(ap_mac, c.ap_mac, 6);
    PUT(unused, 0);
    return 0;
}

int wncreg_client_lookup_vlan(const u8* client, u32* vlan_index, u16* vlan_tag, u32* vlan_ip,
                              u32* dhcp_server, u32* captive, int one, u32* bridging, u8* state,
                              u8* authenticated, u8* alt_ports, u16* filter_id,
                              u16* captive_filter_id) {
    struct wncreg_client c;
    (void)one;
    if (get_client(client, &c))
        return -ENOENT;
    PUT(vlan_index, c.vlan_index);
    PUT(vlan_tag, (u16)c.vlan_tag);
    PUT(vlan_ip, c.vlan_ip);
    PUT(dhcp_server, c.dhcp_server);
    PUT(captive, c.captive);
    PUT(bridging, c.bridging);
    PUT(state, (u8)c.state);
    PUT(authenticated, (u8)c.authenticated);
    PUT(alt_ports, (u8)c.alt_ports);
    PUT(filter_id, (u16)c.filter_id);
    PUT(captive_filter_id, (u16)c.captive_filter_id);
    return 0;
}

int wncreg_ipaddr_lookup_and_register(u32 daddr, u32 z1, u32 z2, u32 z3, u32 z4, u32 z5, u32 z6,
                                      u32 z7, u32* vlan_index, u32 z8, u32 z9, u32 z10, int last) {
    int i, first = WNCREG_NONE;
    (void)z1, (void)z2, (void)z3, (void)z4, (void)z5, (void)z6, (void)z7, (void)z8, (void)z9;
    (void)z10, (void)last;
    if (!daddr)
        return -ENOENT;
    spin_lock_bh(&wncreg_lock);
    /* Of clients sharing an address, the one in the lowest slot answers. */
    for (i = ip_head[ip_hash(daddr)]; i != WNCREG_NONE; i = ip_next[i])
        if (clients[i].ip == daddr && (first == WNCREG_NONE || i < first))
            first = i;
    if (first != WNCREG_NONE)
        PUT(vlan_index, clients[first].vlan_index);
    spin_unlock_bh(&wncreg_lock);
    return first != WNCREG_NONE ? 0 : -ENOENT;
}

int wncreg_new_ipaddr_discovered(const u8* client, u32 addr, int kind, int z1, int z2) {
    record_call("new_ipaddr_discovered " MAC_FMT " " IP_FMT " %d %d %d", MAC_ARGS(client),
                IP_ARGS(addr), kind, z1, z2);
    return 0;
}

int wncreg_client_lookup_ess(const u8* client, u32* ess) {
    struct wncreg_client c;
    if (get_client(client, &c))
        return -ENOENT;
    PUT(ess, c.ess);
    return 0;
}

/* The first pair whose first value is a, or null (under the lock). */
static struct wncreg_pair* pair_of(struct wncreg_pair* list, int count, u32 a) {
    int i;
    for (i = 0; i < count; i++)
        if (list[i].a == a)
            return &list[i];
    return NULL;
}

int wncreg_client_get_ip_icr_sdhcp(u32 ess, u32* peer) {
    struct wncreg_pair* p;
    spin_lock_bh(&wncreg_lock);
    p = pair_of(peers, peer_count, ess);
    PUT(peer, p ? p->b : 0);
    spin_unlock_bh(&wncreg_lock);
    return p ? 0 : -ENOENT;
}

int wncreg_client_icr_is_addr_routable(u32 addr, u32 ess) {
    int i, yes = 0;
    spin_lock_bh(&wncreg_lock);
    for (i = 0; i < routable_count; i++)
        yes |= routable[i].a == addr && routable[i].b == ess;
    spin_unlock_bh(&wncreg_lock);
    return yes;
}

int wncreg_client_get_icr_dhcp(const u8* client, u32* peer) {
    struct wncreg_client c;
    if (get_client(client, &c))
        return -ENOENT;
    PUT(peer, c.icr_dhcp);
    return 0;
}

int wncreg_ats_ip_and_port_update(const u8* ap, u32 addr, u16 port) {
    record_call("ats_ip_and_port_update " MAC_FMT " " IP_FMT ":%u", MAC_ARGS(ap), IP_ARGS(addr),
                ntohs(port));
    return ats_update_result;
}

int wncreg_wireless_management_disabled(void) {
    return wireless_mgmt_disabled;
}

u16 wncreg_ssl_server_port_get(void) {
    return ssl_port;
}

void wncreg_captive_authenticated(const u8* client) {
    struct wncreg_client* c;
    spin_lock_bh(&wncreg_lock);
    c = find(client);
    if (c)
        c->authenticated = 1;
    spin_unlock_bh(&wncreg_lock);
    record_call("captive_authenticated " MAC_FMT, MAC_ARGS(client));
}

int wncreg_captive_update(const u8* client, u32 daddr, u16 dport, u32 saddr, u16 sport, u32 raddr,
                          u16 rport) {
    struct wncreg_conn* k;
    record_call("captive_update " MAC_FMT " " IP_FMT ":%u " IP_FMT ":%u " IP_FMT ":%u",
                MAC_ARGS(client), IP_ARGS(daddr), ntohs(dport), IP_ARGS(saddr), ntohs(sport),
                IP_ARGS(raddr), ntohs(rport));
    if (captive_update_result)
        return captive_update_result;
    spin_lock_bh(&wncreg_lock);
    k = &conns[conn_count++ % WNCREG_CONNS];
    memcpy(k->client, client, 6);
    k->caddr = saddr, k->cport = sport, k->daddr = daddr, k->dport = dport;
    spin_unlock_bh(&wncreg_lock);
    return 0;
}

int wncreg_captive_lookup(const u8* client, u32 daddr, u16 dport, u32 saddr, u16 sport,
                          u32* orig_addr, u16* orig_port) {
    unsigned i;
    int found = -ENOENT;
    (void)saddr, (void)sport;
    spin_lock_bh(&wncreg_lock);
    for (i = 0; i < WNCREG_CONNS && i < conn_count && found; i++) {
        const struct wncreg_conn* k = &conns[i];
        if (memcmp(k->client, client, 6) == 0 && k->caddr == daddr && k->cport == dport) {
            PUT(orig_addr, k->daddr);
            PUT(orig_port, k->dport);
            found = 0;
        }
    }
    spin_unlock_bh(&wncreg_lock);
    return found;
}

int wncreg_dhcp_no_broadcast(void) {
    return no_broadcast;
}

int wncreg_lookup_mac_and_captive(const u8* client, u8* ap_mac, u32* captive) {
    struct wncreg_client c;
    if (get_client(client, &c))
        return -ENOENT;
    if (ap_mac)
        memcpy(ap_mac, c.ap_mac, 6);
    PUT(captive, c.captive);
    return 0;
}

void wncreg_vpn_pkt_count(const u8* client, u32 len, int direction) {
    record_call("vpn_pkt_count " MAC_FMT " %u %d", MAC_ARGS(client), len, direction);
}

int wncreg_client_lookup(const u8* client, u32* ip, void* z3, void* z4, void* z5, void* z6,
                         void* z7, void* z8, void* z9, void* z10, u8* bypass) {
    struct wncreg_client c;
    (void)z3, (void)z4, (void)z5, (void)z6, (void)z7, (void)z8, (void)z9, (void)z10;
    if (get_client(client, &c))
        return -ENOENT;
    PUT(ip, c.ip);
    PUT(bypass, (u8)c.bypass);
    return 0;
}

int wncreg_get_seq(u64* out) {
    spin_lock_bh(&wncreg_lock);
    PUT(out, ++seq);
    spin_unlock_bh(&wncreg_lock);
    return 0;
}

int wncreg_vlan_tag_lookup(u16 tag, int zero, u32* parent_ess, u32* child_ess, u32* parent_mark,
                           u32* child_mark) {
    struct wncreg_pair* p;
    (void)zero;
    spin_lock_bh(&wncreg_lock);
    p = pair_of(vlans, vlan_count, tag);
    if (p) {
        PUT(parent_ess, p->b);
        PUT(child_ess, p->c);
        PUT(parent_mark, p->d);
        PUT(child_mark, p->e);
    }
    spin_unlock_bh(&wncreg_lock);
    return p ? 0 : -ENOENT;
}

int wncreg_multicast_get(u32 ess) {
    struct wncreg_pair* p;
    int on;
    spin_lock_bh(&wncreg_lock);
    p = pair_of(multicast, multicast_count, ess);
    on = p ? (int)p->b : 0;
    spin_unlock_bh(&wncreg_lock);
    return on;
}

int wncreg_get_icr_flag(u8* on) {
    PUT(on, (u8)roaming_on);
    return 0;
}

EXPORT_SYMBOL(wncreg_client_lookup_ats_by_client_mac);
EXPORT_SYMBOL(wncreg_client_lookup_vlan);
EXPORT_SYMBOL(wncreg_ipaddr_lookup_and_register);
EXPORT_SYMBOL(wncreg_new_ipaddr_discovered);
EXPORT_SYMBOL(wncreg_client_lookup_ess);
EXPORT_SYMBOL(wncreg_client_get_ip_icr_sdhcp);
EXPORT_SYMBOL(wncreg_client_icr_is_addr_routable);
EXPORT_SYMBOL(wncreg_client_get_icr_dhcp);
EXPORT_SYMBOL(wncreg_ats_ip_and_port_update);
EXPORT_SYMBOL(wncreg_wireless_management_disabled);
EXPORT_SYMBOL(wncreg_ssl_server_port_get);
EXPORT_SYMBOL(wncreg_captive_authenticated);
EXPORT_SYMBOL(wncreg_captive_update);
EXPORT_SYMBOL(wncreg_captive_lookup);
EXPORT_SYMBOL(wncreg_dhcp_no_broadcast);
EXPORT_SYMBOL(wncreg_lookup_mac_and_captive);
EXPORT_SYMBOL(wncreg_vpn_pkt_count);
EXPORT_SYMBOL(wncreg_client_lookup);
EXPORT_SYMBOL(wncreg_get_seq);
EXPORT_SYMBOL(wncreg_vlan_tag_lookup);
EXPORT_SYMBOL(wncreg_multicast_get);
EXPORT_SYMBOL(wncreg_get_icr_flag);

/* The configuration commands. */

/* The next blank-separated word of *p (null at the end). */
static char* word(char** p) {
    char* w;
    while (**p == ' ')
        (*p)++;
    if (!**p)
        return NULL;
    w = *p;
    while (**p && **p != ' ')
        (*p)++;
    if (**p)
        *(*p)++ = 0;
    return w;
}

static int parse_value(const char* text, int type, u32* out) {
    char* end;
    if (type == WNCREG_ADDR)
        return inet_utils_parse_inet(text, (unsigned)strlen(text) + 1, out) ? -EINVAL : 0;
    if (!*text)
        return -EINVAL;
    *out = (u32)simple_strtoul(text, &end, 0);
    return *end ? -EINVAL : 0;
}

/* Words of the arguments as values of the types given ('n' number, 'a' address). */
static int parse_values(char* args, const char* types, u32* out) {
    int i;
    for (i = 0; types[i]; i++) {
        char* w = word(&args);
        if (!w || parse_value(w, types[i] == 'a' ? WNCREG_ADDR : WNCREG_NUM, &out[i]))
            return -EINVAL;
    }
    return word(&args) ? -EINVAL : 0;
}

static int cmd_client(struct proc_cmd_data* d, char* args) {
    struct wncreg_client c, *slot = NULL;
    char *mac = word(&args), *ap = word(&args), *key;
    int i;
    memset(&c, 0, sizeof c);
    c.used = 1;
    if (!mac || !ap || inet_utils_parse_eth(mac, (unsigned)strlen(mac) + 1, c.mac) ||
        inet_utils_parse_eth(ap, (unsigned)strlen(ap) + 1, c.ap_mac)) {
        proc_cmd_reply(d, "client needs a client MAC and an AP MAC\n");
        return -EINVAL;
    }
    while ((key = word(&args)) != NULL) {
        char* value = word(&args);
        unsigned k;
        for (k = 0; k < sizeof client_keys / sizeof client_keys[0]; k++)
            if (strcmp(key, client_keys[k].key) == 0)
                break;
        if (k == sizeof client_keys / sizeof client_keys[0] || !value ||
            parse_value(value, client_keys[k].type, (u32*)((char*)&c + client_keys[k].offset))) {
            proc_cmd_reply(d, "Bad client value '%s %s'\n", key, value ? value : "");
            return -EINVAL;
        }
    }
    spin_lock_bh(&wncreg_lock);
    slot = find(c.mac);
    for (i = 0; !slot && i < WNCREG_CLIENTS; i++)
        if (!clients[i].used)
            slot = &clients[i];
    if (slot) {
        if (slot->used)
            unhash_slot((int)(slot - clients));
        *slot = c;
        hash_slot((int)(slot - clients));
    }
    spin_unlock_bh(&wncreg_lock);
    if (!slot) {
        proc_cmd_reply(d, "Client table full\n");
        return -ENOSPC;
    }
    return 0;
}

static int cmd_del(struct proc_cmd_data* d, char* args) {
    struct wncreg_client* c;
    u8 mac[6];
    if (inet_utils_parse_eth(args, (unsigned)strlen(args) + 1, mac)) {
        proc_cmd_reply(d, "Bad MAC '%s'\n", args);
        return -EINVAL;
    }
    spin_lock_bh(&wncreg_lock);
    c = find(mac);
    if (c) {
        unhash_slot((int)(c - clients));
        c->used = 0;
    }
    spin_unlock_bh(&wncreg_lock);
    if (!c) {
        proc_cmd_reply(d, "No client %s\n", args);
        return -ENOENT;
    }
    return 0;
}

/* A list of pairs: a new first value is appended, a known one replaced. */
static int set_pair(struct wncreg_pair* list, int* count, const struct wncreg_pair* p) {
    struct wncreg_pair* at;
    int err = 0;
    spin_lock_bh(&wncreg_lock);
    at = pair_of(list, *count, p->a);
    if (!at && *count < WNCREG_LIST)
        at = &list[(*count)++];
    if (at)
        *at = *p;
    else
        err = -ENOSPC;
    spin_unlock_bh(&wncreg_lock);
    return err;
}

/* The commands of the lists and switches: -ENOSYS for an unknown command. */
static int cmd_setting(const char* cmd, char* args) {
    struct wncreg_pair p = {0, 0, 0, 0, 0};
    u32* v = &p.a;
    if (strcmp(cmd, "vlan") == 0)
        return parse_values(args, "nnnnn", v) ? -EINVAL : set_pair(vlans, &vlan_count, &p);
    if (strcmp(cmd, "multicast") == 0)
        return parse_values(args, "nn", v) ? -EINVAL : set_pair(multicast, &multicast_count, &p);
    if (strcmp(cmd, "peer") == 0)
        return parse_values(args, "na", v) ? -EINVAL : set_pair(peers, &peer_count, &p);
    if (strcmp(cmd, "routable") == 0) {
        int err = parse_values(args, "an", v);
        if (!err && routable_count >= WNCREG_LIST)
            err = -ENOSPC;
        if (!err)
            routable[routable_count++] = p;
        return err;
    }
    if (parse_values(args, "n", v))
        return -EINVAL;
    if (strcmp(cmd, "roaming") == 0)
        roaming_on = p.a != 0;
    else if (strcmp(cmd, "dhcp_no_broadcast") == 0)
        no_broadcast = p.a != 0;
    else if (strcmp(cmd, "wireless_management_disabled") == 0)
        wireless_mgmt_disabled = p.a != 0;
    else if (strcmp(cmd, "ssl_port") == 0)
        ssl_port = htons((u16)p.a);
    else if (strcmp(cmd, "captive_update_result") == 0)
        captive_update_result = (int)p.a;
    else if (strcmp(cmd, "ats_update_result") == 0)
        ats_update_result = (int)p.a;
    else
        return -ENOSYS;
    return 0;
}

static int wncreg_config_open(struct inode* inode, struct file* file) {
    (void)inode;
    if (proc_cmd_open(file, THIS_MODULE))
        return -ENOMEM;
    proc_cmd_reply((struct proc_cmd_data*)file->private_data, "wncreg stand-in\n");
    return 0;
}

static ssize_t wncreg_config_write(struct file* file, const char* buf, size_t count, loff_t* ppos) {
    struct proc_cmd_data* d = (struct proc_cmd_data*)file->private_data;
    char text[PROC_CMD_MAX + 1];
    char *cmd, *args;
    int err, r = proc_cmd_take(d, buf, count, ppos, text, &cmd, &args);
    if (r != 1)
        return r;
    if (strcmp(cmd, "client") == 0)
        err = cmd_client(d, args);
    else if (strcmp(cmd, "del") == 0)
        err = cmd_del(d, args);
    else if ((err = cmd_setting(cmd, args)) == -ENOSYS)
        proc_cmd_reply(d, "Unknown command '%s %s'\n", cmd, args);
    else if (err)
        proc_cmd_reply(d, "Bad arguments '%s'\n", args);
    if (err)
        return err == -ENOSYS ? -EINVAL : err;
    proc_cmd_reply(d, "ok\n");
    return (ssize_t)count;
}

static int wncreg_calls_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    struct proc_page p;
    unsigned i, first;
    (void)data;
    proc_page_init(&p, page, off, count);
    spin_lock_bh(&wncreg_lock);
    first = call_count > WNCREG_CALLS ? call_count - WNCREG_CALLS : 0;
    for (i = first; i < call_count; i++) {
        proc_page_printf(&p, "%s\n", calls[i % WNCREG_CALLS]);
        if (proc_page_next(&p))
            break;
    }
    spin_unlock_bh(&wncreg_lock);
    return proc_page_done(&p, start, eof);
}

static int wncreg_table_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    struct proc_page p;
    int i, n;
    (void)data;
    proc_page_init(&p, page, off, count);
    spin_lock_bh(&wncreg_lock);
    for (i = 0, n = 0; i < WNCREG_CLIENTS; i++)
        n += clients[i].used;
    proc_page_printf(&p,
                     "Client registration table\n"
                     "Clients: %d of %d\n"
                     "Client MAC        IP Address      VLAN  Tag   ESS   State Captive  AP MAC\n"
                     "                                                                            "
                     "      AP  Client\n"
                     "----------------- --------------- ----- ----- ----- ----- -------- "
                     "----------------- --- -----------------\n",
                     n, WNCREG_CLIENTS);
    for (i = 0; i < WNCREG_CLIENTS; i++) {
        const struct wncreg_client* c = &clients[i];
        char addr[16], head[96];
        if (!c->used)
            continue;
        snprintf(addr, sizeof addr, IP_FMT, IP_ARGS(c->ip));
        snprintf(head, sizeof head, MAC_FMT " %-15s %-5u %-5u %-5u %-5u %-8u " MAC_FMT,
                 MAC_ARGS(c->mac), addr, c->vlan_index, c->vlan_tag, c->ess, c->state, c->captive,
                 MAC_ARGS(c->ap_mac));
        proc_page_printf(&p, "%-90.90s%u " MAC_FMT "\n", head, c->ap_number, MAC_ARGS(c->mac));
        if (proc_page_next(&p))
            break;
    }
    spin_unlock_bh(&wncreg_lock);
    return proc_page_done(&p, start, eof);
}

static void wncreg_remove(void) {
    if (wncreg_table)
        remove_proc_entry("reg_table", wncreg_dir);
    if (wncreg_calls)
        remove_proc_entry("calls", wncreg_dir);
    if (wncreg_config)
        remove_proc_entry("config", wncreg_dir);
    if (wncreg_dir)
        remove_proc_entry("wncreg", g_proc_quor);
    wncreg_table = wncreg_calls = wncreg_config = wncreg_dir = NULL;
}

static int __init wncreg_init(void) {
    ssl_port = htons(443);
    hash_init();
    wncreg_dir = proc_mkdir("wncreg", g_proc_quor);
    if (wncreg_dir)
        wncreg_config = create_proc_entry("config", S_IFREG | 0600, wncreg_dir);
    if (wncreg_config)
        wncreg_calls = create_proc_read_entry("calls", 0444, wncreg_dir, wncreg_calls_read, NULL);
    if (wncreg_calls)
        wncreg_table =
            create_proc_read_entry("reg_table", 0444, wncreg_dir, wncreg_table_read, NULL);
    if (!wncreg_table) {
        wncreg_remove();
        return -ENOMEM;
    }
    wncreg_config_fops.owner = THIS_MODULE;
    wncreg_config_fops.open = wncreg_config_open;
    wncreg_config_fops.read = proc_cmd_read;
    wncreg_config_fops.write = wncreg_config_write;
    wncreg_config_fops.release = proc_cmd_release;
    wncreg_config->proc_fops = &wncreg_config_fops;
    return 0;
}

static void __exit wncreg_exit(void) {
    wncreg_remove();
}

module_init(wncreg_init);
module_exit(wncreg_exit);

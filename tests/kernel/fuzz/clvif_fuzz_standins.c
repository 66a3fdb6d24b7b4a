/* The outside calls of clvif's receive path and filters, as the clvif fuzz target plays
 * them: the classifier passes, no captive-portal session, no AP key. */
#include <linux/proc_fs.h>
#include <linux/quor_kcounters.h>
#include <linux/types.h>

kcounters_counter_t g_quor_kcounters_table[g_quor_kcounters_last];

int kpost_routing_rt_get_key(s16 node, s16 instance, u8* key, u16* len) {
    (void)node, (void)instance, (void)key;
    *len = 0;
    return -22;
}

struct proc_dir_entry* g_proc_quor;

int quor_clsfy_packet_match_rule(u32 a, u32 b, u16 c, u16 d, u16 e, u8 f, u16 g, int h, int i) {
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f, (void)g, (void)h, (void)i;
    return 1;
}
int wncreg_captive_lookup(const u8* client, u32 a, u16 b, u32 c, u16 d, u32* orig_addr,
                          u16* orig_port) {
    (void)client, (void)a, (void)b, (void)c, (void)d, (void)orig_addr, (void)orig_port;
    return -2;
}
int wncreg_wireless_management_disabled(void) {
    return 0;
}
u16 wncreg_ssl_server_port_get(void) {
    return 0xbb01;
}
void wncreg_captive_authenticated(const u8* client) {
    (void)client;
}
int wncreg_captive_update(const u8* client, u32 a, u16 b, u32 c, u16 d, u32 e, u16 f) {
    (void)client, (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
    return 0;
}
int wncreg_ipaddr_lookup_and_register(u32 daddr, u32 z1, u32 z2, u32 z3, u32 z4, u32 z5, u32 z6,
                                      u32 z7, u32* vlan_index, u32 z8, u32 z9, u32 z10, int last) {
    (void)daddr, (void)z1, (void)z2, (void)z3, (void)z4, (void)z5, (void)z6, (void)z7;
    (void)z8, (void)z9, (void)z10, (void)last;
    *vlan_index = 2;
    return 0;
}

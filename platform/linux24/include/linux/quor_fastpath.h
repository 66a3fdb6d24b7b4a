/* The appliance's kernel modules outside the system that the client virtual interface
 * calls: the fast path qfp with its classifier, and the client registrar wncreg
 * (stand-ins: platform/linux24/standins).  Addresses are IPv4 in network order; ports
 * in network order unless named otherwise; a null out pointer is not written. */
#ifndef _QUOR_LINUX_QUOR_FASTPATH_H
#define _QUOR_LINUX_QUOR_FASTPATH_H

#include <linux/netdevice.h>
#include <linux/types.h>

QUOR_KAPI_BEGIN
/* qfp: the device downstream traffic leaves on, and the flows it learns. */
extern struct net_device* qfp_downstream_dev;
void qfp_set_output_dev(struct net_device* dev);
int qfp_add_down(u32 saddr, u16 sport, u32 daddr, u16 dport, u8 proto, const u8* client_mac,
                 const u8* next_hop_mac, u32 outer_daddr, u16 outer_dport);
/* Non-zero when the rules of filter_id let the frame pass (ports in host order). */
int quor_clsfy_packet_match_rule(u32 saddr, u32 daddr, u16 sport, u16 dport, u16 filter_id,
                                 u8 proto, u16 tot_len, int zero, int captive);

/* wncreg: 0 means the client (or AP) is known unless said otherwise. */
int wncreg_client_lookup_ats_by_client_mac(const u8* client, u8* ap_mac, u8* unused);
int wncreg_client_lookup_vlan(const u8* client, u32* vlan_index, u16* vlan_tag, u32* vlan_ip,
                              u32* dhcp_server, u32* captive, int one, u32* bridging, u8* state,
                              u8* authenticated, u8* alt_ports, u16* filter_id,
                              u16* captive_filter_id);
/* The VLAN index of the client with address daddr (the other arguments are zero, the
 * last -1). */
int wncreg_ipaddr_lookup_and_register(u32 daddr, u32 z1, u32 z2, u32 z3, u32 z4, u32 z5, u32 z6,
                                      u32 z7, u32* vlan_index, u32 z8, u32 z9, u32 z10, int last);
int wncreg_new_ipaddr_discovered(const u8* client, u32 addr, int kind, int z1, int z2);
int wncreg_client_lookup_ess(const u8* client, u32* ess);
int wncreg_client_get_ip_icr_sdhcp(u32 ess, u32* peer);
/* Non-zero when addr is reached through a roaming peer of ess. */
int wncreg_client_icr_is_addr_routable(u32 addr, u32 ess);
int wncreg_client_get_icr_dhcp(const u8* client, u32* peer);
int wncreg_ats_ip_and_port_update(const u8* ap, u32 addr, u16 port);
int wncreg_wireless_management_disabled(void);
u16 wncreg_ssl_server_port_get(void);
void wncreg_captive_authenticated(const u8* client);
/* 0, or -EEXIST when the connection is recorded already. */
int wncreg_captive_update(const u8* client, u32 daddr, u16 dport, u32 saddr, u16 sport, u32 raddr,
                          u16 rport);
int wncreg_captive_lookup(const u8* client, u32 daddr, u16 dport, u32 saddr, u16 sport,
                          u32* orig_addr, u16* orig_port);
int wncreg_dhcp_no_broadcast(void);
int wncreg_lookup_mac_and_captive(const u8* client, u8* ap_mac, u32* captive);
void wncreg_vpn_pkt_count(const u8* client, u32 len, int direction);
/* The client's address, and the byte 1 when its frames bypass the tunnel. */
int wncreg_client_lookup(const u8* client, u32* ip, void* z3, void* z4, void* z5, void* z6,
                         void* z7, void* z8, void* z9, void* z10, u8* bypass);
int wncreg_get_seq(u64* seq);
int wncreg_vlan_tag_lookup(u16 tag, int zero, u32* parent_ess, u32* child_ess, u32* parent_mark,
                           u32* child_mark);
int wncreg_multicast_get(u32 ess);
int wncreg_get_icr_flag(u8* on);
QUOR_KAPI_END

#endif

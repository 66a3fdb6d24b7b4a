/* Rewriting of packets in place for the packet paths: the captive portal's address and
 * port translation, and the MSS option of IPv6 TCP connection requests.  Checksums are
 * updated incrementally (RFC 1624, equation 3), never recomputed. */
#include <asm/byteorder.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/string.h>
#include <net/checksum.h>

#include "clvif_internal.h"

/* The checksum field check (network order) after the 32-bit value from (network order)
 * became to: ~(~C + ~m + m'), summed over 16-bit words. */
static u16 csum_replace4(u16 check, u32 from, u32 to) {
    u32 diff[2];
    diff[0] = ~from;
    diff[1] = to;
    return csum_fold(csum_partial(diff, sizeof diff, (u16)~ntohs(check)));
}

static u16 csum_replace2(u16 check, u16 from, u16 to) {
    return csum_replace4(check, from, to);
}

int clvif_packet_nat(struct iphdr* iph, u32 addr, u16 port, int direction) {
    u8* tcp = (u8*)iph + 4 * iph->ihl;
    u8* addr_field = (u8*)iph + (direction ? 16 : 12);
    u8* port_field = tcp + (direction ? 2 : 0);
    u32 old_addr;
    u16 old_port, tcp_check;
    memcpy(&old_addr, addr_field, 4);
    memcpy(&old_port, port_field, 2);
    memcpy(&tcp_check, tcp + 16, 2);
    tcp_check = csum_replace2(tcp_check, old_port, port);
    tcp_check = csum_replace4(tcp_check, old_addr, addr);
    memcpy(tcp + 16, &tcp_check, 2);
    memcpy(port_field, &port, 2);
    iph->check = csum_replace4(iph->check, old_addr, addr);
    memcpy(addr_field, &addr, 4);
    return 0;
}

int clvif_ipv6_mss_mangle(struct sk_buff* skb, u16 new_mss) {
    u8* nh = skb->data;
    u8* tcp = nh + 40;
    unsigned hlen, off;
    if (skb->len < 40 + 20 || nh[6] != 6)
        return 0;
    if (!(tcp[13] & 0x02))
        return 0;
    hlen = 4u * (tcp[12] >> 4);
    if (hlen <= 20 || skb->len < 40 + hlen) {
        QUOR_DEBUGP(7, "clvif_ipv6_mss_mangle: exit \n\n");
        return 0;
    }
    for (off = 20; off < hlen;) {
        u8 kind = tcp[off];
        u8 len = off + 1 < hlen ? tcp[off + 1] : 0;
        if (kind == 2 && off + 4 <= hlen && len == 4) {
            u16 old_mss = (u16)((tcp[off + 2] << 8) | tcp[off + 3]);
            u16 check, from = htons(old_mss), to = htons(new_mss);
            if (old_mss <= new_mss) {
                QUOR_DEBUGP(7, "oldmss <= newmss \n\n");
                return 0;
            }
            tcp[off + 2] = (u8)(new_mss >> 8);
            tcp[off + 3] = (u8)new_mss;
            memcpy(&check, tcp + 16, 2);
            check = csum_replace2(check, from, to);
            memcpy(tcp + 16, &check, 2);
            QUOR_DEBUGP(6,
                        "clvif_ipv6_mss_mangle: %u.%u.%u.%u:%hu->%u.%u.%u.%u:%hu changed TCP MSS "
                        "option (from %u to %u)\n\n",
                        nh[12], nh[13], nh[14], nh[15], (unsigned short)((tcp[0] << 8) | tcp[1]),
                        nh[16], nh[17], nh[18], nh[19], (unsigned short)((tcp[2] << 8) | tcp[3]),
                        old_mss, new_mss);
            break;
        }
        if (kind <= 1 || len == 0)
            off += 1;
        else
            off += len;
    }
    QUOR_DEBUGP(7, "clvif_ipv6_mss_mangle: exit \n\n");
    return 0;
}

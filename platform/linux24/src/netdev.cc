// Network devices, packet types, IPv4 routes and netfilter hooks over the host's real
// network stack.
//
// - An Ethernet device is a packet socket on a real interface named with --netdev; it
//   appears (dev_get_by_name/index, with the interface's own index, MAC and MTU) once
//   the interface exists, so an interface made after the host started joins later.
//   Frames of a registered packet type received on it go to the packet type's
//   receive function in the softirq; dev_queue_xmit sends the frame as it stands.
// - IPv4: the local-input hooks see a copy of every UDP datagram the node receives
//   (a raw socket; the host's stack keeps its own), with its real headers.  A datagram
//   a hook steals makes the host hold its destination port with a socket that
//   discards everything, so the stack does not answer the sender with an ICMP error.
//   ip_finish_output sends the datagram with the headers its caller wrote.  Routes
//   come from the host's stack (source address and path MTU), cached for a second.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/kernel.h>
#include <linux/netdevice.h>
#include <linux/netfilter_ipv4.h>
#include <linux/skbuff.h>
#include <linux/slab.h>
#include <net/ip.h>
#include <net/route.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "linux24/khost.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Device {
    struct net_device dev {};
    std::string want;  // the interface name given with --netdev
    int fd = -1;       // packet socket, once attached
};

struct Frame {
    Device* dev = nullptr;  // null: an IPv4 datagram from the raw socket
    unsigned char pkt_type = 0;
    std::vector<unsigned char> bytes;
};

struct RouteCacheEntry {
    u32 src = 0;
    unsigned mtu = 0;
    Clock::time_point at;
};

std::once_flag g_once;
std::mutex g_mu;  // guards everything below that the I/O thread touches
std::vector<std::unique_ptr<Device>> g_devices;
std::deque<Frame> g_backlog;
int g_udp_fd = -1;  // raw IPPROTO_UDP receive socket (opened with the first hook)
std::atomic<bool> g_want_udp{false};

// Kernel-side state: touched only by kernel code (under the virtual processor).
struct packet_type* g_packs = nullptr;
std::vector<struct nf_hook_ops*> g_hooks;
int g_raw_send = -1;
int g_route_fd = -1;
std::map<u32, RouteCacheEntry> g_routes;
std::set<u16> g_guarded;
std::vector<int> g_guard_fds;
struct net_device g_ipv4_dev;                         // output device of IPv4 routes
std::vector<std::pair<u32, unsigned>> g_local_addrs;  // address, broadcast
Clock::time_point g_local_at;

bool Attach(Device* d) {
    unsigned idx = if_nametoindex(d->want.c_str());
    if (idx == 0)
        return false;
    int fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0)
        return false;
    struct sockaddr_ll sll {};
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(ETH_P_ALL);
    sll.sll_ifindex = (int)idx;
    struct ifreq ifr {};
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", d->want.c_str());
    if (bind(fd, (struct sockaddr*)&sll, sizeof sll) != 0 || ioctl(fd, SIOCGIFHWADDR, &ifr) != 0) {
        close(fd);
        return false;
    }
    memcpy(d->dev.dev_addr, ifr.ifr_hwaddr.sa_data, ETH_ALEN);
    unsigned mtu = 1500;
    if (ioctl(fd, SIOCGIFMTU, &ifr) == 0)
        mtu = (unsigned)ifr.ifr_mtu;
    d->dev.mtu = mtu;
    d->dev.ifindex = (int)idx;
    d->fd = fd;
    return true;
}

void IoThread() {
    std::vector<unsigned char> buf(65536);
    auto last_attach = Clock::now() - std::chrono::seconds(1);
    for (;;) {
        std::vector<struct pollfd> fds;
        std::vector<Device*> owners;
        {
            std::lock_guard<std::mutex> lock(g_mu);
            if (Clock::now() - last_attach > std::chrono::milliseconds(50)) {
                last_attach = Clock::now();
                for (auto& d : g_devices)
                    if (d->fd < 0)
                        Attach(d.get());
                if (g_want_udp && g_udp_fd < 0)
                    g_udp_fd =
                        socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
            }
            for (auto& d : g_devices)
                if (d->fd >= 0) {
                    fds.push_back({d->fd, POLLIN, 0});
                    owners.push_back(d.get());
                }
            if (g_udp_fd >= 0) {
                fds.push_back({g_udp_fd, POLLIN, 0});
                owners.push_back(nullptr);
            }
        }
        if (poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        bool queued = false;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            for (int n = 0; n < 64; ++n) {
                struct sockaddr_ll from {};
                socklen_t fl = sizeof from;
                ssize_t got =
                    recvfrom(fds[i].fd, buf.data(), buf.size(), 0, (struct sockaddr*)&from, &fl);
                if (got <= 0)
                    break;
                Frame f;
                f.dev = owners[i];
                if (f.dev) {
                    if (from.sll_pkttype == PACKET_OUTGOING || got < ETH_HLEN)
                        continue;
                    f.pkt_type = from.sll_pkttype;
                }
                f.bytes.assign(buf.begin(), buf.begin() + got);
                std::lock_guard<std::mutex> lock(g_mu);
                g_backlog.push_back(std::move(f));
                queued = true;
            }
        }
        if (queued)
            Quor::Khost::RaiseSoftirq();
    }
}

// A datagram sent from a host whose interface leaves the UDP checksum to the hardware
// (veth pairs do) carries only the pseudo-header sum; complete it as the card would.
void CompleteOffloadedChecksum(std::vector<unsigned char>& b) {
    if (b.size() < 28 || (b[0] & 0x0f) != 5)
        return;
    auto* ip = reinterpret_cast<struct iphdr*>(b.data());
    unsigned udp_len = (unsigned)ntohs(ip->tot_len) - 20;
    if (udp_len < 8 || 20 + udp_len > b.size())
        return;
    unsigned char* udp = b.data() + 20;
    u16 stored;
    memcpy(&stored, udp + 6, 2);
    if (stored == 0)
        return;
    if (csum_tcpudp_magic(ip->saddr, ip->daddr, (u16)udp_len, 17,
                          csum_partial(udp, (int)udp_len, 0)) == 0)
        return;  // correct already
    u16 pseudo = (u16)~csum_tcpudp_magic(ip->saddr, ip->daddr, (u16)udp_len, 17, 0);
    if (stored != pseudo)
        return;  // a wrong checksum: left for the receiver to find
    memset(udp + 6, 0, 2);
    u16 full = csum_tcpudp_magic(ip->saddr, ip->daddr, (u16)udp_len, 17,
                                 csum_partial(udp, (int)udp_len, 0));
    if (full == 0)
        full = 0xffff;
    memcpy(udp + 6, &full, 2);
}

void GuardPort(u16 port_net) {
    if (port_net == 0 || !g_guarded.insert(port_net).second)
        return;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    struct sock_filter drop[] = {{0x06, 0, 0, 0}};  // ret #0
    struct sock_fprog prog = {1, drop};
    struct sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_port = port_net;
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog) != 0 ||
        bind(fd, (struct sockaddr*)&sin, sizeof sin) != 0) {
        close(fd);  // somebody else serves the port
        return;
    }
    g_guard_fds.push_back(fd);
}

bool ReceiveBacklog() {
    std::deque<Frame> frames;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        frames.swap(g_backlog);
    }
    for (Frame& f : frames) {
        if (!f.dev)
            CompleteOffloadedChecksum(f.bytes);
        struct sk_buff* skb = alloc_skb((unsigned)f.bytes.size() + 64, GFP_ATOMIC);
        if (!skb)
            continue;
        skb_reserve(skb, 32);
        memcpy(skb_put(skb, (unsigned)f.bytes.size()), f.bytes.data(), f.bytes.size());
        if (f.dev) {
            u16 type;
            memcpy(&type, skb->data + 12, 2);
            skb->dev = &f.dev->dev;
            skb->mac.raw = skb->data;
            skb->pkt_type = f.pkt_type;
            skb->protocol = type;
            skb_pull(skb, ETH_HLEN);
            skb->nh.raw = skb->data;
            struct packet_type* pt = g_packs;
            while (pt && !(pt->type == type && (!pt->dev || pt->dev == skb->dev)))
                pt = pt->next;
            if (pt)
                pt->func(skb, skb->dev, pt);
            else
                kfree_skb(skb);
        } else {
            skb->dev = &g_ipv4_dev;
            skb->protocol = htons(ETH_P_IP);
            skb->pkt_type = PACKET_HOST;
            skb->nh.raw = skb->data;
            u16 dport = 0;
            if (skb->len >= 24)
                memcpy(&dport, skb->data + 22, 2);
            int r = nf_hook_run(PF_INET, NF_IP_LOCAL_IN, skb, &g_ipv4_dev, nullptr, nullptr);
            if (r == -EINPROGRESS)
                GuardPort(dport);
        }
    }
    return !frames.empty();
}

void EnsureNet() {
    std::call_once(g_once, [] {
        strcpy(g_ipv4_dev.name, "ipv4");
        g_ipv4_dev.hard_header_len = ETH_HLEN;
        g_ipv4_dev.mtu = 1500;
        atomic_set(&g_ipv4_dev.refcnt, 1);
        int n = 0;
        for (const std::string& name : Quor::Khost::NetdevNames()) {
            auto d = std::make_unique<Device>();
            d->want = name;
            snprintf(d->dev.name, sizeof d->dev.name, "%s", name.c_str());
            d->dev.type = 1;
            d->dev.hard_header_len = ETH_HLEN;
            d->dev.addr_len = ETH_ALEN;
            memset(d->dev.broadcast, 0xff, ETH_ALEN);
            d->dev.hard_header = [](struct sk_buff* skb, struct net_device* dev,
                                    unsigned short type, void* daddr, void* saddr,
                                    unsigned len) -> int {
                (void)len;
                auto* eth = (struct ethhdr*)skb_push(skb, ETH_HLEN);
                eth->h_proto = htons(type);
                memcpy(eth->h_source, saddr ? saddr : dev->dev_addr, ETH_ALEN);
                memcpy(eth->h_dest, daddr ? daddr : dev->broadcast, ETH_ALEN);
                return ETH_HLEN;
            };
            atomic_set(&d->dev.refcnt, 1);
            d->dev.priv = d.get();
            Attach(d.get());
            g_devices.push_back(std::move(d));
            ++n;
        }
        Quor::Khost::AddSoftirqHandler(ReceiveBacklog);
        std::thread(IoThread).detach();
    });
}

Device* FindDevice(bool (*match)(const Device&, const void*), const void* key) {
    EnsureNet();
    std::lock_guard<std::mutex> lock(g_mu);
    for (auto& d : g_devices)
        if (d->fd >= 0 && match(*d, key))
            return d.get();
    return nullptr;
}

void RefreshLocalAddrs() {
    if (Clock::now() - g_local_at < std::chrono::seconds(1) && !g_local_addrs.empty())
        return;
    g_local_at = Clock::now();
    g_local_addrs.clear();
    struct ifaddrs* ifa = nullptr;
    if (getifaddrs(&ifa) != 0)
        return;
    for (struct ifaddrs* i = ifa; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        u32 a = ((struct sockaddr_in*)i->ifa_addr)->sin_addr.s_addr;
        u32 b = (i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr
                    ? ((struct sockaddr_in*)i->ifa_broadaddr)->sin_addr.s_addr
                    : 0;
        g_local_addrs.emplace_back(a, b);
    }
    freeifaddrs(ifa);
}

}  // namespace

extern "C" {

struct net_device* dev_get_by_name(const char* name) {
    Device* d = FindDevice(
        [](const Device& d, const void* k) { return strcmp(d.dev.name, (const char*)k) == 0; },
        name);
    if (!d)
        return nullptr;
    atomic_inc(&d->dev.refcnt);
    return &d->dev;
}

struct net_device* dev_get_by_index(int ifindex) {
    Device* d = FindDevice(
        [](const Device& d, const void* k) { return d.dev.ifindex == *(const int*)k; }, &ifindex);
    if (!d)
        return nullptr;
    atomic_inc(&d->dev.refcnt);
    return &d->dev;
}

void dev_hold(struct net_device* dev) {
    atomic_inc(&dev->refcnt);
}

void dev_put(struct net_device* dev) {
    if (dev)
        atomic_dec(&dev->refcnt);
}

int dev_queue_xmit(struct sk_buff* skb) {
    struct net_device* dev = skb->dev;
    int rc = -ENODEV;
    if (dev && dev != &g_ipv4_dev && dev->priv) {
        auto* d = static_cast<Device*>(dev->priv);
        rc = send(d->fd, skb->data, skb->len, MSG_DONTWAIT) == (ssize_t)skb->len ? 0 : -errno;
    }
    kfree_skb(skb);
    return rc;
}

void dev_add_pack(struct packet_type* pt) {
    EnsureNet();
    pt->next = g_packs;
    g_packs = pt;
}

void dev_remove_pack(struct packet_type* pt) {
    for (struct packet_type** p = &g_packs; *p; p = &(*p)->next)
        if (*p == pt) {
            *p = pt->next;
            return;
        }
}

int nf_register_hook(struct nf_hook_ops* reg) {
    EnsureNet();
    auto it = g_hooks.begin();
    while (it != g_hooks.end() && (*it)->priority <= reg->priority)
        ++it;
    g_hooks.insert(it, reg);
    if (reg->pf == PF_INET && reg->hooknum == NF_IP_LOCAL_IN)
        g_want_udp = true;
    return 0;
}

void nf_unregister_hook(struct nf_hook_ops* reg) {
    for (auto it = g_hooks.begin(); it != g_hooks.end(); ++it)
        if (*it == reg) {
            g_hooks.erase(it);
            return;
        }
}

// The verdict of the hooks: okfn's result when all accept (a buffer without okfn is
// freed: the host's stack has its own copy), -EINPROGRESS when a hook stole it, -EPERM
// when one dropped it.
int nf_hook_run(int pf, unsigned int hook, struct sk_buff* skb, struct net_device* in,
                struct net_device* out, int (*okfn)(struct sk_buff*)) {
    std::vector<struct nf_hook_ops*> hooks = g_hooks;
    for (struct nf_hook_ops* h : hooks) {
        if (h->pf != pf || (unsigned)h->hooknum != hook)
            continue;
        unsigned v = h->hook(hook, &skb, in, out, okfn);
        if (v == NF_STOLEN)
            return -EINPROGRESS;
        if (v != NF_ACCEPT) {
            kfree_skb(skb);
            return -EPERM;
        }
    }
    if (okfn)
        return okfn(skb);
    kfree_skb(skb);
    return 0;
}

int ip_route_output_key(struct rtable** rp, const struct rt_key* key) {
    EnsureNet();
    auto it = g_routes.find(key->dst);
    if (it == g_routes.end() || Clock::now() - it->second.at > std::chrono::seconds(1)) {
        if (g_route_fd < 0)
            g_route_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in sin {};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(9);
        sin.sin_addr.s_addr = key->dst;
        if (g_route_fd < 0 || connect(g_route_fd, (struct sockaddr*)&sin, sizeof sin) != 0)
            return -ENETUNREACH;
        struct sockaddr_in me {};
        socklen_t ml = sizeof me;
        int mtu = 1500;
        socklen_t tl = sizeof mtu;
        getsockname(g_route_fd, (struct sockaddr*)&me, &ml);
        getsockopt(g_route_fd, IPPROTO_IP, IP_MTU, &mtu, &tl);
        RouteCacheEntry e;
        e.src = me.sin_addr.s_addr;
        e.mtu = (unsigned)mtu;
        e.at = Clock::now();
        it = g_routes.insert_or_assign(key->dst, e).first;
    }
    auto* rt = static_cast<struct rtable*>(kmalloc(sizeof(struct rtable), GFP_ATOMIC));
    if (!rt)
        return -ENOBUFS;
    memset(rt, 0, sizeof *rt);
    atomic_set(&rt->u.dst.__refcnt, 1);
    rt->u.dst.dev = &g_ipv4_dev;
    rt->u.dst.pmtu = it->second.mtu;
    static u32 ident = (u32)getpid() * 2654435761u;
    rt->u.dst.ident = ident;
    ident += 1;
    rt->rt_dst = key->dst;
    rt->rt_src = it->second.src;
    *rp = rt;
    return 0;
}

void dst_release(struct dst_entry* dst) {
    if (dst && atomic_dec_and_test(&dst->__refcnt))
        kfree(dst);  // the dst is the first member of its rtable
}

void __ip_select_ident(struct iphdr* iph, struct dst_entry* dst) {
    iph->id = htons((u16)(dst ? dst->ident : 0));
}

unsigned inet_addr_type(u32 addr) {
    u32 h = ntohl(addr);
    if (h == 0xffffffffu || h == 0)
        return RTN_BROADCAST;
    if ((h & 0xf0000000u) == 0xe0000000u)
        return RTN_MULTICAST;
    if ((h >> 24) == 127)
        return RTN_LOCAL;
    RefreshLocalAddrs();
    for (auto& [a, b] : g_local_addrs) {
        if (a == addr)
            return RTN_LOCAL;
        if (b != 0 && b == addr)
            return RTN_BROADCAST;
    }
    return RTN_UNICAST;
}

int ip_finish_output(struct sk_buff* skb) {
    EnsureNet();
    if (g_raw_send < 0)
        g_raw_send = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    int rc = -ENETDOWN;
    if (g_raw_send >= 0 && skb->len >= 28) {
        auto* ip = (struct iphdr*)skb->data;
        u16 sport;
        memcpy(&sport, skb->data + 20, 2);
        GuardPort(sport);
        struct sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = ip->daddr;
        rc = sendto(g_raw_send, skb->data, skb->len, MSG_DONTWAIT, (struct sockaddr*)&to,
                    sizeof to) == (ssize_t)skb->len
                 ? 0
                 : -errno;
    }
    kfree_skb(skb);
    return rc;
}

}  // extern "C"

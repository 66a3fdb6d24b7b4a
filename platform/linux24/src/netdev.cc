// Network devices, packet types, IPv4 routes and netfilter hooks over the host's real
// network stack.
//
// - An Ethernet device is a packet socket on a real interface named with --netdev; it
//   appears (dev_get_by_name/index, with the interface's own index, MAC and MTU) once
//   the interface exists, so an interface made after the host started joins later.
//   Frames of a registered packet type received on it go to the packet type's
//   receive function in the softirq; dev_queue_xmit sends the frame as it stands.
// - A registered device (register_netdev) is a TAP interface of its name: frames the
//   host's stack sends on it go to its hard_start_xmit in the softirq, netif_rx writes
//   frames to it.  An rtnetlink socket follows the host's interfaces: a change made
//   with ip (up, down, MTU, address) reaches the device's operations, and the --netdev
//   devices' flags (IFF_UP) and MTU follow their interfaces'.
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
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/netdevice.h>
#include <linux/netfilter_ipv4.h>
#include <linux/skbuff.h>
#include <linux/slab.h>
#include <net/ip.h>
#include <net/route.h>

#include <algorithm>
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

#include "internal.h"
#include "linux24/khost.h"

// The host kernel's TAP and rtnetlink interface (its headers clash with the kernel
// layer's own linux/ headers, so the few numbers are here).
constexpr unsigned long kTunSetIff = _IOW('T', 202, int);
constexpr short kIffTap = 0x0002, kIffNoPi = 0x1000;
constexpr int kNetlinkRoute = 0;
constexpr unsigned kRtmgrpLink = 1;
constexpr unsigned short kRtmNewLink = 16, kRtmDelLink = 17;
constexpr int kUdpReceiveBuffer = 8 * 1024 * 1024;  // the UDP transport's receive buffer
struct NlAddr {
    sa_family_t nl_family;
    unsigned short nl_pad;
    uint32_t nl_pid;
    uint32_t nl_groups;
};
struct NlHdr {
    uint32_t nlmsg_len;
    uint16_t nlmsg_type;
    uint16_t nlmsg_flags;
    uint32_t nlmsg_seq;
    uint32_t nlmsg_pid;
};

namespace {

using Clock = std::chrono::steady_clock;

// A device of the host: a --netdev one (its net_device is `own`) or a registered one
// (the driver's).  Registered devices' records stay after unregistering (dead, their
// TAP closed by the I/O thread), so a frame or a poll in flight never meets freed memory.
struct Device {
    struct net_device own {};
    struct net_device* ndev = &own;  // null once unregistered
    std::string want;                // the interface name
    int fd = -1;                     // packet socket once attached, or the TAP
    bool tap = false;
    bool dead = false;
    bool linked = false;  // on dev_base
};

struct Frame {
    Device* dev = nullptr;  // null: an IPv4 datagram from the raw socket
    unsigned char pkt_type = 0;
    std::vector<unsigned char> bytes;
};

struct RouteCacheEntry {
    u32 src = 0;
    unsigned mtu = 0;
    std::string dev;  // the interface holding the source address
    Clock::time_point at;
};

// The state the I/O thread uses is never destroyed: the thread runs until the process
// ends, past the static destructors.
std::once_flag g_once;
std::mutex& g_mu = *new std::mutex;  // guards everything below that the I/O thread touches
std::vector<std::unique_ptr<Device>>& g_devices = *new std::vector<std::unique_ptr<Device>>;
std::deque<Frame>& g_backlog = *new std::deque<Frame>;
int g_udp_fd = -1;   // raw IPPROTO_UDP receive socket (opened with the first hook)
int g_nl_fd = -1;    // rtnetlink: link changes
int g_wake_fd = -1;  // eventfd: the device list changed
std::atomic<bool> g_want_udp{false};

// Kernel-side state: touched only by kernel code (under the virtual processor).
int g_ctl_fd = -1;  // for interface ioctls
struct packet_type* g_packs = nullptr;
std::vector<struct nf_hook_ops*>& g_hooks = *new std::vector<struct nf_hook_ops*>;
int g_raw_send = -1;
int g_route_fd = -1;
std::map<u32, RouteCacheEntry>& g_routes = *new std::map<u32, RouteCacheEntry>;
std::set<u16>& g_guarded = *new std::set<u16>;
std::vector<int>& g_guard_fds = *new std::vector<int>;
struct net_device g_ipv4_dev;  // output device of IPv4 routes
// address, broadcast
std::vector<std::pair<u32, unsigned>>& g_local_addrs = *new std::vector<std::pair<u32, unsigned>>;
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
    memcpy(d->own.dev_addr, ifr.ifr_hwaddr.sa_data, ETH_ALEN);
    unsigned mtu = 1500;
    if (ioctl(fd, SIOCGIFMTU, &ifr) == 0)
        mtu = (unsigned)ifr.ifr_mtu;
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) == 0)
        d->own.flags = (unsigned short)ifr.ifr_flags;
    d->own.mtu = mtu;
    d->own.ifindex = (int)idx;
    d->fd = fd;
    return true;
}

int CtlFd() {
    if (g_ctl_fd < 0)
        g_ctl_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return g_ctl_fd;
}

bool IfReq(unsigned long req, const char* name, struct ifreq* ifr) {
    snprintf(ifr->ifr_name, sizeof ifr->ifr_name, "%s", name);
    return ioctl(CtlFd(), req, ifr) == 0;
}

// Appends the device to dev_base (kernel code, under the processor).
void LinkDev(Device* d) {
    if (d->linked || !d->ndev)
        return;
    d->ndev->next = nullptr;
    struct net_device** p = &dev_base;
    while (*p)
        p = &(*p)->next;
    *p = d->ndev;
    d->linked = true;
}

void UnlinkDev(Device* d) {
    for (struct net_device** p = &dev_base; *p; p = &(*p)->next)
        if (*p == d->ndev) {
            *p = d->ndev->next;
            break;
        }
    d->linked = false;
}

void Wake() {
    if (g_wake_fd >= 0) {
        uint64_t one = 1;
        ssize_t w = write(g_wake_fd, &one, sizeof one);
        (void)w;
    }
}

// Brings a device's view of its interface up to date (kernel code): a --netdev
// device's flags; a registered device's up/down, MTU and address, each change handed
// to the driver's operation and undone on the interface when the driver refuses it.
void SyncTap(struct net_device* dev) {
    struct ifreq ifr {};
    if (!IfReq(SIOCGIFFLAGS, dev->name, &ifr))
        return;
    bool up = (ifr.ifr_flags & IFF_UP) != 0;
    if (up && !(dev->flags & IFF_UP)) {
        int rc = dev->open ? dev->open(dev) : 0;
        if (rc == 0) {
            dev->flags |= IFF_UP;
        } else {
            ifr.ifr_flags &= ~IFF_UP;
            IfReq(SIOCSIFFLAGS, dev->name, &ifr);
            printk(KERN_INFO "khost: %s: open refused (%d), interface down again\n", dev->name, rc);
        }
    } else if (!up && (dev->flags & IFF_UP)) {
        if (dev->stop)
            dev->stop(dev);
        dev->flags &= ~IFF_UP;
    }
    struct ifreq m {};
    if (IfReq(SIOCGIFMTU, dev->name, &m) && (unsigned)m.ifr_mtu != dev->mtu) {
        int rc = 0;
        if (dev->change_mtu)
            rc = dev->change_mtu(dev, m.ifr_mtu);
        else
            dev->mtu = (unsigned)m.ifr_mtu;
        if (rc != 0 || dev->mtu != (unsigned)m.ifr_mtu) {
            m.ifr_mtu = (int)dev->mtu;
            IfReq(SIOCSIFMTU, dev->name, &m);
        }
    }
    struct ifreq a {};
    if (IfReq(SIOCGIFHWADDR, dev->name, &a) &&
        memcmp(a.ifr_hwaddr.sa_data, dev->dev_addr, ETH_ALEN) != 0) {
        int rc = dev->set_mac_address ? dev->set_mac_address(dev, &a.ifr_hwaddr) : -EOPNOTSUPP;
        if (rc != 0 || memcmp(a.ifr_hwaddr.sa_data, dev->dev_addr, ETH_ALEN) != 0) {
            a.ifr_hwaddr.sa_family = ARPHRD_ETHER;
            memcpy(a.ifr_hwaddr.sa_data, dev->dev_addr, ETH_ALEN);
            IfReq(SIOCSIFHWADDR, dev->name, &a);
        }
    }
}

void SyncDevices() {
    Quor::Khost::KernelSection k;
    std::vector<Device*> devs;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        for (auto& d : g_devices)
            if (!d->dead && d->fd >= 0)
                devs.push_back(d.get());
    }
    // The real interfaces first: a device's open looks at its real interface's flags.
    for (Device* d : devs) {
        struct ifreq ifr {};
        if (d->tap)
            continue;
        if (IfReq(SIOCGIFFLAGS, d->want.c_str(), &ifr))
            d->own.flags = (unsigned short)ifr.ifr_flags;
        if (IfReq(SIOCGIFMTU, d->want.c_str(), &ifr))
            d->own.mtu = (unsigned)ifr.ifr_mtu;
    }
    for (Device* d : devs)
        if (d->tap && d->ndev)
            SyncTap(d->ndev);
}

// Reads what the rtnetlink socket holds; true when a link changed (or messages were
// lost, which also calls for a look).
bool DrainNetlink() {
    char buf[16384];
    bool changed = false;
    for (;;) {
        ssize_t n = recv(g_nl_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == ENOBUFS) {
            changed = true;
            continue;
        }
        if (n <= 0)
            break;
        for (size_t at = 0; at + sizeof(NlHdr) <= (size_t)n;) {
            NlHdr h;
            memcpy(&h, buf + at, sizeof h);
            if (h.nlmsg_len < sizeof h)
                break;
            if (h.nlmsg_type == kRtmNewLink || h.nlmsg_type == kRtmDelLink)
                changed = true;
            at += (h.nlmsg_len + 3u) & ~3u;
        }
    }
    return changed;
}

// Attaches the --netdev devices whose interfaces have appeared.
void AttachPending() {
    {
        std::lock_guard<std::mutex> lock(g_mu);
        bool pending = false;
        for (auto& d : g_devices)
            pending |= !d->tap && d->fd < 0;
        if (!pending)
            return;
    }
    Quor::Khost::KernelSection k;
    std::lock_guard<std::mutex> lock(g_mu);
    for (auto& d : g_devices)
        if (!d->tap && d->fd < 0 && Attach(d.get()))
            LinkDev(d.get());
}

bool ReceiveBacklog();

// Frames read from one descriptor per wake-up of the I/O thread, at most, and per call.
constexpr int kFramesPerWake = 64;
constexpr unsigned kFrameBatch = 16;
constexpr size_t kFrameMax = 65536;
constexpr unsigned kSpinPollEvery = 8;

// The I/O thread's receive buffers: a batch of frames read with one call.
struct FrameBatch {
    // Left uninitialised: a buffer's pages are touched only as frames fill them.
    std::unique_ptr<unsigned char[]> buffers[kFrameBatch];
    struct sockaddr_ll from[kFrameBatch];
    struct iovec iov[kFrameBatch];
    struct mmsghdr msgs[kFrameBatch];
    FrameBatch() {
        for (auto& b : buffers)
            b.reset(new unsigned char[kFrameMax]);
    }
    // The frames waiting on fd, up to a batch, without waiting; 0 when none.
    int Receive(int fd) {
        for (unsigned i = 0; i < kFrameBatch; ++i) {
            from[i] = {};
            iov[i] = {buffers[i].get(), kFrameMax};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = &from[i];
            msgs[i].msg_hdr.msg_namelen = sizeof from[i];
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        int got = recvmmsg(fd, msgs, kFrameBatch, MSG_DONTWAIT, nullptr);
        return got > 0 ? got : 0;
    }
};

// Puts a frame read from a device (null: the IPv4 socket) on the backlog.
void Queue(Device* dev, unsigned char pkt_type, const unsigned char* bytes, size_t len) {
    Frame f;
    f.dev = dev;
    f.pkt_type = pkt_type;
    f.bytes.assign(bytes, bytes + len);
    std::lock_guard<std::mutex> lock(g_mu);
    g_backlog.push_back(std::move(f));
}

// Reads up to `most` frames of a frame descriptor onto the backlog (*queued set when one
// went there); true when the reads took as many as they could, so more may be waiting.
// A TAP is a character device, read a frame a call; a socket is read a batch a call, and
// a batch that is not full was all there was, so no further call is made to learn that
// none is left.
bool ReadFrames(FrameBatch& rx, Device* owner, int fd, int most, bool* queued) {
    if (owner && owner->tap) {
        for (int n = 0; n < most; ++n) {
            ssize_t got = read(fd, rx.buffers[0].get(), kFrameMax);
            if (got <= 0)
                return false;
            if (got >= ETH_HLEN) {
                Queue(owner, 0, rx.buffers[0].get(), (size_t)got);
                *queued = true;
            }
        }
        return true;
    }
    for (int n = 0; n < most;) {
        int got = rx.Receive(fd);
        for (int m = 0; m < got; ++m) {
            const struct sockaddr_ll& from = rx.from[m];
            size_t len = rx.msgs[m].msg_len;
            if (owner && (from.sll_pkttype == PACKET_OUTGOING || len < ETH_HLEN))
                continue;
            Queue(owner, owner ? from.sll_pkttype : 0, rx.buffers[m].get(), len);
            *queued = true;
        }
        if (got < (int)kFrameBatch)
            return false;
        n += got;
    }
    return true;
}

void IoThread() {
    static FrameBatch& rx = *new FrameBatch;  // like the rest of the thread's state, never freed
    auto last_attach = Clock::now() - std::chrono::seconds(1);
    auto spin_until = Clock::now();
    bool spin_until_valid = false;
    std::vector<struct pollfd> fds;  // rebuilt each turn, kept allocated
    std::vector<Device*> owners;
    for (;;) {
        fds.clear();
        owners.clear();
        if (Clock::now() - last_attach > std::chrono::milliseconds(50)) {
            last_attach = Clock::now();
            AttachPending();
        }
        {
            std::lock_guard<std::mutex> lock(g_mu);
            if (g_want_udp && g_udp_fd < 0) {
                g_udp_fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
                // Room for a burst of datagrams (a fleet's answers to one polling round)
                // while the softirq thread is busy; the forced size needs CAP_NET_ADMIN,
                // the plain one is capped by net.core.rmem_max.
                int size = kUdpReceiveBuffer;
                if (g_udp_fd >= 0 &&
                    setsockopt(g_udp_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
                    setsockopt(g_udp_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            }
            for (auto& d : g_devices) {
                if (d->dead && d->fd >= 0) {  // closing the TAP removes its interface
                    close(d->fd);
                    d->fd = -1;
                }
                if (d->fd >= 0) {
                    fds.push_back({d->fd, POLLIN, 0});
                    owners.push_back(d.get());
                }
            }
            if (g_udp_fd >= 0) {
                fds.push_back({g_udp_fd, POLLIN, 0});
                owners.push_back(nullptr);
            }
        }
        // The two control descriptors come last: no frames are read from them.
        size_t frame_fds = fds.size();
        fds.push_back({g_nl_fd, POLLIN, 0});
        fds.push_back({g_wake_fd, POLLIN, 0});
        // A frame that follows soon after the last one (a ping-pong) is picked up by a
        // short spin rather than a sleep and a wake-up.  While spinning, the frame
        // descriptors are read directly, so the call that finds a frame is the one that
        // reads it; every kSpinPollEvery-th look polls every descriptor, the control ones
        // too.
        int ready = 0;
        bool took = false;
        if (!spin_until_valid) {
            ready = poll(fds.data(), fds.size(), 50);
        } else {
            {
                QuorSpinning spinning(QuorSpinning::kNetwork);  // while it looks
                for (unsigned look = 1;; ++look) {
                    if (look % kSpinPollEvery == 0) {
                        ready = poll(fds.data(), fds.size(), 0);
                    } else {
                        for (size_t i = 0; i < frame_fds; ++i) {
                            bool tap = owners[i] && owners[i]->tap;
                            if (ReadFrames(rx, owners[i], fds[i].fd, tap ? 1 : (int)kFrameBatch,
                                           &took))
                                fds[i].revents = POLLIN;  // more may wait: read on below
                        }
                    }
                    if (ready != 0 || took || Clock::now() >= spin_until)
                        break;
                }
            }
            if (ready == 0 && !took)
                ready = poll(fds.data(), fds.size(), 50);
            spin_until_valid = false;
        }
        if (ready <= 0 && !took)
            continue;
        if (fds[frame_fds + 1].revents & POLLIN) {
            uint64_t v;
            ssize_t r = read(g_wake_fd, &v, sizeof v);
            (void)r;
        }
        bool queued = took;
        for (size_t i = 0; i < frame_fds; ++i) {
            if (fds[i].revents & POLLIN)
                ReadFrames(rx, owners[i], fds[i].fd, kFramesPerWake, &queued);
        }
        if (queued) {
            // Network receive runs here with bottom halves off, as on the interrupt's
            // way out; the tasklets it makes pending run when they are enabled again.
            Quor::Khost::KernelSection k;
            local_bh_disable();
            ReceiveBacklog();
            local_bh_enable();
            spin_until = Clock::now() + std::chrono::microseconds(150);
            spin_until_valid = QuorSpinWorthwhile();
        }
        if ((fds[frame_fds].revents & POLLIN) && DrainNetlink())
            SyncDevices();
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
        if (f.dev && f.dev->tap) {
            // Sent by the host's stack on a registered device: the driver transmits it.
            struct net_device* dev = f.dev->ndev;
            if (!dev || !dev->hard_start_xmit) {
                kfree_skb(skb);
                continue;
            }
            memcpy(&skb->protocol, skb->data + 12, 2);
            skb->dev = dev;
            skb->mac.raw = skb->data;
            skb->nh.raw = skb->data + ETH_HLEN;
            if (dev->hard_start_xmit(skb, dev) != 0)
                kfree_skb(skb);
        } else if (f.dev) {
            u16 type;
            memcpy(&type, skb->data + 12, 2);
            skb->dev = f.dev->ndev;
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
        Quor::Khost::KernelSection k;
        strcpy(g_ipv4_dev.name, "ipv4");
        g_ipv4_dev.hard_header_len = ETH_HLEN;
        g_ipv4_dev.mtu = 1500;
        atomic_set(&g_ipv4_dev.refcnt, 1);
        // Link changes are followed from before the first look at an interface.
        g_nl_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, kNetlinkRoute);
        NlAddr snl{};
        snl.nl_family = AF_NETLINK;
        snl.nl_groups = kRtmgrpLink;
        if (g_nl_fd >= 0 && bind(g_nl_fd, (struct sockaddr*)&snl, sizeof snl) != 0) {
            close(g_nl_fd);
            g_nl_fd = -1;
        }
        g_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        int n = 0;
        for (const std::string& name : Quor::Khost::NetdevNames()) {
            auto d = std::make_unique<Device>();
            d->want = name;
            ether_setup(&d->own);
            snprintf(d->own.name, sizeof d->own.name, "%s", name.c_str());
            atomic_set(&d->own.refcnt, 1);
            d->own.quor_host = d.get();
            if (Attach(d.get()))
                LinkDev(d.get());
            std::lock_guard<std::mutex> lock(g_mu);
            g_devices.push_back(std::move(d));
            ++n;
        }
        Quor::Khost::AddSoftirqHandler(ReceiveBacklog);
        std::thread(IoThread).detach();
    });
}

int EthHeader(struct sk_buff* skb, struct net_device* dev, unsigned short type, void* daddr,
              void* saddr, unsigned len) {
    (void)len;
    auto* eth = (struct ethhdr*)skb_push(skb, ETH_HLEN);
    eth->h_proto = htons(type);
    memcpy(eth->h_source, saddr ? saddr : dev->dev_addr, ETH_ALEN);
    memcpy(eth->h_dest, daddr ? daddr : dev->broadcast, ETH_ALEN);
    return ETH_HLEN;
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

int QuorNetDevRead(char* page, char** start, off_t off, int count, int* eof, void*) {
    std::string text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets "
        "errs drop fifo colls carrier compressed\n";
    for (struct net_device* d = dev_base; d; d = d->next) {
        if (!d->get_stats)
            continue;
        const struct net_device_stats* st = d->get_stats(d);
        char line[256];
        snprintf(line, sizeof line,
                 "%6s:%8lu %7lu %4lu %4lu %4lu %5lu %10lu %9lu %8lu %7lu %4lu %4lu %4lu %5lu %7lu "
                 "%10lu\n",
                 d->name, st->rx_bytes, st->rx_packets, st->rx_errors, st->rx_dropped,
                 st->rx_fifo_errors, st->rx_frame_errors, 0ul, st->multicast, st->tx_bytes,
                 st->tx_packets, st->tx_errors, st->tx_dropped, st->tx_fifo_errors, st->collisions,
                 st->tx_carrier_errors, 0ul);
        text += line;
    }
    *start = page;
    if ((size_t)off >= text.size()) {
        *eof = 1;
        return 0;
    }
    int n = (int)std::min(text.size() - (size_t)off, (size_t)count);
    memcpy(page, text.data() + off, (size_t)n);
    if ((size_t)off + (size_t)n >= text.size())
        *eof = 1;
    return n;
}

extern "C" {

struct net_device* dev_base;
rwlock_t dev_base_lock;

struct net_device* __dev_get_by_name(const char* name) {
    EnsureNet();
    Quor::Khost::KernelSection k;
    for (struct net_device* d = dev_base; d; d = d->next)
        if (strncmp(d->name, name, IFNAMSIZ) == 0)
            return d;
    return nullptr;
}

struct net_device* dev_get_by_name(const char* name) {
    struct net_device* d = __dev_get_by_name(name);
    if (d)
        atomic_inc(&d->refcnt);
    return d;
}

struct net_device* dev_get_by_index(int ifindex) {
    EnsureNet();
    Quor::Khost::KernelSection k;
    for (struct net_device* d = dev_base; d; d = d->next)
        if (d->ifindex == ifindex) {
            atomic_inc(&d->refcnt);
            return d;
        }
    return nullptr;
}

void ether_setup(struct net_device* dev) {
    dev->type = ARPHRD_ETHER;
    dev->hard_header_len = ETH_HLEN;
    dev->mtu = 1500;
    dev->addr_len = ETH_ALEN;
    dev->flags = IFF_BROADCAST | IFF_MULTICAST;
    memset(dev->broadcast, 0xff, ETH_ALEN);
    dev->hard_header = EthHeader;
}

struct net_device* alloc_etherdev(int sizeof_priv) {
    size_t size = (sizeof(struct net_device) + 31) & ~(size_t)31;
    auto* dev = static_cast<struct net_device*>(kmalloc(size + (size_t)sizeof_priv, GFP_KERNEL));
    if (!dev)
        return nullptr;
    memset(dev, 0, size + (size_t)sizeof_priv);
    if (sizeof_priv)
        dev->priv = (char*)dev + size;
    ether_setup(dev);
    strcpy(dev->name, "eth%d");
    atomic_set(&dev->refcnt, 1);
    return dev;
}

void free_netdev(struct net_device* dev) {
    kfree(dev);
}

int register_netdev(struct net_device* dev) {
    EnsureNet();
    Quor::Khost::KernelSection k;
    if (!dev || !dev->name[0] || strchr(dev->name, '%'))
        return -EINVAL;
    if (__dev_get_by_name(dev->name))
        return -EEXIST;
    if (dev->init) {
        int rc = dev->init(dev);
        if (rc)
            return rc;
    }
    int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    struct ifreq ifr {};
    ifr.ifr_flags = kIffTap | kIffNoPi;
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", dev->name);
    struct ifreq a {
    }, m{}, x{};
    a.ifr_hwaddr.sa_family = ARPHRD_ETHER;
    memcpy(a.ifr_hwaddr.sa_data, dev->dev_addr, ETH_ALEN);
    m.ifr_mtu = (int)dev->mtu;
    if (ioctl(fd, kTunSetIff, &ifr) != 0 || !IfReq(SIOCSIFHWADDR, dev->name, &a) ||
        !IfReq(SIOCSIFMTU, dev->name, &m) || !IfReq(SIOCGIFINDEX, dev->name, &x)) {
        int e = errno;
        close(fd);
        if (dev->uninit)
            dev->uninit(dev);
        return -e;
    }
    dev->ifindex = x.ifr_ifindex;
    dev->flags &= (unsigned short)~IFF_UP;
    auto d = std::make_unique<Device>();
    d->ndev = dev;
    d->want = dev->name;
    d->fd = fd;
    d->tap = true;
    dev->quor_host = d.get();
    LinkDev(d.get());
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_devices.push_back(std::move(d));
    }
    Wake();
    return 0;
}

void unregister_netdev(struct net_device* dev) {
    Quor::Khost::KernelSection k;
    auto* d = static_cast<Device*>(dev ? dev->quor_host : nullptr);
    if (!d || !d->tap || d->dead)
        return;
    if ((dev->flags & IFF_UP) && dev->stop)
        dev->stop(dev);
    dev->flags &= (unsigned short)~IFF_UP;
    UnlinkDev(d);
    if (dev->uninit)
        dev->uninit(dev);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        d->dead = true;
        d->ndev = nullptr;
    }
    dev->quor_host = nullptr;
    Wake();
    if (dev->destructor)
        dev->destructor(dev);
}

int netif_rx(struct sk_buff* skb) {
    struct net_device* dev = skb->dev;
    auto* d = static_cast<Device*>(dev ? dev->quor_host : nullptr);
    int rc = NET_RX_DROP;
    unsigned char* from = skb->mac.raw ? skb->mac.raw : skb->data;
    if (d && d->tap && !d->dead && from >= skb->head && from < skb->tail) {
        size_t n = (size_t)(skb->tail - from);
        if (write(d->fd, from, n) == (ssize_t)n)
            rc = NET_RX_SUCCESS;
    }
    kfree_skb(skb);
    return rc;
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
    auto* d = static_cast<Device*>(dev ? dev->quor_host : nullptr);
    if (d && d->tap) {
        if (!d->dead && dev->hard_start_xmit) {
            local_bh_disable();
            rc = dev->hard_start_xmit(skb, dev);
            local_bh_enable();
            if (rc == 0)
                return 0;
        }
    } else if (d && d->fd >= 0) {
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
        // The output device: the interface that holds the route's source address.
        struct ifaddrs* ifa = nullptr;
        if (getifaddrs(&ifa) == 0) {
            for (struct ifaddrs* i = ifa; i; i = i->ifa_next)
                if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
                    ((struct sockaddr_in*)i->ifa_addr)->sin_addr.s_addr == e.src) {
                    e.dev = i->ifa_name;
                    break;
                }
            freeifaddrs(ifa);
        }
        e.at = Clock::now();
        it = g_routes.insert_or_assign(key->dst, e).first;
    }
    auto* rt = static_cast<struct rtable*>(kmalloc(sizeof(struct rtable), GFP_ATOMIC));
    if (!rt)
        return -ENOBUFS;
    memset(rt, 0, sizeof *rt);
    atomic_set(&rt->u.dst.__refcnt, 1);
    // A device of the host's list when the interface is one, else the stand-in.
    struct net_device* out =
        it->second.dev.empty() ? nullptr : __dev_get_by_name(it->second.dev.c_str());
    rt->u.dst.dev = out ? out : &g_ipv4_dev;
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

int ip_fragment(struct sk_buff* skb, int (*output)(struct sk_buff*)) {
    auto* ip = (struct iphdr*)skb->data;
    unsigned hlen = skb->len >= 20 ? 4u * (ip->ihl & 15) : 0;
    unsigned mtu = skb->dst ? skb->dst->pmtu : 1500;
    if (hlen < 20 || hlen > skb->len || mtu < hlen + 8) {
        kfree_skb(skb);
        return -EINVAL;
    }
    if (ip->frag_off & htons(0x4000)) {  // DF: the sender must cut it
        kfree_skb(skb);
        return -EMSGSIZE;
    }
    unsigned total = std::min<unsigned>(ntohs(ip->tot_len), skb->len);
    unsigned chunk = (mtu - hlen) & ~7u;
    u16 base = ntohs(ip->frag_off);  // a fragment cut again keeps its place and MF
    int rc = 0;
    for (unsigned at = hlen; at < total && rc == 0; at += chunk) {
        unsigned n = std::min(chunk, total - at);
        struct sk_buff* f = alloc_skb(hlen + n + 32, GFP_ATOMIC);
        if (!f) {
            rc = -ENOBUFS;
            break;
        }
        skb_reserve(f, 32);
        unsigned char* d = skb_put(f, hlen + n);
        memcpy(d, skb->data, hlen);
        memcpy(d + hlen, skb->data + at, n);
        auto* fh = (struct iphdr*)d;
        u16 off = (u16)((base & 0x1fff) + (at - hlen) / 8);
        bool more = at + n < total || (base & 0x2000);
        fh->frag_off = htons((u16)(off | (more ? 0x2000 : 0)));
        fh->tot_len = htons((u16)(hlen + n));
        ip_send_check(fh);
        f->dst = dst_clone(skb->dst);
        f->dev = skb->dev;
        f->protocol = skb->protocol;
        f->nh.raw = f->data;
        rc = output(f);
    }
    kfree_skb(skb);
    return rc;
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

// The rtnetlink exchanges against a scripted peer: acknowledgements, error
// answers, remnants, truncated and multi-part dumps; and the tree builders fed
// with messages a kernel could send, damaged ones included.
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/if_arp.h>
#include <linux/if_ether.h>

#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "nl_builder.h"
#include "tcctl.h"
#include "tree_text.h"

namespace {

using tcctl_test::Cat;
using tcctl_test::NlMsg;

struct Datagram {
    std::vector<uint8_t> bytes;
    int flags = 0;
    int err = 0;             // fail the receive with this errno
    socklen_t namelen = 12;  // sender address length reported
    ssize_t reported = -1;   // length reported (a truncated datagram's full size)
};

struct FakePeer {
    std::deque<Datagram> script;
    std::vector<std::vector<uint8_t>> sent;
    int sendErr = 0;
    int receives = 0;

    static ssize_t Send(void* ctx, int, const struct msghdr* msg, int) {
        auto* p = (FakePeer*)ctx;
        if (p->sendErr) {
            errno = p->sendErr;
            return -1;
        }
        std::vector<uint8_t> all;
        for (size_t i = 0; i < msg->msg_iovlen; i++) {
            auto* b = (const uint8_t*)msg->msg_iov[i].iov_base;
            all.insert(all.end(), b, b + msg->msg_iov[i].iov_len);
        }
        p->sent.push_back(all);
        return (ssize_t)all.size();
    }
    static ssize_t Recv(void* ctx, int, struct msghdr* msg, int) {
        auto* p = (FakePeer*)ctx;
        p->receives++;
        if (p->script.empty())
            return 0;
        Datagram d = p->script.front();
        p->script.pop_front();
        if (d.err) {
            errno = d.err;
            return -1;
        }
        size_t n = std::min(d.bytes.size(), msg->msg_iov[0].iov_len);
        memcpy(msg->msg_iov[0].iov_base, d.bytes.data(), n);
        msg->msg_flags = d.flags;
        msg->msg_namelen = d.namelen;
        return d.reported >= 0 ? d.reported : (ssize_t)d.bytes.size();
    }
    QTransport Transport() { return QTransport{Send, Recv, this}; }
    void Push(std::vector<uint8_t> bytes, int flags = 0) {
        Datagram d;
        d.bytes = std::move(bytes);
        d.flags = flags;
        script.push_back(d);
    }
    void PushErr(int err) {
        Datagram d;
        d.err = err;
        script.push_back(d);
    }
};

std::vector<uint8_t> Ack(uint32_t seq, int error, uint32_t len = 0) {
    struct nlmsgerr e = {};
    e.error = error;
    return NlMsg(NLMSG_ERROR, seq, 0).Raw(&e, sizeof(e)).Bytes(len);
}

std::vector<uint8_t> Done(uint32_t seq) {
    int zero = 0;
    return NlMsg(NLMSG_DONE, seq).Raw(&zero, 4).Bytes();
}

std::vector<uint8_t> Link(uint32_t seq, int index, const std::string& name, unsigned flags = 0,
                          unsigned short type = ARPHRD_ETHER) {
    struct ifinfomsg ifi = {};
    ifi.ifi_index = index;
    ifi.ifi_type = type;
    ifi.ifi_flags = flags;
    unsigned char mac[6] = {0x02, 0, 0, 0, 0, (unsigned char)index};
    return NlMsg(RTM_NEWLINK, seq)
        .Raw(&ifi, sizeof(ifi))
        .Str(IFLA_IFNAME, name)
        .Attr(IFLA_ADDRESS, mac, 6)
        .Bytes();
}

// A session over the fake peer with a small interface table.
class PeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        peer_.Push(Cat(
            {Link(1, 1, "lo", 0, ARPHRD_LOOPBACK), Link(1, 2, "eth1", 1), Link(1, 3, "eth10")}));
        peer_.Push(Done(1));
        QTransport t = peer_.Transport();
        s_ = OpenQSessionTransport(&t);
        ASSERT_NE(s_, nullptr);
        peer_.sent.clear();
        // A plain clock, whatever the host's file says.
        t2us = us2t = 1;
        tick_in_usec = 1.0;
    }
    void TearDown() override { CloseQSession(s_); }

    // A request built for the next sequence number.
    QRequest Request() {
        QRequest r;
        QFifoParams fifo = {10, "pfifo"};
        EXPECT_EQ(BuildQDiscFIFO(s_, 2, TC_H_ROOT, 0x10000, &fifo, &r), 0);
        return r;
    }

    FakePeer peer_;
    QSession* s_ = nullptr;
};

TEST(PeerOpen, InterfaceTableFromSeveralDatagrams) {
    FakePeer peer;
    struct ifinfomsg ifi = {};
    ifi.ifi_index = 5;
    ifi.ifi_type = 0xFFFF;
    auto ignored = NlMsg(RTM_NEWLINK, 1).Raw(&ifi, sizeof(ifi)).Str(IFLA_IFNAME, "skip0").Bytes();
    auto noname = NlMsg(RTM_NEWLINK, 1).Raw(&ifi, 8).Bytes();  // shorter than an ifinfomsg
    auto addr = NlMsg(RTM_NEWADDR, 1).Raw(&ifi, sizeof(ifi)).Bytes();
    peer.Push(Cat({Link(1, 1, "lo", 0, ARPHRD_LOOPBACK), Link(1, 2, "eth1"), Link(1, 3, "eth10")}));
    peer.Push(Cat({Link(1, 17, "wlan0"), ignored, noname, addr, Link(1, 2, "eth1", 0x1003),
                   Link(7, 9, "other")}));
    peer.Push(Done(1));
    QTransport t = peer.Transport();
    testing::internal::CaptureStderr();
    QSession* s = OpenQSessionTransport(&t);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr);

    ASSERT_EQ(peer.sent.size(), 1u);
    ASSERT_EQ(peer.sent[0].size(), 20u);
    auto* h = (const struct nlmsghdr*)peer.sent[0].data();
    EXPECT_EQ(h->nlmsg_len, 20u);
    EXPECT_EQ(h->nlmsg_type, RTM_GETLINK);
    EXPECT_EQ(h->nlmsg_flags, 0x301);
    EXPECT_EQ(h->nlmsg_seq, 1u);
    EXPECT_NE(err.find("netlink_dump: handler returned err=-1, going on...\n"), std::string::npos);
    EXPECT_NE(err.find("netlink_dump_reader: Wrong sequence number, reply=7 != 1=qSession \n"),
              std::string::npos);

    QInterface* w = mapIndexToInterface(s, 17);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(s->interfaces[1], nullptr);  // lo first, wlan0 appended behind it
    EXPECT_EQ(s->interfaces[1]->ifindex, 1);
    EXPECT_EQ(s->interfaces[1]->next, w);
    EXPECT_STREQ(w->name, "wlan0");
    EXPECT_EQ(w->addrLen, 6u);
    EXPECT_EQ(w->addr[5], 17);
    EXPECT_EQ(mapIndexToInterface(s, 0), nullptr);
    EXPECT_EQ(mapIndexToInterface(s, 5), nullptr);
    EXPECT_EQ(mapIndexToInterface(s, 9), nullptr);
    ASSERT_NE(mapNameToInterface(s, "eth10"), nullptr);
    EXPECT_EQ(mapNameToInterface(s, "eth10")->ifindex, 3);  // not eth1
    EXPECT_EQ(mapNameToInterface(s, "eth1")->ifindex, 2);
    EXPECT_EQ(mapNameToInterface(s, "eth1")->flags, 0x1003u);  // updated in place
    EXPECT_EQ(mapNameToInterface(s, "eth"), nullptr);
    EXPECT_EQ(mapNameToInterface(s, nullptr), nullptr);
    EXPECT_EQ(mapIndexToInterface(s, 1)->type, (uint32_t)ARPHRD_LOOPBACK);

    // Closing sends nothing: the interfaces keep their configuration.
    CloseQSession(s);
    EXPECT_EQ(peer.sent.size(), 1u);
}

TEST(PeerOpen, FailedInterfaceDumpGivesNoSession) {
    FakePeer peer;
    peer.sendErr = EPERM;
    QTransport t = peer.Transport();
    EXPECT_EQ(OpenQSessionTransport(&t), nullptr);

    FakePeer refusing;
    refusing.Push(Ack(1, -EPERM));
    t = refusing.Transport();
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenQSessionTransport(&t), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "netlink_dump_reader: NLMSG_ERROR failed, nbytes=36 \n"
                  "netlink_dump_reader:: Operation not permitted\n"),
              std::string::npos);
    CloseQSession(nullptr);
}

struct TalkCase {
    const char* name;
    std::function<void(FakePeer*, uint32_t seq)> script;
    int rc;
    int err;                 // errno expected afterwards (0: not checked)
    const char* stderrText;  // expected on the standard error stream
};

TEST_F(PeerTest, TalkAnswers) {
    std::vector<uint8_t> foreign = NlMsg(RTM_NEWQDISC, 0).Tcmsg(2, 0, 0, 0).Bytes();
    const TalkCase cases[] = {
        {"ack", [](FakePeer* p, uint32_t q) { p->Push(Ack(q, 0)); }, 0, 0, ""},
        {"kernel error", [](FakePeer* p, uint32_t q) { p->Push(Ack(q, -EEXIST)); }, -7, EEXIST,
         "netlink_talk: RTNETLINK error: : File exists\n"},
        {"unexpected reply first",
         [](FakePeer* p, uint32_t q) {
             p->Push(Cat({NlMsg(RTM_NEWQDISC, q).Tcmsg(2, 0, 0, 0).Bytes(), Ack(q, 0)}));
         },
         0, 0, "netlink_talk: unexpected reply \n"},
        {"other sequence skipped",
         [&](FakePeer* p, uint32_t q) {
             p->Push(Cat({foreign, Ack(q, 0)}));
         },
         0, 0, ""},
        {"remnant",
         [&](FakePeer* p, uint32_t) {
             p->Push(Cat({foreign, std::vector<uint8_t>(8, 0)}));
         },
         1, 0, "netlink_talk: remnant of size 8 bytes\n"},
        {"truncated",
         [](FakePeer* p, uint32_t q) {
             Datagram d;
             d.bytes = Ack(q, 0, 200);
             d.flags = MSG_TRUNC;
             p->script.push_back(d);
         },
         -4, 0, "netlink_talk: Truncated message \n"},
        {"malformed", [](FakePeer* p, uint32_t q) { p->Push(Ack(q, 0, 200)); }, -5, 0,
         "netlink_talk: malformed message: reply->nlmsg_len=200  nbytes=36 \n"},
        {"short error",
         [](FakePeer* p, uint32_t q) {
             int e = 0;
             p->Push(NlMsg(NLMSG_ERROR, q, 0).Raw(&e, 4).Bytes());
         },
         -6, 0, "netlink_talk: error object truncated \n"},
        {"end of stream", [](FakePeer*, uint32_t) {}, -2, 0,
         "netlink_talk: EOF on netlink, nbytes=0\n"},
        {"sender address",
         [](FakePeer* p, uint32_t q) {
             Datagram d;
             d.bytes = Ack(q, 0);
             d.namelen = 6;
             p->script.push_back(d);
         },
         -3, 0, "netlink_talk: msg.msg_namelen=6 != sizeof(local)=12\n"},
        {"interrupted and overrun, then ack",
         [](FakePeer* p, uint32_t q) {
             p->PushErr(EINTR);
             p->PushErr(ENOBUFS);
             p->Push(Ack(q, 0));
         },
         0, 0, "OVERRUN: No buffer space available\n"},
        {"truncated datagram read again",
         [&](FakePeer* p, uint32_t q) {
             p->Push(foreign, MSG_TRUNC);
             p->Push(Ack(q, 0));
         },
         0, 0, "netlink_talk: message truncated\n"},
        {"other receive error fails",
         [](FakePeer* p, uint32_t) {
             p->PushErr(EBADF);
             p->Push(Ack(99, 0));
         },
         QTC_ERR_RECV, EBADF, "netlink_talk: recvmsg failed: Bad file descriptor\n"},
        {"overrun for ever is bounded",
         [](FakePeer* p, uint32_t) {
             for (int i = 0; i < 100; i++)
                 p->PushErr(ENOBUFS);
         },
         QTC_ERR_RECV, ENOBUFS, "netlink_talk: recvmsg failed: No buffer space available\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer_.script.clear();
        QRequest r = Request();
        c.script(&peer_, r.n.nlmsg_seq);
        errno = 0;
        testing::internal::CaptureStderr();
        int rc = netlink_talk(s_, &r);
        int err = errno;
        std::string text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, c.rc);
        if (c.err) {
            EXPECT_EQ(err, c.err);
        }
        if (*c.stderrText) {
            EXPECT_NE(text.find(c.stderrText), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        // The request went out whole, and its header survived the answer.
        ASSERT_FALSE(peer_.sent.empty());
        EXPECT_EQ(peer_.sent.back().size(), r.n.nlmsg_len);
        EXPECT_EQ(memcmp(peer_.sent.back().data(), &r, 36), 0);
    }
    // "unexpected reply" is logged once per foreign message.
    peer_.script.clear();
    QRequest r = Request();
    peer_.Push(
        Cat({NlMsg(RTM_NEWQDISC, r.n.nlmsg_seq).Tcmsg(2, 0, 0, 0).Bytes(), Ack(r.n.nlmsg_seq, 0)}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(netlink_talk(s_, &r), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "netlink_talk: unexpected reply \n");

    // A failed send.
    peer_.sendErr = EPERM;
    r = Request();
    testing::internal::CaptureStderr();
    EXPECT_EQ(netlink_talk(s_, &r), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "libnetlink: sendmsg failed, Cannot talk to rtnetlink : Operation not permitted\n");
}

TEST_F(PeerTest, AddFunctionsReturnTheKernelsAnswer) {
    QHtbParams htb = {0, 0, 0};
    peer_.Push(Ack(s_->seq + 1, -ENOENT));
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddQDiscHTB(s_, 2, TC_H_ROOT, 0x10000, &htb), -7);
    EXPECT_EQ(errno, ENOENT);
    testing::internal::GetCapturedStderr();
    peer_.Push(Ack(s_->seq + 1, 0));
    EXPECT_EQ(DeleteQDisc(s_, 2, TC_H_ROOT, 0), 0);
    ASSERT_EQ(peer_.sent.size(), 2u);
    EXPECT_EQ(peer_.sent[1].size(), 36u);
    // Validation failures send nothing.
    QTbfParams tbf = {};
    EXPECT_EQ(AddQDiscTBF(s_, 2, TC_H_ROOT, 0x10000, &tbf), -3);
    EXPECT_EQ(AddQDiscHTB(nullptr, 2, TC_H_ROOT, 0x10000, &htb), -1);
    EXPECT_EQ(peer_.sent.size(), 2u);
}

struct Counter {
    std::vector<uint32_t> handles;
    int fail = 0;
};

int CountingHandler(QSession*, struct nlmsghdr* m, void* arg) {
    auto* c = (Counter*)arg;
    c->handles.push_back(((struct tcmsg*)NLMSG_DATA(m))->tcm_handle);
    return c->fail ? -9 : 0;
}

QRequest DumpRequest(QSession* s, int ifindex) {
    QRequest r;
    BuildMsgHeader(s, ifindex, 0, 0, &r, RTM_GETQDISC, NLM_F_REQUEST | NLM_F_MATCH);
    return r;
}

TEST_F(PeerTest, MultiPartDump) {
    QRequest r = DumpRequest(s_, 2);
    uint32_t q = r.n.nlmsg_seq;
    auto qd = [&](uint32_t seq, int ifindex, uint32_t handle) {
        return NlMsg(RTM_NEWQDISC, seq)
            .Tcmsg(ifindex, handle, TC_H_ROOT, 1)
            .Str(TCA_KIND, "pfifo")
            .Bytes();
    };
    peer_.Push(Cat({qd(q, 2, 0x10000), qd(q, 2, 0x20000)}));
    peer_.Push(Cat({qd(q + 5, 2, 0x30000), qd(q, 3, 0x40000), qd(q, 2, 0x50000)}));
    peer_.Push(Cat({qd(q, 2, 0x60000), Done(q), qd(q, 2, 0x70000)}));
    Counter c;
    testing::internal::CaptureStderr();
    EXPECT_EQ(netlink_dump(s_, &r, CountingHandler, &c), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.handles, (std::vector<uint32_t>{0x10000, 0x20000, 0x50000, 0x60000}));
    EXPECT_NE(err.find("netlink_dump: Wrong sequence number, reply=" + std::to_string(q + 5) +
                       " != " + std::to_string(q) + "=qSession \n"),
              std::string::npos);
    EXPECT_NE(err.find("netlink_dump: skipping: req->t.tcm_ifindex=2 != 3=tcm->tcm_ifindex \n"),
              std::string::npos);
    // Only the fixed part went out, in two pieces of one message.
    ASSERT_EQ(peer_.sent.size(), 1u);
    EXPECT_EQ(peer_.sent[0].size(), 36u);
    EXPECT_EQ(((const struct nlmsghdr*)peer_.sent[0].data())->nlmsg_len, 36u);

    // A handler's failure is reported and the dump goes on.
    r = DumpRequest(s_, 2);
    q = r.n.nlmsg_seq;
    peer_.Push(Cat({qd(q, 2, 1), qd(q, 2, 2), Done(q)}));
    c = Counter();
    c.fail = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(netlink_dump(s_, &r, CountingHandler, &c), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "netlink_dump: handler returned err=-9, going on...\n"
              "netlink_dump: handler returned err=-9, going on...\n");
    EXPECT_EQ(c.handles.size(), 2u);

    // Without a handler the messages are consumed.
    r = DumpRequest(s_, 2);
    peer_.Push(Cat({qd(r.n.nlmsg_seq, 2, 1), Done(r.n.nlmsg_seq)}));
    EXPECT_EQ(netlink_dump(s_, &r, nullptr, nullptr), 0);
    EXPECT_TRUE(peer_.script.empty());
}

TEST_F(PeerTest, DumpFailures) {
    auto run = [&](const std::function<void(uint32_t)>& script, const char* text) {
        QRequest r = DumpRequest(s_, 2);
        script(r.n.nlmsg_seq);
        Counter c;
        testing::internal::CaptureStderr();
        int rc = netlink_dump(s_, &r, CountingHandler, &c);
        std::string err = testing::internal::GetCapturedStderr();
        if (*text) {
            EXPECT_NE(err.find(text), std::string::npos) << err;
        }
        return rc;
    };
    auto qd = [](uint32_t seq) {
        return NlMsg(RTM_NEWQDISC, seq).Tcmsg(2, 1, 0, 0).Str(TCA_KIND, "tbf").Bytes();
    };
    EXPECT_EQ(run([&](uint32_t q) { peer_.Push(qd(q), MSG_TRUNC); },
                  "netlink_dump: MSG_TRUNC failed, nbytes="),
              -3);
    EXPECT_EQ(run(
                  [&](uint32_t q) {
                      peer_.Push(Cat({qd(q), Ack(q, -EINVAL)}));
                  },
                  "netlink_dump: NLMSG_ERROR failed, nbytes="),
              -4);
    // A damaged first message ends the dump; a damaged later one the datagram.
    EXPECT_EQ(run([&](uint32_t q) { peer_.Push(qd(q)), peer_.script.back().bytes[0] = 200; }, ""),
              0);
    EXPECT_EQ(run(
                  [&](uint32_t q) {
                      auto bad = Cat({qd(q), qd(q)});
                      bad[qd(q).size()] = 3;  // second message shorter than a header
                      peer_.Push(bad);
                      peer_.Push(Cat({qd(q), Done(q)}));
                  },
                  ""),
              0);
    EXPECT_TRUE(peer_.script.empty());
    // Receive errors end a dump quietly; interruptions are retried.
    EXPECT_EQ(run(
                  [&](uint32_t q) {
                      peer_.PushErr(EINTR);
                      peer_.Push(Done(q));
                  },
                  ""),
              0);
    EXPECT_TRUE(peer_.script.empty());
    EXPECT_EQ(run([&](uint32_t) { peer_.PushErr(EBADF); }, ""), 0);
    peer_.sendErr = EPERM;
    EXPECT_EQ(run([](uint32_t) {}, "netlink_dump: sendmsg() failed \n"), -1);
}

// ---------------------------------------------------------------- tree builders

class TreeBuildTest : public PeerTest {
  protected:
    int Feed(const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> copy = bytes;
        return TreeBuilder(s_, (struct nlmsghdr*)copy.data(), &tree_);
    }
    int Qdisc(const std::string& kind, uint32_t handle, uint32_t parent,
              const std::function<void(NlMsg&)>& opts = nullptr) {
        NlMsg m(RTM_NEWQDISC, 1);
        m.Tcmsg(2, handle, parent, 1).Str(TCA_KIND, kind);
        if (opts)
            opts(m);
        return Feed(m.Bytes());
    }
    int Class(const std::string& kind, uint32_t handle, uint32_t parent, uint32_t info,
              const std::function<void(NlMsg&)>& opts = nullptr) {
        NlMsg m(RTM_NEWTCLASS, 1);
        m.Tcmsg(2, handle, parent, info).Str(TCA_KIND, kind);
        if (opts)
            opts(m);
        return Feed(m.Bytes());
    }
    void TearDown() override {
        TreeKiller(s_, &tree_);
        EXPECT_EQ(tree_.qdiscs, nullptr);
        EXPECT_EQ(tree_.ingress, nullptr);
        PeerTest::TearDown();
    }
    QTree tree_ = {2, nullptr, nullptr};
};

TEST_F(TreeBuildTest, DisciplinesAndTheirKinds) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Qdisc("pfifo_fast", 0, TC_H_ROOT), -3);
    EXPECT_EQ(Qdisc("a-kind-far-longer-than-the-node-keeps", 0, TC_H_ROOT), -3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("TreeBuilderQDisc: qdisc pfifo_fast not supported yet \n"),
              std::string::npos);
    EXPECT_EQ(tree_.qdiscs, nullptr);
    EXPECT_EQ(Qdisc("htbx", 0x10000, TC_H_ROOT), -3);  // whole kind texts only

    struct tc_gred_qopt vq[16] = {};
    EXPECT_EQ(Qdisc("gred", 0x40000, TC_H_ROOT,
                    [&](NlMsg& m) { m.Begin(TCA_OPTIONS).Attr(TCA_GRED_PARMS, vq, 100).End(); }),
              -4);
    ASSERT_NE(tree_.qdiscs, nullptr);  // the node stays, without queue data
    EXPECT_STREQ(tree_.qdiscs->kind, "gred");
    EXPECT_EQ(Qdisc("teql0", 0x50000, TC_H_ROOT), -5);
    EXPECT_STREQ(tree_.qdiscs->kind, "teql0");

    uint32_t limit = 77;
    EXPECT_EQ(Qdisc("bfifo", 0x60000, 0x40001, [&](NlMsg& m) { m.Attr(TCA_OPTIONS, &limit, 4); }),
              0);
    QNode* fifo = TreeBuilderFindQDisc(s_, &tree_, 0x60000);
    ASSERT_NE(fifo, nullptr);
    EXPECT_EQ(fifo->u.limit, 77u);
    ASSERT_NE(fifo->relations, nullptr);
    EXPECT_EQ(fifo->relations->key, 0x40001u);
    EXPECT_STREQ(fifo->relations->target->kind, "gred");

    uint16_t indices = 4;
    EXPECT_EQ(Qdisc("dsmark", 0x70000, TC_H_ROOT,
                    [&](NlMsg& m) {
                        m.Begin(TCA_OPTIONS)
                            .Attr(TCA_DSMARK_INDICES, &indices, 2)
                            .Attr(TCA_DSMARK_SET_TC_INDEX, nullptr, 0)
                            .End();
                    }),
              0);
    uint8_t mask = 0x3, value = 0xB8;
    auto dsclass = [&](uint32_t minor) {
        return Class("dsmark", 0x70000 | minor, 0x70000, 0, [&](NlMsg& m) {
            m.Begin(TCA_OPTIONS)
                .Attr(TCA_DSMARK_MASK, &mask, 1)
                .Attr(TCA_DSMARK_VALUE, &value, 1)
                .End();
        });
    };
    EXPECT_EQ(dsclass(2), 0);
    EXPECT_EQ(dsclass(9), 0);  // beyond the table: ignored
    QNode* ds = TreeBuilderFindQDisc(s_, &tree_, 0x70000);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->u.dsmark.setTcIndex, 1);
    EXPECT_EQ(ds->u.dsmark.table[4], 0x3);
    EXPECT_EQ(ds->u.dsmark.table[5], 0xB8);

    // Ingress goes to its own slot; a message of another type is refused.
    EXPECT_EQ(Qdisc("ingress", 0xFFFF0000, TC_H_INGRESS), 0);
    ASSERT_NE(tree_.ingress, nullptr);
    auto link = NlMsg(RTM_NEWLINK, 1).Tcmsg(2, 0, 0, 0).Bytes();
    EXPECT_LT(Feed(link), 0);
    auto nokind = NlMsg(RTM_NEWQDISC, 1).Tcmsg(2, 0, 0, 0).Bytes();
    EXPECT_EQ(Feed(nokind), -2);
    EXPECT_EQ(TreeBuilder(nullptr, (struct nlmsghdr*)nokind.data(), &tree_), -1);
}

TEST_F(TreeBuildTest, ClassesAndBandsAreBounded) {
    ASSERT_EQ(Qdisc("htb", 0x10000, TC_H_ROOT), 0);
    QNode* htb = tree_.qdiscs;
    EXPECT_EQ(Class("htb", 0x10000, TC_H_ROOT, 0), 0);  // the root class is not recorded
    EXPECT_EQ(htb->u.htb.classCount, 0u);
    testing::internal::CaptureStderr();
    for (uint32_t minor = 1; minor <= 17; minor++) {
        EXPECT_EQ(Class("htb", 0x10000 | minor, 0x10000, 0), 0);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "TreeBuilderTClass: more than 16 classes in 00010000, class 00010011 dropped"),
              std::string::npos);
    EXPECT_EQ(htb->u.htb.classCount, 16u);
    EXPECT_EQ(htb->u.htb.classes[15]->handle, 0x10010u);
    // A class naming a discipline of another kind is not put into it.
    ASSERT_EQ(Qdisc("tbf", 0x20000, 0x10001), 0);
    EXPECT_EQ(Class("htb", 0x20001, 0x20000, 0), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Class("tbf", 0x20001, 0x20000, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TreeBuilderTClass: class tbf not supported yet \n");

    ASSERT_EQ(Qdisc("prio", 0x30000, TC_H_ROOT), 0);
    QNode* prio = tree_.qdiscs;
    EXPECT_EQ(Class("prio", 0x30001, 0x30000, 0), 0);
    EXPECT_EQ(Class("prio", 0x30002, 0x30000, 0x20000), 0);  // band 2 carries the tbf
    EXPECT_EQ(Class("prio", 0x30003, 0x30000, 0), 0);
    EXPECT_EQ(prio->u.prio.bandCount, 3u);
    EXPECT_EQ(prio->u.prio.bands[0], nullptr);
    EXPECT_EQ(prio->u.prio.bands[1], TreeBuilderFindQDisc(s_, &tree_, 0x20000));
    EXPECT_EQ(prio->u.prio.bands[2], nullptr);
    testing::internal::CaptureStderr();
    for (uint32_t band = 4; band <= 17; band++)
        Class("prio", 0x30000 | band, 0x30000, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(prio->u.prio.bandCount, 16u);
}

TEST_F(TreeBuildTest, FiltersAnchorsAndKeyCounts) {
    ASSERT_EQ(Qdisc("htb", 0x10000, TC_H_ROOT), 0);
    ASSERT_EQ(Qdisc("ingress", 0xFFFF0000, TC_H_INGRESS), 0);
    auto u32 = [&](uint32_t parent, uint32_t prio, uint32_t handle, uint8_t nkeys, int keysSent) {
        std::vector<uint8_t> sel(16 + 16 * keysSent, 0);
        sel[2] = nkeys;
        for (int i = 0; i < keysSent; i++)
            sel[16 + 16 * i + 4] = (uint8_t)(i + 1);
        NlMsg m(RTM_NEWTFILTER, 1);
        m.Tcmsg(2, handle, parent, (prio << 16) | 0x0008).Str(TCA_KIND, "u32");
        m.Begin(TCA_OPTIONS)
            .U32(TCA_U32_CLASSID, 0x10001)
            .Attr(TCA_U32_SEL, sel.data(), sel.size())
            .End();
        return Feed(m.Bytes());
    };
    EXPECT_EQ(u32(0x10000, 1, 0, 1, 1), 0);             // a priority's head: skipped
    EXPECT_EQ(u32(0x10000, 1, 0x80000800, 200, 2), 0);  // claims 200 keys, carries 2
    EXPECT_EQ(u32(0x10000, 1, 0x80000801, 1, 1), 0);
    EXPECT_EQ(u32(0x10000, 2, 0x80100800, 3, 0), 0);
    EXPECT_EQ(u32(0xFFFFFFF2, 3, 0x80000800, 1, 1), 0);  // ingress, any minor
    EXPECT_EQ(u32(0x90000, 1, 0x80000800, 1, 1), 0);     // no such discipline: dropped

    QNode* htb = TreeBuilderFindQDisc(s_, &tree_, 0x10000);
    ASSERT_NE(htb->anchors, nullptr);
    EXPECT_EQ(htb->anchors->prio, 2u);  // the newer anchor first
    ASSERT_NE(htb->anchors->next, nullptr);
    const QFilterAnchor* a1 = htb->anchors->next;
    EXPECT_EQ(a1->prio, 1u);
    EXPECT_EQ(a1->protocol, 0x0008u);
    ASSERT_NE(a1->filters, nullptr);
    const QU32Filter* big = a1->filters->next;
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->handle, 0x80000800u);
    EXPECT_EQ(big->sel.nkeys, 2);
    ASSERT_NE(big->keys, nullptr);
    EXPECT_EQ(big->keys[1].val & 0xFF, 2u);
    EXPECT_EQ(htb->anchors->filters->sel.nkeys, 0);
    EXPECT_EQ(htb->anchors->filters->keys, nullptr);
    ASSERT_NE(tree_.ingress->anchors, nullptr);
    EXPECT_NE(tree_.ingress->anchors->filters, nullptr);
    EXPECT_EQ(tree_.ingress->anchors->filters->tcm.tcm_parent, 0xFFFF0000u);

    // A long kind text is cut to the anchor's room; other kinds are reported.
    testing::internal::CaptureStderr();
    NlMsg fw(RTM_NEWTFILTER, 1);
    fw.Tcmsg(2, 6, 0x10000, (4 << 16) | 8).Str(TCA_KIND, "fw");
    fw.Begin(TCA_OPTIONS).U32(TCA_FW_CLASSID, 0x10001).End();
    EXPECT_EQ(Feed(fw.Bytes()), 0);
    NlMsg odd(RTM_NEWTFILTER, 1);
    odd.Tcmsg(2, 6, 0x10000, (5 << 16) | 8).Str(TCA_KIND, "a-classifier-with-a-long-name");
    EXPECT_EQ(Feed(odd.Bytes()), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("TreeBuilderAddFW: not supported yet \n"), std::string::npos);
    EXPECT_NE(err.find("TreeBuilderTFilter: filter a-classifier-with-a-long-name not supported"),
              std::string::npos);
    EXPECT_STREQ(htb->anchors->kind, "a-classifier-wi");

    std::string text = tcctl_test::Capture([&](FILE* f) { log_dTree(f, &tree_); });
    EXPECT_NE(text.find("  uchar   nkeys:     2          \n"), std::string::npos);
    EXPECT_NE(text.find("anchor["), std::string::npos);
}

}  // namespace

namespace {

TEST_F(PeerTest, ReadingATreeAsksForEachDiscipline) {
    // Disciplines htb 1: and ingress; then one class dump and one filter dump
    // per discipline in list order, and the ingress filters last.
    uint32_t q = s_->seq + 1;
    auto qd = [](uint32_t seq, uint32_t handle, uint32_t parent, const char* kind) {
        return NlMsg(RTM_NEWQDISC, seq).Tcmsg(2, handle, parent, 1).Str(TCA_KIND, kind).Bytes();
    };
    peer_.Push(Cat({qd(q, 0x10000, TC_H_ROOT, "htb"), qd(q, 0xFFFF0000, TC_H_INGRESS, "ingress"),
                    qd(q, 0x20000, 0x10001, "pfifo"), Done(q)}));
    peer_.Push(Cat(
        {NlMsg(RTM_NEWTCLASS, q + 1).Tcmsg(2, 0x20001, 0x20000, 0).Str(TCA_KIND, "pfifo").Bytes(),
         Done(q + 1)}));
    for (uint32_t i = 2; i <= 5; i++)
        peer_.Push(Done(q + i));
    QTree tree = {2, nullptr, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetQTree(s_, &tree, TreeBuilder), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(peer_.sent.size(), 6u);
    struct Want {
        uint16_t type;
        uint32_t parent, info;
    } want[] = {{RTM_GETQDISC, 0xDEADBEEF, 0xDEADBEEF}, {RTM_GETTCLASS, 0x20000, 0xDEADBEEF},
                {RTM_GETTFILTER, 0x20000, 0},           {RTM_GETTCLASS, 0x10000, 0xDEADBEEF},
                {RTM_GETTFILTER, 0x10000, 0},           {RTM_GETTFILTER, 0xFFFFFFF1, 0}};
    for (size_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(peer_.sent[i].size(), 36u);
        auto* h = (const struct nlmsghdr*)peer_.sent[i].data();
        auto* t = (const struct tcmsg*)(h + 1);
        EXPECT_EQ(h->nlmsg_type, want[i].type);
        EXPECT_EQ(h->nlmsg_flags, 0x201);
        EXPECT_EQ(h->nlmsg_seq, q + i);
        EXPECT_EQ(t->tcm_ifindex, 2);
        EXPECT_EQ(t->tcm_parent, want[i].parent);
        EXPECT_EQ(t->tcm_info, want[i].info);
        EXPECT_EQ(t->tcm_handle, 0u);  // any handle
    }
    TreeKiller(s_, &tree);

    // A failed discipline dump fails the whole read.
    peer_.sendErr = EPERM;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetQTree(s_, &tree, TreeBuilder), -2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetQTree(nullptr, &tree, TreeBuilder), -1);
    EXPECT_EQ(GetQTree(s_, nullptr, TreeBuilder), -1);
}

TEST_F(PeerTest, AtmWithoutACircuitSendsNothing) {
    QAtmParams atm = {};
    EXPECT_EQ(AddQDiscATM(s_, 2, TC_H_ROOT, 0x10000, &atm), -2);
    atm.addr.sa.sa_family = AF_ATMPVC;  // this kernel has no ATM sockets
    EXPECT_EQ(AddQDiscATM(s_, 2, TC_H_ROOT, 0x10000, &atm), -2);
    EXPECT_TRUE(peer_.sent.empty());
}

// The log form of the kinds this kernel lacks, from messages as their kernels send them.
TEST_F(TreeBuildTest, LogFormOfOtherKinds) {
    struct tc_cbq_xstats xs = {1, 2, -3, 4};
    struct tc_cbq_lssopt lss = {0x3F, 1, 5, 1, 3200, 0x7FFFFFFF, 1600, 1000};
    struct tc_cbq_wrropt wrr = {0, 3, 0, 0, 1500, 125000};
    struct tc_cbq_fopt fopt = {0x10000, 0xC0, 0xFF};
    struct tc_cbq_ovl ovl = {2, 7, 0, 100};
    struct tc_ratespec rate = {};
    rate.cell_log = 3;
    rate.mpu = 64;
    rate.rate = 131072;
    struct tc_cbq_police pol = {2, 0, 0};
    auto cbqOpts = [&](NlMsg& m) {
        m.Attr(TCA_XSTATS, &xs, sizeof(xs))
            .Begin(TCA_OPTIONS)
            .Attr(TCA_CBQ_LSSOPT, &lss, sizeof(lss))
            .Attr(TCA_CBQ_WRROPT, &wrr, sizeof(wrr))
            .Attr(TCA_CBQ_FOPT, &fopt, sizeof(fopt))
            .Attr(TCA_CBQ_OVL_STRATEGY, &ovl, sizeof(ovl))
            .Attr(TCA_CBQ_RATE, &rate, sizeof(rate))
            .Attr(TCA_CBQ_POLICE, &pol, sizeof(pol))
            .End();
    };
    ASSERT_EQ(Qdisc("cbq", 0x10000, TC_H_ROOT, cbqOpts), 0);
    ASSERT_EQ(Class("cbq", 0x10000, TC_H_ROOT, 0, cbqOpts), 0);  // root class: skipped
    ASSERT_EQ(Class("cbq", 0x10001, 0x10000, 0x20000, cbqOpts), 0);

    struct tc_prio_qopt prio = {3, {1, 2, 2, 2, 1, 2, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}};
    ASSERT_EQ(Qdisc("prio", 0x20000, 0x10001,
                    [&](NlMsg& m) { m.Attr(TCA_OPTIONS, &prio, sizeof(prio)); }),
              0);
    struct tc_red_qopt red = {60000, 10000, 30000, 9, 19, 10, TC_RED_ECN};
    struct tc_red_xstats rx = {1, 2, 3, 4};
    ASSERT_EQ(Qdisc("red", 0x30000, 0x20002,
                    [&](NlMsg& m) {
                        m.Begin(TCA_OPTIONS)
                            .Attr(TCA_RED_PARMS, &red, sizeof(red))
                            .End()
                            .Attr(TCA_XSTATS, &rx, sizeof(rx));
                    }),
              0);
    for (uint32_t band = 1; band <= 3; band++) {
        ASSERT_EQ(Class("prio", 0x20000 | band, 0x20000, band == 2 ? 0x30000 : 0), 0);
    }
    QFredOpt fo = {9, 10000, 30000, 2, 64, 1514, 10, {}, 19, 10};
    QFredXstats fx = {1, 2, 3, 4, -5, 6, 7, 8};
    ASSERT_EQ(Qdisc("fred", 0x40000, TC_H_ROOT,
                    [&](NlMsg& m) {
                        m.Begin(TCA_OPTIONS)
                            .Attr(1, &fo, sizeof(fo))
                            .End()
                            .Attr(TCA_XSTATS, &fx, sizeof(fx));
                    }),
              0);
    struct tc_gred_qopt vq[16];
    memset(vq, 0, sizeof(vq));
    for (int i = 0; i < 16; i++)
        vq[i].DP = i < 2 ? (uint32_t)i : 99;
    vq[1].limit = 60000;
    vq[1].prio = 2;
    ASSERT_EQ(
        Qdisc("gred", 0x50000, TC_H_ROOT,
              [&](NlMsg& m) { m.Begin(TCA_OPTIONS).Attr(TCA_GRED_PARMS, vq, sizeof(vq)).End(); }),
        0);
    struct tc_sfq_qopt sfq = {1514, 10, 128, 1024, 128};
    ASSERT_EQ(
        Qdisc("sfq", 0x60000, TC_H_ROOT, [&](NlMsg& m) { m.Attr(TCA_OPTIONS, &sfq, sizeof(sfq)); }),
        0);
    uint16_t indices = 2, def = 1;
    ASSERT_EQ(Qdisc("dsmark", 0x70000, TC_H_ROOT,
                    [&](NlMsg& m) {
                        m.Begin(TCA_OPTIONS)
                            .Attr(TCA_DSMARK_INDICES, &indices, 2)
                            .Attr(TCA_DSMARK_DEFAULT_INDEX, &def, 2)
                            .End();
                    }),
              0);
    uint8_t mask = 0x3, value = 0xB8;
    ASSERT_EQ(Class("dsmark", 0x70001, 0x70000, 0,
                    [&](NlMsg& m) {
                        m.Begin(TCA_OPTIONS)
                            .Attr(TCA_DSMARK_MASK, &mask, 1)
                            .Attr(TCA_DSMARK_VALUE, &value, 1)
                            .End();
                    }),
              0);
    NlMsg ti(RTM_NEWTFILTER, 1);
    ti.Tcmsg(2, 0xFFFFFFFF, 0x70000, (1 << 16) | 8).Str(TCA_KIND, "tcindex");
    testing::internal::CaptureStderr();
    ASSERT_EQ(Feed(ti.Bytes()), 0);
    EXPECT_EQ(Qdisc("teql0", 0x80000, TC_H_ROOT), -5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TreeBuilderAddTCHashTable: not supported yet \n");

    QNode* cbq = TreeBuilderFindQDisc(s_, &tree_, 0x10000);
    ASSERT_NE(cbq, nullptr);
    EXPECT_EQ(cbq->u.cbq.classCount, 1u);
    EXPECT_EQ(cbq->u.cbq.classes[0]->u.cbq.wrr.allot, 1500u);

    std::string text = tcctl_test::TreeText(&tree_);
    const std::string path = std::string(TCCTL_SOURCE_DIR) + "/tests/tcctl/golden/other_kinds.txt";
    if (getenv("TCCTL_UPDATE_GOLDEN") != nullptr)
        std::ofstream(path) << text;
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text, want.str());
}

}  // namespace

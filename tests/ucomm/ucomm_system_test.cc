// Mailboxes through a real kernel host: the echo daemon answering the mbx tool,
// mailboxes added and removed while the service thread runs, user-thread passes, the
// receive buffer, and the destination address of every send as the socket call sees it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../harness/daemon_fixture.h"
#include "../harness/khost_fixture.h"
#include "UCommMgr.h"
#include "comm/UcommMailBox.h"
#include "comm/comm_qtraces.h"
#include "util/quor_root.h"

using namespace Quor;
using QuorTest::Daemon;
using QuorTest::KernelHost;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

// --- every sendto of the program, as the platform call layer receives it ---
struct SentCall {
    int fd;
    int flags;
    std::string data;
    std::string addr;  // the address bytes as given
};
static std::mutex g_SentMutex;
static std::vector<SentCall> g_Sent;

extern "C" ssize_t __real_sendto(int, const void*, size_t, int, const sockaddr*, socklen_t);
extern "C" ssize_t __wrap_sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to,
                                 socklen_t tolen) {
    {
        std::lock_guard<std::mutex> lock(g_SentMutex);
        g_Sent.push_back({fd, flags, std::string(static_cast<const char*>(buf), len),
                          to ? std::string(reinterpret_cast<const char*>(to), tolen) : ""});
    }
    return __real_sendto(fd, buf, len, flags, to, tolen);
}

// --- how often the program asks for a socket's own address ---
static std::atomic<int> g_NameAsks{0};

extern "C" int __real_getsockname(int, sockaddr*, socklen_t*);
extern "C" int __wrap_getsockname(int fd, sockaddr* addr, socklen_t* len) {
    g_NameAsks++;
    return __real_getsockname(fd, addr, len);
}

namespace {

std::vector<SentCall> SentOn(int fd) {
    std::lock_guard<std::mutex> lock(g_SentMutex);
    std::vector<SentCall> out;
    for (auto& c : g_Sent) {
        if (c.fd == fd)
            out.push_back(c);
    }
    return out;
}

int CountFds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

int CountThreads() {
    std::string status = ReadFile("/proc/self/status");
    size_t at = status.find("Threads:");
    return at == std::string::npos ? -1 : std::stoi(status.substr(at + 8));
}

bool ManagerGone() {
    return WaitUntil([] { return UCommMgr::pUserComm == nullptr; }, 5000);
}

// What the receive callbacks were given.
struct Inbox {
    struct Item {
        int16_t local, node, inst, from;
        std::string data;
    };
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Item> items;
    std::function<void(const Item&)> hook;  // runs on the service thread after recording

    static void Receive(void* arg, int16_t local, int16_t node, int16_t inst, int16_t from,
                        UcommMailBoxMsg* msg) {
        auto* self = static_cast<Inbox*>(arg);
        Item item{local, node, inst, from, std::string(msg->GetMsgPtr(), msg->GetDataLen())};
        delete msg;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->items.push_back(item);
        }
        self->cond.notify_all();
        if (self->hook)
            self->hook(item);
    }
    bool WaitFor(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return items.size() >= n; });
    }
    Item At(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return items.at(i);
    }
};

class UcommSystem : public ::testing::Test {
  protected:
    KernelHost host;
    Inbox inbox;
    CommRcvCallBackFunc rcv;
    std::vector<int> raw_fds;

    void SetUp() override {
        ASSERT_TRUE(host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"}));
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
        rcv.m_pRcvFunc = Inbox::Receive;
        rcv.m_arg = &inbox;
    }
    void TearDown() override {
        for (int fd : raw_fds)
            close(fd);
        EXPECT_TRUE(ManagerGone());  // every test removes its mailboxes
    }
    std::string Row(int mbx) {
        std::string text = ReadFile(host.Path("/proc/quor/kpost/mailboxes"));
        char key[32];
        snprintf(key, sizeof key, "    1     1 %3d ", mbx);
        size_t at = text.find(key);
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
    // A plain family-30 socket bound to id.
    int Raw(int16_t id) {
        int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_mailbox = id;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        raw_fds.push_back(fd);
        return fd;
    }
    void RawSend(int fd, int16_t to, const std::string& data) {
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_mailbox = to;
        ASSERT_EQ(
            sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    std::string RawRecv(int fd, int ms = 5000) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return "(nothing)";
        char buf[1500];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n < 16 ? "(short)" : std::string(buf + 16, n - 16);  // sender record first
    }
    UcommMailBox* Open(int16_t id, Mode_t mode = SERVICE_THREAD_MODE) {
        auto* box = new UcommMailBox(id, UCOMM_LOW, &rcv, nullptr);
        EXPECT_EQ(box->ActivateMailBox(mode, MB_RD_WR), 0);
        return box;
    }
};

TEST_F(UcommSystem, EchoDaemonAnswersTheMbxTool) {
    Daemon d;
    ASSERT_TRUE(d.Start({QuorTest::BuildDir() + "/bin/ucomm_echo_daemon", "29"}));
    ASSERT_TRUE(WaitUntil([&] { return !Row(29).empty(); })) << host.KernLog();
    EXPECT_NE(Row(29).find("name: ucomm_echo_daem"), std::string::npos) << Row(29);

    std::string out = host.Path("/request.out");
    std::string cmd = "QUOR_ROOT=" + host.root() + " " + QuorTest::BuildDir() +
                      "/bin/mbx request --from 43 0:0:29 abc > " + out + " 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(ReadFile(out), "from 1:1:29 len 3: abc\n");

    EXPECT_EQ(d.Stop(), 0);  // deletes its mailbox and ends cleanly
    EXPECT_TRUE(Row(29).empty());
}

TEST_F(UcommSystem, MailboxesComeAndGoWhileTheServiceThreadRuns) {
    int threads = CountThreads();
    UcommMailBox* a = Open(60);
    ASSERT_NE(UCommMgr::pUserComm, nullptr);
    EXPECT_EQ(UCommMgr::pUserComm->GetState(), UCOMM_ACTIVE);
    EXPECT_EQ(CountThreads(), threads + 1);  // serving before ActivateMailBox returned
    EXPECT_FALSE(Row(60).empty());
    int peer = Raw(200);

    int fds = CountFds();
    UcommMailBox* b = Open(61);
    EXPECT_FALSE(Row(61).empty());
    RawSend(peer, 61, "to b");
    ASSERT_TRUE(inbox.WaitFor(1));
    auto got = inbox.At(0);
    EXPECT_EQ(
        std::tie(got.local, got.node, got.inst, got.from, got.data),
        std::make_tuple(int16_t(61), int16_t(1), int16_t(1), int16_t(200), std::string("to b")));
    delete b;
    EXPECT_TRUE(Row(61).empty());
    EXPECT_EQ(CountFds(), fds);  // both descriptors of its socket are closed
    EXPECT_EQ(CountThreads(), threads + 1);

    RawSend(peer, 60, "to a");  // the other mailbox is still served
    ASSERT_TRUE(inbox.WaitFor(2));
    EXPECT_EQ(inbox.At(1).local, 60);
    EXPECT_EQ(inbox.At(1).data, "to a");

    delete a;  // the last one: the service thread ends and takes the manager with it
    EXPECT_TRUE(Row(60).empty());
    EXPECT_TRUE(ManagerGone());
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads; }));

    UcommMailBox* again = Open(60);  // a new manager and thread
    EXPECT_EQ(CountThreads(), threads + 1);
    RawSend(peer, 60, "again");
    ASSERT_TRUE(inbox.WaitFor(3));
    EXPECT_EQ(inbox.At(2).data, "again");
    delete again;
}

TEST_F(UcommSystem, RemovalReturnsOnlyOnceTheServiceThreadDroppedTheSocket) {
    UcommMailBox* a = Open(64);
    int peer = Raw(201);
    // The service thread's step lines go to standard error (no debug daemon runs here).
    std::string log = host.Path("/trace.log");
    fflush(stderr);
    int saved = dup(2);
    int logfd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(logfd, 2);
    close(logfd);
    CommGlobalMask.mask[0] = UcommDetailTrFlag.bitValue;
    for (int round = 0; round < 20; ++round) {
        UcommMailBox* b = Open(65);
        int fd = b->GetMailBoxFd();
        delete b;
        fflush(stderr);
        char line[128];
        snprintf(line, sizeof line,
                 "Recieved Event to DELETE mailbox with file descriptor %d to the Select List.",
                 fd);
        ASSERT_NE(ReadFile(log).find(line), std::string::npos) << "round " << round;
        ASSERT_EQ(truncate(log.c_str(), 0), 0);
    }
    CommGlobalMask.mask[0] = 0;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);

    // A new mailbox on the reused descriptor gets its own datagrams.
    UcommMailBox* c = Open(65);
    RawSend(peer, 65, "to c");
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.At(0).local, 65);
    delete c;
    delete a;
}

TEST_F(UcommSystem, MailboxRegisteredAsTheLastOneGoesIsServed) {
    int peer = Raw(205);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        UcommMailBox* first = Open(68);
        auto* next = new UcommMailBox(int16_t(69), UCOMM_LOW, &rcv, nullptr);
        ASSERT_EQ(next->CreateMailBox(), 0);
        // The manager starts to end with its last mailbox; a registration right then
        // must reach a manager that serves it.
        ASSERT_EQ(UCommMgr::DeleteMeFromMyUserComm(68), 0);
        ASSERT_EQ(UCommMgr::AddMeToMyUserComm(69, next, SERVICE_THREAD_MODE), 0);
        RawSend(peer, 69, "served");
        ASSERT_TRUE(inbox.WaitFor(round + 1, 3000));
        delete first;
        ASSERT_EQ(UCommMgr::DeleteMeFromMyUserComm(69), 0);
        delete next;
    }
}

TEST_F(UcommSystem, DatagramWithoutReceiveCallbackGoesToTheEventCallback) {
    static std::mutex mutex;
    static std::vector<std::tuple<std::string, int16_t, EventType_t, UserCommStatus_t>> events;
    CommEventCallBackFunc ev;
    ev.m_pEventFunc = [](void* message, int16_t mbx, EventType_t type, UserCommStatus_t status) {
        auto* msg = static_cast<UcommMailBoxMsg*>(message);  // freed by the service thread
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(std::string(msg->GetMsgPtr(), msg->GetDataLen()), mbx, type, status);
    };
    ev.m_arg = nullptr;
    auto* box = new UcommMailBox(int16_t(75), UCOMM_LOW, nullptr, &ev);
    ASSERT_EQ(box->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR), 0);
    int peer = Raw(206);
    RawSend(peer, 75, "no receiver");
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !events.empty();
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(events.at(0), std::make_tuple(std::string("no receiver"), int16_t(75),
                                            MB_ERROR_NOTFIY, QRET_UCOMM_INVALID_MAILBOX_ARG));
    delete box;
}

TEST_F(UcommSystem, CallbackRemovesMailboxesOnTheServiceThread) {
    int threads = CountThreads();
    UcommMailBox* a = Open(66);
    UcommMailBox* b = Open(67);
    int peer = Raw(202);
    inbox.hook = [&](const Inbox::Item& item) {
        if (item.data == "drop b") {
            delete b;
            b = nullptr;
        } else if (item.data == "drop a") {
            delete a;  // the callback's own mailbox, and the last one
            a = nullptr;
        }
    };
    RawSend(peer, 66, "drop b");
    ASSERT_TRUE(inbox.WaitFor(1));
    ASSERT_TRUE(WaitUntil([&] { return Row(67).empty(); }));
    RawSend(peer, 66, "still here");
    ASSERT_TRUE(inbox.WaitFor(2));
    RawSend(peer, 66, "drop a");
    ASSERT_TRUE(inbox.WaitFor(3));
    EXPECT_TRUE(WaitUntil([&] { return Row(66).empty(); }));
    EXPECT_TRUE(ManagerGone());
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads; }));
}

// Datagrams queued behind one another on a mailbox are served in the order sent, in
// one pass; a callback that removes its own mailbox in the middle of them ends the
// reading of that mailbox at once (the others stay where they are).
TEST_F(UcommSystem, QueuedDatagramsInOrderUntilTheCallbackRemovesItsMailbox) {
    UcommMailBox* a = Open(68);
    UcommMailBox* keep = Open(69);  // the manager stays
    int peer = Raw(203);
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool all_sent = false;
    inbox.hook = [&](const Inbox::Item& item) {
        if (item.data == "0") {  // hold the service thread until the rest is queued
            std::unique_lock<std::mutex> lock(gate_mutex);
            gate.wait_for(lock, std::chrono::seconds(5), [&] { return all_sent; });
        } else if (item.data == "drop") {
            delete a;
            a = nullptr;
        }
    };
    constexpr int kBefore = 40, kAfter = 20;
    RawSend(peer, 68, "0");
    for (int i = 1; i < kBefore; ++i)
        RawSend(peer, 68, std::to_string(i));
    RawSend(peer, 68, "drop");
    for (int i = 0; i < kAfter; ++i)
        RawSend(peer, 68, "after " + std::to_string(i));
    RawSend(peer, 69, "to the other");
    {
        std::lock_guard<std::mutex> lock(gate_mutex);
        all_sent = true;
    }
    gate.notify_all();
    ASSERT_TRUE(inbox.WaitFor(kBefore + 2));
    ASSERT_TRUE(WaitUntil([&] { return Row(68).empty(); }));
    for (int i = 0; i < kBefore; ++i)
        EXPECT_EQ(inbox.At(i).data, std::to_string(i));
    EXPECT_EQ(inbox.At(kBefore).data, "drop");
    EXPECT_EQ(inbox.At(kBefore + 1).data, "to the other");
    EXPECT_EQ(inbox.At(kBefore + 1).local, 69);
    {
        std::lock_guard<std::mutex> lock(inbox.mutex);
        EXPECT_EQ(inbox.items.size(), (size_t)kBefore + 2);  // nothing read after the removal
    }
    inbox.hook = nullptr;
    delete keep;
}

// A thread that takes a mailbox's datagrams itself while the service thread also reads
// them: each datagram reaches the callback once, in the order sent, whichever thread
// read it; with nothing waiting the taker gets nothing.
TEST_F(UcommSystem, TakerAndServiceThreadHandEachDatagramOverOnceInOrder) {
    UcommMailBox* a = Open(72);
    int peer = Raw(205);
    EXPECT_FALSE(a->TakeWaiting());
    std::mutex taken_mutex;
    std::thread::id taker_id;
    size_t by_taker = 0;
    inbox.hook = [&](const Inbox::Item&) {
        std::lock_guard<std::mutex> lock(taken_mutex);
        if (std::this_thread::get_id() == taker_id)
            ++by_taker;
    };
    constexpr int kDatagrams = 1500;
    std::atomic<bool> stop{false};
    std::thread taker;
    {
        std::lock_guard<std::mutex> lock(taken_mutex);
        taker = std::thread([&] {
            while (!stop.load())
                a->TakeWaiting();
        });
        taker_id = taker.get_id();
    }
    for (int i = 0; i < kDatagrams; ++i)
        RawSend(peer, 72, std::to_string(i));
    bool all = inbox.WaitFor(kDatagrams, 10000);
    stop = true;
    taker.join();
    ASSERT_TRUE(all);
    EXPECT_FALSE(a->TakeWaiting());
    {
        std::lock_guard<std::mutex> lock(inbox.mutex);
        ASSERT_EQ(inbox.items.size(), (size_t)kDatagrams);  // none twice
        for (int i = 0; i < kDatagrams; ++i)
            ASSERT_EQ(inbox.items[i].data, std::to_string(i)) << "at " << i;
    }
    {
        std::lock_guard<std::mutex> lock(taken_mutex);
        EXPECT_GT(by_taker, 0u);  // the taker's reads are among them
    }
    inbox.hook = nullptr;
    delete a;
}

TEST_F(UcommSystem, ModeMismatchAndUnknownIds) {
    UcommMailBox* a = Open(70);
    UcommMailBox other(int16_t(71), UCOMM_LOW, &rcv, nullptr);
    EXPECT_EQ(other.ActivateMailBox(USER_THREAD_MODE, MB_RD_WR), QRET_UCOMM_INVALID_SERVICE_MODE);
    EXPECT_EQ(UCommMgr::DeleteMeFromMyUserComm(99), QRET_UCOMM_MAILBOX_NOT_FOUND);
    UcommMailBox taken(int16_t(70), UCOMM_LOW, &rcv, nullptr);
    EXPECT_EQ(taken.ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR), QRET_UCOMM_MAILBOX_EXCEPTION);
    int peer = Raw(203);
    RawSend(peer, 70, "served");  // the first mailbox is untouched by both refusals
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.At(0).local, 70);
    delete a;
}

TEST_F(UcommSystem, UserThreadPassAndReceive) {
    auto* u = new UcommMailBox(int16_t(80), UCOMM_LOW, 0u);
    ASSERT_EQ(u->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR), 0);
    UcommMailBox* v = Open(81, USER_THREAD_MODE);
    int peer = Raw(204);
    int16_t id = -1;
    timeval tv = {0, 50000};
    EXPECT_EQ(UCommMgr::pUserComm->ServiceMailBoxes(&tv, &id), QRET_UCOMM_SELECT_TIMEOUT);

    RawSend(peer, 80, "for u");
    tv = {5, 0};
    ASSERT_EQ(UCommMgr::pUserComm->ServiceMailBoxes(&tv, &id), 0);
    EXPECT_EQ(id, 80);
    auto* msg = new UcommMailBoxMsg(1400);
    int16_t node = 0, inst = 0, from = 0;
    ASSERT_EQ(u->RecvMsg(&node, &inst, &from, &msg), 0);
    EXPECT_EQ(std::tie(node, inst, from), std::make_tuple(int16_t(1), int16_t(1), int16_t(204)));
    EXPECT_EQ(std::string(msg->GetMsgPtr(), msg->GetDataLen()), "for u");

    // Served by their callbacks within one pass, in ascending descriptor order.
    UcommMailBox* w = Open(82, USER_THREAD_MODE);
    RawSend(peer, 82, "for w");
    RawSend(peer, 81, "for v");
    pollfd ready[2] = {{v->GetMailBoxFd(), POLLIN, 0}, {w->GetMailBoxFd(), POLLIN, 0}};
    ASSERT_TRUE(WaitUntil([&] { return poll(ready, 2, 0) == 2; }));
    tv = {0, 300000};
    EXPECT_EQ(UCommMgr::pUserComm->ServiceMailBoxes(&tv, &id), QRET_UCOMM_SELECT_TIMEOUT);
    ASSERT_TRUE(inbox.WaitFor(2, 0));
    bool v_first = v->GetMailBoxFd() < w->GetMailBoxFd();
    EXPECT_EQ(inbox.At(0).data, v_first ? "for v" : "for w");
    EXPECT_EQ(inbox.At(1).data, v_first ? "for w" : "for v");
    delete w;

    // A receive that fails leaves the message and the outputs as they were.
    msg->SetMsgData("keep", 4);
    fcntl(u->GetMailBoxFd(), F_SETFL, O_NONBLOCK);
    node = inst = from = 7;
    EXPECT_EQ(u->RecvMsg(&node, &inst, &from, &msg), QRET_UCOMM_MAILBOX_RCV_EXCEPTION);
    EXPECT_EQ(std::string(msg->GetMsgPtr(), msg->GetDataLen()), "keep");
    EXPECT_EQ(std::tie(node, inst, from), std::make_tuple(int16_t(7), int16_t(7), int16_t(7)));
    delete msg;

    delete v;
    EXPECT_NE(UCommMgr::pUserComm, nullptr);
    delete u;
    EXPECT_EQ(UCommMgr::pUserComm, nullptr);  // the last removal deletes the manager at once
}

TEST_F(UcommSystem, ReceiveBufferReadsBackAsSet) {
    UcommMailBox* a = Open(90);
    EXPECT_EQ(a->SetReceiveBuffer(10000000), 0);
    EXPECT_EQ(a->GetReceiveBuffer(), 10000000u);
    EXPECT_EQ(a->SetReceiveBuffer(3001), 0);  // halved with integer division
    EXPECT_EQ(a->GetReceiveBuffer(), 3000u);
    delete a;
}

TEST_F(UcommSystem, EverySendCarriesTransmitsAndInterval) {
    {
        std::lock_guard<std::mutex> lock(g_SentMutex);
        g_Sent.clear();  // descriptors of earlier tests may have had these numbers
    }
    int peer = Raw(101);
    UcommMailBox plain(int16_t(100), UCOMM_LOW, 250u);
    ASSERT_EQ(plain.ActivateMailBox(USER_THREAD_MODE, MB_RD_WR), 0);
    UcommMailBox* served = Open(102, USER_THREAD_MODE);
    UcommMailBox readonly(int16_t(103), UCOMM_LOW, 250u);
    ASSERT_EQ(readonly.ActivateMailBox(USER_THREAD_MODE, MB_RD), 0);

    UcommMailBoxMsg msg(1400);
    msg.SetMsgData("payload", 7);
    uint32_t sent = 99;
    const Options_t o3 = {UCOMM_UNRELIABLE, 3, false};
    const Options_t o7 = {UCOMM_RELIABLE, 7, true};
    const Options_t o20 = {UCOMM_RELIABLE, 20, false};
    const Options_t o5 = {UCOMM_UNRELIABLE, 5, false};
    EXPECT_EQ(plain.SendMsg(0, 0, 101, &msg, &o3, false), 0);
    plain.SendMsg(0, 0, 101, &msg, &o7, true);  // the local route may refuse the secure flag
    EXPECT_EQ(plain.SendReliableMsg(0, 0, 101, &msg, &o20, &sent), 0);
    EXPECT_EQ(sent, 0u);  // the transport's send result
    plain.SetRemDefaultAddress(0, 0, 101);
    EXPECT_EQ(plain.SendMsg(&msg), 0);
    EXPECT_EQ(plain.SendReliableMsg(&msg, &sent), 0);
    EXPECT_EQ(served->SendMsg(0, 0, 101, &msg, &o5, false), 0);
    EXPECT_EQ(readonly.SendMsg(0, 0, 101, &msg, &o3, false), QRET_UCOMM_MAILBOX_EXCEPTION);

    struct Expect {
        int flags;
        uint32_t transmits, interval;
    };
    const Expect plain_expect[] = {
        {0, 3, 250}, {0x800, 7, 250}, {0, 20, 250}, {0, 20, 250}, {0, 20, 250}};
    auto calls = SentOn(plain.GetMailBoxFd());
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].flags, plain_expect[i].flags);
        EXPECT_EQ(calls[i].data, "payload");
        sockaddr_quor_kpost want{};
        want.smk_family = AF_QUOR_KPOST;
        want.smk_mailbox = 101;
        want.number_of_transmits = plain_expect[i].transmits;
        want.transmit_interval = plain_expect[i].interval;
        EXPECT_EQ(calls[i].addr, std::string(reinterpret_cast<char*>(&want), sizeof want));
    }
    calls = SentOn(served->GetMailBoxFd());
    ASSERT_EQ(calls.size(), 1u);
    sockaddr_quor_kpost got;
    ASSERT_EQ(calls[0].addr.size(), sizeof got);
    memcpy(&got, calls[0].addr.data(), sizeof got);
    EXPECT_EQ(got.number_of_transmits, 5u);
    EXPECT_EQ(got.transmit_interval, 0u);  // a mailbox with callbacks has no interval
    EXPECT_TRUE(SentOn(readonly.GetMailBoxFd()).empty());

    EXPECT_EQ(RawRecv(peer), "payload");  // the message's data bytes only
    delete served;
}

// The local-sender check of every received message asks the transport for the node's
// address once, not per message; a change of the address is seen by the next local sender.
TEST_F(UcommSystem, LocalSenderCheckFollowsTheNodeAddressWithoutAskingPerMessage) {
    std::unique_ptr<UcommMailBox> box(Open(104));
    struct Case {
        int16_t node, inst;
        bool local;
    };
    const Case before[] = {{1, 1, true}, {2, 1, true}, {3, 1, false}, {1, 2, false}};
    const Case after[] = {{1, 7, true}, {2, 7, true}, {3, 7, false}, {2, 1, false}};
    int asks = g_NameAsks;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(box->IsLocalSender(1, 1));
    EXPECT_LT(g_NameAsks - asks, 10);  // once, and again only after a second
    for (const Case& c : before)
        EXPECT_EQ(box->IsLocalSender(c.node, c.inst), c.local) << c.node << ":" << c.inst;

    ASSERT_EQ(ioctl(box->GetMailBoxFd(), KPOST_IOCTL_SET_NODE_INSTANCE, 7), 0);
    for (const Case& c : after)
        EXPECT_EQ(box->IsLocalSender(c.node, c.inst), c.local) << c.node << ":" << c.inst;
}

}  // namespace

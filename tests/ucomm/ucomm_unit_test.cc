// The mailbox library's parts that need no kernel host: messages, queued messages,
// the wake-up signal and guard, events, and mailboxes that cannot open a socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "UCommMgr.h"
#include "UcommEvent.h"
#include "comm/NmsItSignal.h"
#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

TEST(UcommMailBoxMsg, LengthsAndDataStayWithinTheBuffer) {
    UcommMailBoxMsg m(8);
    EXPECT_EQ(m.GetBufSize(), 8u);
    EXPECT_EQ(m.GetDataLen(), 0u);
    EXPECT_EQ(std::string(m.GetMsgPtr(), 8), std::string(8, '\0'));  // zero-filled

    m.SetMsgData("abcdef", 6);
    EXPECT_EQ(m.GetDataLen(), 6u);
    EXPECT_EQ(std::string(m.GetMsgPtr(), 6), "abcdef");
    m.SetMsgData("123456789", 9);  // above the capacity: nothing changes
    m.SetMsgData(nullptr, 2);
    EXPECT_EQ(m.GetDataLen(), 6u);
    EXPECT_EQ(std::string(m.GetMsgPtr(), 6), "abcdef");

    m.SetDataLen(3);
    EXPECT_EQ(m.GetDataLen(), 3u);
    m.SetDataLen(1000);  // cut to the capacity
    EXPECT_EQ(m.GetDataLen(), 8u);
}

TEST(NmsMailboxMsg, OwnsItsPayloadAndCopiesDeeply) {
    auto* payload = new UcommMailBoxMsg(UCOMM_RCV_MSG_SIZE);
    payload->SetMsgData("request", 7);
    auto* msg = new NmsMailboxMsg(29, 1, -1, 43, payload);
    EXPECT_EQ(msg->GetLocalMbxId(), 29);
    EXPECT_EQ(msg->GetRemoteNodeType(), 1);
    EXPECT_EQ(msg->GetRemoteNodeInstance(), -1);
    EXPECT_EQ(msg->GetRemoteMbxId(), 43);
    EXPECT_EQ(msg->GetPayloadLen(), 7u);  // the datagram's length, not the buffer's
    EXPECT_EQ(msg->GetPayload(), payload->GetMsgPtr());

    // Ticks: 1 after construction, stopping at 0.
    EXPECT_FALSE(msg->IsTimeout());
    msg->Tic();
    EXPECT_TRUE(msg->IsTimeout());
    msg->Tic();
    EXPECT_TRUE(msg->IsTimeout());
    msg->SetTic(50);

    auto* copy = new NmsMailboxMsg(*msg);
    EXPECT_FALSE(copy->IsTimeout());
    copy->Tic();
    EXPECT_TRUE(copy->IsTimeout());  // the copy starts at 1, not at 50
    EXPECT_NE(copy->GetPayload(), msg->GetPayload());
    EXPECT_EQ(std::string(copy->GetPayload(), copy->GetPayloadLen()), "request");
    copy->SetRemoteMbxId(44);
    EXPECT_EQ(copy->GetRemoteMbxId(), 44);
    EXPECT_EQ(msg->GetRemoteMbxId(), 43);
    delete copy;
    EXPECT_EQ(std::string(msg->GetPayload(), msg->GetPayloadLen()), "request");
    delete msg;  // frees the payload (checked by the sanitizer build)

    NmsMailboxMsg empty(1, 0, 0, 2, nullptr);
    NmsMailboxMsg empty_copy(empty);
    EXPECT_EQ(empty_copy.GetPayload(), nullptr);
    EXPECT_EQ(empty_copy.GetPayloadLen(), 0u);
}

TEST(NmsItSignal, WaitsForASignalOrTheTime) {
    NmsItSignal sig;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sig.WaitOnMessageArrive(1), NMS_SIGNAL_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));

    EXPECT_EQ(sig.NotifyArrivedMessage(), 0u);  // nobody waits: the signal is lost
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        while (!done) {
            sig.NotifyArrivedMessage();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    EXPECT_EQ(sig.WaitOnMessageArrive(0), 0u);  // without limit
    EXPECT_EQ(sig.WaitOnMessageArrive(5), 0u);
    done = true;
    notifier.join();
}

TEST(NmsMutexGuard, HoldsTheMutexForItsScope) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    {
        NmsMutexGuard g(&m);
        EXPECT_EQ(pthread_mutex_trylock(&m), EBUSY);
    }
    EXPECT_EQ(pthread_mutex_trylock(&m), 0);
    pthread_mutex_unlock(&m);

    // An error-checking mutex already held by this thread: the inner guard holds
    // nothing and leaves the outer lock in place.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_t e;
    pthread_mutex_init(&e, &attr);
    {
        NmsMutexGuard outer(&e);
        { NmsMutexGuard inner(&e); }
        std::thread other([&] { EXPECT_EQ(pthread_mutex_trylock(&e), EBUSY); });
        other.join();
    }
    EXPECT_EQ(pthread_mutex_trylock(&e), 0);
    pthread_mutex_unlock(&e);
    pthread_mutex_destroy(&e);
}

TEST(UcommEvent, CommandsAndKeys) {
    UcommMailBox box(int16_t(5), UCOMM_LOW, 0u);
    UcommEvent add(UCOMM_ADD, UCOMM_LOW, &box);
    EXPECT_EQ(add.GetMailBoxToAdd(), &box);
    EXPECT_EQ(add.GetSelectListKey(), 0);
    UcommEvent del(UCOMM_DELETE, UCOMM_LOW, 17);
    EXPECT_EQ(del.GetMailBoxToAdd(), nullptr);
    EXPECT_EQ(del.GetSelectListKey(), 17);
    del.SetEventCommand(7);  // refused
    EXPECT_EQ(del.GetEventCommand(), UCOMM_DELETE);
    del.SetEventCommand(UCOMM_NO_CMD);
    EXPECT_EQ(del.GetEventCommand(), UCOMM_NO_CMD);
    del.SetPriority(UCOMM_HIGH);
    EXPECT_EQ(del.GetPriority(), UCOMM_HIGH);
}

TEST(UcommResultCodes, Values) {
    EXPECT_EQ(QRET_UCOMM_MISC_ERROR, -327679);
    EXPECT_EQ(QRET_UCOMM_MAILBOX_EXCEPTION, -327671);
    EXPECT_EQ(QRET_UCOMM_MGR_NOT_RUNNING, -327669);
    EXPECT_EQ(QRET_UCOMM_RELIABILITY_NOTIFICATION, -327664);
    EXPECT_EQ(sizeof(UserCommStatus_t), 4u);
}

// Without a kernel host no family-30 socket opens.
class NoHost : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-ucomm-nohost.XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
    }
    void TearDown() override {
        rmdir(root_.c_str());
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    std::string root_;
};

TEST_F(NoHost, ActivationFailsAndDestructionClosesNothingElse) {
    if (fcntl(0, F_GETFD) == -1) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    }
    {
        UcommMailBox never(int16_t(29), UCOMM_LOW, 0u);  // never activated: descriptor 0
        EXPECT_EQ(never.GetMailBoxFd(), 0);
        EXPECT_EQ(never.GetMailBoxType(), MB_TYPE2);
        UcommMailBox failed(int16_t(29), UCOMM_LOW, nullptr, nullptr);
        EXPECT_EQ(failed.GetMailBoxType(), MB_TYPE3);
        EXPECT_EQ(failed.ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR),
                  QRET_UCOMM_MAILBOX_EXCEPTION);
        EXPECT_EQ(UCommMgr::pUserComm, nullptr);  // nothing registered

        UcommMailBox named("config", UCOMM_LOW);
        EXPECT_EQ(named.GetMailBoxType(), MB_TYPE1);
        EXPECT_EQ(named.ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR),
                  QRET_UCOMM_MAILBOX_EXCEPTION);

        int16_t n, i, m;
        UcommMailBoxMsg* none = nullptr;
        EXPECT_EQ(never.RecvMsg(&n, &i, &m, &none), QRET_UCOMM_INVALID_MAILBOX_ARG);
        EXPECT_EQ(UCommMgr::DeleteMeFromMyUserComm(29), QRET_UCOMM_MGR_NOT_RUNNING);
    }
    EXPECT_NE(fcntl(0, F_GETFD), -1);  // descriptor 0 is still open
}

}  // namespace

/*
 * The sending thread of the daemon: requests leave in the order the sessions made them,
 * from mailbox 71, unreliably like every request of the daemon.
 */
#include "XShellSender.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <system_error>

#include "XShellParser.h"
#include "XShellThread.h"

XShellSender::~XShellSender() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
    }
    m_ready.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool XShellSender::Start() {
    return StartXShellThread(m_thread, "sending", [this] { Run(); });
}

void XShellSender::Send(int16_t to, std::unique_ptr<Quor::UcommMailBoxMsg> message) {
    std::unique_lock<std::mutex> g(m_lock);
    if (m_queue.size() >= kMaxQueued) {
        // The thread may not have been woken for a full queue yet.
        m_ready.notify_one();
        m_room.wait(g, [&] { return m_queue.size() < kMaxQueued || m_stop; });
    }
    if (m_stop)
        return;
    m_queue.emplace_back(to, std::move(message));
    m_queued = true;
}

void XShellSender::Wake() {
    if (!m_queued)
        return;
    m_queued = false;
    std::unique_lock<std::mutex> g(m_lock);
    if (!m_sending && m_queue.size() == 1) {
        // One request while the thread is idle: sent here, which costs no wake-up of the
        // thread (and the thread's scheduling on a busy machine); nothing is in flight
        // before it, so the order holds.
        auto one = std::move(m_queue.front());
        m_queue.pop_front();
        g.unlock();
        SendOne(one.first, one.second.get());
        return;
    }
    g.unlock();
    m_ready.notify_one();
}

void XShellSender::SendOne(int16_t to, Quor::UcommMailBoxMsg* message) {
    Quor::Options_t options = {Quor::UCOMM_UNRELIABLE, 0, false};
    bool sent = m_mailbox->SendMsg(0, 0, to, message, &options, false) == 0;
    int error = errno;
    if (!sent && gXShellTracing)
        fprintf(stderr, "Send to mailbox %d failed: %s\n", int(to), strerror(error));
    std::lock_guard<std::mutex> g(m_closedLock);
    if (!sent && error == ENOENT)
        m_closed.insert(to);
    else
        m_closed.erase(to);
}

bool XShellSender::Closed(int16_t to) {
    std::lock_guard<std::mutex> g(m_closedLock);
    return m_closed.count(to) != 0;
}

void XShellSender::Run() {
    for (;;) {
        std::deque<std::pair<int16_t, std::unique_ptr<Quor::UcommMailBoxMsg>>> batch;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_sending = false;
            m_ready.wait(g, [&] { return !m_queue.empty() || m_stop; });
            if (m_queue.empty())
                return;
            batch.swap(m_queue);
            m_sending = true;
        }
        m_room.notify_all();
        for (auto& [to, message] : batch)
            SendOne(to, message.get());
    }
}

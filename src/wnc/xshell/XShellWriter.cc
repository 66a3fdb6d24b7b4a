/*
 * The writing thread of the daemon: answers leave in the order the session loop made
 * them, each client's after its earlier ones.
 */
#include "XShellWriter.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

#include "XShellThread.h"

XShellWriter::Client::~Client() {
    close(m_fd);
}

XShellWriter::~XShellWriter() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
    }
    m_ready.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool XShellWriter::Start() {
    return StartXShellThread(m_thread, "writing", [this] { Run(); });
}

void XShellWriter::WriteNow(Client& client, const char* data, size_t length, bool checked,
                            void (*before_wait)()) {
    if (client.Broken())
        return;
    struct pollfd p = {client.m_fd, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (checked && (ready < 0 || (ready > 0 && p.revents != 0))) {
        // The client sent more or went away while answers were due to it.
        client.m_broken = true;
        return;
    }
    // An answer mostly fits the socket's buffer: a send that does not wait writes it
    // whole, and only the rest for a client slow to read waits, kSlowClientMs at most.
    size_t done = 0;
    bool waited = false;
    std::chrono::steady_clock::time_point deadline{};
    while (done < length) {
        ssize_t rc = send(client.m_fd, data + done, length - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (rc > 0) {
            done += static_cast<size_t>(rc);
            continue;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            client.m_broken = true;
            return;
        }
        auto now = std::chrono::steady_clock::now();
        if (!waited) {
            if (before_wait != nullptr)
                before_wait();
            waited = true;
            deadline = now + std::chrono::milliseconds(kSlowClientMs);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        struct pollfd out = {client.m_fd, POLLOUT, 0};
        int r = left > 0 ? poll(&out, 1, static_cast<int>(left) + 1) : 0;
        if (r == 0 || (r < 0 && errno != EINTR)) {
            client.m_broken = true;
            return;
        }
    }
}

bool XShellWriter::Several(Clock::time_point now) const {
    return now.time_since_epoch().count() < m_severalUntil.load(std::memory_order_relaxed);
}

void XShellWriter::Write(uint16_t session, const std::shared_ptr<Client>& client, const char* data,
                         size_t length, bool checked, void (*before_wait)()) {
    Clock::time_point now = Clock::now();
    if (session != m_lastSession && now - m_lastAt < kSeveralFor)
        m_severalUntil.store((now + kSeveralFor).time_since_epoch().count(),
                             std::memory_order_relaxed);
    m_lastSession = session;
    m_lastAt = now;
    std::unique_lock<std::mutex> g(m_lock);
    if (!m_writing && m_queue.empty() && !Several(now)) {
        // Nothing queued before it: written here, in order.
        g.unlock();
        WriteNow(*client, data, length, checked, before_wait);
        return;
    }
    m_queue.push_back({client, std::string(data, length), checked});
    m_count.store(m_queue.size(), std::memory_order_release);
    g.unlock();
    m_ready.notify_one();
}

void XShellWriter::Look() {
    Clock::time_point start = Clock::now();
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (m_count.load(std::memory_order_acquire) != 0)
                return;
            __builtin_ia32_pause();
        }
        Clock::time_point now = Clock::now();
        if (now - start >= kLookFor || !Several(now))
            return;
        // The session loop, whose answers this waits for, may want this processor.
        sched_yield();
    }
}

void XShellWriter::Run() {
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_writing = false;
            if (m_queue.empty() && !m_stop && Several(Clock::now())) {
                // Another session's answer is close behind: looked for without sleeping.
                g.unlock();
                Look();
                g.lock();
            }
            m_ready.wait(g, [&] { return !m_queue.empty() || m_stop; });
            if (m_queue.empty())
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_count.store(m_queue.size(), std::memory_order_relaxed);
            m_writing = true;
        }
        WriteNow(*item.client, item.data.data(), item.data.size(), item.checked, nullptr);
    }
}

/*
 * The writing thread of the daemon: answers leave in the order the session loop made
 * them, each client's after its earlier ones; a client slow to read keeps its answers in
 * its own queue, which this thread sends as the client takes them.
 */
#include "XShellWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "XShellThread.h"

XShellWriter::Client::~Client() {
    close(m_fd);
}

XShellWriter::XShellWriter() {
    if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
}

XShellWriter::~XShellWriter() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
        if (m_polling && m_wake[1] >= 0 && write(m_wake[1], "s", 1) < 0) {
            // A full pipe already wakes the thread.
        }
    }
    m_ready.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_wake)
        if (fd >= 0)
            close(fd);
}

bool XShellWriter::Start() {
    if (m_wake[0] < 0)
        return false;
    return StartXShellThread(m_thread, "writing", [this] { Run(); });
}

void XShellWriter::Drop(Client& client, const char* why) {
    fprintf(stderr, "xshell: session %d closed: %s (%zu bytes waiting)\n", int(client.m_session),
            why, client.m_pending.size() - client.m_pendingAt);
    client.m_broken = true;
    client.m_pending.clear();
    client.m_pendingAt = 0;
    // The session loop sees the end of its input and ends the session.
    shutdown(client.m_fd, SHUT_RDWR);
}

void XShellWriter::SendPending(Client& client, Clock::time_point now) {
    while (client.m_pendingAt < client.m_pending.size()) {
        ssize_t rc =
            send(client.m_fd, client.m_pending.data() + client.m_pendingAt,
                 client.m_pending.size() - client.m_pendingAt, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (rc > 0) {
            client.m_pendingAt += static_cast<size_t>(rc);
            client.m_lastProgress = now;
            continue;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The client went away.
        client.m_broken = true;
        client.m_pending.clear();
        client.m_pendingAt = 0;
        return;
    }
    client.m_pending.clear();
    client.m_pendingAt = 0;
}

void XShellWriter::WriteNow(const std::shared_ptr<Client>& client, const char* data,
                            size_t length) {
    Client& c = *client;
    std::lock_guard<std::mutex> g(c.m_lock);
    if (c.Broken())
        return;
    bool waiting = c.m_pendingAt < c.m_pending.size();
    if (!waiting)
        c.m_lastProgress = Clock::now();
    if (c.m_pending.size() - c.m_pendingAt + length > kMaxPending) {
        Drop(c, ("more than " + std::to_string(kMaxPending) + " bytes of answers were left unread")
                    .c_str());
        return;
    }
    if (c.m_pendingAt > 0 && c.m_pendingAt >= c.m_pending.size() / 2) {
        c.m_pending.erase(0, c.m_pendingAt);
        c.m_pendingAt = 0;
    }
    c.m_pending.append(data, length);
    // Behind what waits already, the thread's client to serve; else the thread's from now
    // on if the socket is full.
    SendPending(c, Clock::now());
    if (waiting)
        return;
    if (c.Broken() || c.m_pendingAt >= c.m_pending.size())
        return;
    // The socket is full: the writing thread takes it from here.
    std::lock_guard<std::mutex> w(m_lock);
    m_waiting.push_back(client);
    if (m_polling && write(m_wake[1], "w", 1) < 0) {
        // A full pipe already wakes the thread.
    }
    m_ready.notify_one();
}

bool XShellWriter::Several(Clock::time_point now) const {
    return now.time_since_epoch().count() < m_severalUntil.load(std::memory_order_relaxed);
}

void XShellWriter::Write(uint16_t session, const std::shared_ptr<Client>& client, const char* data,
                         size_t length) {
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
        WriteNow(client, data, length);
        return;
    }
    m_queue.push_back({client, std::string(data, length)});
    m_count.store(m_queue.size(), std::memory_order_release);
    if (m_polling && write(m_wake[1], "q", 1) < 0) {
        // A full pipe already wakes the thread.
    }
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

void XShellWriter::ServeWaiting(std::vector<std::shared_ptr<Client>> waiting) {
    // Until the earliest time at which a client that takes nothing is dropped.
    Clock::time_point now = Clock::now();
    Clock::time_point until = now + std::chrono::milliseconds(kSlowClientMs);
    std::vector<struct pollfd> fds;
    fds.push_back({m_wake[0], POLLIN, 0});
    for (auto& c : waiting) {
        std::lock_guard<std::mutex> g(c->m_lock);
        until = std::min(until, c->m_lastProgress + std::chrono::milliseconds(kSlowClientMs));
        fds.push_back({c->m_fd, POLLOUT, 0});
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    int rc = poll(fds.data(), fds.size(), left > 0 ? static_cast<int>(left) + 1 : 0);
    if (rc > 0 && (fds[0].revents & POLLIN)) {
        char sink[64];
        while (read(m_wake[0], sink, sizeof sink) > 0) {
        }
    }
    now = Clock::now();
    std::vector<std::shared_ptr<Client>> done;
    for (size_t i = 0; i < waiting.size(); ++i) {
        Client& c = *waiting[i];
        std::lock_guard<std::mutex> g(c.m_lock);
        if (!c.Broken() && fds[i + 1].revents != 0)
            SendPending(c, now);
        if (!c.Broken() && c.m_pendingAt < c.m_pending.size() &&
            now - c.m_lastProgress >= std::chrono::milliseconds(kSlowClientMs))
            Drop(c, "it read none of its answers for 5 s");
        if (c.Broken() || c.m_pendingAt >= c.m_pending.size())
            done.push_back(waiting[i]);
    }
    if (done.empty())
        return;
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& c : done)
        m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), c), m_waiting.end());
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
            if (m_queue.empty() && !m_stop && !m_waiting.empty()) {
                // Clients slow to read: their sockets are watched until a write comes.
                std::vector<std::shared_ptr<Client>> waiting = m_waiting;
                m_polling = true;
                g.unlock();
                ServeWaiting(std::move(waiting));
                g.lock();
                m_polling = false;
                continue;
            }
            m_ready.wait(g, [&] { return !m_queue.empty() || m_stop || !m_waiting.empty(); });
            if (m_queue.empty() && m_stop)
                return;
            if (m_queue.empty())
                continue;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_count.store(m_queue.size(), std::memory_order_relaxed);
            m_writing = true;
        }
        WriteNow(item.client, item.data.data(), item.data.size());
    }
}

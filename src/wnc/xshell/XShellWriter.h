/*
 * The daemon's writes to its clients.  A write that wakes a client costs the writer
 * several microseconds on a virtual machine, as much as the rest of an answer; while the
 * answers of several sessions come close together, the session loop hands them to this
 * writer, whose thread writes them in order, so that the loop goes on reading requests
 * and answers meanwhile.  While one session alone is answered the loop writes itself:
 * nothing else waits on it, and the thread's wake-up would cost more than it saves.
 * No write waits on a client: one slow to read has its answers kept for it (bounded), and
 * the others are served as if it were not there.
 */
#ifndef QUOR_XSHELL_XSHELLWRITER_H
#define QUOR_XSHELL_XSHELLWRITER_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class XShellWriter {
  public:
    /* A client's socket, closed once its last write is done, and the answers it has not
     * taken yet. */
    class Client {
      public:
        Client(int fd, uint16_t session) : m_fd(fd), m_session(session) {}
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;
        int Fd() const { return m_fd; }
        /* A write failed, or the client was closed for not reading: nothing more is
         * written. */
        bool Broken() const { return m_broken.load(std::memory_order_relaxed); }

      private:
        friend class XShellWriter;
        const int m_fd;
        const uint16_t m_session;
        std::atomic<bool> m_broken{false};
        std::mutex m_lock;       // guards the rest
        std::string m_pending;   // bytes the socket had no room for, in order
        size_t m_pendingAt = 0;  // how much of them has left
        std::chrono::steady_clock::time_point m_lastProgress{};
    };

    XShellWriter();
    ~XShellWriter();
    XShellWriter(const XShellWriter&) = delete;
    XShellWriter& operator=(const XShellWriter&) = delete;

    /* Starts the writing thread (with the session loop's signals blocked); false when it
     * cannot run. */
    bool Start();
    /* Writes length bytes of data to client after everything written to it before.  It
     * never waits on the client: what its socket has no room for waits in the client's
     * own queue, which the writing thread sends as the client reads.  Called by the
     * session loop only. */
    void Write(uint16_t session, const std::shared_ptr<Client>& client, const char* data,
               size_t length);

    // A client's answers wait for it up to this many bytes ...
    static constexpr size_t kMaxPending = 4u << 20;
    // ... and this long without it taking any; past either it is closed.
    static constexpr int kSlowClientMs = 5000;

  private:
    using Clock = std::chrono::steady_clock;
    // Answers of two sessions this close together make the sessions "several" for as
    // long again: a client reading one at a time asks again within a few hundred
    // microseconds of its answer.
    static constexpr Clock::duration kSeveralFor = std::chrono::microseconds(1000);
    // How long the thread looks for the next write after one while several sessions are
    // answered, before it sleeps.
    static constexpr Clock::duration kLookFor = std::chrono::microseconds(200);

    struct Item {
        std::shared_ptr<Client> client;
        std::string data;
    };
    void WriteNow(const std::shared_ptr<Client>& client, const char* data, size_t length);
    /* Sends what the client's socket takes of its queue; under the client's lock. */
    static void SendPending(Client& client, Clock::time_point now);
    /* Closes a client that does not read its answers, saying why on standard error;
     * under the client's lock. */
    static void Drop(Client& client, const char* why);
    /* Waits for room at the clients with queued answers (or for a new write), sends what
     * they take and drops those over their time. */
    void ServeWaiting(std::vector<std::shared_ptr<Client>> waiting);
    bool Several(Clock::time_point now) const;
    void Look();
    void Run();

    std::mutex m_lock;
    std::condition_variable m_ready;  // a write came, a client waits, or the writer stops
    std::deque<Item> m_queue;
    std::atomic<size_t> m_count{0};  // writes queued (written under m_lock)
    bool m_writing = false;          // the thread writes an item it took
    bool m_stop = false;
    // Clients with answers queued for want of room (under m_lock); while the thread
    // polls their sockets, m_polling is set and a write to m_wake[1] wakes it.
    std::vector<std::shared_ptr<Client>> m_waiting;
    bool m_polling = false;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    // The session answered last and when (the loop's own); until when answers of several
    // sessions count as coming close together.
    uint16_t m_lastSession = 0;
    Clock::time_point m_lastAt{};
    std::atomic<Clock::rep> m_severalUntil{0};
};

#endif

/*
 * The daemon's writes to its clients.  A write that wakes a client costs the writer
 * several microseconds on a virtual machine, as much as the rest of an answer; while the
 * answers of several sessions come close together, the session loop hands them to this
 * writer, whose thread writes them in order, so that the loop goes on reading requests
 * and answers meanwhile.  While one session alone is answered the loop writes itself:
 * nothing else waits on it, and the thread's wake-up would cost more than it saves.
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

class XShellWriter {
  public:
    /* A client's socket, closed once its last write is done. */
    class Client {
      public:
        explicit Client(int fd) : m_fd(fd) {}
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;
        int Fd() const { return m_fd; }
        /* A write failed, or the client sent more while answers were due to it: nothing
         * more is written. */
        bool Broken() const { return m_broken.load(std::memory_order_relaxed); }

      private:
        friend class XShellWriter;
        const int m_fd;
        std::atomic<bool> m_broken{false};
    };

    XShellWriter() = default;
    ~XShellWriter();
    XShellWriter(const XShellWriter&) = delete;
    XShellWriter& operator=(const XShellWriter&) = delete;

    /* Starts the writing thread (with the session loop's signals blocked); false when it
     * cannot run. */
    bool Start();
    /* Writes length bytes of data to client after everything written to it before;
     * checked: input from the client meanwhile breaks it (it sent more, or went away,
     * while answers were due to it).  Called by the session loop only; waiting, when the
     * loop writes itself and the client is slow to read, calls before_wait first. */
    void Write(uint16_t session, const std::shared_ptr<Client>& client, const char* data,
               size_t length, bool checked, void (*before_wait)());

  private:
    using Clock = std::chrono::steady_clock;
    // Answers of two sessions this close together make the sessions "several" for as
    // long again: a client reading one at a time asks again within a few hundred
    // microseconds of its answer.
    static constexpr Clock::duration kSeveralFor = std::chrono::microseconds(1000);
    // How long the thread looks for the next write after one while several sessions are
    // answered, before it sleeps.
    static constexpr Clock::duration kLookFor = std::chrono::microseconds(200);
    // A client slow to read gets this long for the rest of an answer, at most.
    static constexpr int kSlowClientMs = 5000;

    struct Item {
        std::shared_ptr<Client> client;
        std::string data;
        bool checked;
    };
    static void WriteNow(Client& client, const char* data, size_t length, bool checked,
                         void (*before_wait)());
    bool Several(Clock::time_point now) const;
    void Look();
    void Run();

    std::mutex m_lock;
    std::condition_variable m_ready;  // a write came, or the writer stops
    std::deque<Item> m_queue;
    std::atomic<size_t> m_count{0};  // writes queued (written under m_lock)
    bool m_writing = false;          // the thread writes an item it took
    bool m_stop = false;
    std::thread m_thread;
    // The session answered last and when (the loop's own); until when answers of several
    // sessions count as coming close together.
    uint16_t m_lastSession = 0;
    Clock::time_point m_lastAt{};
    std::atomic<Clock::rep> m_severalUntil{0};
};

#endif

/*
 * The daemon's sends to the agent.  A send on a mailbox waits for the kernel host, which
 * may take long on a busy machine; the session loop hands each request to this sender,
 * whose thread sends them in order, so that the loop goes on reading clients and writing
 * answers meanwhile, and requests queued while one is sent follow it back to back.
 */
#ifndef QUOR_XSHELL_XSHELLSENDER_H
#define QUOR_XSHELL_XSHELLSENDER_H

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "comm/UcommMailBox.h"

class XShellSender {
  public:
    explicit XShellSender(Quor::UcommMailBox* mailbox) : m_mailbox(mailbox) {}
    ~XShellSender();
    XShellSender(const XShellSender&) = delete;
    XShellSender& operator=(const XShellSender&) = delete;

    /* Starts the sending thread (with the signals the session loop handles blocked);
     * false when it cannot run. */
    bool Start();
    /* Queues message for the agent's mailbox to; waits only while kMaxQueued messages
     * are waiting already.  The sending thread starts on them at Wake. */
    void Send(int16_t to, std::unique_ptr<Quor::UcommMailBoxMsg> message);
    /* Wakes the sending thread for the messages queued since the last call: the session
     * loop calls it once a turn, so that the requests of every session served in one turn
     * cost one wake-up.  A turn's one request while the thread is idle is sent at once
     * instead, without waking it. */
    void Wake();
    /* Whether the last send to mailbox to found it not open (the agent is not running). */
    bool Closed(int16_t to);

  private:
    static constexpr size_t kMaxQueued = 4096;
    void Run();
    void SendOne(int16_t to, Quor::UcommMailBoxMsg* message);

    Quor::UcommMailBox* m_mailbox;
    std::mutex m_lock;
    std::condition_variable m_ready;  // a message came, or the sender stops
    std::condition_variable m_room;   // the queue has room again
    std::deque<std::pair<int16_t, std::unique_ptr<Quor::UcommMailBoxMsg>>> m_queue;
    bool m_stop = false;
    bool m_sending = false;  // the thread sends a batch it took
    // Messages were queued since the last Wake (the session loop's own).
    bool m_queued = false;
    std::thread m_thread;
    std::mutex m_closedLock;
    std::set<int16_t> m_closed;  // mailboxes the last send to found not open
};

#endif

/*
 * The CLI server thread: one thread listens on /tmp/cli/<pid> (through the root prefix),
 * serves every front-end connection and runs every command handler.  A handler that has
 * to wait calls CliProcessIO with its context, so the thread keeps serving the others'
 * input and output meanwhile; their commands wait in their queues until it has returned.
 */
#ifndef QUOR_UTIL_CLI_CTLR_CONTEXT_H
#define QUOR_UTIL_CLI_CTLR_CONTEXT_H

#include <pthread.h>
#include <sys/select.h>
#include <sys/types.h>

#include <deque>
#include <list>
#include <string>

#include "util/CliIpc.h"
#include "util/cli_core.h"

namespace Quor {

class CliCommand;

/* The state of one front-end connection. */
class CliCtlrContext {
  public:
    CliCtlrContext();
    ~CliCtlrContext();

    int m_Fd;
    int m_WaitFd;
    void* m_WaitData;
    void (*m_WaitRelease)(int wait_fd, void* wait_data);
    bool m_Subscribed;
    void* m_SubscriberData;
    volatile bool m_BreakRequested;
    bool m_Busy;
    void (*m_SubscriberRelease)(void* data);
    pthread_mutex_t m_MsgQMutex;
    std::deque<CliMessage*> m_MsgQ;
    pthread_mutex_t m_CmdQMutex;
    std::deque<CliCommand*> m_CmdQ;
    int m_AlertPipe[2];
    /* Credentials of the peer, read when the connection was accepted. */
    pid_t m_PeerPid;
    uid_t m_PeerUid;
    /* The message being sent (encoded) and how much of it has left: the server never
     * waits on a peer slow to read, whose output waits in its own queue meanwhile. */
    std::string m_OutBuf;
    size_t m_OutAt = 0;
    /* Bytes of output in the queue (under m_MsgQMutex). */
    size_t m_QueuedBytes = 0;
    /* More output was queued than the bound: the server closes the connection. */
    bool m_Overflow = false;
    /* The running command waited for an answer in vain (cli_note_timed_out). */
    bool m_TimedOut = false;

    void MsgQPush(CliMessage* msg);
    CliMessage* MsgQGet();
    bool MsgQEmpty();
    void CmdQPush(CliCommand* cmd);
    CliCommand* CmdQGet();
    bool CmdQEmpty();
    int AlertFd() const { return m_AlertPipe[0]; }
    void PushAlert();
    void PopAlert();

    /* Bytes of output waiting at the end of the queue (0 when its last message is not
     * output). */
    size_t QueuedOutputTail();

    /* The bounds of a connection's queue: messages, and bytes of output. */
    enum { MSGQ_MAX = 16384 };
    enum : size_t { QUEUED_OUTPUT_MAX = 4u << 20 };
    /* Output pieces queued one after the other travel as one message up to this size. */
    enum { OUTPUT_COALESCE_MAX = 16384 };

    CliCtlrContext(const CliCtlrContext&) = delete;
    CliCtlrContext& operator=(const CliCtlrContext&) = delete;
};

extern int gServerFd;
extern pthread_t gCliThreadId;
extern bool gCliThreadStarted;
extern pthread_mutex_t gCliThreadMutex;
extern std::list<_cli_context_t*>& gContextList;

void* CliThreadMain(void* arg);
/* NULL: the server loop (returns only when select fails).  A context: the waiting loop
 * of a handler; returns 1 on a break or on the context's m_WaitFd, 0 once the time-out
 * (milliseconds from the call, on the steady clock; negative = none) has passed, -1 on an
 * error.  Other connections' commands are not run while it waits. */
int CliProcessIO(_cli_context_t* ctx, int timeout_ms);
void ProcessCliInput(int sock, _cli_context_t* ctx, CliMessage** slot);
/* Sends what the socket takes now of the context's queued messages, without waiting. */
void ProcessCliOutput(int sock, _cli_context_t* ctx);
void ProcessCliCmd(_cli_context_t* ctx, CliCommand* cmd);
bool CliReadable(int fd);
void CliSetFd(int fd, fd_set* set, int* max_fd);

}  // namespace Quor

#endif

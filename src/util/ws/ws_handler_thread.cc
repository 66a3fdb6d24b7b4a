// The locked handlers' thread: every handler that runs under the request lock runs on one
// long-lived thread, handed over by the worker that read the request.  The handlers run
// one at a time anyway; on one thread they keep its allocator caches, stack and the XML
// libraries' per-thread state warm, instead of the next of up to a dozen workers taking
// its turn with cold ones.  The worker waits for its handler and then goes on as before
// (the deferred write, close and frees after the request lock).
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

struct LockedJob {
    ServerThread* st;
    CGI_T* row;
    int result;
    bool done;
    std::condition_variable finished;
};

// Made once and never freed: the thread waits on them until the process ends.
struct HandlerQueue {
    std::mutex m;
    std::condition_variable work;
    std::deque<LockedJob*> jobs;
};

HandlerQueue* queue;

void* HandlerThreadMain(void*) {
    HandlerQueue& q = *queue;
    for (;;) {
        LockedJob* job;
        {
            std::unique_lock<std::mutex> lock(q.m);
            q.work.wait(lock, [&] { return !q.jobs.empty(); });
            job = q.jobs.front();
            q.jobs.pop_front();
        }
        int r;
        {
            SlotGuard g(SLOT_REQUEST);
            r = job->row->cgi(job->st, job->row);
        }
        // Told under the queue's lock: the worker may end the job (and its condition
        // variable) as soon as it sees it done.
        std::lock_guard<std::mutex> lock(q.m);
        job->result = r;
        job->done = true;
        job->finished.notify_one();
    }
    return nullptr;
}

// Started with the workers' signal mask (SIGPIPE blocked) and at their scheduling class:
// the lowest real-time priority where the process may use it.
bool StartHandlerThread() {
    queue = new (std::nothrow) HandlerQueue();
    if (queue == nullptr)
        return false;
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    pthread_attr_t attr;
    bool ok = pthread_attr_init(&attr) == 0;
    if (ok) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        bool fifo = RealtimeAttr(&attr);
        pthread_t t;
        int rc = CreateServerThread(&t, &attr, &fifo, HandlerThreadMain, nullptr);
        ok = rc == 0;
        pthread_attr_destroy(&attr);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!ok) {
        delete queue;
        queue = nullptr;
    }
    return ok;
}

}  // namespace

int RunLockedHandler(ServerThread* st, CGI_T* row) {
    static const bool started = StartHandlerThread();
    if (!started) {
        // No thread to hand over to: the handler runs here, under the same lock.
        SlotGuard g(SLOT_REQUEST);
        return row->cgi(st, row);
    }
    HandlerQueue& q = *queue;
    LockedJob job{st, row, 0, false, {}};
    std::unique_lock<std::mutex> lock(q.m);
    q.jobs.push_back(&job);
    q.work.notify_one();
    job.finished.wait(lock, [&] { return job.done; });
    return job.result;
}

}  // namespace Quor::Ws

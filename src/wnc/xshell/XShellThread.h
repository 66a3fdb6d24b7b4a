/*
 * The daemon's helper threads (the sender to the agent, the writer to the clients) start
 * with the session loop's signals blocked: the alarm, the broken pipe and the tracing
 * switch are the loop's alone.
 */
#ifndef QUOR_XSHELL_XSHELLTHREAD_H
#define QUOR_XSHELL_XSHELLTHREAD_H

#include <pthread.h>
#include <signal.h>
#include <stdio.h>

#include <system_error>
#include <thread>
#include <utility>

/* Starts thread running run; false, with a line on stderr naming it (what), when it
 * cannot run. */
template <class Run>
bool StartXShellThread(std::thread& thread, const char* what, Run&& run) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGALRM);
    sigaddset(&block, SIGPIPE);
    sigaddset(&block, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    bool started = true;
    try {
        thread = std::thread(std::forward<Run>(run));
    } catch (const std::system_error& e) {
        fprintf(stderr, "xshell: cannot start the %s thread: %s\n", what, e.what());
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
}

#endif

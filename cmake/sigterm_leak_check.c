/* The leak checker's end-of-process check for a program that SIGTERM stops, in the
 * sanitizer build only (cmake/Quor.cmake: quor_sigterm_leak_check).
 *
 * A program whose SIGTERM keeps its default action is killed by the signal and never
 * reaches the leak checker's exit-time check.  The check cannot run in a signal handler
 * either: it takes the allocator's locks, which the interrupted thread may hold.  So:
 *
 *   - Before main, and before the program has made any thread, a constructor blocks
 *     SIGTERM.  Every thread made later inherits the blocked signal, so the kernel hands
 *     a SIGTERM for the process to the one thread waiting for it.
 *   - That thread, the watcher, takes it with sigwait.  No thread of the program is
 *     interrupted: no call of the program ends early, no lock is held across a handler.
 *   - The watcher runs the leak check from ordinary thread context.  With leaks, the
 *     check itself ends the process as the leak checker fails (its exit code, or SIGABRT
 *     under abort_on_error).  Without, the watcher unblocks SIGTERM for itself alone
 *     (the disposition is still the default one) and raises it: the process ends killed
 *     by SIGTERM, as the parent would see it in the normal build.
 *
 * Only programs that leave SIGTERM at its default action link this: a handler installed
 * by the program would never run while the signal stays blocked, and a sigwait of the
 * program would race the watcher.  Should such a program link it all the same, the
 * watcher finds the changed disposition when the signal comes: an ignored SIGTERM stays
 * ignored; a handler ends the process with a line that names the fault.
 *
 * Nothing is done when the program starts with SIGTERM already blocked or ignored (so
 * its parent wanted it held back or dropped): the program then keeps what it inherited.
 *
 * Children: a blocked signal survives fork and exec, the watcher does not.  A forked
 * child unblocks SIGTERM again (a fork handler), so it, and whatever it executes, ends on
 * SIGTERM as in the normal build; such a child is not leak-checked on SIGTERM.
 * posix_spawn, popen and system run no fork handlers: what they start keeps SIGTERM
 * blocked, so a program that starts children that way and relies on SIGTERM reaching
 * them must not link this. */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <sanitizer/lsan_interface.h>

static sigset_t term_set;

static void unblock_term_in_child(void) {
    pthread_sigmask(SIG_UNBLOCK, &term_set, NULL);
}

static void* watch_term(void* unused) {
    (void)unused;
    for (;;) {
        int sig = 0;
        if (sigwait(&term_set, &sig) != 0 || sig != SIGTERM)
            continue;
        struct sigaction now;
        if (sigaction(SIGTERM, NULL, &now) != 0)
            continue;
        if (now.sa_handler == SIG_IGN)
            continue;
        if (now.sa_handler != SIG_DFL) {
            static const char line[] =
                "sigterm leak check: this program has its own SIGTERM handler, which the "
                "blocked signal keeps from running; it must not link the check\n";
            fputs(line, stderr);
            abort();
        }
        __lsan_do_leak_check();
        pthread_sigmask(SIG_UNBLOCK, &term_set, NULL);
        raise(SIGTERM);
        /* Not reached: SIGTERM's default action has ended the process. */
        _Exit(128 + SIGTERM);
    }
    return NULL;
}

__attribute__((constructor(101))) static void start_term_watcher(void) {
    sigemptyset(&term_set);
    sigaddset(&term_set, SIGTERM);
    sigset_t old;
    struct sigaction inherited;
    if (pthread_sigmask(SIG_BLOCK, &term_set, &old) != 0)
        return;
    if (sigismember(&old, SIGTERM) || sigaction(SIGTERM, NULL, &inherited) != 0 ||
        inherited.sa_handler != SIG_DFL) {
        pthread_sigmask(SIG_SETMASK, &old, NULL);
        return;
    }
    pthread_t watcher;
    pthread_attr_t attr;
    int started = pthread_attr_init(&attr) == 0 &&
                  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&watcher, &attr, watch_term, NULL) == 0;
    pthread_attr_destroy(&attr);
    if (!started || pthread_atfork(NULL, NULL, unblock_term_in_child) != 0) {
        /* No watcher: SIGTERM ends the program unchecked, as in the normal build. */
        pthread_sigmask(SIG_SETMASK, &old, NULL);
        return;
    }
}

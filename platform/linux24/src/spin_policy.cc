// Whether the host's threads should look for their next piece of work actively.
//
// A socket's thread and the network thread spin for a moment after each piece of work,
// since a sleeping thread costs a wake-up for the next one, and a wake-up of a halted
// processor costs more than the work itself.  That holds only while processors are
// free: on a machine where every processor is wanted, a spinning thread takes the turn
// of the process it waits for, and once its share is used up it waits behind the other
// work for milliseconds, holding back every frame and request meant for it.  There a
// sleeping thread does better: woken, it runs before threads that used the processor
// all along.
//
// The choice follows the number of threads the machine is running or has ready to run
// (the fourth field of /proc/loadavg), less this host's own spinning threads, read at
// most every kSampleEvery.  Spinning is worthwhile while that number leaves processors
// for this host's spinning threads and for the processes they serve.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "internal.h"

namespace {

constexpr int64_t kSampleEvery = 2'000'000;  // ns
// Processors kept for this host's spinning threads and the processes they wait for.
constexpr int kKeptFree = 2;
// Sockets' threads spinning at once, at most: in a request-answer exchange one socket is
// busy at a time; a host serving a fleet's sockets would otherwise spin a thread for each.
constexpr int kSocketPlaces = 2;

std::atomic<int> g_spinning{0};
std::atomic<int> g_socket_spinning{0};
std::atomic<int64_t> g_next_sample{0};
std::atomic<bool> g_worthwhile{true};

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1'000'000'000 + ts.tv_nsec;
}

int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

// Threads running or ready to run on the machine; -1 when it cannot be read.
int RunnableThreads() {
    static int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    // "0.41 0.30 0.22 3/268 12345": the fourth field is runnable/total.
    const char* p = text;
    for (int field = 0; field < 3 && p; ++field) {
        p = strchr(p, ' ');
        if (p)
            ++p;
    }
    return p ? atoi(p) : -1;
}

}  // namespace

bool QuorSpinWorthwhile() {
    int64_t now = NowNs();
    int64_t next = g_next_sample.load(std::memory_order_relaxed);
    if (now >= next && g_next_sample.compare_exchange_strong(next, now + kSampleEvery)) {
        static const int processors = UsableProcessors();
        int runnable = RunnableThreads();
        if (runnable >= 0) {
            // This thread is running too, spinning or not.
            int own = g_spinning.load(std::memory_order_relaxed);
            int others = runnable - (own > 0 ? own : 1);
            g_worthwhile.store(others + kKeptFree <= processors, std::memory_order_relaxed);
        }
    }
    return g_worthwhile.load(std::memory_order_relaxed);
}

QuorSpinning::QuorSpinning(Kind kind) : socket_(kind == kSocket), held_(true) {
    if (socket_ && g_socket_spinning.fetch_add(1, std::memory_order_relaxed) >= kSocketPlaces) {
        g_socket_spinning.fetch_sub(1, std::memory_order_relaxed);
        held_ = false;
        return;
    }
    g_spinning.fetch_add(1, std::memory_order_relaxed);
}

QuorSpinning::~QuorSpinning() {
    if (!held_)
        return;
    g_spinning.fetch_sub(1, std::memory_order_relaxed);
    if (socket_)
        g_socket_spinning.fetch_sub(1, std::memory_order_relaxed);
}

// The virtual processor of the kernel host, bottom halves, the softirq thread with
// its tasklets and timers, wait queues, semaphores and kernel threads.
#include <asm/semaphore.h>
#include <fcntl.h>
#include <linux/interrupt.h>
#include <linux/sched.h>
#include <linux/spinlock.h>
#include <linux/timer.h>
#include <linux/wait.h>
#include <linux24/khost.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "internal.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Processor {
    pthread_mutex_t lock;
    pthread_cond_t wait_cond;     // every sleeper of a wait queue or a thread wait
    pthread_cond_t softirq_cond;  // the softirq thread's wake-up
    std::atomic<int> waiting{0};  // threads queued for the processor
    Processor() {
        // Held for a few microseconds at a time: a thread that finds it taken looks
        // again for a moment before it sleeps, since a sleep costs a wake-up.
        pthread_mutexattr_t mattr;
        pthread_mutexattr_init(&mattr);
        pthread_mutexattr_settype(&mattr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&lock, &mattr);
        pthread_mutexattr_destroy(&mattr);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&wait_cond, &attr);
        pthread_cond_init(&softirq_cond, &attr);
        pthread_condattr_destroy(&attr);
    }
};

Processor& Cpu() {
    static Processor* p = new Processor();
    return *p;
}

const Clock::time_point g_boot = Clock::now();

thread_local int t_depth = 0;  // nesting of EnterKernel on this thread
thread_local int t_bh = 0;     // bottom halves disabled (nesting)
thread_local int t_irq = 0;    // interrupts "disabled" (nesting)
thread_local bool t_softirq = false;
thread_local task_struct* t_task = nullptr;

task_struct& HostTask() {
    static task_struct task = [] {
        task_struct t{};
        t.pid = getpid();
        t.state = TASK_RUNNING;
        snprintf(t.comm, sizeof t.comm, "khost");
        return t;
    }();
    return task;
}

// Tasklet queues, timers and further softirq handlers; touched with the processor held.
struct TaskletQueue {
    tasklet_struct* head = nullptr;
    tasklet_struct* tail = nullptr;
    void Push(tasklet_struct* t) {
        t->next = nullptr;
        if (tail)
            tail->next = t;
        else
            head = t;
        tail = t;
    }
    bool Remove(tasklet_struct* t) {
        tasklet_struct** pp = &head;
        tasklet_struct* prev = nullptr;
        while (*pp) {
            if (*pp == t) {
                *pp = t->next;
                if (tail == t)
                    tail = prev;
                t->next = nullptr;
                return true;
            }
            prev = *pp;
            pp = &(*pp)->next;
        }
        return false;
    }
};
TaskletQueue g_hi, g_normal;
std::multimap<unsigned long, timer_list*> g_timers;
std::unordered_map<timer_list*, std::multimap<unsigned long, timer_list*>::iterator> g_timer_pos;
std::vector<std::function<bool()>> g_handlers;
bool g_softirq_raised = false;
bool g_softirq_stop = false;
std::thread g_softirq_thread;
std::atomic<int> g_atomic_sleeps{0};

struct KThread {
    bool done = false;
    int code = 0;
};
std::map<pid_t, KThread> g_kthreads;
pid_t g_next_kpid = 1;

timespec Deadline(Clock::time_point when) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    // steady_clock is CLOCK_MONOTONIC on Linux.
    timespec ts;
    ts.tv_sec = ns / 1000000000;
    ts.tv_nsec = ns % 1000000000;
    return ts;
}

Clock::time_point JiffyTime(unsigned long j) {
    return g_boot + std::chrono::milliseconds(j * (1000 / HZ));
}

void WakeSoftirq() {
    g_softirq_raised = true;
    pthread_cond_signal(&Cpu().softirq_cond);
}

// Sleeps on the processor's wait condition, giving the processor up meanwhile.
// Returns false on time-out.
bool SleepOnCpu(const Clock::time_point* until) {
    if (t_bh > 0 && !t_softirq) {
        printk(KERN_ERR "BUG: sleeping with bottom halves disabled\n");
    }
    if (g_hi.head || g_normal.head)
        WakeSoftirq();
    if (g_hi.head || g_normal.head)
        WakeSoftirq();
    QuorUsersockWriteDeferred();  // nothing to give up the processor for here
    int depth = t_depth;
    t_depth = 0;
    bool woken = true;
    if (until) {
        timespec ts = Deadline(*until);
        woken = pthread_cond_timedwait(&Cpu().wait_cond, &Cpu().lock, &ts) == 0;
    } else {
        pthread_cond_wait(&Cpu().wait_cond, &Cpu().lock);
    }
    t_depth = depth;
    QuorUsersockSyncCounts();
    return woken;
}

bool RunTasklets(TaskletQueue& q) {
    tasklet_struct* list = q.head;
    q.head = q.tail = nullptr;
    bool ran = false;
    while (list) {
        tasklet_struct* t = list;
        list = t->next;
        t->next = nullptr;
        if (atomic_read(&t->count) != 0) {  // disabled: keep it for tasklet_enable
            q.Push(t);
            continue;
        }
        t->state &= ~(1UL << TASKLET_STATE_SCHED);
        t->func(t->data);
        ran = true;
    }
    return ran;
}

bool RunTimers() {
    bool ran = false;
    unsigned long now = quor_jiffies();
    while (!g_timers.empty() && time_before_eq(g_timers.begin()->first, now)) {
        timer_list* t = g_timers.begin()->second;
        g_timers.erase(g_timers.begin());
        g_timer_pos.erase(t);
        t->list.next = t->list.prev = nullptr;
        t->function(t->data);
        ran = true;
    }
    return ran;
}

// The softirq thread, between rounds with the processor given up: writes out what the
// rounds delivered to processes (taking the processor again where that needs it).
void WriteDeferredUnlocked() {
    t_depth = 0;
    QuorUsersockWriteDeferred();
    t_depth = 1;
}

void SoftirqMain() {
    Processor& cpu = Cpu();
    pthread_mutex_lock(&cpu.lock);
    t_depth = 1;
    t_softirq = true;
    t_bh = 1;
    while (!g_softirq_stop) {
        g_softirq_raised = false;
        QuorUsersockSyncCounts();
        bool work = RunTasklets(g_hi);
        work |= RunTimers();
        for (auto& h : g_handlers)
            work |= h();
        work |= RunTasklets(g_normal);
        if (work || g_softirq_raised) {
            // Let process context in between rounds, and write out what the round
            // delivered to processes.
            bool waiting = cpu.waiting.load() > 0;
            if (waiting || QuorUsersockWritesDeferred()) {
                pthread_mutex_unlock(&cpu.lock);
                WriteDeferredUnlocked();
                if (waiting)
                    sched_yield();
                pthread_mutex_lock(&cpu.lock);
            }
            continue;
        }
        // Datagrams the rounds delivered go to their processes without the processor.
        if (QuorUsersockWritesDeferred()) {
            pthread_mutex_unlock(&cpu.lock);
            WriteDeferredUnlocked();
            pthread_mutex_lock(&cpu.lock);
            continue;
        }
        // Nothing to do: sleep until work is raised or the next timer is due.
        if (g_timers.empty()) {
            pthread_cond_wait(&cpu.softirq_cond, &cpu.lock);
        } else {
            timespec ts = Deadline(JiffyTime(g_timers.begin()->first));
            pthread_cond_timedwait(&cpu.softirq_cond, &cpu.lock, &ts);
        }
    }
    t_bh = 0;
    t_softirq = false;
    t_depth = 0;
    pthread_mutex_unlock(&cpu.lock);
}

}  // namespace

namespace Quor::Khost {

void EnterKernel() {
    if (t_depth++ > 0)
        return;
    Processor& cpu = Cpu();
    cpu.waiting++;
    pthread_mutex_lock(&cpu.lock);
    cpu.waiting--;
    QuorUsersockSyncCounts();
}

void LeaveKernel() {
    if (--t_depth > 0)
        return;
    if ((g_hi.head || g_normal.head) && !t_softirq)
        WakeSoftirq();
    pthread_mutex_unlock(&Cpu().lock);
    QuorUsersockWriteDeferred();
}

KernelRelease::KernelRelease() : depth_(t_depth) {
    if (depth_ > 0) {
        if (g_hi.head || g_normal.head)
            WakeSoftirq();
        if (g_hi.head || g_normal.head)
            WakeSoftirq();
        t_depth = 0;
        pthread_mutex_unlock(&Cpu().lock);
        QuorUsersockWriteDeferred();
    }
}

KernelRelease::~KernelRelease() {
    if (depth_ > 0) {
        Cpu().waiting++;
        pthread_mutex_lock(&Cpu().lock);
        Cpu().waiting--;
        t_depth = depth_;
        QuorUsersockSyncCounts();
    }
}

void SetCurrentTask(task_struct* task) {
    t_task = task;
}

void FillProcessTask(task_struct* task, pid_t pid, uid_t uid, gid_t gid, bool privileged) {
    *task = task_struct{};
    task->pid = pid;
    task->uid = task->euid = uid;
    task->gid = task->egid = gid;
    task->state = TASK_RUNNING;
    task->sigpending = 0;
    snprintf(task->comm, sizeof task->comm, "?");
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/comm", (int)pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char name[32] = {0};
        ssize_t n = read(fd, name, sizeof name - 1);
        close(fd);
        if (n > 0) {
            if (name[n - 1] == '\n')
                name[n - 1] = 0;
            snprintf(task->comm, sizeof task->comm, "%.15s", name);
        }
    }
    task->quor_privileged = privileged ? 1 : 0;
}

void SignalTask(task_struct* task) {
    task->sigpending = 1;
    pthread_cond_broadcast(&Cpu().wait_cond);
}

void StartSoftirq() {
    KernelSection k;
    if (g_softirq_thread.joinable())
        return;
    g_softirq_stop = false;
    g_softirq_thread = std::thread(SoftirqMain);
}

void StopSoftirq() {
    {
        KernelSection k;
        g_softirq_stop = true;
        pthread_cond_signal(&Cpu().softirq_cond);
    }
    if (g_softirq_thread.joinable())
        g_softirq_thread.join();
}

void AddSoftirqHandler(std::function<bool()> handler) {
    KernelSection k;
    g_handlers.push_back(std::move(handler));
}

void RaiseSoftirq() {
    KernelSection k;
    WakeSoftirq();
}

int AtomicSleepViolations() {
    return g_atomic_sleeps.load();
}

}  // namespace Quor::Khost

void quor_note_atomic_sleep() {
    g_atomic_sleeps++;
}

extern "C" {

unsigned long quor_jiffies(void) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_boot).count();
    return (unsigned long)(ms / (1000 / HZ));
}

struct task_struct* quor_current(void) {
    return t_task ? t_task : &HostTask();
}

int capable(int) {
    task_struct* t = quor_current();
    if (t == &HostTask())
        return 1;
    return t->euid == 0 || t->quor_privileged;
}

void local_bh_disable(void) {
    t_bh++;
}
// As on the kernel, re-enabling bottom halves in process context runs the tasklets
// that became pending meanwhile, on the spot (timers stay with the softirq thread).
void local_bh_enable(void) {
    if (t_bh > 0)
        t_bh--;
    if (t_bh == 0 && !t_softirq && t_depth > 0 && (g_hi.head || g_normal.head)) {
        t_softirq = true;
        t_bh = 1;
        while (g_hi.head || g_normal.head) {
            bool ran = RunTasklets(g_hi);
            ran |= RunTasklets(g_normal);
            if (!ran)
                break;  // only disabled tasklets are left
        }
        t_bh = 0;
        t_softirq = false;
    }
}
unsigned long __quor_irq_save(void) {
    return (unsigned long)t_irq++;
}
void __quor_irq_restore(unsigned long) {
    if (t_irq > 0)
        t_irq--;
}

int in_interrupt(void) {
    return t_softirq || t_bh > 0;
}
int in_softirq(void) {
    return t_softirq || t_bh > 0;
}
int in_irq(void) {
    return 0;
}

void tasklet_init(struct tasklet_struct* t, void (*func)(unsigned long), unsigned long data) {
    t->next = nullptr;
    t->state = 0;
    atomic_set(&t->count, 0);
    t->func = func;
    t->data = data;
}

static void Schedule(TaskletQueue& q, struct tasklet_struct* t) {
    Quor::Khost::KernelSection k;
    if (t->state & (1UL << TASKLET_STATE_SCHED))
        return;
    t->state |= 1UL << TASKLET_STATE_SCHED;
    q.Push(t);
    // With bottom halves off the tasklet runs when they come back on (or in the
    // running softirq round); what is still pending when a thread leaves the kernel
    // goes to the softirq thread.
    if (t_bh == 0 && !t_softirq)
        WakeSoftirq();
}

void tasklet_schedule(struct tasklet_struct* t) {
    Schedule(g_normal, t);
}
void tasklet_hi_schedule(struct tasklet_struct* t) {
    Schedule(g_hi, t);
}

void tasklet_kill(struct tasklet_struct* t) {
    Quor::Khost::KernelSection k;
    if (!g_hi.Remove(t))
        g_normal.Remove(t);
    t->state &= ~(1UL << TASKLET_STATE_SCHED);
}

void tasklet_disable(struct tasklet_struct* t) {
    atomic_inc(&t->count);
}
void tasklet_enable(struct tasklet_struct* t) {
    Quor::Khost::KernelSection k;
    atomic_dec(&t->count);
    WakeSoftirq();
}

void init_timer(struct timer_list* timer) {
    timer->list.next = timer->list.prev = nullptr;
}

static void Unqueue(struct timer_list* timer) {
    auto it = g_timer_pos.find(timer);
    if (it != g_timer_pos.end()) {
        g_timers.erase(it->second);
        g_timer_pos.erase(it);
    }
    timer->list.next = timer->list.prev = nullptr;
}

void add_timer(struct timer_list* timer) {
    Quor::Khost::KernelSection k;
    Unqueue(timer);
    g_timer_pos[timer] = g_timers.emplace(timer->expires, timer);
    timer->list.next = timer->list.prev = &timer->list;
    WakeSoftirq();
}

int del_timer(struct timer_list* timer) {
    Quor::Khost::KernelSection k;
    int was = timer_pending(timer) ? 1 : 0;
    Unqueue(timer);
    return was;
}

int mod_timer(struct timer_list* timer, unsigned long expires) {
    Quor::Khost::KernelSection k;
    int was = timer_pending(timer) ? 1 : 0;
    timer->expires = expires;
    add_timer(timer);
    return was;
}

void __wake_up(wait_queue_head_t* q) {
    Quor::Khost::KernelSection k;
    q->wakeups++;
    pthread_cond_broadcast(&Cpu().wait_cond);
}

long __quor_wait_sleep(wait_queue_head_t* q, long timeout) {
    Quor::Khost::KernelSection k;
    unsigned long start = q->wakeups;
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout * (1000 / HZ));
    while (q->wakeups == start) {
        if (quor_current()->sigpending)
            return -ERESTARTSYS;
        if (!SleepOnCpu(timeout >= 0 ? &until : nullptr)) {
            if (q->wakeups == start)
                return 0;
        }
    }
    if (timeout < 0)
        return MAX_SCHEDULE_TIMEOUT;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    long j = left > 0 ? (long)(left / (1000 / HZ)) : 0;
    return j > 0 ? j : 1;
}

int __quor_signal_pending(void) {
    return quor_current()->sigpending;
}

signed long schedule_timeout(signed long timeout) {
    static wait_queue_head_t never_woken = {0};
    if (timeout == MAX_SCHEDULE_TIMEOUT)
        timeout = -1;
    long left = __quor_wait_sleep(&never_woken, timeout);
    quor_current()->state = TASK_RUNNING;
    return left < 0 ? 0 : left;
}

void schedule(void) {
    yield();
}

void yield(void) {
    Quor::Khost::KernelSection k;
    Quor::Khost::KernelRelease r;
    sched_yield();
}

void sema_init(struct semaphore* sem, int val) {
    sem->count = val;
    init_waitqueue_head(&sem->wait);
}
void down(struct semaphore* sem) {
    Quor::Khost::KernelSection k;
    while (sem->count <= 0)
        __quor_wait_sleep(&sem->wait, -1);
    sem->count--;
}
int down_interruptible(struct semaphore* sem) {
    Quor::Khost::KernelSection k;
    while (sem->count <= 0) {
        if (__quor_wait_sleep(&sem->wait, -1) < 0)
            return -EINTR;
    }
    sem->count--;
    return 0;
}
int down_trylock(struct semaphore* sem) {
    Quor::Khost::KernelSection k;
    if (sem->count <= 0)
        return 1;
    sem->count--;
    return 0;
}
void up(struct semaphore* sem) {
    Quor::Khost::KernelSection k;
    sem->count++;
    __wake_up(&sem->wait);
}

int kernel_thread(int (*fn)(void*), void* arg, unsigned long) {
    Quor::Khost::KernelSection k;
    pid_t pid = g_next_kpid++;
    g_kthreads[pid] = KThread{};
    try {
        std::thread([fn, arg, pid] {
            task_struct task{};
            task.pid = pid;
            task.state = TASK_RUNNING;
            snprintf(task.comm, sizeof task.comm, "kthread");
            t_task = &task;
            Quor::Khost::EnterKernel();
            int code = fn(arg);
            g_kthreads[pid].done = true;
            g_kthreads[pid].code = code;
            pthread_cond_broadcast(&Cpu().wait_cond);
            Quor::Khost::LeaveKernel();
            t_task = nullptr;
        }).detach();
    } catch (...) {
        g_kthreads.erase(pid);
        return -EAGAIN;
    }
    return pid;
}

void daemonize(void) {}

long sys_wait4(pid_t pid, int* status, int, void*) {
    Quor::Khost::KernelSection k;
    auto it = g_kthreads.find(pid);
    if (it == g_kthreads.end())
        return -ECHILD;
    while (!g_kthreads[pid].done)
        SleepOnCpu(nullptr);
    int code = g_kthreads[pid].code;
    g_kthreads.erase(pid);
    if (status)
        *status = (code & 0xff) << 8;
    return pid;
}

int exec_usermodehelper(char* path, char** argv, char** envp) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    int rc = posix_spawn(&child, path, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -rc;
    Quor::Khost::KernelRelease r;  // the program runs in place of this thread
    int st = 0;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

}  // extern "C"

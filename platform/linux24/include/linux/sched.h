/* Tasks, jiffies, kernel threads and sleeping. */
#ifndef _QUOR_LINUX_SCHED_H
#define _QUOR_LINUX_SCHED_H

#include <asm/param.h>
#include <linux/kernel.h>
#include <linux/time.h>
#include <linux/timer.h>
#include <linux/types.h>
#include <linux/wait.h>

/* The process a kernel call runs for.  In process context that is the process that
 * made the call (a /proc access or a socket call); elsewhere the host itself. */
struct task_struct {
    pid_t pid;
    uid_t uid, euid;
    gid_t gid, egid;
    int sigpending;
    long state;
    char comm[16];
    int quor_privileged; /* the host's own mark: root or a privileged group */
};

#define TASK_RUNNING 0
#define TASK_INTERRUPTIBLE 1
#define TASK_UNINTERRUPTIBLE 2

#define CLONE_VM 0x00000100
#define CLONE_FS 0x00000200
#define CLONE_FILES 0x00000400
#define CLONE_SIGHAND 0x00000800
#define CSIGNAL 0x000000ff
#ifndef __WCLONE
#define __WCLONE 0x80000000
#endif

#define MAX_SCHEDULE_TIMEOUT ((long)(~0UL >> 1))

QUOR_KAPI_BEGIN
/* Clock ticks (HZ per second) since the kernel host started. */
unsigned long quor_jiffies(void);
struct task_struct* quor_current(void);

/* Sleeps (giving up the processor) for timeout jiffies; returns the jiffies left. */
signed long schedule_timeout(signed long timeout);
void schedule(void);
void yield(void);

/* Starts fn(arg) as a kernel thread; returns its id (> 0) or a negative errno. */
int kernel_thread(int (*fn)(void*), void* arg, unsigned long flags);
void daemonize(void);
/* Waits for kernel thread pid to end: returns pid and stores its exit code
 * (code << 8) in *status, or a negative errno. */
long sys_wait4(pid_t pid, int* status, int options, void* rusage);

/* Nonzero when the current process may administer the system. */
int capable(int cap);
QUOR_KAPI_END

/* Kernel code names these as variables; the kernel layer's own C++ code calls the
 * functions (the names would collide with the C++ library's). */
#ifndef __cplusplus
#define jiffies (quor_jiffies())
#define current (quor_current())
#define set_current_state(s) (current->state = (s))
#define __set_current_state(s) (current->state = (s))
#endif
#define signal_pending(p) ((p)->sigpending || __quor_signal_pending())
#define suser() capable(0)

#define CAP_NET_ADMIN 12
#define CAP_SYS_ADMIN 21
#define CAP_NET_RAW 13

#include <linux/kmod.h>

#endif

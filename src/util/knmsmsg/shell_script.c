/* Runs a shell script from kernel code: /bin/sh with the script and its arguments as
 * separate arguments (nothing is parsed) and a fixed environment. */
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <util/quor_root.h>

#include "util/quor_proc.h"

#define SHELL "/bin/sh"
#define SHELL_ARGS 5

struct shell_job {
    char* argv[SHELL_ARGS + 2]; /* "/bin/sh", a1..a5, NULL */
};

static char* shell_envp[] = {"HOME=/", "TERM=linux", "PATH=/sbin:/usr/sbin:/bin:/usr/bin", NULL};

static void free_job(struct shell_job* job) {
    int i;
    for (i = 1; job->argv[i]; i++)
        kfree(job->argv[i]);
    kfree(job);
}

static int shell_thread(void* arg) {
    struct shell_job* job = (struct shell_job*)arg;
    int err = exec_usermodehelper(job->argv[0], job->argv, shell_envp);
    if (err < 0)
        printk("shell execution failed (err=%d)\n", err);
    free_job(job);
    return err;
}

/* Copies one argument; the script (a1) lives below the root prefix like every other
 * system path. */
static char* copy_arg(const char* s, int is_script, int flags) {
    char mapped[4096];
    char* copy;
    if (is_script && s[0] == '/' && quor_path(s, mapped, sizeof mapped))
        s = mapped;
    copy = (char*)kmalloc(strlen(s) + 1, flags);
    if (copy)
        strcpy(copy, s);
    return copy;
}

void run_shell_script(char* a1, char* a2, char* a3, char* a4, char* a5) {
    char* args[SHELL_ARGS] = {a1, a2, a3, a4, a5};
    int flags = in_interrupt() ? GFP_ATOMIC : GFP_KERNEL;
    struct shell_job* job;
    int i, pid, status = 0;
    long ret;

    if (!a1)
        return;
    job = (struct shell_job*)kmalloc(sizeof *job, flags);
    if (!job)
        return;
    memset(job, 0, sizeof *job);
    job->argv[0] = (char*)SHELL;
    /* The caller's strings may be gone before the script starts: copy them. */
    for (i = 0; i < SHELL_ARGS && args[i]; i++) {
        job->argv[i + 1] = copy_arg(args[i], i == 0, flags);
        if (!job->argv[i + 1]) {
            free_job(job);
            return;
        }
    }

    pid = kernel_thread(shell_thread, job, CLONE_FS);
    if (pid < 0) {
        printk("shell execution failed (err=%d)\n", pid);
        free_job(job);
        return;
    }
    if (in_interrupt())
        return; /* the script runs on its own */

    ret = sys_wait4(pid, &status, __WCLONE, NULL);
    if (ret != pid)
        printk("shell failed: returning %ld\n", ret);
}

EXPORT_SYMBOL(run_shell_script);

/* A small kernel module for the kernel host's tests: a command file with per-open
 * answers, a windowed read_proc file, parameters, timers, tasklets and the script
 * runner of knmsmsg. */
#include <asm/uaccess.h>
#include <linux/delay.h>
#include <linux/errno.h>
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>

#include "util/quor_proc.h"

static int value = 0;
static char* name = "none";
MODULE_PARM(value, "i");
MODULE_PARM_DESC(value, "a number shown in params");
MODULE_PARM(name, "s");

static struct proc_dir_entry* dir;
static spinlock_t lock = SPIN_LOCK_UNLOCKED;
static struct timer_list timer;
static unsigned long timer_set_at, timer_fired_at;
static int timer_fired;
static char order[64];
static int hi_ran;
static char script_args[5][128];
static int script_argc;

struct answer {
    int len;
    char text[512];
};

static void note(const char* what) {
    if (strlen(order) + strlen(what) + 2 < sizeof order) {
        if (order[0])
            strcat(order, ",");
        strcat(order, what);
    }
}

static void hi_func(unsigned long data) {
    (void)data;
    hi_ran = 1;
    note("hi");
}
static void normal_func(unsigned long data) {
    (void)data;
    note("normal");
}
static DECLARE_TASKLET(hi_tasklet, hi_func, 0);
static DECLARE_TASKLET(normal_tasklet, normal_func, 0);

static void script_func(unsigned long data) {
    char* a[5] = {0, 0, 0, 0, 0};
    int i;
    (void)data;
    for (i = 0; i < script_argc; i++)
        a[i] = script_args[i];
    run_shell_script(a[0], a[1], a[2], a[3], a[4]);
    note("script_bh returned");
}
static DECLARE_TASKLET(script_tasklet, script_func, 0);

static void timer_func(unsigned long data) {
    (void)data;
    timer_fired_at = jiffies;
    timer_fired = 1;
}

static int cmd_open(struct inode* inode, struct file* file) {
    struct answer* a = (struct answer*)kmalloc(sizeof *a, GFP_KERNEL);
    (void)inode;
    if (!a)
        return -ENOMEM;
    a->len = sprintf(a->text, "ready\n");
    file->private_data = a;
    MOD_INC_USE_COUNT;
    return 0;
}

static int cmd_release(struct inode* inode, struct file* file) {
    (void)inode;
    kfree(file->private_data);
    MOD_DEC_USE_COUNT;
    return 0;
}

static ssize_t cmd_read(struct file* file, char* buf, size_t count, loff_t* ppos) {
    struct answer* a = (struct answer*)file->private_data;
    size_t left;
    if (*ppos >= a->len)
        return 0;
    left = (size_t)(a->len - *ppos);
    if (count > left)
        count = left;
    if (copy_to_user(buf, a->text + *ppos, count))
        return -EFAULT;
    *ppos += count;
    return (ssize_t)count;
}

static void split_args(char* rest) {
    script_argc = 0;
    while (rest && *rest && script_argc < 5) {
        char* blank = strchr(rest, ' ');
        if (blank)
            *blank = 0;
        snprintf(script_args[script_argc++], sizeof script_args[0], "%s", rest);
        rest = blank ? blank + 1 : NULL;
    }
}

static ssize_t cmd_write(struct file* file, const char* buf, size_t count, loff_t* ppos) {
    struct answer* a = (struct answer*)file->private_data;
    char cmd[256];
    char* rest;
    size_t n = count < sizeof cmd - 1 ? count : sizeof cmd - 1;
    if (*ppos != 0) {
        a->len = sprintf(a->text, "Only unbuffered write access is supported\n");
        return -EINVAL;
    }
    if (copy_from_user(cmd, buf, n))
        return -EFAULT;
    cmd[n] = 0;
    if (n && cmd[n - 1] == '\n')
        cmd[n - 1] = 0;
    rest = strchr(cmd, ' ');
    if (rest)
        *rest++ = 0;

    if (strcmp(cmd, "echo") == 0) {
        a->len = snprintf(a->text, sizeof a->text, "%s\n", rest ? rest : "");
    } else if (strcmp(cmd, "fail") == 0 && rest) {
        int err = (int)simple_strtol(rest, NULL, 10);
        a->len = snprintf(a->text, sizeof a->text, "refused: %d\n", err);
        return -err;
    } else if (strcmp(cmd, "timer") == 0 && rest) {
        timer_fired = 0;
        init_timer(&timer);
        timer.function = timer_func;
        timer_set_at = jiffies;
        timer.expires = timer_set_at + simple_strtoul(rest, NULL, 10);
        add_timer(&timer);
        a->len = sprintf(a->text, "scheduled\n");
    } else if (strcmp(cmd, "tasklets") == 0) {
        order[0] = 0;
        /* Queued together: the high-priority one runs first. */
        spin_lock_bh(&lock);
        tasklet_schedule(&normal_tasklet);
        tasklet_hi_schedule(&hi_tasklet);
        spin_unlock_bh(&lock);
        a->len = sprintf(a->text, "scheduled\n");
    } else if (strcmp(cmd, "bhlock") == 0) {
        int ran;
        hi_ran = 0;
        spin_lock_bh(&lock);
        spin_lock_bh(&lock); /* the holder enters again */
        tasklet_hi_schedule(&hi_tasklet);
        mdelay(30);
        ran = hi_ran;
        spin_unlock_bh(&lock);
        spin_unlock_bh(&lock);
        a->len = sprintf(a->text, "ran during lock: %d\n", ran);
    } else if (strcmp(cmd, "status") == 0) {
        a->len = snprintf(a->text, sizeof a->text, "timer: %d %lu\norder: %s\n", timer_fired,
                          timer_fired_at - timer_set_at, order);
    } else if (strcmp(cmd, "script") == 0) {
        char* s[5] = {0, 0, 0, 0, 0};
        int i;
        split_args(rest);
        for (i = 0; i < script_argc; i++)
            s[i] = script_args[i];
        run_shell_script(s[0], s[1], s[2], s[3], s[4]);
        a->len = sprintf(a->text, "script done\n");
    } else if (strcmp(cmd, "script_bh") == 0) {
        order[0] = 0;
        split_args(rest);
        tasklet_schedule(&script_tasklet);
        a->len = sprintf(a->text, "queued\n");
    } else {
        a->len = snprintf(a->text, sizeof a->text, "Unknown command '%s'\n", cmd);
        return -EINVAL;
    }
    return (ssize_t)count;
}

static struct file_operations cmd_fops = {
    .owner = NULL,
    .read = cmd_read,
    .write = cmd_write,
    .open = cmd_open,
    .release = cmd_release,
};

/* 500 lines of 10 characters, produced a window at a time. */
static int big_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    int len = 0;
    int line = (int)(off / 10);
    int skip = (int)(off % 10);
    (void)data;
    while (line < 500 && (len == 0 || (len + 10 <= count + skip && len < 3000))) {
        len += sprintf(page + len, "line %04d\n", line);
        line++;
    }
    if (line >= 500)
        *eof = 1;
    *start = page + skip;
    len -= skip;
    return len < 0 ? 0 : (len > count ? count : len);
}

static int params_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    (void)start;
    (void)off;
    (void)count;
    (void)data;
    *eof = 1;
    return sprintf(page, "value=%d name=%s\n", value, name);
}

static int __init ktest_init(void) {
    struct proc_dir_entry* cmd;
    dir = proc_mkdir("ktest", g_proc_quor);
    if (!dir)
        return -ENOMEM;
    cmd = create_proc_entry("cmd", 0644, dir);
    if (cmd)
        cmd->proc_fops = &cmd_fops;
    create_proc_read_entry("big", 0, dir, big_read, NULL);
    create_proc_read_entry("params", 0, dir, params_read, NULL);
    return 0;
}

static void __exit ktest_exit(void) {
    del_timer(&timer);
    tasklet_kill(&hi_tasklet);
    tasklet_kill(&normal_tasklet);
    tasklet_kill(&script_tasklet);
    remove_proc_entry("params", dir);
    remove_proc_entry("big", dir);
    remove_proc_entry("cmd", dir);
    remove_proc_entry("ktest", g_proc_quor);
}

module_init(ktest_init);
module_exit(ktest_exit);

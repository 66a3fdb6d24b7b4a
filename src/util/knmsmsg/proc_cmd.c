/* Command files and paged listings under /proc/quor. */
#include <stdarg.h>

#include <asm/page.h>
#include <asm/uaccess.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "util/proc_cmd.h"

int proc_cmd_open(struct file* file, struct module* owner) {
    struct proc_cmd_data* d;
    __MOD_INC_USE_COUNT(owner);
    d = (struct proc_cmd_data*)kmalloc(sizeof *d, GFP_KERNEL);
    if (!d) {
        __MOD_DEC_USE_COUNT(owner);
        return -ENOMEM;
    }
    memset(d, 0, sizeof *d);
    d->rbuffer = (char*)kmalloc(PROC_CMD_REPLY_SIZE, GFP_KERNEL);
    if (!d->rbuffer) {
        kfree(d);
        __MOD_DEC_USE_COUNT(owner);
        return -ENOMEM;
    }
    d->rbuffer[0] = 0;
    d->owner = owner;
    file->private_data = d;
    return 0;
}

int proc_cmd_release(struct inode* inode, struct file* file) {
    struct proc_cmd_data* d = (struct proc_cmd_data*)file->private_data;
    struct module* owner;
    (void)inode;
    if (!d)
        return 0;
    if (d->on_close)
        d->on_close(d);
    owner = d->owner;
    kfree(d->rbuffer);
    kfree(d);
    file->private_data = NULL;
    __MOD_DEC_USE_COUNT(owner);
    return 0;
}

ssize_t proc_cmd_read(struct file* file, char* buf, size_t count, loff_t* ppos) {
    struct proc_cmd_data* d = (struct proc_cmd_data*)file->private_data;
    size_t n;
    if (!d || !d->rbuffer)
        return -EINVAL;
    if (*ppos >= d->readlen)
        return 0;
    n = (size_t)(d->readlen - *ppos);
    if (n > count)
        n = count;
    if (copy_to_user(buf, d->rbuffer + *ppos, n))
        return -EFAULT;
    *ppos += (loff_t)n;
    return (ssize_t)n;
}

static void reply_at(struct proc_cmd_data* d, int at, const char* fmt, va_list ap) {
    int n;
    if (!d->rbuffer || at >= PROC_CMD_REPLY_SIZE - 1)
        return;
    n = vsnprintf(d->rbuffer + at, (size_t)(PROC_CMD_REPLY_SIZE - at), fmt, ap);
    if (n < 0)
        n = 0;
    if (n > PROC_CMD_REPLY_SIZE - 1 - at)
        n = PROC_CMD_REPLY_SIZE - 1 - at;
    d->readlen = at + n;
}

void proc_cmd_reply(struct proc_cmd_data* d, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    reply_at(d, 0, fmt, ap);
    va_end(ap);
}

void proc_cmd_append(struct proc_cmd_data* d, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    reply_at(d, d->readlen, fmt, ap);
    va_end(ap);
}

int proc_cmd_take(struct proc_cmd_data* d, const char* buf, size_t count, loff_t* ppos, char* text,
                  char** cmd, char** args) {
    size_t n = count > PROC_CMD_MAX ? PROC_CMD_MAX : count;
    char *nl, *blank;
    if (*ppos != 0) {
        proc_cmd_reply(d,
                       "Only unbuffered write access is supported; you passed an offset to "
                       "write\n");
        return -EINVAL;
    }
    if (n == 0)
        return 0;
    if (copy_from_user(text, buf, n))
        return -EFAULT;
    /* The newline an echo writes ends the command; a command without one keeps its
     * last character. */
    if (text[n - 1] == '\n')
        n--;
    text[n] = 0;
    if (text[0] == 0)
        return 0;
    nl = strchr(text, '\n');
    if (nl)
        *nl = 0;
    blank = strchr(text, ' ');
    if (!blank) {
        proc_cmd_reply(d, "Not enough arguments\n");
        return -EINVAL;
    }
    *blank = 0;
    *cmd = text;
    *args = blank + 1;
    return 1;
}

void proc_page_init(struct proc_page* p, char* page, off_t off, int count) {
    p->page = page;
    p->len = 0;
    p->begin = 0;
    p->off = off;
    p->count = count;
    p->stopped = 0;
}

void proc_page_printf(struct proc_page* p, const char* fmt, ...) {
    va_list ap;
    int room = (int)PAGE_SIZE - p->len, n;
    if (room <= 1) {
        p->stopped = 1;
        return;
    }
    va_start(ap, fmt);
    n = vsnprintf(p->page + p->len, (size_t)room, fmt, ap);
    va_end(ap);
    if (n < 0)
        n = 0;
    if (n >= room) {
        n = room - 1;
        p->stopped = 1;
    }
    p->len += n;
}

int proc_page_next(struct proc_page* p) {
    off_t pos = p->begin + p->len;
    if (pos < p->off) {
        p->len = 0;
        p->begin = pos;
    }
    if (pos > p->off + p->count)
        p->stopped = 1;
    return p->stopped;
}

int proc_page_done(struct proc_page* p, char** start, int* eof) {
    int n;
    if (!p->stopped)
        *eof = 1;
    *start = p->page + (p->off - p->begin);
    n = p->len - (int)(p->off - p->begin);
    if (n > p->count)
        n = p->count;
    return n < 0 ? 0 : n;
}

EXPORT_SYMBOL(proc_cmd_open);
EXPORT_SYMBOL(proc_cmd_release);
EXPORT_SYMBOL(proc_cmd_read);
EXPORT_SYMBOL(proc_cmd_reply);
EXPORT_SYMBOL(proc_cmd_append);
EXPORT_SYMBOL(proc_cmd_take);
EXPORT_SYMBOL(proc_page_init);
EXPORT_SYMBOL(proc_page_printf);
EXPORT_SYMBOL(proc_page_next);
EXPORT_SYMBOL(proc_page_done);

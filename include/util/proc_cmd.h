/* The command files under /proc/quor (kernel code, knmsmsg): one command per write of
 * at most PROC_CMD_MAX bytes, the reply (or the reason of a failure) read back from
 * the same open file; and the page-at-a-time listings. */
#ifndef QUOR_UTIL_PROC_CMD_H
#define QUOR_UTIL_PROC_CMD_H

#include <linux/fs.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PROC_CMD_REPLY_SIZE 4096
#define PROC_CMD_MAX 1024

struct module;
struct inode;

/* The per-open record of a command file (file->private_data). */
struct proc_cmd_data {
    int readlen;   /* characters of rbuffer */
    char* rbuffer; /* PROC_CMD_REPLY_SIZE bytes */
    void (*on_close)(struct proc_cmd_data* d);
    struct module* owner; /* counts this open as a user */
};

/* Allocates the record and its reply buffer into file->private_data and counts one
 * more user of owner (the file's module, which cannot unload while it is open): 0 or
 * -ENOMEM (nothing kept). */
int proc_cmd_open(struct file* file, struct module* owner);
/* The release operation: frees them (calling on_close first when set), one user less. */
int proc_cmd_release(struct inode* inode, struct file* file);
/* Copies the reply from the file position on: the count copied, 0 at its end, -EINVAL
 * without a buffer, -EFAULT on a fault. */
ssize_t proc_cmd_read(struct file* file, char* buf, size_t count, loff_t* ppos);
/* Replaces the reply, or appends to it, cut to the buffer. */
void proc_cmd_reply(struct proc_cmd_data* d, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void proc_cmd_append(struct proc_cmd_data* d, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

/* The preamble of a command write: refuses a write at a non-zero position (-EINVAL,
 * with its reply); copies at most PROC_CMD_MAX bytes into text (PROC_CMD_MAX + 1
 * bytes; -EFAULT on a fault) and drops one trailing newline; cuts the text at its
 * first newline and splits it at its first blank into *cmd and *args ("Not enough
 * arguments" without one, -EINVAL).  1: a command to run; 0: nothing was written;
 * otherwise the write's (negative) result. */
int proc_cmd_take(struct proc_cmd_data* d, const char* buf, size_t count, loff_t* ppos, char* text,
                  char** cmd, char** args);

/* A listing built into the page of one read_proc call (page, start, off, count, eof):
 * the whole text is walked on every call and only the window [off, off + count) is
 * handed back. */
struct proc_page {
    char* page;
    int len;     /* characters in the page */
    off_t begin; /* offset of the page's first character in the whole listing */
    off_t off;
    int count;
    int stopped; /* the window is full: the walk ends without end-of-file */
};

void proc_page_init(struct proc_page* p, char* page, off_t off, int count);
/* Appends to the page (cut at the page's end, which stops the walk). */
void proc_page_printf(struct proc_page* p, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
/* After each record: empties a page that lies wholly before the window; non-zero when
 * the window is complete and the walk is to stop. */
int proc_page_next(struct proc_page* p);
/* The read_proc result: *start at the window, *eof set when the walk was not stopped. */
int proc_page_done(struct proc_page* p, char** start, int* eof);

#ifdef __cplusplus
}
#endif

#endif

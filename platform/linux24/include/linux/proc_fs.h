/* The /proc tree.  The kernel host serves it through FUSE at $QUOR_ROOT/proc. */
#ifndef _QUOR_LINUX_PROC_FS_H
#define _QUOR_LINUX_PROC_FS_H

#include <asm/atomic.h>
#include <linux/fs.h>
#include <linux/types.h>

/* read_proc(page, start, offset, count, eof, data): the old windowed interface.
 * Either write the whole text at page and leave *start NULL (the reader gets the
 * part from offset on), or write up to count bytes of the text from offset on and
 * point *start at them; set *eof at the end. */
typedef int(read_proc_t)(char* page, char** start, off_t off, int count, int* eof, void* data);
typedef int(write_proc_t)(struct file* file, const char* buffer, unsigned long count, void* data);

struct proc_dir_entry {
    unsigned short namelen;
    const char* name;
    mode_t mode;
    nlink_t nlink;
    uid_t uid;
    gid_t gid;
    unsigned long size;
    struct file_operations* proc_fops;
    read_proc_t* read_proc;
    write_proc_t* write_proc;
    struct module* owner; /* pinned while the entry is open */
    struct proc_dir_entry *next, *parent, *subdir;
    void* data;
    atomic_t count;
    int deleted;
};

QUOR_KAPI_BEGIN
extern struct proc_dir_entry proc_root;

struct proc_dir_entry* proc_mkdir(const char* name, struct proc_dir_entry* parent);
/* mode without permission bits gives a file readable by all. */
struct proc_dir_entry* create_proc_entry(const char* name, mode_t mode,
                                         struct proc_dir_entry* parent);
struct proc_dir_entry* create_proc_read_entry(const char* name, mode_t mode,
                                              struct proc_dir_entry* parent, read_proc_t* read_proc,
                                              void* data);
void remove_proc_entry(const char* name, struct proc_dir_entry* parent);
QUOR_KAPI_END

#define PDE(inode) ((struct proc_dir_entry*)((inode)->u.generic_ip))

#endif

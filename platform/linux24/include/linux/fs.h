/* Files and file operations, as /proc uses them. */
#ifndef _QUOR_LINUX_FS_H
#define _QUOR_LINUX_FS_H

#include <linux/types.h>
#include <linux/wait.h>
#include <sys/stat.h>

#ifndef S_IRUGO
#define S_IRWXUGO (S_IRWXU | S_IRWXG | S_IRWXO)
#define S_IALLUGO (S_ISUID | S_ISGID | S_ISVTX | S_IRWXUGO)
#define S_IRUGO (S_IRUSR | S_IRGRP | S_IROTH)
#define S_IWUGO (S_IWUSR | S_IWGRP | S_IWOTH)
#define S_IXUGO (S_IXUSR | S_IXGRP | S_IXOTH)
#endif

struct module;
struct proc_dir_entry;

struct inode {
    unsigned long i_ino;
    mode_t i_mode;
    union {
        void* generic_ip; /* the proc_dir_entry of a /proc inode */
    } u;
};

struct file {
    loff_t f_pos;
    unsigned int f_flags;
    unsigned int f_mode;
    void* private_data; /* per-open data of the file's operations */
    struct inode* f_inode;
};

struct poll_table_struct;

struct file_operations {
    struct module* owner;
    loff_t (*llseek)(struct file*, loff_t, int);
    ssize_t (*read)(struct file*, char*, size_t, loff_t*);
    ssize_t (*write)(struct file*, const char*, size_t, loff_t*);
    unsigned int (*poll)(struct file*, struct poll_table_struct*);
    int (*ioctl)(struct inode*, struct file*, unsigned int, unsigned long);
    int (*open)(struct inode*, struct file*);
    int (*flush)(struct file*);
    int (*release)(struct inode*, struct file*);
};

#define FMODE_READ 1
#define FMODE_WRITE 2

#endif

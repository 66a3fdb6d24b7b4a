/* kcounters: /proc/quor/kcounters/counters lists the kernel's event counters and its
 * counter array (a snapshot taken at open) and resets them ("reset all", or "reset"
 * with a counter's name). */
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/quor_kcounters.h>
#include <linux/string.h>

#include "util/proc_cmd.h"
#include "util/quor_proc.h"

MODULE_DESCRIPTION("Kernel event counters: /proc/quor/kcounters/counters");
MODULE_LICENSE("Proprietary");

static struct proc_dir_entry *kcounters_dir, *kcounters_file;
static struct file_operations kcounters_fops;

static int kcounters_proc_config_open(struct inode* inode, struct file* file) {
    struct proc_cmd_data* d;
    int i;
    (void)inode;
    if (proc_cmd_open(file, THIS_MODULE) != 0)
        return -ENOMEM;
    d = (struct proc_cmd_data*)file->private_data;
    proc_cmd_reply(d, "Name%28sValue\n----%28s-----\n", "", "");
    for (i = 0; i < g_quor_kcounters_last; i++)
        proc_cmd_append(d, "%-48s%ld\n", g_quor_kcounters_table[i].tag,
                        (long)g_quor_kcounters_table[i].value);
    proc_cmd_append(d, "\n\nArray name: %s, size %d\n\n", g_quor_kcounters_array_name.tag,
                    (int)g_quor_kcounters_array_name.curr_size);
    /* The array's lines are cut where the buffer ends. */
    for (i = 0; i < (int)g_quor_kcounters_array_name.curr_size; i++)
        proc_cmd_append(d, "  %d: %ld\n", i, (long)g_quor_kcounters_array_ptr[i]);
    return 0;
}

static ssize_t kcounters_proc_config_write(struct file* file, const char* buf, size_t count,
                                           loff_t* ppos) {
    struct proc_cmd_data* d = (struct proc_cmd_data*)file->private_data;
    char text[PROC_CMD_MAX + 1];
    char *cmd, *args;
    int i, r = proc_cmd_take(d, buf, count, ppos, text, &cmd, &args);
    if (r != 1)
        return r;
    if (strcmp(cmd, "reset") != 0) {
        proc_cmd_reply(d, "Unknown command '%s %s'\n", cmd, args);
        return -EINVAL;
    }
    if (strcmp(args, "all") == 0) {
        for (i = g_quor_kcounters_last - 1; i >= 0; i--)
            g_quor_kcounters_table[i].value = 0;
        for (i = 0; i < (int)g_quor_kcounters_array_name.curr_size; i++)
            g_quor_kcounters_array_ptr[i] = 0;
        proc_cmd_reply(d, "Reset all values.\n");
        return (ssize_t)count;
    }
    for (i = 0; i < g_quor_kcounters_last; i++) {
        if (strcmp(g_quor_kcounters_table[i].tag, args) == 0) {
            g_quor_kcounters_table[i].value = 0;
            proc_cmd_reply(d, "Reset value of %s.\n", args);
            return (ssize_t)count;
        }
    }
    proc_cmd_reply(d, "Counter %s not found.\n", args);
    return -EINVAL;
}

void kcounters_proc_cleanup(void) {
    if (kcounters_file)
        remove_proc_entry("counters", kcounters_dir);
    if (kcounters_dir)
        remove_proc_entry("kcounters", g_proc_quor);
    kcounters_file = kcounters_dir = NULL;
}

int kcounters_proc_init(void) {
    kcounters_dir = proc_mkdir("kcounters", g_proc_quor);
    if (kcounters_dir)
        kcounters_file = create_proc_entry("counters", S_IFREG, kcounters_dir);
    if (!kcounters_file) {
        kcounters_proc_cleanup();
        return -ENOBUFS;
    }
    kcounters_file->mode = S_IFREG; /* no permission bits: only the superuser opens it */
    kcounters_file->uid = 0;
    kcounters_file->gid = 0;
    kcounters_fops.owner = THIS_MODULE;
    kcounters_fops.open = kcounters_proc_config_open;
    kcounters_fops.read = proc_cmd_read;
    kcounters_fops.write = kcounters_proc_config_write;
    kcounters_fops.release = proc_cmd_release;
    kcounters_file->proc_fops = &kcounters_fops;
    return 0;
}

static int __init kcounters_module_init(void) {
    if (kcounters_proc_init() != 0) {
        printk(KERN_ERR
               "kcounters_module_init"
               "can't create entry in proc filesystem!\n");
        return 1;
    }
    return 0;
}

static void __exit kcounters_module_exit(void) {
    kcounters_proc_cleanup();
}

module_init(kcounters_module_init);
module_exit(kcounters_module_exit);

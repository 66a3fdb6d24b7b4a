/* The /proc/quor directory. */
#include <linux/errno.h>
#include <linux/module.h>
#include <linux/proc_fs.h>

#include "util/quor_proc.h"

struct proc_dir_entry* g_proc_quor;

int quor_proc_init(void) {
    g_proc_quor = proc_mkdir("quor", NULL);
    return g_proc_quor ? 0 : -ENOBUFS;
}

void quor_proc_exit(void) {
    if (g_proc_quor)
        remove_proc_entry("quor", NULL);
    g_proc_quor = NULL;
}

EXPORT_SYMBOL(g_proc_quor);

/* The /proc/quor directory that every kernel module of the system creates its files
 * under (made by knmsmsg). */
#ifndef QUOR_UTIL_QUOR_PROC_H
#define QUOR_UTIL_QUOR_PROC_H

#include <linux/proc_fs.h>

#ifdef __cplusplus
extern "C" {
#endif

extern struct proc_dir_entry* g_proc_quor;

/* Creates /proc/quor: 0, or -ENOBUFS. */
int quor_proc_init(void);
void quor_proc_exit(void);

/* Runs "/bin/sh a1 a2 ..." (the list ends at the first NULL; a1 NULL: nothing) with a
 * fixed environment; waits for it except in interrupt or bottom-half context. */
void run_shell_script(char* a1, char* a2, char* a3, char* a4, char* a5);

#ifdef __cplusplus
}
#endif

#endif

#ifndef _QUOR_LINUX_KMOD_H
#define _QUOR_LINUX_KMOD_H

#include <linux/types.h>

QUOR_KAPI_BEGIN
/* Executes the program path with argv and exactly the environment envp, in place of
 * the calling kernel thread: returns 0 once the program has ended, or a negative
 * errno when it could not be executed. */
int exec_usermodehelper(char* path, char** argv, char** envp);
QUOR_KAPI_END

#endif

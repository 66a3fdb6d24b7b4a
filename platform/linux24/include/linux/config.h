#ifndef _QUOR_LINUX_CONFIG_H
#define _QUOR_LINUX_CONFIG_H
/* The kernel host is a uniprocessor build without module versions. */
#endif

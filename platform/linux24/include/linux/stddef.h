#ifndef _QUOR_LINUX_STDDEF_H
#define _QUOR_LINUX_STDDEF_H
#include <stddef.h>
#endif

#ifndef _QUOR_LINUX_STRING_H
#define _QUOR_LINUX_STRING_H
#include <string.h>
#include <strings.h>
#define strnicmp strncasecmp
#endif

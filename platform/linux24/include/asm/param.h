#ifndef _QUOR_ASM_PARAM_H
#define _QUOR_ASM_PARAM_H
#include_next <asm/param.h>
#undef HZ
#define HZ 100
#endif

/* Modules: use counts, parameters and exported symbols.
 *
 * A module is a shared object that the kernel host loads like insmod.  Its symbols
 * are hidden except those it exports with EXPORT_SYMBOL, which the modules loaded
 * after it link against. */
#ifndef _QUOR_LINUX_MODULE_H
#define _QUOR_LINUX_MODULE_H

#include <asm/atomic.h>
#include <linux/init.h>
#include <linux/types.h>

struct module;

QUOR_KAPI_BEGIN
/* The module this code belongs to (set by the host before the module's init runs). */
extern struct module* __quor_this_module __attribute__((visibility("hidden")));

void __quor_mod_inc_use_count(struct module* mod);
void __quor_mod_dec_use_count(struct module* mod);
int __quor_mod_use_count(struct module* mod);
int try_inc_mod_count(struct module* mod);
const char* __quor_mod_name(struct module* mod);

/* Records a load-time parameter of the module being loaded. */
void __quor_mod_register_param(const char* name, const char* type, void* addr);
void __quor_mod_register_param_desc(const char* name, const char* desc);
QUOR_KAPI_END

#define THIS_MODULE (__quor_this_module)
#define MOD_INC_USE_COUNT __quor_mod_inc_use_count(THIS_MODULE)
#define MOD_DEC_USE_COUNT __quor_mod_dec_use_count(THIS_MODULE)
#define MOD_IN_USE (__quor_mod_use_count(THIS_MODULE) != 0)
#define __MOD_INC_USE_COUNT(mod) __quor_mod_inc_use_count(mod)
#define __MOD_DEC_USE_COUNT(mod) __quor_mod_dec_use_count(mod)
#define GET_USE_COUNT(mod) __quor_mod_use_count(mod)
#define SET_MODULE_OWNER(some_struct)       \
    do {                                    \
        (some_struct)->owner = THIS_MODULE; \
    } while (0)

#define EXPORT_SYMBOL(sym) extern __typeof__(sym) sym __attribute__((visibility("default")))
#define EXPORT_SYMBOL_NOVERS(sym) EXPORT_SYMBOL(sym)
#define EXPORT_SYMBOL_GPL(sym) EXPORT_SYMBOL(sym)
#define EXPORT_NO_SYMBOLS

#define __QUOR_CAT2(a, b) a##b
#define __QUOR_CAT(a, b) __QUOR_CAT2(a, b)

/* MODULE_PARM(var, type): type "b" byte, "h" short, "i" int, "l" long, "s" string. */
#define MODULE_PARM(var, type)                                                     \
    __attribute__((constructor)) static void __QUOR_CAT(__quor_parm_, var)(void) { \
        __quor_mod_register_param(#var, type, (void*)&(var));                      \
    }
#define MODULE_PARM_DESC(var, desc)                                                     \
    __attribute__((constructor)) static void __QUOR_CAT(__quor_parm_desc_, var)(void) { \
        __quor_mod_register_param_desc(#var, desc);                                     \
    }
#define MODULE_LICENSE(x)
#define MODULE_AUTHOR(x)
#define MODULE_DESCRIPTION(x)
#define MODULE_SUPPORTED_DEVICE(x)

#endif

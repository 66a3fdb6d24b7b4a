/* Linked into every kernel module: the module's own THIS_MODULE, set by the host
 * before the module's init runs. */
#include <linux/module.h>

struct module* __quor_this_module;

void __quor_kmod_bind(struct module* mod) __attribute__((visibility("default")));
void __quor_kmod_bind(struct module* mod) {
    __quor_this_module = mod;
}

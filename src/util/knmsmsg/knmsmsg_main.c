/* knmsmsg: the kernel utilities every other module of the system builds on, and the
 * kernel build of the management message codec (its exports: knmsmsg_codec_exports.h,
 * generated from the record schema). */
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>

#include "util/quor_proc.h"

MODULE_DESCRIPTION(
    "Kernel utilities: /proc/quor, hash table, block allocator, script runner, message codec");
MODULE_LICENSE("Proprietary");

static int __init knmsmsg_init(void) {
    return quor_proc_init();
}

static void __exit knmsmsg_exit(void) {
    quor_proc_exit();
}

module_init(knmsmsg_init);
module_exit(knmsmsg_exit);

/* The appliance kernel's own /proc files, which the real appliance's patched kernel
 * serves and the kernel host does not: one table of writable entries, each holding the
 * last line written to it (a check decides which lines it takes) and reading it back
 * followed by a newline; an entry may also apply the line to the kernel (a setting
 * of the kernel host, or the test hooks that announce a crash dump, set a counter and
 * make force_frag refuse).  Loaded after knmsmsg by the tests and the demo. */
#include <linux/errno.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/notifier.h>
#include <linux/proc_fs.h>
#include <linux/quor_debugp.h>
#include <linux/quor_kcounters.h>
#include <linux/quor_udp_bcast.h>
#include <linux/string.h>

#include <net/ip.h>

#include <asm/page.h>
#include <asm/uaccess.h>

#define APPLIANCE_VALUE_SIZE 64

struct appliance_file {
    const char* dir; /* below /proc; made when missing */
    const char* name;
    /* 0 when the line (its newline removed) is taken, else why it is not. */
    const char* (*check)(const char* line);
    char value[APPLIANCE_VALUE_SIZE];
    /* Applies a line taken (null: only kept); its setting, if any. */
    void (*apply)(struct appliance_file* f, const char* line);
    int* setting;
};

/* A switch of the patched kernel: "0" or "1". */
static const char* check_switch(const char* line) {
    if ((line[0] == '0' || line[0] == '1') && line[1] == 0)
        return 0;
    return "expected 0 or 1";
}

/* A decimal number of at most 9 digits, at least 0. */
static const char* check_number(const char* line) {
    int i;
    for (i = 0; line[i]; i++)
        if (line[i] < '0' || line[i] > '9' || i >= 9)
            return "expected a number";
    return i ? 0 : "expected a number";
}

/* "begin" or "end": the crash-dump announcement. */
static const char* check_dump(const char* line) {
    if (strcmp(line, "begin") == 0 || strcmp(line, "end") == 0)
        return 0;
    return "expected begin or end";
}

/* "INDEX VALUE": a counter of the kernel's table (a test hook). */
static const char* check_counter(const char* line) {
    char* end;
    unsigned long i = simple_strtoul(line, &end, 10);
    if (end == line || *end != ' ' || i >= g_quor_kcounters_last)
        return "expected a counter index and a value";
    simple_strtol(end + 1, &end, 10);
    return *end ? "expected a counter index and a value" : 0;
}

static void apply_counter(struct appliance_file* f, const char* line) {
    char* end;
    unsigned long i = simple_strtoul(line, &end, 10);
    (void)f;
    g_quor_kcounters_table[i].value = (s32)simple_strtol(end + 1, NULL, 10);
}

static void apply_setting(struct appliance_file* f, const char* line) {
    *f->setting = (int)simple_strtoul(line, NULL, 10);
}

/* Tells the crash-dump chain that a dump begins or has ended (a test hook). */
static void apply_dump(struct appliance_file* f, const char* line) {
    (void)f;
    notifier_call_chain(&dump_notifier_list, line[0] == 'b' ? DUMP_BEGIN : DUMP_END, NULL);
}

static struct appliance_file appliance_files[] = {
    {"sys/net/core", "quor_mod_zeronet", check_switch, "0", 0, 0},
    {"sys/net/core", "quor_allow_udp_broadcast_up", check_switch, "", apply_setting,
     &g_quor_allow_udp_broadcast_up},
    {"sys/net/core", "quor_allow_udp_broadcast_down", check_switch, "", apply_setting,
     &g_quor_allow_udp_broadcast_down},
    {"sys/net/core", "netdev_quor_debugp_level", check_number, "", apply_setting,
     &netdev_quor_debugp_level},
    {"sys/net/core", "message_cost", check_number, "", apply_setting, &net_msg_cost},
    {"sys/net/core", "message_burst", check_number, "", apply_setting, &net_msg_burst},
    {"sys/kernel", "quor_dump_notify", check_dump, "", apply_dump, 0},
    {"sys/kernel", "quor_kcounter_set", check_counter, "", apply_counter, 0},
    {"sys/kernel", "quor_force_frag_refuse", check_switch, "", apply_setting,
     &quor_force_frag_refuse},
};
#define APPLIANCE_FILES (sizeof appliance_files / sizeof appliance_files[0])

/* The UDP broadcast port lists (udp_bcast.c). */
int udp_bcast_init(void);
void udp_bcast_exit(void);

/* The directories this module made, to remove at unload (deepest first). */
static const char* made_dirs[8];
static int made_count;

static int appliance_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    struct appliance_file* f = (struct appliance_file*)data;
    int len = snprintf(page, PAGE_SIZE, "%s\n", f->value);
    (void)start, (void)off, (void)count;
    *eof = 1;
    return len;
}

static int appliance_write(struct file* file, const char* buffer, unsigned long count, void* data) {
    struct appliance_file* f = (struct appliance_file*)data;
    char line[APPLIANCE_VALUE_SIZE];
    unsigned long n = count;
    const char* why;
    (void)file;
    if (n >= sizeof line) {
        printk(KERN_WARNING "appliance: /proc/%s/%s: line too long\n", f->dir, f->name);
        return -EINVAL;
    }
    if (copy_from_user(line, buffer, n))
        return -EFAULT;
    line[n] = 0;
    if (n > 0 && line[n - 1] == '\n')
        line[n - 1] = 0;
    why = f->check ? f->check(line) : 0;
    if (why) {
        printk(KERN_WARNING "appliance: /proc/%s/%s: %s\n", f->dir, f->name, why);
        return -EINVAL;
    }
    strcpy(f->value, line);
    if (f->apply)
        f->apply(f, line);
    return (int)count;
}

/* Makes each missing directory of dir ("a/b/c": a, a/b, a/b/c). */
static void make_dirs(const char* dir) {
    static char paths[8][64];
    size_t i, len = strlen(dir);
    for (i = 1; i <= len; i++) {
        if (i < len && dir[i] != '/')
            continue;
        if (made_count >= 8 || i >= sizeof paths[0])
            return;
        memcpy(paths[made_count], dir, i);
        paths[made_count][i] = 0;
        if (proc_mkdir(paths[made_count], NULL))
            made_dirs[made_count] = paths[made_count], made_count++;
    }
}

static void remove_all(size_t files) {
    char path[128];
    size_t i;
    for (i = 0; i < files; i++) {
        snprintf(path, sizeof path, "%s/%s", appliance_files[i].dir, appliance_files[i].name);
        remove_proc_entry(path, NULL);
    }
    while (made_count > 0)
        remove_proc_entry(made_dirs[--made_count], NULL);
}

static int __init appliance_init(void) {
    char path[128];
    size_t i;
    for (i = 0; i < APPLIANCE_FILES; i++) {
        struct appliance_file* f = &appliance_files[i];
        struct proc_dir_entry* e;
        make_dirs(f->dir);
        snprintf(path, sizeof path, "%s/%s", f->dir, f->name);
        e = create_proc_entry(path, S_IFREG | S_IRUGO | S_IWUSR, NULL);
        if (!e) {
            printk(KERN_ERR "appliance: cannot make /proc/%s\n", path);
            remove_all(i);
            return -ENOMEM;
        }
        e->read_proc = appliance_read;
        e->write_proc = appliance_write;
        e->data = f;
        if (f->setting)
            snprintf(f->value, sizeof f->value, "%d", *f->setting);
    }
    if (udp_bcast_init() != 0) {
        printk(KERN_ERR "appliance: cannot make /proc/quor/udp_bcast_allow_ports\n");
        remove_all(APPLIANCE_FILES);
        return -ENOMEM;
    }
    return 0;
}

static void __exit appliance_exit(void) {
    udp_bcast_exit();
    remove_all(APPLIANCE_FILES);
}

module_init(appliance_init);
module_exit(appliance_exit);
MODULE_LICENSE("GPL");

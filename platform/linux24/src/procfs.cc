// The /proc tree of the kernel layer and its FUSE server at $QUOR_ROOT/proc.
//
// Directory entries are the kernel's proc_dir_entry records.  A FUSE request enters
// the kernel (takes the processor) as the process that made it, then calls the
// entry's file operations or its read_proc/write_proc.  Each open has its own
// struct file, so file operations keep per-open data in private_data; one write is
// one call of the write operation, and its negative result is the writer's errno.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/sched.h>
#include <linux24/khost.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "util/quor_root.h"

using Quor::Khost::KernelSection;

extern "C" {
struct proc_dir_entry proc_root = {0,
                                   "",
                                   S_IFDIR | S_IRUGO | S_IXUGO,
                                   2,
                                   0,
                                   0,
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   ATOMIC_INIT(1),
                                   0};
}

namespace {

constexpr int kProcBlockSize = 3072;  // what one read_proc call may produce

proc_dir_entry* FindChild(proc_dir_entry* dir, const char* name, size_t len) {
    for (proc_dir_entry* de = dir->subdir; de; de = de->next) {
        if (de->namelen == len && memcmp(de->name, name, len) == 0)
            return de;
    }
    return nullptr;
}

// Splits "a/b/c" below parent into the directory of c and the name c.
proc_dir_entry* ParentOf(const char* name, proc_dir_entry* parent, const char** last) {
    proc_dir_entry* dir = parent ? parent : &proc_root;
    const char* p = name;
    const char* slash;
    while ((slash = strchr(p, '/')) != nullptr) {
        dir = FindChild(dir, p, (size_t)(slash - p));
        if (!dir || !S_ISDIR(dir->mode))
            return nullptr;
        p = slash + 1;
    }
    *last = p;
    return dir;
}

proc_dir_entry* NewEntry(const char* name, mode_t mode, proc_dir_entry* parent) {
    const char* last = nullptr;
    proc_dir_entry* dir = ParentOf(name, parent, &last);
    if (!dir || !*last || FindChild(dir, last, strlen(last)))
        return nullptr;
    auto* de = static_cast<proc_dir_entry*>(calloc(1, sizeof(proc_dir_entry)));
    if (!de)
        return nullptr;
    de->name = strdup(last);
    de->namelen = (unsigned short)strlen(last);
    de->mode = mode;
    de->nlink = S_ISDIR(mode) ? 2 : 1;
    de->owner = QuorInitializingModule();
    atomic_set(&de->count, 1);
    de->parent = dir;
    de->next = dir->subdir;
    dir->subdir = de;
    return de;
}

void Unpin(proc_dir_entry* de) {
    if (atomic_dec_and_test(&de->count)) {
        free(const_cast<char*>(de->name));
        free(de);
    }
}

proc_dir_entry* Lookup(const char* path) {
    if (!path)
        return nullptr;
    proc_dir_entry* de = &proc_root;
    const char* p = path;
    while (*p) {
        while (*p == '/')
            p++;
        if (!*p)
            break;
        const char* end = strchr(p, '/');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        de = FindChild(de, p, len);
        if (!de)
            return nullptr;
        p += len;
    }
    return de;
}

// The old windowed read: read_proc produces the text around the file position.
ssize_t WindowRead(proc_dir_entry* de, char* out, size_t nbytes, loff_t* ppos) {
    std::vector<char> page(4096);
    ssize_t total = 0;
    int eof = 0;
    while (nbytes > 0 && !eof) {
        int count = (int)(nbytes < (size_t)kProcBlockSize ? nbytes : (size_t)kProcBlockSize);
        char* start = nullptr;
        int n = de->read_proc(page.data(), &start, (off_t)*ppos, count, &eof, de->data);
        if (n < 0) {
            if (total == 0)
                total = n;
            break;
        }
        if (!start) {  // the whole text was written at the page: take the window
            if (n <= *ppos)
                break;
            start = page.data() + *ppos;
            n -= (int)*ppos;
            if (n > count)
                n = count;
            memcpy(out, start, (size_t)n);
            *ppos += n;
        } else if (start < page.data()) {  // start carries the position advance itself
            if (n > count)
                n = count;
            memcpy(out, page.data(), (size_t)n);
            *ppos += (loff_t)(unsigned long)start;
        } else {
            if (n > count)
                n = count;
            if (start + n > page.data() + page.size())
                n = (int)(page.data() + page.size() - start);
            memcpy(out, start, (size_t)n);
            *ppos += n;
        }
        if (n == 0)
            break;
        out += n;
        nbytes -= (size_t)n;
        total += n;
    }
    return total;
}

// One open of a /proc file.
struct OpenFile {
    proc_dir_entry* de;
    struct module* owner;
    struct file file {};
    struct inode inode {};
    loff_t host_pos = 0;  // where the host kernel believes this file's position is
};

// Positions: the host kernel moves a file's position after every write, the kernel
// layer's files do not (a command file answers at position 0 after a write).  A
// request at the position the host kernel reached by our own results continues
// with the layer's position; any other offset is an explicit seek.
void SyncPosition(OpenFile* of, off_t offset) {
    if (offset != of->host_pos) {
        of->file.f_pos = offset;
        of->host_pos = offset;
    }
}

struct RequestTask {
    task_struct task;
    RequestTask() {
        fuse_context* ctx = fuse_get_context();
        Quor::Khost::FillProcessTask(&task, ctx->pid, ctx->uid, ctx->gid, ctx->uid == 0);
        Quor::Khost::SetCurrentTask(&task);
    }
    ~RequestTask() { Quor::Khost::SetCurrentTask(nullptr); }
};

time_t g_mount_time;

void* ProcInit(fuse_conn_info*, fuse_config* cfg) {
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->use_ino = 0;
    cfg->nullpath_ok = 1;
    return nullptr;
}

// The entry of a request: the open file's (the host kernel names no path for calls
// on an open file, nullpath_ok) or the path's.
proc_dir_entry* EntryOf(const char* path, fuse_file_info* fi) {
    if (fi && fi->fh)
        return reinterpret_cast<OpenFile*>(fi->fh)->de;
    return path ? Lookup(path) : nullptr;
}

int ProcGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    KernelSection k;
    proc_dir_entry* de = EntryOf(path, fi);
    if (!de)
        return -ENOENT;
    memset(st, 0, sizeof *st);
    st->st_mode = de->mode;
    st->st_nlink = de->nlink;
    st->st_uid = de->uid;
    st->st_gid = de->gid;
    st->st_size = (off_t)de->size;
    st->st_atime = st->st_mtime = st->st_ctime = g_mount_time;
    return 0;
}

// A directory's open pins its entry; readdir lists the entry's children as they are
// at each call.
int ProcOpendir(const char* path, fuse_file_info* fi) {
    KernelSection k;
    proc_dir_entry* de = path ? Lookup(path) : nullptr;
    if (!de)
        return -ENOENT;
    if (!S_ISDIR(de->mode))
        return -ENOTDIR;
    auto* of = new OpenFile;
    of->de = de;
    of->owner = nullptr;
    atomic_inc(&de->count);
    fi->fh = (uint64_t)(uintptr_t)of;
    return 0;
}

int ProcReaddir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info* fi,
                fuse_readdir_flags) {
    KernelSection k;
    proc_dir_entry* de = EntryOf(path, fi);
    if (!de)
        return -ENOENT;
    if (!S_ISDIR(de->mode))
        return -ENOTDIR;
    filler(buf, ".", nullptr, 0, (fuse_fill_dir_flags)0);
    filler(buf, "..", nullptr, 0, (fuse_fill_dir_flags)0);
    for (proc_dir_entry* c = de->subdir; c; c = c->next)
        filler(buf, c->name, nullptr, 0, (fuse_fill_dir_flags)0);
    return 0;
}

int ProcReleasedir(const char*, fuse_file_info* fi) {
    KernelSection k;
    auto* of = reinterpret_cast<OpenFile*>(fi->fh);
    if (of) {
        Unpin(of->de);
        delete of;
    }
    return 0;
}

int ProcOpen(const char* path, fuse_file_info* fi) {
    RequestTask t;
    KernelSection k;
    proc_dir_entry* de = Lookup(path);
    if (!de)
        return -ENOENT;
    if (S_ISDIR(de->mode))
        return -EISDIR;
    auto* of = new OpenFile;
    of->de = de;
    atomic_inc(&de->count);
    of->owner = de->proc_fops && de->proc_fops->owner ? de->proc_fops->owner : de->owner;
    try_inc_mod_count(of->owner);  // the module stays loaded while its file is open
    of->inode.i_ino = (unsigned long)(uintptr_t)de;
    of->inode.i_mode = de->mode;
    of->inode.u.generic_ip = de;
    of->file.f_flags = (unsigned)fi->flags;
    of->file.f_mode = ((fi->flags & O_ACCMODE) != O_WRONLY ? FMODE_READ : 0) |
                      ((fi->flags & O_ACCMODE) != O_RDONLY ? FMODE_WRITE : 0);
    of->file.f_inode = &of->inode;
    if (de->proc_fops && de->proc_fops->open) {
        int rc = de->proc_fops->open(&of->inode, &of->file);
        if (rc < 0) {
            __quor_mod_dec_use_count(of->owner);
            Unpin(de);
            delete of;
            return rc;
        }
    }
    fi->fh = (uint64_t)(uintptr_t)of;
    fi->direct_io = 1;
    return 0;
}

int ProcRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    RequestTask t;
    KernelSection k;
    auto* of = reinterpret_cast<OpenFile*>(fi->fh);
    if (!of)
        return -EBADF;
    SyncPosition(of, offset);
    proc_dir_entry* de = of->de;
    ssize_t n;
    if (de->proc_fops && de->proc_fops->read) {
        n = de->proc_fops->read(&of->file, buf, size, &of->file.f_pos);
    } else if (!de->proc_fops && de->read_proc) {
        n = WindowRead(de, buf, size, &of->file.f_pos);
    } else {
        n = -EINVAL;
    }
    if (n > 0)
        of->host_pos += n;
    return (int)n;
}

int ProcWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    RequestTask t;
    KernelSection k;
    auto* of = reinterpret_cast<OpenFile*>(fi->fh);
    if (!of)
        return -EBADF;
    SyncPosition(of, offset);
    proc_dir_entry* de = of->de;
    ssize_t n;
    if (de->proc_fops && de->proc_fops->write) {
        n = de->proc_fops->write(&of->file, buf, size, &of->file.f_pos);
    } else if (de->proc_fops) {
        n = -EINVAL;  // file operations without a write
    } else if (de->write_proc) {
        n = de->write_proc(&of->file, buf, size, de->data);
    } else {
        n = -EIO;  // a read_proc file
    }
    if (n > 0)
        of->host_pos += n;
    return (int)n;
}

// A /proc file has no size to change: truncating it (as a shell's ">" does) is
// accepted and changes nothing.
int ProcTruncate(const char* path, off_t, fuse_file_info* fi) {
    KernelSection k;
    proc_dir_entry* de = EntryOf(path, fi);
    if (!de)
        return -ENOENT;
    return S_ISDIR(de->mode) ? -EISDIR : 0;
}

// Mode and owner changes are kept in the entry, as the kernel's /proc keeps them; the
// host kernel has checked the caller's right to make them.
int ProcChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    KernelSection k;
    proc_dir_entry* de = EntryOf(path, fi);
    if (!de)
        return -ENOENT;
    de->mode = (de->mode & S_IFMT) | (mode & 07777);
    return 0;
}

int ProcChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    KernelSection k;
    proc_dir_entry* de = EntryOf(path, fi);
    if (!de)
        return -ENOENT;
    if (uid != (uid_t)-1)
        de->uid = uid;
    if (gid != (gid_t)-1)
        de->gid = gid;
    return 0;
}

// /proc keeps no times of its own (every entry shows the mount's).
int ProcUtimens(const char* path, const timespec*, fuse_file_info* fi) {
    KernelSection k;
    return EntryOf(path, fi) ? 0 : -ENOENT;
}

// The tree holds only what the modules create: every name operation is refused as the
// kernel refuses it on a directory without the operation (create with EACCES, the
// others with EPERM).
int ProcCreate(const char*, mode_t, fuse_file_info*) {
    return -EACCES;
}
int ProcMknod(const char*, mode_t, dev_t) {
    return -EPERM;
}
int ProcMkdir(const char*, mode_t) {
    return -EPERM;
}
int ProcRemove(const char*) {
    return -EPERM;
}
int ProcRename(const char*, const char*, unsigned int) {
    return -EPERM;
}
int ProcLink(const char*, const char*) {
    return -EPERM;
}
int ProcReadlink(const char*, char*, size_t) {
    return -EINVAL;  // nothing here is a symbolic link
}
int ProcFsync(const char*, int, fuse_file_info*) {
    return -EINVAL;  // nothing to write back
}
int ProcIoctl(const char*, int, void*, fuse_file_info*, unsigned int, void*) {
    return -ENOTTY;
}

int ProcRelease(const char*, fuse_file_info* fi) {
    RequestTask t;
    KernelSection k;
    auto* of = reinterpret_cast<OpenFile*>(fi->fh);
    if (!of)
        return 0;
    if (of->de->proc_fops && of->de->proc_fops->release)
        of->de->proc_fops->release(&of->inode, &of->file);
    __quor_mod_dec_use_count(of->owner);
    Unpin(of->de);
    delete of;
    return 0;
}

int ModulesRead(char* page, char** start, off_t off, int count, int* eof, void*) {
    std::string text;
    for (auto& [name, uses] : Quor::Khost::LoadedModules()) {
        char line[128];
        snprintf(line, sizeof line, "%-20s %4d\n", name.c_str(), uses);
        text += line;
    }
    if ((size_t)off >= text.size()) {
        *eof = 1;
        return 0;
    }
    size_t n = std::min(text.size() - (size_t)off, (size_t)count);
    memcpy(page, text.data() + off, n);
    *start = page;
    if (off + n >= text.size())
        *eof = 1;
    return (int)n;
}

struct fuse* g_fuse = nullptr;
std::thread g_loop;
std::string g_mount_dir;
// The number of the FUSE connection behind the mount (the minor of its device), or -1.
long g_connection = -1;

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() + 0 && isdigit((unsigned char)s[i + 1])) {
            out += (char)strtol(s.substr(i + 1, 3).c_str(), nullptr, 8);
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The device ("major:minor") of the topmost mount on dir in this mount namespace, or "".
std::string MountDevice(const std::string& dir) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line, found;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        fields >> id >> parent >> dev >> root >> point;
        if (Unescape(point) == dir)
            found = dev;
    }
    return found;
}

bool IsMountPoint(const std::string& dir) {
    return !MountDevice(dir).empty();
}

bool WriteAbort(const std::string& connections) {
    std::string path = connections + "/" + std::to_string(g_connection) + "/abort";
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd, "1", 1) == 1;
    close(fd);
    return ok;
}

// Ends the FUSE connection of the mount from the kernel's side: every request pending or
// to come fails, and the workers' reads of the session return, whoever still has a copy
// of the mount.  Through the FUSE control file system, mounted for the moment on a folder
// of the root when the machine has it nowhere.
void AbortConnection() {
    if (g_connection < 0 || WriteAbort("/sys/fs/fuse/connections"))
        return;
    char dir[PATH_MAX];
    snprintf(dir, sizeof dir, "%s", Quor::QuorPath("/var/run/khost-fusectl.XXXXXX").c_str());
    if (!mkdtemp(dir))
        return;
    if (mount("fusectl", dir, "fusectl", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0) {
        if (!WriteAbort(dir))
            printk(KERN_WARNING "khost: cannot abort FUSE connection %ld\n", g_connection);
        umount2(dir, MNT_DETACH);
    }
    rmdir(dir);
}

// The absolute, symlink-free form of dir, also when dir itself is a dead mount.
std::string Canonical(const std::string& dir) {
    size_t slash = dir.find_last_of('/');
    std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    std::string base = slash == std::string::npos ? dir : dir.substr(slash + 1);
    char* real = realpath(parent.c_str(), nullptr);
    if (!real)
        return dir;
    std::string out = std::string(real) + (std::string(real) == "/" ? "" : "/") + base;
    free(real);
    return out;
}

}  // namespace

extern "C" {

struct proc_dir_entry* proc_mkdir(const char* name, struct proc_dir_entry* parent) {
    KernelSection k;
    return NewEntry(name, S_IFDIR | S_IRUGO | S_IXUGO, parent);
}

struct proc_dir_entry* create_proc_entry(const char* name, mode_t mode,
                                         struct proc_dir_entry* parent) {
    KernelSection k;
    if (S_ISDIR(mode)) {
        if ((mode & S_IALLUGO) == 0)
            mode |= S_IRUGO | S_IXUGO;
    } else {
        if ((mode & S_IFMT) == 0)
            mode |= S_IFREG;
        if ((mode & S_IALLUGO) == 0)
            mode |= S_IRUGO;
    }
    return NewEntry(name, mode, parent);
}

struct proc_dir_entry* create_proc_read_entry(const char* name, mode_t mode,
                                              struct proc_dir_entry* parent, read_proc_t* read_proc,
                                              void* data) {
    KernelSection k;
    proc_dir_entry* de = create_proc_entry(name, mode, parent);
    if (de) {
        de->read_proc = read_proc;
        de->data = data;
    }
    return de;
}

void remove_proc_entry(const char* name, struct proc_dir_entry* parent) {
    KernelSection k;
    const char* last = nullptr;
    proc_dir_entry* dir = ParentOf(name, parent, &last);
    if (!dir)
        return;
    for (proc_dir_entry** pp = &dir->subdir; *pp; pp = &(*pp)->next) {
        proc_dir_entry* de = *pp;
        if (strcmp(de->name, last) != 0)
            continue;
        *pp = de->next;
        de->next = nullptr;
        de->deleted = 1;
        if (de->subdir)
            printk(KERN_WARNING "remove_proc_entry: %s/%s busy\n", dir->name, de->name);
        Unpin(de);
        return;
    }
}

}  // extern "C"

namespace Quor::Khost {

int MountProc(const std::string& dir, std::string* error) {
    static const fuse_operations ops = [] {
        fuse_operations o{};
        o.init = ProcInit;
        o.getattr = ProcGetattr;
        o.opendir = ProcOpendir;
        o.readdir = ProcReaddir;
        o.releasedir = ProcReleasedir;
        o.open = ProcOpen;
        o.read = ProcRead;
        o.write = ProcWrite;
        o.truncate = ProcTruncate;
        o.release = ProcRelease;
        o.chmod = ProcChmod;
        o.chown = ProcChown;
        o.utimens = ProcUtimens;
        o.create = ProcCreate;
        o.mknod = ProcMknod;
        o.mkdir = ProcMkdir;
        o.unlink = ProcRemove;
        o.rmdir = ProcRemove;
        o.rename = ProcRename;
        o.link = ProcLink;
        o.symlink = ProcLink;
        o.readlink = ProcReadlink;
        o.fsync = ProcFsync;
        o.fsyncdir = ProcFsync;
        o.ioctl = ProcIoctl;
        // Left to libfuse and the host kernel: statfs (a default answer), flush,
        // lseek, poll and locks (handled in the host kernel), extended attributes and
        // fallocate (EOPNOTSUPP), copy_file_range (copied through read and write).
        return o;
    }();
    g_mount_time = time(nullptr);
    create_proc_read_entry("modules", 0, nullptr, ModulesRead, nullptr);
    create_proc_read_entry("skbuffs", 0, nullptr, QuorSkbuffsRead, nullptr);
    proc_mkdir("net", nullptr);
    create_proc_read_entry("net/dev", 0, nullptr, QuorNetDevRead, nullptr);
    const char* argv[] = {"khost", "-o",
                          "allow_other,default_permissions,fsname=khost,subtype=proc"};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    g_fuse = fuse_new(&args, &ops, sizeof ops, nullptr);
    // Parsing the options may leave copies of them in args, which are ours to free.
    fuse_opt_free_args(&args);
    if (!g_fuse) {
        *error = "cannot create the FUSE session";
        return -EIO;
    }
    g_mount_dir = Canonical(dir);
    if (fuse_mount(g_fuse, g_mount_dir.c_str()) != 0) {
        *error = "cannot mount " + g_mount_dir;
        fuse_destroy(g_fuse);
        g_fuse = nullptr;
        return -EIO;
    }
    // Read from the mount table, not by stat: the mount answers nothing before its loop runs.
    std::string dev = MountDevice(g_mount_dir);
    size_t colon = dev.find(':');
    g_connection = colon == std::string::npos ? -1 : strtol(dev.c_str() + colon + 1, nullptr, 10);
    g_loop = std::thread([] { fuse_loop_mt(g_fuse, 0); });
    return 0;
}

void UnmountProc() {
    if (!g_fuse)
        return;
    fuse_exit(g_fuse);
    // A copy of the mount in another mount namespace (one made while it was mounted) keeps
    // the connection open after this namespace's unmount, and the workers would wait in
    // their reads for a request that never comes.  The connection is ended first, while
    // the mount here still holds its number, so that the number is surely this mount's.
    // The library leaves an aborted connection's mount in place, so it is detached here.
    if (g_connection >= 0) {
        AbortConnection();
        g_connection = -1;
        umount2(g_mount_dir.c_str(), MNT_DETACH);
    }
    fuse_unmount(g_fuse);
    if (g_loop.joinable())
        g_loop.join();
    fuse_destroy(g_fuse);
    g_fuse = nullptr;
    remove_proc_entry("modules", nullptr);
    remove_proc_entry("skbuffs", nullptr);
    remove_proc_entry("net/dev", nullptr);
    remove_proc_entry("net", nullptr);
}

void RemoveStaleMount(const std::string& dir) {
    std::string path = Canonical(dir);
    for (int i = 0; i < 8 && IsMountPoint(path); ++i) {
        if (umount2(path.c_str(), MNT_DETACH) != 0)
            break;
    }
}

}  // namespace Quor::Khost

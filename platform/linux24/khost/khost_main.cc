// khost: the kernel host.  Loads the kernel modules like insmod, serves their /proc
// tree at $QUOR_ROOT/proc and the processes' sockets at $QUOR_ROOT/var/run/khost.sock,
// runs their softirq work, and unloads them on SIGTERM.
//
//   khost --root DIR [-v] [--module-dir DIR] [--privileged-group GROUP] [--netdev NAME]...
//         MODULE[:PARAM=VALUE[,...]]...
#include <grp.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux24/khost.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <util/quor_root.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Usage() {
    fprintf(stderr,
            "usage: khost --root DIR [-v] [--module-dir DIR] [--privileged-group GROUP] [--netdev "
            "NAME]... "
            "MODULE[:PARAM=VALUE[,PARAM=VALUE]...]...\n");
}

void MakeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
}

std::string ExeDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    std::string p(buf);
    return p.substr(0, p.rfind('/'));
}

// A live khost already serving this root?
bool OtherHostRunning(const std::string& pid_file) {
    std::ifstream in(pid_file);
    long pid = 0;
    if (!(in >> pid) || pid <= 0 || pid == getpid())
        return false;
    if (kill((pid_t)pid, 0) != 0)
        return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    comm >> name;
    return name == "khost";
}

bool WritePidFile(const std::string& path) {
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f)
        return false;
    fprintf(f, "%d\n", (int)getpid());
    if (fclose(f) != 0)
        return false;
    return rename(tmp.c_str(), path.c_str()) == 0;
}

// Unloads in reverse order; false (modules left) when one of them is in use.
bool UnloadAll(bool report = true) {
    while (Quor::Khost::LoadedModuleCount() > 0) {
        std::string name;
        int rc = Quor::Khost::UnloadLastModule(&name);
        if (rc == -EBUSY) {
            if (report) {
                fprintf(stderr, "khost: module %s is in use, not unloaded\n", name.c_str());
                printk(KERN_WARNING "khost: module %s is in use, not unloaded\n", name.c_str());
            }
            return false;
        }
    }
    return true;
}

// A file closed just before the signal is released a moment later (the host
// kernel sends the release on its own): retry for a short while before waiting
// for the next signal.
bool UnloadAllSoon() {
    if (UnloadAll())
        return true;
    for (int i = 0; i < 40; ++i) {
        usleep(50000);
        if (UnloadAll(false))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, module_dir;
    bool verbose = false;
    std::vector<std::string> netdevs, modules;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (a == "--module-dir" && i + 1 < argc) {
            module_dir = argv[++i];
        } else if (a == "--netdev" && i + 1 < argc) {
            netdevs.push_back(argv[++i]);
        } else if (a == "--privileged-group" && i + 1 < argc) {
            struct group* g = getgrnam(argv[++i]);
            if (!g) {
                fprintf(stderr, "khost: no group %s\n", argv[i]);
                return 2;
            }
            Quor::Khost::SetPrivilegedGroup((long)g->gr_gid);
        } else if (a == "-v" || a == "--verbose") {
            verbose = true;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            Usage();
            return 2;
        } else {
            modules.push_back(a);
        }
    }
    if (root.empty()) {
        Usage();
        return 2;
    }
    MakeDirs(root);
    char* real_root = realpath(root.c_str(), nullptr);
    if (!real_root) {
        fprintf(stderr, "khost: %s: %s\n", root.c_str(), strerror(errno));
        return 1;
    }
    setenv("QUOR_ROOT", real_root, 1);
    free(real_root);
    quor_root_reload();
    if (module_dir.empty()) {
        const char* env = getenv("QUOR_KMOD_DIR");
        module_dir = env && *env ? env : ExeDir() + "/../lib";
    }
    Quor::Khost::SetNetdevNames(netdevs);

    std::string proc_dir = Quor::QuorPath("/proc");
    std::string pid_file = Quor::QuorPath("/var/run/khost.pid");
    MakeDirs(Quor::QuorPath("/var/run"));
    if (OtherHostRunning(pid_file)) {
        fprintf(stderr, "khost: another kernel host is running for %s\n",
                Quor::QuorPath("/").c_str());
        return 1;
    }
    unlink(pid_file.c_str());
    Quor::Khost::RemoveStaleMount(proc_dir);
    MakeDirs(proc_dir);

    // Signals are taken by this thread alone (sigwait); every other thread blocks them.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Quor::Khost::OpenKernelLog(verbose);
    Quor::Khost::StartSoftirq();

    for (const std::string& spec : modules) {
        std::string error;
        if (Quor::Khost::LoadModule(spec, module_dir, &error) != 0) {
            fprintf(stderr, "khost: insmod %s: %s\n", spec.c_str(), error.c_str());
            printk(KERN_ERR "khost: insmod %s: %s\n", spec.c_str(), error.c_str());
            UnloadAll();
            Quor::Khost::StopSoftirq();
            Quor::Khost::CloseKernelLog();
            return 1;
        }
    }
    std::string error;
    if (Quor::Khost::StartUsersockServer(Quor::QuorPath("/var/run/khost.sock"), &error) != 0) {
        fprintf(stderr, "khost: %s\n", error.c_str());
        UnloadAll();
        Quor::Khost::StopSoftirq();
        Quor::Khost::CloseKernelLog();
        return 1;
    }
    if (Quor::Khost::MountProc(proc_dir, &error) != 0) {
        fprintf(stderr, "khost: %s\n", error.c_str());
        UnloadAll();
        Quor::Khost::StopSoftirq();
        Quor::Khost::CloseKernelLog();
        return 1;
    }
    if (!WritePidFile(pid_file)) {
        fprintf(stderr, "khost: cannot write %s: %s\n", pid_file.c_str(), strerror(errno));
    }
    printk(KERN_INFO "khost: running with %zu modules\n", Quor::Khost::LoadedModuleCount());

    // SIGTERM (or SIGINT) ends the processes' sockets first, as a machine that shuts
    // down ends its processes before its modules: each process sees the host gone and
    // the sockets' hold on the modules goes.  Then the modules unload; one still in use
    // (a /proc file held open) stays, and the next signal retries.
    for (;;) {
        int sig = 0;
        if (sigwait(&sigs, &sig) != 0)
            continue;
        if (sig == SIGHUP)
            continue;
        Quor::Khost::StopUsersockServer();
        unlink(Quor::QuorPath("/var/run/khost.sock").c_str());
        if (UnloadAllSoon())
            break;
        printk(KERN_INFO "khost: modules in use, waiting for the next signal\n");
    }
    Quor::Khost::UnmountProc();
    Quor::Khost::StopSoftirq();
    unlink(pid_file.c_str());
    printk(KERN_INFO "khost: stopped\n");
    Quor::Khost::CloseKernelLog();
    return 0;
}

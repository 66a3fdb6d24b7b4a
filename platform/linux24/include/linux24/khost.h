/* What the kernel host program (and the host-side parts of the kernel layer) use of
 * the kernel layer: the virtual processor, the softirq thread, the module loader,
 * the kernel log and the FUSE-served /proc tree.  Kernel modules never include this. */
#ifndef QUOR_LINUX24_KHOST_H
#define QUOR_LINUX24_KHOST_H

#include <functional>
#include <string>
#include <vector>

struct task_struct;
struct module;

namespace Quor::Khost {

/* The processor: a host thread runs kernel code only between EnterKernel and
 * LeaveKernel (nesting allowed); sleeping kernel calls give it up meanwhile. */
void EnterKernel();
void LeaveKernel();
class KernelSection {
  public:
    KernelSection() { EnterKernel(); }
    ~KernelSection() { LeaveKernel(); }
    KernelSection(const KernelSection&) = delete;
    KernelSection& operator=(const KernelSection&) = delete;
};

/* Gives up the processor around a blocking host call made from kernel code. */
class KernelRelease {
  public:
    KernelRelease();
    ~KernelRelease();
    KernelRelease(const KernelRelease&) = delete;
    KernelRelease& operator=(const KernelRelease&) = delete;

  private:
    int depth_;
};

/* The task that `current` names on this thread (nullptr: the host itself). */
void SetCurrentTask(task_struct* task);
/* Fills a task for a process of the host machine: pid, credentials and name. */
void FillProcessTask(task_struct* task, pid_t pid, uid_t uid, gid_t gid, bool privileged);
/* Marks the task's process as gone and wakes every sleeper so it can notice. */
void SignalTask(task_struct* task);

/* The softirq thread: tasklets (high-priority first), timers, network receive. */
void StartSoftirq();
void StopSoftirq();
/* A further softirq handler (network receive): returns true when it did work.  It
 * runs on the softirq thread after the timers; RaiseSoftirq wakes the thread. */
void AddSoftirqHandler(std::function<bool()> handler);
void RaiseSoftirq();

/* The kernel log. verbose: lines also go to stderr. */
void OpenKernelLog(bool verbose);
void CloseKernelLog();
/* Every finished log line (with its level) is also given to the sink (tests). */
void SetPrintkSink(std::function<void(int level, const std::string& text)> sink);

/* Modules.  spec: NAME[:PARAM=VALUE[,PARAM=VALUE]...]; NAME is a path when it holds a
 * '/', else NAME.so in module_dir.  Returns 0 or a negative errno with *error set. */
int LoadModule(const std::string& spec, const std::string& module_dir, std::string* error);
/* Unloads the most recently loaded module: -EBUSY while its use count is raised,
 * -ENOENT when none is left. */
int UnloadLastModule(std::string* name);
size_t LoadedModuleCount();
std::vector<std::pair<std::string, int>> LoadedModules();

/* /proc through FUSE at dir; the host adds /proc/modules.  Returns 0 or -errno. */
int MountProc(const std::string& dir, std::string* error);
void UnmountProc();
/* Unmounts a mount left behind at dir by a killed host. */
void RemoveStaleMount(const std::string& dir);

/* Process sockets: the host listens at path (a Unix socket) for the processes'
 * socket calls.  Members of the privileged group (and root) may do what needs
 * capable(); -1: root only. */
int StartUsersockServer(const std::string& path, std::string* error);
void StopUsersockServer();
void SetPrivilegedGroup(long gid);

/* Names given with --netdev, for the network device layer. */
void SetNetdevNames(std::vector<std::string> names);
const std::vector<std::string>& NetdevNames();

/* Sleeping allocations made in softirq context (a kernel bug the layer reports). */
int AtomicSleepViolations();

}  // namespace Quor::Khost

#endif

// One node for a system test: its own network, mount and IPC namespaces, a kernel host
// under a temporary root, a /dev/log listener the test reads back, the daemons under test
// and peerd, each started inside the node's namespaces and stopped by pid within a
// bounded time when the node goes (also when the test has failed).
//
//   QuorTest::Node node;
//   ASSERT_TRUE(node.Start());                       // namespaces, /dev/log, khost
//   ASSERT_TRUE(node.StartPeerd("peerd", "mailbox 26 coordinator\n..."));
//   ASSERT_TRUE(node.StartDaemon("cfgagent", {bin, args...}, node.MailboxReady(29)));
//   std::string out; int rc = node.Run({BuildDir() + "/bin/nmsmsg", "request", ...}, &out);
//   node.Peer("peerd", "on 26 vlan get_request");     // a control-socket command: "ok ..."
//   node.WaitPeerLog("peerd", 1);                     // peerd's JSON lines
//   node.WaitSyslog("CONFIG");                        // lines that reached /dev/log
//
// Files under the root are shared with the test; files the node mounts (the kernel host's
// /proc) are read through NsPath().  Processes run with QUOR_ROOT set to the root; their
// standard output and error go to /var/log/harness/<name>.out under it.
#ifndef QUOR_TESTS_HARNESS_NODE_FIXTURE_H
#define QUOR_TESTS_HARNESS_NODE_FIXTURE_H

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "khost_fixture.h"
#include "sanitizer_reports.h"
#include "tied_spawn.h"

namespace QuorTest {

// What a node is started with.
struct NodeOptions {
    // This node's transport address (kpost's g_our_node and g_our_node_instance).
    int node = 1;
    int instance = 1;
    // Kernel modules in load order, with parameters as khost takes them; kpost gets
    // the node address unless its entry already carries parameters.
    std::vector<std::string> modules = {"knmsmsg", "kpost"};
    // Commands run inside the node before the kernel host starts (interfaces the
    // modules need at load: {"/usr/sbin/ip", "link", "add", ...}).
    std::vector<std::vector<std::string>> setup;
    // A host name of the node's own (a UTS namespace that every process of the node
    // enters); empty: the machine's.
    std::string hostname{};
    // The depth of /dev/log's queue in datagrams (net.unix.max_dgram_qlen of the node's
    // network namespace, where the listener is made); 0: the machine's (the kernel's
    // default is 10, an init that runs a syslog daemon usually sets 512).
    int syslogQueue = 0;
};

class Node {
  public:
    using Options = NodeOptions;
    using Ready = std::function<bool()>;

    Node() = default;
    ~Node() { StopAll(); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& root() const { return host_.root(); }
    std::string Path(const std::string& rel) const { return host_.Path(rel); }
    // A path as the node's processes see it (through the node's mount namespace).
    std::string NsPath(const std::string& rel) const {
        return "/proc/" + std::to_string(anchor_) + "/root" + host_.Path(rel);
    }
    KernelHost& host() { return host_; }
    // Further arguments of the kernel host for the next Start ("--netdev", "veth0").
    void SetKhostArgs(std::vector<std::string> args) { khost_args_ = std::move(args); }
    pid_t anchor() const { return anchor_; }

    // Creates the namespaces, binds /dev/log and starts the kernel host.
    bool Start(const Options& options = Options()) {
        hostname_ = options.hostname;
        if (!MakeNamespaces() || !BindSyslog(options.syslogQueue))
            return false;
        for (const auto& command : options.setup)
            if (Run(command) != 0)
                return false;
        std::vector<std::string> modules;
        for (std::string m : options.modules) {
            if (m == "kpost")
                m += ":g_our_node=" + std::to_string(options.node) +
                     ",g_our_node_instance=" + std::to_string(options.instance);
            modules.push_back(m);
        }
        host_.SetLauncher(
            [this](const std::vector<std::string>& argv) { return Spawn("khost", argv); });
        return host_.Start(modules, khost_args_);
    }

    // Starts a process inside the node; its pid, or -1.
    pid_t Spawn(const std::string& name, const std::vector<std::string>& argv,
                const std::vector<std::string>& env = {}) {
        if (anchor_ <= 0 || argv.empty())
            return -1;
        mkdir(Path("/var/log/harness").c_str(), 0755);
        int out = open(Path("/var/log/harness/" + name + ".out").c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        std::vector<int> ns = OpenNamespaces();
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            if (strncmp(*e, "QUOR_ROOT=", 10) != 0)
                envs.push_back(*e);
        }
        envs.push_back("QUOR_ROOT=" + root());
        envs.insert(envs.end(), env.begin(), env.end());
        // The child starts in /: a program named relative to the test's directory
        // (BuildDir() of "build") is made absolute first.
        std::vector<std::string> args = argv;
        char cwd[4096];
        if (args[0][0] != '/' && getcwd(cwd, sizeof cwd))
            args[0] = std::string(cwd) + "/" + args[0];
        std::vector<char*> av, ev;
        for (const auto& a : args)
            av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        for (const auto& e : envs)
            ev.push_back(const_cast<char*>(e.c_str()));
        ev.push_back(nullptr);
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            // Only system calls from here to exec: the test process may have threads.
            TieToParent(parent);
            if (setns(ns[0], CLONE_NEWNET) != 0 || setns(ns[1], CLONE_NEWNS) != 0 ||
                setns(ns[2], CLONE_NEWIPC) != 0 ||
                (ns.size() > 3 && setns(ns[3], CLONE_NEWUTS) != 0))
                _exit(126);
            setpgid(0, 0);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            if (chdir("/") != 0)
                _exit(126);
            execve(av[0], av.data(), ev.data());
            _exit(127);
        }
        for (int fd : ns)
            close(fd);
        if (out >= 0)
            close(out);
        return pid;
    }

    // Starts a daemon and waits (at most ms) until ready() holds; false when it ended or
    // never became ready (it is then stopped).
    bool StartDaemon(const std::string& name, const std::vector<std::string>& argv, Ready ready,
                     int ms = 10000, const std::vector<std::string>& env = {}) {
        pid_t pid = Spawn(name, argv, env);
        if (pid <= 0)
            return false;
        procs_.push_back({name, pid});
        bool ok = WaitUntil([&] { return !Alive(name) || ready(); }, ms) && Alive(name);
        if (!ok)
            Stop(name);
        return ok;
    }

    // peerd under NAME with the script text (its commands, one a line), ready once its
    // pid file is written.
    bool StartPeerd(const std::string& name, const std::string& script,
                    const std::vector<std::string>& extra = {}) {
        std::string file = Path("/var/run/" + name + ".script");
        std::ofstream(file) << script;
        unlink(Path("/var/run/" + name + ".pid").c_str());
        std::vector<std::string> argv = {BuildDir() + "/bin/peerd", "--name", name, "--script",
                                         file};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return StartDaemon(name, argv, [=, this] {
            return access(Path("/var/run/" + name + ".pid").c_str(), F_OK) == 0;
        });
    }

    // One command on a peerd's control socket; its answer line ("ok ..."/"error ...").
    // Sends a peerd's control socket one command, or several on lines of their own; each
    // line is answered in turn. The answer of the first line that failed ("error ..."),
    // else the first line's answer, once every line has been answered.
    std::string Peer(const std::string& name, const std::string& command) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", Path("/var/run/" + name + ".ctl").c_str());
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0)
                close(fd);
            return "no control socket";
        }
        std::string text = command + "\n";
        size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        std::vector<std::string> answers;
        if (write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
            std::string answer;
            char c;
            pollfd p = {fd, POLLIN, 0};
            while (answers.size() < lines && poll(&p, 1, 5000) == 1 && read(fd, &c, 1) == 1) {
                if (c != '\n') {
                    answer += c;
                    continue;
                }
                answers.push_back(answer);
                answer.clear();
            }
        }
        close(fd);
        for (const std::string& answer : answers)
            if (answer.rfind("error", 0) == 0)
                return answer;
        if (answers.size() < lines)
            return "error: " + std::to_string(lines - answers.size()) + " of " +
                   std::to_string(lines) + " lines unanswered";
        return answers.front();
    }

    // The whole lines of a peerd's log: the one it may be writing is left for later.
    std::vector<std::string> PeerLog(const std::string& name) const {
        std::string text = ReadFile(Path("/var/log/" + name + ".jsonl"));
        size_t end = text.rfind('\n');
        text.resize(end == std::string::npos ? 0 : end + 1);
        return Lines(text);
    }
    // Waits until the peer's log holds at least count lines; the lines.
    std::vector<std::string> WaitPeerLog(const std::string& name, size_t count,
                                         int ms = 5000) const {
        WaitUntil([&] { return PeerLog(name).size() >= count; }, ms);
        return PeerLog(name);
    }

    // Runs a program inside the node to its end (killed after ms); its exit status (-1
    // when killed), standard output and error in *out.
    int Run(const std::vector<std::string>& argv, std::string* out = nullptr, int ms = 20000,
            const std::vector<std::string>& env = {}) {
        static std::atomic<int> runs{0};  // tests run programs from several threads
        std::string name = "run" + std::to_string(++runs);
        std::string file = Path("/var/log/harness/" + name + ".out");
        pid_t pid = Spawn(name, argv, env);
        if (pid <= 0)
            return -1;
        int st = 0;
        bool done = WaitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }, ms);
        if (!done) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
        }
        std::string text = ReadFile(file);
        unlink(file.c_str());
        CheckSanitizerOutput(ProgramName(argv) + " (" + name + ")", text);
        if (out)
            *out = std::move(text);
        return done && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    // A socket created inside the node's network namespace (for talking to the node's
    // UDP and Ethernet endpoints from the test).
    int NetSocket(int domain, int type, int protocol = 0) {
        int fd = -1;
        int nsfd =
            open(("/proc/" + std::to_string(anchor_) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (nsfd < 0)
            return -1;
        // The network namespace is per thread: a short-lived thread enters it.
        std::thread([&] {
            if (setns(nsfd, CLONE_NEWNET) == 0)
                fd = socket(domain, type | SOCK_CLOEXEC, protocol);
        }).join();
        close(nsfd);
        return fd;
    }

    // Joins two nodes with a veth pair (veth<n> in each, n the pair's number on a), with
    // the addresses given ("10.1.0.1/24") and both ends up.
    static bool Connect(Node& a, const std::string& addrA, Node& b, const std::string& addrB) {
        std::string ip = "/usr/sbin/ip";
        std::string ea = "veth" + std::to_string(a.links_), eb = "veth" + std::to_string(b.links_);
        if (a.Run({ip, "link", "add", ea, "type", "veth", "peer", "name", eb, "netns",
                   std::to_string(b.anchor_)}) != 0)
            return false;
        ++a.links_;
        ++b.links_;
        return a.Run({ip, "addr", "add", addrA, "dev", ea}) == 0 &&
               a.Run({ip, "link", "set", ea, "up"}) == 0 &&
               b.Run({ip, "addr", "add", addrB, "dev", eb}) == 0 &&
               b.Run({ip, "link", "set", eb, "up"}) == 0;
    }

    bool Alive(const std::string& name) {
        for (auto& p : procs_) {
            if (p.name == name && p.pid > 0) {
                int st;
                if (waitpid(p.pid, &st, WNOHANG) == p.pid) {
                    p.pid = -1;
                    p.status = st;
                    return false;
                }
                return true;
            }
        }
        return false;
    }
    pid_t Pid(const std::string& name) const {
        pid_t pid = -1;
        for (const auto& p : procs_)
            if (p.name == name)
                pid = p.pid;
        return pid;
    }
    // SIGTERM, at most ms for the end, then SIGKILL; the wait status (-1 if not started).
    // A name started again after a Stop is the latest process of that name.
    int Stop(const std::string& name, int ms = 3000) {
        Proc* last = nullptr;
        for (auto& p : procs_) {
            if (p.name != name)
                continue;
            last = &p;
            if (p.pid > 0) {
                kill(p.pid, SIGTERM);
                int st = 0;
                if (!WaitUntil([&] { return waitpid(p.pid, &st, WNOHANG) == p.pid; }, ms)) {
                    kill(p.pid, SIGKILL);
                    waitpid(p.pid, &st, 0);
                }
                p.status = st;
                p.pid = -1;
            }
        }
        return last != nullptr ? last->status : -1;
    }
    std::string Output(const std::string& name) const {
        return ReadFile(Path("/var/log/harness/" + name + ".out"));
    }

    // Ready checks.
    Ready FileReady(const std::string& rel) const {
        return [=, this] { return access(Path(rel).c_str(), F_OK) == 0; };
    }
    // The mailbox is open on this node (its row in /proc/quor/kpost/mailboxes).
    Ready MailboxReady(int mbx) const {
        return [=, this] { return HasMailbox(mbx); };
    }
    bool HasMailbox(int mbx) const {
        char key[16];
        snprintf(key, sizeof key, " %3d ", mbx);
        for (const std::string& l : Lines(ReadFile(NsPath("/proc/quor/kpost/mailboxes"))))
            if (l.size() > 16 && l.compare(11, 5, key) == 0)
                return true;
        return false;
    }
    // A mailbox's row in /proc/quor/kpost/mailboxes: deliveries to it, those refused (its
    // queue full), and the bytes waiting in its socket's queue; all ~0 without the row.
    struct MailboxCounts {
        unsigned long rx = ~0ul, rxErrors = ~0ul, queued = ~0ul;
    };
    MailboxCounts CountsOf(int mbx) const {
        MailboxCounts c;
        for (const std::string& l : Lines(ReadFile(NsPath("/proc/quor/kpost/mailboxes")))) {
            int nodeType = 0, instance = 0, id = 0;
            unsigned long rx = 0, errors = 0, tx = 0, txErrors = 0, queued = ~0ul;
            if (sscanf(l.c_str(), "%d %d %d %lu %lu %lu %lu socket readqlen: %lu", &nodeType,
                       &instance, &id, &rx, &errors, &tx, &txErrors, &queued) >= 5 &&
                id == mbx) {
                c.rx = rx;
                c.rxErrors = errors;
                c.queued = queued;
                return c;
            }
        }
        return c;
    }

    // Binds files with these lines over /etc/passwd and /etc/shadow inside the node's mount
    // namespace: its processes see only these system accounts.
    bool BindAccounts(const std::string& passwd, const std::string& shadow) {
        mkdir(Path("/var/accounts").c_str(), 0700);
        for (const auto& [name, text] :
             {std::pair{"passwd", passwd}, std::pair{"shadow", shadow}}) {
            std::string file = Path(std::string("/var/accounts/") + name);
            FILE* f = fopen(file.c_str(), "w");
            if (f == nullptr)
                return false;
            bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
            if (fclose(f) != 0 || !written ||
                Run({"/bin/mount", "--bind", file, std::string("/etc/") + name}) != 0)
                return false;
        }
        return true;
    }

    // Binds a file with this text over /etc/hosts inside the node's mount namespace (with
    // a host name of the node's own, its processes find their address there).
    bool BindHosts(const std::string& text) {
        std::string file = Path("/var/accounts-hosts");
        FILE* f = fopen(file.c_str(), "w");
        if (f == nullptr)
            return false;
        bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
        return fclose(f) == 0 && written && Run({"/bin/mount", "--bind", file, "/etc/hosts"}) == 0;
    }

    // Syslog datagrams that reached /dev/log under the root, in arrival order; with ms,
    // waiting at most that long for one that the last call did not return.  A thread of
    // the node takes them as they come, so that a process's syslog writes never wait for
    // the test (the socket's queue holds few datagrams).
    std::vector<std::string> Syslog(int ms = 0) {
        std::unique_lock<std::mutex> lock(syslogMutex_);
        syslogCond_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return syslogLines_.size() > syslogReturned_; });
        syslogReturned_ = syslogLines_.size();
        return std::vector<std::string>(syslogLines_.begin(), syslogLines_.end());
    }
    // The first syslog line that contains text, waiting at most ms; "" if none came.
    std::string WaitSyslog(const std::string& text, int ms = 5000) {
        std::string found;
        WaitUntil(
            [&] {
                for (const auto& l : Syslog())
                    if (l.find(text) != std::string::npos)
                        return found = l, true;
                return false;
            },
            ms);
        return found;
    }

    // The listener at /dev/log goes, as a syslog daemon that was killed (its socket file
    // stays, and a writer's connect is refused), and comes back; what it took before
    // stays in Syslog().
    void SyslogAway() { CloseSyslog(); }
    bool SyslogBack() {
        unlink(Path("/dev/log").c_str());
        return BindSyslog(0);
    }

    // Appliance script stand-ins (quor-script-stub): installs them under the root (the
    // default list, or the paths given), sets what one answers, and reads their calls.
    bool InstallScriptStubs(const std::vector<std::string>& paths = {}) {
        std::vector<std::string> argv = {BuildDir() + "/bin/quor-script-stub", "--install"};
        argv.insert(argv.end(), paths.begin(), paths.end());
        return Run(argv) == 0;
    }
    // Has each later run of the stand-in at sysPath take ms milliseconds before it logs its
    // call and ends.
    void SetScriptDelay(const std::string& sysPath, int ms) {
        std::ofstream(ScriptStubFiles(sysPath) + ".delay_ms") << ms << "\n";
    }
    // The path, less its ending, of the files that tell the stand-in at sysPath what to do.
    std::string ScriptStubFiles(const std::string& sysPath) {
        std::string base = Path("/var/lib/script-stubs/");
        mkdir(base.c_str(), 0755);
        for (char c : sysPath)
            base += c == '/' ? "%2F" : c == '%' ? "%25" : std::string(1, c);
        return base;
    }
    void SetScriptAnswer(const std::string& sysPath, int status, const std::string& out = "",
                         const std::string& err = "") {
        std::string base = ScriptStubFiles(sysPath);
        std::ofstream(base + ".status") << status << "\n";
        std::ofstream(base + ".out") << out;
        std::ofstream(base + ".err") << err;
    }
    // What the stand-in of sysPath reads on its standard input from now on (every run's
    // input, appended); ScriptInput starts the capture, then returns what came.
    std::string ScriptInput(const std::string& sysPath) {
        std::string base = ScriptStubFiles(sysPath) + ".stdin";
        if (access(base.c_str(), F_OK) != 0)
            std::ofstream(base, std::ios::app).flush();
        return ReadFile(base);
    }
    std::vector<std::string> ScriptCalls() const {
        return Lines(ReadFile(Path("/var/log/script-stubs.jsonl")));
    }

    // Stops every process (the last started first), the kernel host and the namespaces.
    // A sanitizer's report in a process's output fails the test (sanitizer_reports.h).
    void StopAll() {
        for (auto it = procs_.rbegin(); it != procs_.rend(); ++it)
            Stop(it->name);
        host_.Stop();
        CheckSanitizerReports();
        if (anchor_ > 0) {
            kill(anchor_, SIGKILL);
            waitpid(anchor_, nullptr, 0);
            anchor_ = -1;
        }
        CloseSyslog();
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        size_t at = 0, nl;
        while ((nl = text.find('\n', at)) != std::string::npos) {
            out.push_back(text.substr(at, nl - at));
            at = nl + 1;
        }
        if (at < text.size())
            out.push_back(text.substr(at));
        return out;
    }

  private:
    // Each output under /var/log/harness once, after the processes and the kernel host
    // have stopped: the daemons', the kernel host's and those of processes the test
    // started itself with Spawn.  With QUOR_HARNESS_KEEP set to a folder, the outputs are
    // also copied there (the root goes with the test).
    void CheckSanitizerReports() {
        const char* keep = getenv("QUOR_HARNESS_KEEP");
        std::vector<std::string> names;
        if (DIR* d = opendir(Path("/var/log/harness").c_str())) {
            while (dirent* e = readdir(d)) {
                std::string file = e->d_name;
                if (file.size() > 4 && file.compare(file.size() - 4, 4, ".out") == 0)
                    names.push_back(file.substr(0, file.size() - 4));
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            std::string out = Output(name);
            if (keep != nullptr && *keep != '\0') {
                std::string base = root().substr(root().rfind('/') + 1);
                std::ofstream kept(std::string(keep) + "/" + base + "-" + name + ".out");
                kept << out;
                for (const auto& p : procs_)
                    if (p.name == name)
                        kept << "\n[harness: wait status " << p.status << "]\n";
            }
            CheckSanitizerOutput(name, out);
        }
    }

    std::vector<std::string> khost_args_;
    struct Proc {
        std::string name;
        pid_t pid;
        int status = -1;
    };

    // A process that only holds the node's namespaces: new network (loopback up), mount
    // (private propagation, its own /dev/shm) and IPC namespaces.
    bool MakeNamespaces() {
        int pfd[2];
        if (pipe2(pfd, O_CLOEXEC) != 0)
            return false;
        pid_t parent = getpid();
        anchor_ = fork();
        if (anchor_ == 0) {
            TieToParent(parent);
            char ok = 0;
            int flags = CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC;
            if (!hostname_.empty())
                flags |= CLONE_NEWUTS;
            if (unshare(flags) == 0 &&
                (hostname_.empty() || sethostname(hostname_.data(), hostname_.size()) == 0) &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0) {
                int s = socket(AF_INET, SOCK_DGRAM, 0);
                ifreq ifr{};
                memcpy(ifr.ifr_name, "lo", 3);
                if (s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
                    ifr.ifr_flags |= IFF_UP;
                    ok = ioctl(s, SIOCSIFFLAGS, &ifr) == 0 ? 1 : 0;
                }
            }
            if (write(pfd[1], &ok, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        close(pfd[1]);
        char ok = 0;
        pollfd p = {pfd[0], POLLIN, 0};
        bool got = anchor_ > 0 && poll(&p, 1, 5000) == 1 && read(pfd[0], &ok, 1) == 1 && ok == 1;
        close(pfd[0]);
        return got;
    }

    std::vector<int> OpenNamespaces() const {
        std::vector<int> fds;
        for (const char* ns : {"net", "mnt", "ipc", "uts"}) {
            if (strcmp(ns, "uts") == 0 && hostname_.empty())
                break;
            fds.push_back(open(("/proc/" + std::to_string(anchor_) + "/ns/" + ns).c_str(),
                               O_RDONLY | O_CLOEXEC));
        }
        return fds;
    }

    void CloseSyslog() {
        if (syslogReader_.joinable()) {
            char stop = 1;
            if (write(syslogStop_[1], &stop, 1) != 1) {
            }
            syslogReader_.join();
        }
        for (int& fd : syslogStop_)
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
        if (syslog_ >= 0) {
            close(syslog_);
            syslog_ = -1;
        }
    }

    bool BindSyslog(int queue) {
        if (queue <= 0) {
            syslog_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        } else {
            // A Unix socket takes its queue depth from its namespace when it is made: the
            // listener is made in the node's, with the depth set there.
            std::thread([&] {
                int ns = open(("/proc/" + std::to_string(anchor_) + "/ns/net").c_str(),
                              O_RDONLY | O_CLOEXEC);
                if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
                    if (ns >= 0)
                        close(ns);
                    return;
                }
                close(ns);
                std::ofstream("/proc/sys/net/unix/max_dgram_qlen") << queue << "\n";
                syslog_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            }).join();
        }
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", Path("/dev/log").c_str());
        int size = 1 << 20;
        setsockopt(syslog_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (syslog_ < 0 || bind(syslog_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            pipe2(syslogStop_, O_CLOEXEC) != 0)
            return false;
        syslogReader_ = std::thread([this] { ReadSyslog(); });
        return true;
    }

    // The syslog thread: every datagram into syslogLines_ until the stop pipe is written.
    void ReadSyslog() {
        constexpr int kBatch = 64;
        constexpr size_t kDatagram = 8192;
        std::vector<char> bufs(kBatch * kDatagram);
        iovec iov[kBatch];
        mmsghdr msgs[kBatch];
        for (int i = 0; i < kBatch; ++i) {
            iov[i] = {bufs.data() + i * kDatagram, kDatagram};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        pollfd p[2] = {{syslog_, POLLIN, 0}, {syslogStop_[0], POLLIN, 0}};
        for (;;) {
            if (poll(p, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (p[1].revents != 0)
                return;
            if ((p[0].revents & POLLIN) == 0)
                continue;
            // Everything queued is taken at once, many datagrams a call: a writer waits
            // while the queue is full, so a slow reader sets the rate of every process
            // that logs.
            std::vector<std::string> got;
            int n;
            while ((n = recvmmsg(syslog_, msgs, kBatch, MSG_DONTWAIT, nullptr)) > 0)
                for (int i = 0; i < n; ++i)
                    got.emplace_back(bufs.data() + i * kDatagram, msgs[i].msg_len);
            if (got.empty())
                continue;
            std::lock_guard<std::mutex> lock(syslogMutex_);
            for (std::string& line : got)
                syslogLines_.push_back(std::move(line));
            syslogCond_.notify_all();
        }
    }

    KernelHost host_;
    std::string hostname_;
    pid_t anchor_ = -1;
    int syslog_ = -1;
    int syslogStop_[2] = {-1, -1};
    std::thread syslogReader_;
    std::mutex syslogMutex_;
    std::condition_variable syslogCond_;
    size_t syslogReturned_ = 0;  // lines the last Syslog call returned
    int links_ = 0;
    // A deque, not a vector: a busy node writes millions of lines, and growing a vector
    // that size stalls the reader while the writers wait for room in the listener's queue.
    std::deque<std::string> syslogLines_;
    std::vector<Proc> procs_;
};

}  // namespace QuorTest

#endif

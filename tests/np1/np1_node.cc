#include "np1_node.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "np1_db_fixture.h"
#include "util/appliance_tree.h"

namespace fs = std::filesystem;

namespace np1test {

std::string BuildDir() {
    const char* b = getenv("QUOR_BUILD_DIR");
    return b ? b : NP1_TEST_BUILD_DIR;
}
std::string SourceDir() {
    const char* s = getenv("QUOR_SOURCE_DIR");
    return s ? s : NP1_TEST_SOURCE_DIR;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

int Sh(const std::string& cmd) {
    int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string ShOut(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

bool WaitFor(const std::function<bool()>& pred, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

void LayNp1Tree(const std::string& path) {
    Quor::LayApplianceTree(path);
    fs::create_directories(path + "/root/.ssh");
    for (const auto& e : fs::directory_iterator(SourceDir() + "/platform/scripts/np1"))
        fs::copy_file(e.path(), path + "/opt/wlan/np1/scripts/" + e.path().filename().string(),
                      fs::copy_options::overwrite_existing);
    fs::copy_file(BuildDir() + "/bin/np1_sparealarm_recorder", path + "/opt/wlan/bin/sparealarm",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(BuildDir() + "/bin/np1dbswap", path + "/opt/wlan/bin/np1dbswap",
                  fs::copy_options::overwrite_existing);
    std::error_code ec;
    fs::create_symlink("/usr/bin/pgrep", path + "/usr/bin/pgrep", ec);
    WriteFile(path + "/root/.ssh/known_hosts", "");
}

Root::Root() {
    char tmpl[] = "/tmp/np1root.XXXXXX";
    path_ = mkdtemp(tmpl);
    LayNp1Tree(path_);
}

Root::~Root() {
    KillAll();
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void Root::KillAll() {
    const std::string want = "QUOR_ROOT=" + path_;
    for (int round = 0; round < 3; ++round) {
        DIR* d = opendir("/proc");
        if (!d)
            return;
        while (dirent* e = readdir(d)) {
            pid_t pid = atoi(e->d_name);
            if (pid <= 0 || pid == getpid())
                continue;
            std::string env = ReadFile(std::string("/proc/") + e->d_name + "/environ");
            size_t pos = 0;
            while (pos < env.size()) {
                size_t end = env.find('\0', pos);
                if (end == std::string::npos)
                    end = env.size();
                if (env.compare(pos, end - pos, want) == 0) {
                    kill(pid, SIGKILL);
                    break;
                }
                pos = end + 1;
            }
        }
        closedir(d);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

pid_t Root::PidOf(const std::string& name) const {
    return atoi(ReadFile(path_ + "/opt/wlan/var/run/" + name).c_str());
}

Syslog::Syslog(const Root& root) {
    std::string path = root.path() + "/dev/log";
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    thread_ = std::thread([this] {
        char buf[2048];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                continue;
            std::lock_guard<std::mutex> l(mutex_);
            lines_.append(buf, n);
            lines_ += '\n';
        }
    });
}

Syslog::~Syslog() {
    stop_ = true;
    thread_.join();
    close(fd_);
}

std::string Syslog::All() {
    std::lock_guard<std::mutex> l(mutex_);
    return lines_;
}

bool Syslog::WaitFor(const std::string& text, double seconds) {
    return np1test::WaitFor([&] { return All().find(text) != std::string::npos; }, seconds);
}

namespace {
std::atomic<int> g_serial{0};
}

NetPair::NetPair() {
    std::string id = std::to_string(getpid()) + "-" + std::to_string(g_serial++);
    master_ = "np1m-" + id;
    standby_ = "np1s-" + id;
    Sh("ip netns add " + master_ + " && ip netns add " + standby_);
    Sh("ip -n " + master_ + " link add quor type veth peer name eth0 netns " + standby_);
    Sh("ip -n " + master_ + " addr add 10.77.0.1/24 dev quor");
    Sh("ip -n " + standby_ + " addr add 10.77.0.2/24 dev eth0");
    Sh("ip -n " + master_ + " link set quor up && ip -n " + master_ + " link set lo up");
    Sh("ip -n " + standby_ + " link set eth0 up && ip -n " + standby_ + " link set lo up");
}

NetPair::~NetPair() {
    Sh("ip netns del " + master_ + " 2>/dev/null");
    Sh("ip netns del " + standby_ + " 2>/dev/null");
}

namespace {
void enter_ns(const std::string& ns) {
    if (ns.empty())
        return;
    int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) < 0)
        _exit(120);
    close(fd);
}
}  // namespace

pid_t Spawn(const std::string& ns, const Root& root, const std::vector<std::string>& argv,
            const std::vector<std::string>& env, const std::string& out_file) {
    pid_t pid = fork();
    if (pid == 0) {
        enter_ns(ns);
        setenv("QUOR_ROOT", root.path().c_str(), 1);
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        if (!out_file.empty()) {
            int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int Run(const std::string& ns, const Root& root, const std::vector<std::string>& argv,
        std::string* out, const std::vector<std::string>& env) {
    std::string file = root.path() + "/tmp/run." + std::to_string(g_serial++);
    pid_t pid = Spawn(ns, root, argv, env, file);
    int st = 0;
    waitpid(pid, &st, 0);
    std::string text = ReadFile(file);
    unlink(file.c_str());
    QuorTest::CheckSanitizerOutput(QuorTest::ProgramName(argv), text);
    if (out)
        *out = std::move(text);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int SocketIn(const std::string& ns, int domain, int type, int proto) {
    int result = -1;
    std::thread t([&] {
        int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        if (setns(fd, CLONE_NEWNET) == 0)
            result = socket(domain, type, proto);
        close(fd);
    });
    t.join();
    return result;
}

void MakeMasterFiles(const Root& r, const std::string& host, const std::string& ip) {
    WriteFile(r / "/opt/wlan/np1/config/quor_sw_version", "4.1-61\n");
    WriteFile(r / "/etc/hosts", ip + " " + host + "\n");
    WriteFile(r / "/etc/sysconfig/network", "HOSTNAME=" + host + "\n");
    WriteFile(r / "/etc/sysconfig/network-scripts/ifcfg-quor", "DEVICE=quor\nIPADDR=" + ip + "\n");
    WriteFile(r / "/opt/wlan/images/startup-config", "hostname " + host + "\n");
    // The configuration database: 20 rows whose value is the host name.
    if (!MakeDatabase(r / "/opt/wlan/etc/quordb.dbs", 20, host))
        fprintf(stderr, "cannot make the database of %s\n", host.c_str());
}

void MakeStandbyFiles(const Root& r, const std::string& host, const std::string& ip) {
    WriteFile(r / "/opt/wlan/np1/config/quor_sw_version", "4.1-61\n");
    WriteFile(r / "/etc/hosts", ip + " " + host + "\n");
}

}  // namespace np1test

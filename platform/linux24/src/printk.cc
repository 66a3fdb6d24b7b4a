// The kernel log: printk lines with their levels to /opt/quor/var/log/kern.log.
#include <execinfo.h>
#include <fcntl.h>
#include <linux/kernel.h>
#include <linux24/khost.h>
#include <sys/stat.h>
#include <unistd.h>
#include <util/quor_root.h>

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

std::mutex g_log_mutex;
int g_log_fd = -1;
bool g_verbose = false;
std::string g_partial;  // a line not yet ended by a newline
std::function<void(int, const std::string&)> g_sink;

void MakeParents(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
}

void EmitLine(const std::string& line) {
    int level = 4;
    std::string text = line;
    if (text.size() >= 3 && text[0] == '<' && text[1] >= '0' && text[1] <= '7' && text[2] == '>') {
        level = text[1] - '0';
        text = text.substr(3);
    } else if (text.empty()) {
        // The second newline of a message that ends in two: no line of its own, which
        // would stand in the log as an empty line at the default level.  An empty line
        // a message asks for with its level is written.
        return;
    }
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &tm);
    std::string out = std::string(stamp) + " kernel: <" + char('0' + level) + ">" + text + "\n";
    if (g_log_fd >= 0) {
        ssize_t w = write(g_log_fd, out.data(), out.size());
        (void)w;
    }
    if (g_verbose || g_log_fd < 0) {
        ssize_t w = write(2, out.data(), out.size());
        (void)w;
    }
    if (g_sink)
        g_sink(level, text);
}

}  // namespace

namespace Quor::Khost {

void OpenKernelLog(bool verbose) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_verbose = verbose;
    std::string path = Quor::QuorPath("/opt/quor/var/log/kern.log");
    MakeParents(path);
    if (g_log_fd >= 0)
        close(g_log_fd);
    g_log_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void CloseKernelLog() {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    if (!g_partial.empty()) {
        EmitLine(g_partial);
        g_partial.clear();
    }
    if (g_log_fd >= 0)
        close(g_log_fd);
    g_log_fd = -1;
}

void SetPrintkSink(std::function<void(int, const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_sink = std::move(sink);
}

}  // namespace Quor::Khost

extern "C" {

int vprintk(const char* fmt, va_list args) {
    char buf[1024];
    int n = vsnprintf(buf, sizeof buf, fmt, args);
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_partial += buf;
    size_t nl;
    while ((nl = g_partial.find('\n')) != std::string::npos) {
        EmitLine(g_partial.substr(0, nl));
        g_partial.erase(0, nl + 1);
    }
    return n;
}

int printk(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vprintk(fmt, ap);
    va_end(ap);
    return n;
}

void dump_stack(void) {
    void* frames[32];
    int n = backtrace(frames, 32);
    printk("<4>Call Trace:");
    for (int i = 1; i < n; ++i)
        printk(" [<%p>]", frames[i]);
    printk("\n");
}

void panic(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char buf[512];
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    printk("<0>Kernel panic: %s\n", buf);
    abort();
}

unsigned long simple_strtoul(const char* cp, char** endp, unsigned int base) {
    return strtoul(cp, endp, (int)base);
}
long simple_strtol(const char* cp, char** endp, unsigned int base) {
    return strtol(cp, endp, (int)base);
}

void fsync_dev_all(void) {
    sync();
}

}  // extern "C"

#include "util/quor_root.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Roots {
    std::string root;      // QUOR_ROOT without trailing slashes
    std::string hostproc;  // QUOR_HOSTPROC without trailing slashes, "/proc" by default
};

std::string Trimmed(const char* value, const char* fallback) {
    std::string s = (value && *value) ? value : fallback;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    if (s == "/")
        s.clear();
    return s;
}

// The roots are read on every path lookup, from every thread: read without a lock. A
// reload puts new roots in place and keeps the old ones, since a caller may still hold a
// reference into them (reloads happen only at start-up and in tests).
std::mutex g_mutex;  // serialises making and replacing the roots
std::atomic<const Roots*> g_roots{nullptr};

const Roots& Current() {
    if (const Roots* r = g_roots.load(std::memory_order_acquire))
        return *r;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (const Roots* r = g_roots.load(std::memory_order_relaxed))
        return *r;
    auto* r =
        new Roots{Trimmed(getenv("QUOR_ROOT"), ""), Trimmed(getenv("QUOR_HOSTPROC"), "/proc")};
    // Never destroyed: threads still running at exit may look a path up.
    static auto* retired = new std::vector<const Roots*>;
    retired->push_back(r);
    g_roots.store(r, std::memory_order_release);
    return *r;
}

char* CopyOut(const std::string& s, char* buf, size_t len) {
    if (!buf || len == 0)
        return nullptr;
    if (s.size() + 1 > len) {
        buf[0] = '\0';
        return nullptr;
    }
    memcpy(buf, s.c_str(), s.size() + 1);
    return buf;
}

}  // namespace

namespace Quor {

std::string QuorPath(std::string_view sys_path) {
    if (sys_path.empty() || sys_path.front() != '/')
        return std::string(sys_path);
    return Current().root + std::string(sys_path);
}

std::string HostProcPath(std::string_view proc_path) {
    constexpr std::string_view kProc = "/proc";
    if (proc_path.substr(0, kProc.size()) != kProc ||
        (proc_path.size() > kProc.size() && proc_path[kProc.size()] != '/')) {
        return std::string(proc_path);
    }
    const std::string& hp = Current().hostproc;
    return (hp.empty() ? std::string() : hp) + std::string(proc_path.substr(kProc.size()));
}

}  // namespace Quor

extern "C" {

const char* quor_root(void) {
    return Current().root.c_str();
}

char* quor_path(const char* sys_path, char* buf, size_t len) {
    return CopyOut(Quor::QuorPath(sys_path ? sys_path : ""), buf, len);
}

char* quor_hostproc_path(const char* proc_path, char* buf, size_t len) {
    return CopyOut(Quor::HostProcPath(proc_path ? proc_path : ""), buf, len);
}

void quor_root_reload(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_roots.store(nullptr, std::memory_order_release);
}

}  // extern "C"

// Password guessing is slowed, never locked out: after a few failed logins for a user
// name or from a client address, the next checks of that name or address wait before
// they are made, the wait doubling with every further failure up to a bound; a
// successful login clears both counts, and counts fade after a quiet while.  The wait is
// spent before the request lock, so other operators' requests are not held up.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

constexpr int kFreeFailures = 3;
constexpr int kFirstDelayMs = 250;
constexpr int kMaxDelayMs = 8000;
constexpr auto kForget = std::chrono::minutes(15);
constexpr size_t kMaxEntries = 4096;

struct Failures {
    int count = 0;
    std::chrono::steady_clock::time_point last;
};

std::mutex g_lock;
std::map<std::string, Failures> g_failures;

int DelayFor(const std::string& key, std::chrono::steady_clock::time_point now) {
    auto it = g_failures.find(key);
    if (it == g_failures.end())
        return 0;
    if (now - it->second.last > kForget) {
        g_failures.erase(it);
        return 0;
    }
    int over = it->second.count - kFreeFailures;
    if (over <= 0)
        return 0;
    int ms = kFirstDelayMs;
    for (int i = 1; i < over && ms < kMaxDelayMs; ++i)
        ms *= 2;
    return ms < kMaxDelayMs ? ms : kMaxDelayMs;
}

std::string UserKey(const char* user) {
    return std::string("u:") + (user != nullptr ? user : "");
}

std::string AddressKey(const char* address) {
    return std::string("a:") + (address != nullptr ? address : "");
}

}  // namespace

int LoginDelayMs(const char* user, const char* address) {
    std::lock_guard<std::mutex> g(g_lock);
    auto now = std::chrono::steady_clock::now();
    int a = DelayFor(UserKey(user), now), b = DelayFor(AddressKey(address), now);
    return a > b ? a : b;
}

void LoginWait(const char* user, const char* address) {
    int ms = LoginDelayMs(user, address);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void LoginOutcome(const char* user, const char* address, bool ok) {
    std::lock_guard<std::mutex> g(g_lock);
    auto now = std::chrono::steady_clock::now();
    for (const std::string& key : {UserKey(user), AddressKey(address)}) {
        if (ok) {
            g_failures.erase(key);
            continue;
        }
        if (g_failures.size() >= kMaxEntries && g_failures.count(key) == 0) {
            // Full: the counts that have faded go first, else the table starts afresh.
            for (auto it = g_failures.begin(); it != g_failures.end();)
                it = now - it->second.last > kForget ? g_failures.erase(it) : std::next(it);
            if (g_failures.size() >= kMaxEntries)
                g_failures.clear();
        }
        Failures& f = g_failures[key];
        if (now - f.last > kForget)
            f.count = 0;
        ++f.count;
        f.last = now;
    }
}

}  // namespace Quor::Ws

// Password guessing is slowed, never locked out: after a few failed logins for a user
// name or from a client address, the next check of that name or address is made only
// once a delay has passed since the last failure, the delay doubling with every further
// failure up to a bound; a successful login clears both counts, and counts fade after a
// quiet while.  A check asked for before its time is not made: it is answered at once
// with the time left, so no worker is held while a guesser waits, and a few checks only
// may be in progress for one name or address at once (one while a delay is in force),
// so parallel guesses cannot pass the delay together.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

constexpr int kFreeFailures = 3;
constexpr int kFirstDelayMs = 250;
constexpr int kMaxDelayMs = 8000;
constexpr auto kForget = std::chrono::minutes(15);
constexpr size_t kMaxEntries = 4096;
// Checks that may be in progress at once for one user name or address: a browser signing
// on asks for its frames side by side; once a delay is in force, one at a time.
constexpr int kChecksAtOnce = 4;
constexpr int kChecksAtOnceDelayed = 1;

struct Failures {
    int count = 0;
    std::chrono::steady_clock::time_point last;
};

std::mutex g_lock;
std::map<std::string, Failures> g_failures;
std::map<std::string, int> g_inProgress;

// The delay the key's failures earned (ms after its last failure), 0 for none.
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

// What is left of the key's delay now (ms).
long DelayLeft(const std::string& key, std::chrono::steady_clock::time_point now) {
    int delay = DelayFor(key, now);
    if (delay == 0)
        return 0;
    auto due = g_failures[key].last + std::chrono::milliseconds(delay);
    return due > now ? std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1
                     : 0;
}

std::string UserKey(const char* user) {
    return std::string("u:") + (user != nullptr ? user : "");
}

std::string AddressKey(const char* address) {
    return std::string("a:") + (address != nullptr ? address : "");
}

}  // namespace

LoginSlot::LoginSlot(const char* user, const char* address)
    : user_(UserKey(user)), address_(AddressKey(address)) {
    std::lock_guard<std::mutex> g(g_lock);
    auto now = std::chrono::steady_clock::now();
    long left = 0;
    bool busy = false;
    for (const std::string* key : {&user_, &address_}) {
        long l = DelayLeft(*key, now);
        left = l > left ? l : left;
        auto it = g_inProgress.find(*key);
        int limit = DelayFor(*key, now) > 0 ? kChecksAtOnceDelayed : kChecksAtOnce;
        busy = busy || (it != g_inProgress.end() && it->second >= limit);
    }
    if (left > 0) {
        retryAfter_ = static_cast<int>((left + 999) / 1000);
        return;
    }
    if (busy) {
        retryAfter_ = 1;
        return;
    }
    ++g_inProgress[user_];
    ++g_inProgress[address_];
    held_ = true;
}

LoginSlot::~LoginSlot() {
    if (!held_)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    for (const std::string* key : {&user_, &address_}) {
        auto it = g_inProgress.find(*key);
        if (it != g_inProgress.end() && --it->second <= 0)
            g_inProgress.erase(it);
    }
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

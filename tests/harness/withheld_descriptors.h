// A process left without file descriptors for a while: every descriptor it opens from the
// start of the hold is refused, and its limit is given back at the end.
#ifndef QUOR_TESTS_HARNESS_WITHHELD_DESCRIPTORS_H
#define QUOR_TESTS_HARNESS_WITHHELD_DESCRIPTORS_H

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace QuorTest {

// Whether a process built with the sanitizers can go without descriptors: the undefined
// behaviour checker probes memory through a pipe of its own when it checks the dynamic type
// of an object a call is made on, and with no descriptor to give it takes every such object
// for one of no type and ends the process.
#ifdef QUOR_SANITIZE
inline constexpr bool kSanitizersNeedDescriptors = true;
#else
inline constexpr bool kSanitizersNeedDescriptors = false;
#endif
inline constexpr const char* kSanitizersNeedDescriptorsWhy =
    "the sanitizers' checks need descriptors of their own in the process tested";

class WithheldDescriptors {
  public:
    // settleMs: how long to wait once the limit is set (the agent keeps its last read's
    // snapshot for a period of its watch, 0.2 s: the reads after it begin afresh).
    explicit WithheldDescriptors(pid_t pid, int settleMs = 1000) : pid_(pid) {
        held_ = prlimit(pid_, RLIMIT_NOFILE, nullptr, &saved_) == 0;
        rlimit none = saved_;
        none.rlim_cur = 3;
        held_ = held_ && prlimit(pid_, RLIMIT_NOFILE, &none, nullptr) == 0;
        if (held_)
            usleep(static_cast<useconds_t>(settleMs) * 1000);
    }
    ~WithheldDescriptors() { Release(); }
    WithheldDescriptors(const WithheldDescriptors&) = delete;
    WithheldDescriptors& operator=(const WithheldDescriptors&) = delete;

    bool held() const { return held_; }
    // Gives the process its limit back; true when it has it.
    bool Release() {
        if (!held_)
            return true;
        held_ = false;
        return prlimit(pid_, RLIMIT_NOFILE, &saved_, nullptr) == 0;
    }

  private:
    pid_t pid_;
    rlimit saved_{};
    bool held_ = false;
};

}  // namespace QuorTest

#endif

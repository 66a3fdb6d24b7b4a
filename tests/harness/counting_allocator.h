// A counting allocator for tests that check that code never allocates: replaces the
// global operator new (and, outside the sanitizer builds, malloc, calloc and realloc)
// and counts every allocation while counting is on.  Include it in one file of a test
// program only.
#ifndef QUOR_TESTS_HARNESS_COUNTING_ALLOCATOR_H
#define QUOR_TESTS_HARNESS_COUNTING_ALLOCATOR_H

#include <atomic>
#include <cstdlib>
#include <new>

namespace quortest {

inline std::atomic<bool> g_counting{false};
inline std::atomic<long> g_allocations{0};

inline void CountAllocation() {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

// Counts the allocations of fn.
template <class Fn>
long AllocationsOf(Fn&& fn) {
    g_allocations = 0;
    g_counting = true;
    fn();
    g_counting = false;
    return g_allocations.load();
}

}  // namespace quortest

void* operator new(size_t n) {
    quortest::CountAllocation();
    if (void* p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

#ifndef QUOR_SANITIZE
// The C allocator as well (the sanitizers own it in their build).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n) {
    quortest::CountAllocation();
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
    quortest::CountAllocation();
    return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
    quortest::CountAllocation();
    return __libc_realloc(p, n);
}
#endif

#endif

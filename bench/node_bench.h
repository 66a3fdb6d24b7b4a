// What a benchmark program that starts nodes needs before them: the build directory the
// node harness takes the kernel host and modules from, and the program's own path, to
// start itself again inside a node.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace QuorBench {

// The program's own path ("" when it cannot be read), with QUOR_BUILD_DIR set to
// build_dir unless the environment names one already.
inline std::string NodeBenchSelf(const char* build_dir) {
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", build_dir, 1);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, (size_t)n) : std::string();
}

}  // namespace QuorBench

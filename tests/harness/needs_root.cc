// Linked into the system and torture test programs: they make network, mount and IPC
// namespaces, mount the kernel host's /proc through FUSE and bind privileged ports, which
// only root may do. Run as another user, every test of the program is skipped with the
// reason instead of failing somewhere inside its fixture.
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class NeedsRoot : public ::testing::Environment {
  public:
    void SetUp() override {
        if (geteuid() != 0)
            // The marker lets CTest count the program's tests as skipped, not passed: no
            // test of the program runs, so GoogleTest prints no marker of its own.
            GTEST_SKIP() << "[  SKIPPED ] needs root (network namespaces, FUSE mounts, "
                            "privileged ports): run the tests as root";
    }
};

const ::testing::Environment* const g_needs_root =
    ::testing::AddGlobalTestEnvironment(new NeedsRoot);

}  // namespace

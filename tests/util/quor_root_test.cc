#include "util/quor_root.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

struct Case {
    const char* root;
    const char* hostproc;
    const char* in;
    const char* sys;   // expected quor_path
    const char* host;  // expected quor_hostproc_path
};

class QuorRootTest : public ::testing::TestWithParam<Case> {};

TEST_P(QuorRootTest, MapsPaths) {
    const Case& c = GetParam();
    if (c.root)
        setenv("QUOR_ROOT", c.root, 1);
    else
        unsetenv("QUOR_ROOT");
    if (c.hostproc)
        setenv("QUOR_HOSTPROC", c.hostproc, 1);
    else
        unsetenv("QUOR_HOSTPROC");
    quor_root_reload();
    EXPECT_EQ(Quor::QuorPath(c.in), c.sys);
    EXPECT_EQ(Quor::HostProcPath(c.in), c.host);
    char buf[256];
    EXPECT_STREQ(quor_path(c.in, buf, sizeof buf), c.sys);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuorRootTest,
    ::testing::Values(
        Case{nullptr, nullptr, "/opt/quor/bin", "/opt/quor/bin", "/opt/quor/bin"},
        Case{"/tmp/r1", nullptr, "/opt/quor/bin", "/tmp/r1/opt/quor/bin", "/opt/quor/bin"},
        Case{"/tmp/r1///", nullptr, "/tmp/cli/12", "/tmp/r1/tmp/cli/12", "/tmp/cli/12"},
        Case{"/", nullptr, "/dev/log", "/dev/log", "/dev/log"},
        Case{"", nullptr, "/dev/log", "/dev/log", "/dev/log"},
        Case{"/tmp/r1", nullptr, "relative/x", "relative/x", "relative/x"},
        Case{"/tmp/r1", "/fix/proc", "/proc/net/dev", "/tmp/r1/proc/net/dev", "/fix/proc/net/dev"},
        Case{"/tmp/r1", nullptr, "/proc/net/dev", "/tmp/r1/proc/net/dev", "/proc/net/dev"},
        Case{"/tmp/r1", "/fix", "/processes", "/tmp/r1/processes", "/processes"},
        Case{"/tmp/r1", "/fix", "/proc", "/tmp/r1/proc", "/fix"}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

TEST(QuorRoot, RefusesWhatDoesNotFit) {
    setenv("QUOR_ROOT", "/tmp/a-rather-long-root", 1);
    quor_root_reload();
    char buf[8];
    EXPECT_EQ(quor_path("/opt/quor", buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "");
}

}  // namespace

namespace {
TEST(QuorTestEnvironment, CarriesBuildAndSourceDirs) {
    ASSERT_NE(getenv("QUOR_BUILD_DIR"), nullptr);
    ASSERT_NE(getenv("QUOR_SOURCE_DIR"), nullptr);
}
}  // namespace

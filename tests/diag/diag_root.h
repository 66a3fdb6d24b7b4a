// A temporary appliance tree that the test's QUOR_ROOT names, for the diagnostics tests
// that need no kernel host.
#ifndef QUOR_TESTS_DIAG_DIAG_ROOT_H
#define QUOR_TESTS_DIAG_DIAG_ROOT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "../harness/khost_fixture.h"
#include "util/appliance_tree.h"
#include "util/quor_root.h"

namespace QuorTest {

class DiagRoot : public ::testing::Test {
  protected:
    std::string root;

    void SetUp() override {
        char tmpl[] = "/tmp/quor-diag.XXXXXX";
        root = mkdtemp(tmpl);
        ASSERT_EQ(Quor::LayApplianceTree(root), "");
        setenv("QUOR_ROOT", root.c_str(), 1);
        quor_root_reload();
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    void Write(const std::string& sys, const std::string& text) {
        FILE* f = fopen((root + sys).c_str(), "w");
        ASSERT_NE(f, nullptr) << sys;
        fputs(text.c_str(), f);
        fclose(f);
    }
};

}  // namespace QuorTest

#endif

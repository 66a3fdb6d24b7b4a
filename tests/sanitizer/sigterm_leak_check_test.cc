// The leak check of a program that SIGTERM stops (sanitizer build): a program of the
// tests, started and stopped by the harness like any daemon, has its lost blocks reported
// when SIGTERM ends it, and the harness takes that report for the test's failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../harness/daemon_fixture.h"
#include "../harness/khost_fixture.h"
#include "../harness/program_run.h"

namespace {

using QuorTest::BuildDir;

// The reports the harness passed on while a case ran, instead of failing the test.
std::string& Reports() {
    static std::string reports;
    return reports;
}

class SigtermLeakCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = QuorTest::SanitizerFailure();
        QuorTest::SanitizerFailure() = [](const std::string& report) { Reports() += report; };
        Reports().clear();
        char dir[] = "/tmp/quor-leaker.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        QuorTest::SanitizerFailure() = saved_;
        unlink((dir_ + "/ready").c_str());
        rmdir(dir_.c_str());
    }

    // Starts the leaker in mode, waits until it is ready and stops it with SIGTERM; the
    // wait status.
    int RunAndStop(const std::string& mode) {
        QuorTest::Daemon leaker;
        std::string ready = dir_ + "/ready";
        EXPECT_TRUE(leaker.Start({BuildDir() + "/bin/sigterm_leaker", mode, ready}));
        EXPECT_TRUE(QuorTest::WaitUntil([&] { return access(ready.c_str(), F_OK) == 0; }));
        leaker.Stop();
        return leaker.status();
    }

    QuorTest::SanitizerHook saved_ = nullptr;
    std::string dir_;
};

TEST_F(SigtermLeakCheck, LostBlocksAreReportedAndTheHarnessSeesIt) {
    int st = RunAndStop("leak");
    // The leak checker's failure: its exit code, or SIGABRT under abort_on_error.
    EXPECT_TRUE((WIFEXITED(st) && WEXITSTATUS(st) != 0) ||
                (WIFSIGNALED(st) && WTERMSIG(st) == SIGABRT))
        << "wait status " << st;
    EXPECT_NE(Reports().find("sigterm_leaker printed a sanitizer report"), std::string::npos)
        << Reports();
    EXPECT_NE(Reports().find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos)
        << Reports();
    EXPECT_NE(Reports().find("Allocate"), std::string::npos) << Reports();
}

TEST_F(SigtermLeakCheck, WithoutLeaksTheProgramEndsKilledBySigterm) {
    int st = RunAndStop("keep");
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << "wait status " << st;
    EXPECT_EQ(Reports(), "");
}

TEST_F(SigtermLeakCheck, AForkedAndExecutedChildEndsBySigterm) {
    EXPECT_EQ(QuorTest::RunProgram({BuildDir() + "/bin/sigterm_leaker", "child"}), 0);
    EXPECT_EQ(Reports(), "");
}

}  // namespace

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
        unlink(ready.c_str());
        EXPECT_TRUE(leaker.Start({BuildDir() + "/bin/sigterm_leaker", mode, ready}));
        EXPECT_TRUE(QuorTest::WaitUntil([&] { return access(ready.c_str(), F_OK) == 0; }));
        leaker.Stop();
        return leaker.status();
    }

    QuorTest::SanitizerHook saved_ = nullptr;
    std::string dir_;
};

// How the leaker ends on SIGTERM in each mode, and what the harness saw.
struct Case {
    const char* mode;
    bool (*ended)(int status);
    const char* report;  // a text of the report the harness passed on; "" for none
};

bool KilledBySigterm(int st) {
    return WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM;
}
// The leak checker's failure: its exit code, or SIGABRT under abort_on_error.
bool FailedCheck(int st) {
    return (WIFEXITED(st) && WEXITSTATUS(st) != 0) || (WIFSIGNALED(st) && WTERMSIG(st) == SIGABRT);
}
bool Aborted(int st) {
    return WIFSIGNALED(st) && WTERMSIG(st) == SIGABRT;
}

TEST_F(SigtermLeakCheck, EachModeEndsAsItShouldAndTheHarnessSeesTheReports) {
    const Case cases[] = {
        // Lost blocks are reported when SIGTERM stops the program.
        {"leak", FailedCheck, "ERROR: LeakSanitizer: detected memory leaks"},
        // Without leaks the parent sees what SIGTERM's default action gives.
        {"keep", KilledBySigterm, ""},
        // A program that has a handler of its own must not link the check: it says so.
        {"handler", Aborted, "sigterm leak check: this program has its own SIGTERM handler"},
    };
    for (const Case& c : cases) {
        Reports().clear();
        int st = RunAndStop(c.mode);
        EXPECT_TRUE(c.ended(st)) << c.mode << ": wait status " << st;
        if (*c.report == '\0') {
            EXPECT_EQ(Reports(), "") << c.mode;
            continue;
        }
        EXPECT_NE(Reports().find("sigterm_leaker printed a sanitizer report"), std::string::npos)
            << c.mode << ": " << Reports();
        EXPECT_NE(Reports().find(c.report), std::string::npos) << c.mode << ": " << Reports();
    }
}

TEST_F(SigtermLeakCheck, AForkedAndExecutedChildEndsBySigterm) {
    EXPECT_EQ(QuorTest::RunProgram({BuildDir() + "/bin/sigterm_leaker", "child"}), 0);
    EXPECT_EQ(Reports(), "");
}

}  // namespace

// The in-memory trace log and its commands, with a stand-in CLI core.
#include <gtest/gtest.h>

#include <string>

#include "fake_cli.h"
#include "qtrace_log.h"
#include "quor_debug.h"

using namespace Quor;

namespace {

class TraceLog : public testing::Test {
  protected:
    void SetUp() override {
        DebugCliSet(&cli_);
        cli_.sessions = {&a_, &b_};
        QtraceLogInit();
        QtraceLogResetForTest();
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        stdout_ = testing::internal::GetCapturedStdout();
        cli_.Unsubscribe(&a_);
        cli_.Unsubscribe(&b_);
        DebugCliSet(nullptr);
    }
    int Cmd(FakeSession& s, std::vector<std::string> words) {
        cli_.Take(s);
        return RunCommand(QtraceLogCategory(), s, words);
    }
    void Add(int sev, const std::string& text) {
        QtraceLogAdd(sev, MODULE_NMS, CONTEXT_GLOBAL, 0, text.c_str(), (int)text.size());
    }
    FakeCli cli_;
    FakeSession a_, b_;
    std::string stdout_;
};

TEST_F(TraceLog, RingKeepsTheLast10000Records) {
    for (int i = 0; i <= 10000; ++i)
        Add(1, "rec " + std::to_string(i) + "\n");
    ASSERT_EQ(Cmd(a_, {"status"}), 0);
    std::string out = cli_.Take(a_);
    EXPECT_NE(out.find("   Current log entries        : 10000 (Out of 10000 max.)\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(Cmd(a_, {"list"}), 0);
    out = cli_.Take(a_);
    EXPECT_EQ(out.rfind("rec 1\nrec 2\n", 0), 0u);
    EXPECT_EQ(out.substr(out.size() - 10), "rec 10000\n");
    ASSERT_EQ(Cmd(a_, {"clear"}), 0);
    EXPECT_EQ(cli_.Take(a_), "Trace log cleared.\n");
    Cmd(a_, {"log"});
    EXPECT_EQ(cli_.Take(a_), "Trace log is empty.\n");
}

TEST_F(TraceLog, RealTimeDisplayBySessionSeverity) {
    ASSERT_EQ(Cmd(a_, {"on"}), 0);
    EXPECT_EQ(cli_.Take(a_), "Real-time trace display enabled for severity >= 0.\n");
    ASSERT_EQ(Cmd(b_, {"on", "0x3"}), 0);
    EXPECT_EQ(cli_.Take(b_), "Real-time trace display enabled for severity >= 3.\n");
    Add(0, "trace line\n");
    Add(3, "error line\n");
    EXPECT_EQ(cli_.Take(a_), "trace line\nerror line\n");
    EXPECT_EQ(cli_.Take(b_), "error line\n");
    // A severity-0 record is shown but neither stored nor printed.
    Cmd(a_, {"log"});
    EXPECT_EQ(cli_.Take(a_), "error line\n");

    ASSERT_EQ(Cmd(a_, {"off"}), 0);
    EXPECT_EQ(cli_.Take(a_), "Real-time trace display disabled.\n");
    Add(4, "critical\n");
    EXPECT_EQ(cli_.Take(a_), "");
    Cmd(a_, {"status"});
    std::string st = cli_.Take(a_);
    EXPECT_NE(st.find("   Real-time display severity : -1 (Disabled)\n"), std::string::npos) << st;
    EXPECT_NE(st.find("   Auto-freeze severity       : -1 (Disabled)\n"), std::string::npos);
    EXPECT_NE(st.find("   Log frozen?                : NO\n"), std::string::npos);
}

TEST_F(TraceLog, SeverityArguments) {
    struct Case {
        std::vector<std::string> cmd;
        int rc;
        const char* out;
    } cases[] = {
        {{"on", "4"}, 0, "Real-time trace display enabled for severity = 4.\n"},
        {{"on", "5"}, QTRACE_FAILED, "Error: Value '5' is not between 0 and 4.\n"},
        {{"on", "2x"}, QTRACE_FAILED, "Error: '2x' does not appear to be a number.\n"},
        {{"on", "1", "2"}, QTRACE_FAILED, "Error: Expected at most 1 argument but got 2.\n"},
        {{"off", "1"}, QTRACE_FAILED, "Error: Expected 0 arguments but got 1.\n"},
        {{"status", "x"}, QTRACE_FAILED, "Error: Status does not take any arguments.\n"},
        {{"bogus"},
         QTRACE_FAILED,
         "Error: Command 'bogus' not recognized for 'trace' category. Valid commands are:\n"
         "status\non\noff\nlog\nclear\nfreeze\nunfreeze\n"},
        {{"log", "2"},
         0,
         "Trace log is empty.\nReal-time trace display enabled for severity >= 2.\n"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Cmd(a_, c.cmd), c.rc) << c.cmd[0];
        EXPECT_EQ(cli_.Take(a_), c.out) << c.cmd[0];
    }
    EXPECT_EQ(*a_.sub, 2);
}

TEST_F(TraceLog, FreezeAndAutoFreeze) {
    ASSERT_EQ(Cmd(a_, {"freeze", "2"}), 0);
    EXPECT_EQ(cli_.Take(a_), "Auto-freeze level set to 2.\n");
    Add(1, "one\n");
    Add(2, "two\n");
    Add(4, "lost\n");
    Cmd(a_, {"log"});
    EXPECT_EQ(cli_.Take(a_), "one\ntwo\n");
    Cmd(a_, {"freeze"});
    EXPECT_EQ(cli_.Take(a_), "Trace log is already frozen.\n");
    Cmd(a_, {"unfreeze"});
    EXPECT_EQ(cli_.Take(a_), "Trace log unfrozen.\n");
    Cmd(a_, {"unfreeze"});
    EXPECT_EQ(cli_.Take(a_), "Trace log isn't frozen.\n");
    Cmd(a_, {"freeze", "OFF"});
    EXPECT_EQ(cli_.Take(a_), "Auto-freeze disabled.\n");
    Add(4, "kept\n");
    Cmd(a_, {"log"});
    EXPECT_EQ(cli_.Take(a_), "one\ntwo\nkept\n");
    // Records are printed on the daemon's standard output, frozen or not.
    stdout_ = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stdout_, "one\ntwo\nlost\nkept\n");
    testing::internal::CaptureStdout();
}

}  // namespace

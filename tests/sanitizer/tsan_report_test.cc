// ThreadSanitizer's reports (ThreadSanitizer build): a data race in a program a test runs
// is reported on its standard error, and the harness takes the report for the test's
// failure; the same program without the race gives none.
#include <gtest/gtest.h>

#include <string>

#include "../harness/khost_fixture.h"
#include "../harness/program_run.h"

namespace {

using QuorTest::BuildDir;

std::string& Reports() {
    static std::string reports;
    return reports;
}

TEST(TsanReport, ARaceFailsTheTestAndTheLockedCountDoesNot) {
    QuorTest::SanitizerHook saved = QuorTest::SanitizerFailure();
    QuorTest::SanitizerFailure() = [](const std::string& report) { Reports() += report; };
    const struct {
        const char* mode;
        bool reported;
    } cases[] = {{"race", true}, {"locked", false}};
    for (const auto& c : cases) {
        Reports().clear();
        QuorTest::RunProgram({BuildDir() + "/bin/data_racer", c.mode});
        if (!c.reported) {
            EXPECT_EQ(Reports(), "") << c.mode;
            continue;
        }
        EXPECT_NE(Reports().find("data_racer printed a sanitizer report"), std::string::npos)
            << c.mode << ": " << Reports();
        EXPECT_NE(Reports().find("WARNING: ThreadSanitizer: data race"), std::string::npos)
            << c.mode << ": " << Reports();
    }
    QuorTest::SanitizerFailure() = saved;
}

}  // namespace

// Sanitizer reports in the output of the processes a test starts.  In the sanitizer
// builds a process's leak, memory, undefined-behaviour or data-race report goes to its
// standard error; a test fails when one of its processes printed one, whichever fixture started it.
//
//   std::string report = QuorTest::SanitizerReport(output);   // "" when none
//   QuorTest::CheckSanitizerOutput("webmgr", output);         // fails the test on one
//
//   QuorTest::ErrorCapture err;         // for a process that would write to our stderr:
//   pid_t pid = SpawnTied(argv, envp, err.fd());               // its stderr goes here
//   ... the process ends ...
//   err.Finish("webmgr");               // copied to our stderr, then checked
#ifndef QUOR_TESTS_HARNESS_SANITIZER_REPORTS_H
#define QUOR_TESTS_HARNESS_SANITIZER_REPORTS_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QuorTest {

// The name a report gives a process: its program's file name, without the folder.
inline std::string ProgramName(const std::vector<std::string>& argv) {
    return argv.empty() ? "" : argv[0].substr(argv[0].rfind('/') + 1);
}

// The report a sanitizer printed in a process's output (from its first line on), or "".
inline std::string SanitizerReport(const std::string& out) {
    size_t at = std::string::npos;
    for (const char* mark :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
          "sigterm leak check:", "WARNING: ThreadSanitizer:", "FATAL: ThreadSanitizer:"})
        at = std::min(at, out.find(mark));
    if (at == std::string::npos)
        return "";
    at = out.rfind('\n', at);
    return out.substr(at == std::string::npos ? 0 : at + 1);
}

// Where a report goes: the test's failure when the test installed a hook (every
// GoogleTest program does, see the end of this file), else standard error.
using SanitizerHook = void (*)(const std::string& report);
inline SanitizerHook& SanitizerFailure() {
    static SanitizerHook hook = nullptr;
    return hook;
}

// Fails the test (or says so on standard error) when the output of the process called
// name holds a sanitizer's report; whether it did.
inline bool CheckSanitizerOutput(const std::string& name, const std::string& out) {
    std::string report = SanitizerReport(out);
    if (report.empty())
        return false;
    std::string text = name + " printed a sanitizer report:\n" + report;
    if (SanitizerFailure() != nullptr)
        SanitizerFailure()(text);
    else
        fprintf(stderr, "%s\n", text.c_str());
    return true;
}

// The standard error of a process that would otherwise write straight to the test's:
// an unnamed file the process writes, read back once the process has ended.  The text
// then goes on to the test's standard error, as it would have without the capture.
class ErrorCapture {
  public:
    ErrorCapture() {
        const char* dir = getenv("TMPDIR");
        std::string path =
            std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quor-stderr.XXXXXX";
        fd_ = mkostemp(path.data(), O_CLOEXEC);
        if (fd_ >= 0)
            unlink(path.c_str());
    }
    ~ErrorCapture() {
        if (fd_ >= 0)
            close(fd_);
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // The descriptor the child takes as its standard error; -1 when there is no file (the
    // child then keeps the test's).
    int fd() const { return fd_; }

    // Everything written so far, left in place.
    std::string Peek() const {
        std::string text;
        char buf[65536];
        ssize_t n;
        for (off_t at = 0; fd_ >= 0 && (n = pread(fd_, buf, sizeof buf, at)) > 0; at += n)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }

    // Everything written so far; the file starts over empty for a process started later.
    std::string Take() {
        std::string text;
        if (fd_ < 0)
            return text;
        char buf[65536];
        ssize_t n;
        for (off_t at = 0; (n = pread(fd_, buf, sizeof buf, at)) > 0; at += n)
            text.append(buf, static_cast<size_t>(n));
        if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) {
        }
        return text;
    }

    // Once the process called name has ended: its standard error to the test's, then
    // checked for a sanitizer's report (see CheckSanitizerOutput).
    void Finish(const std::string& name) {
        std::string text = Take();
        if (text.empty())
            return;
        fwrite(text.data(), 1, text.size(), stderr);
        fflush(stderr);
        CheckSanitizerOutput(name, text);
    }

  private:
    int fd_ = -1;
};

}  // namespace QuorTest

#endif

// In a GoogleTest program a sanitizer's report fails the test whose process printed it.
// Outside the include guard: the hook is installed by whichever inclusion first comes
// after GoogleTest's header.
#if defined(GOOGLETEST_INCLUDE_GTEST_GTEST_H_) && !defined(QUOR_TESTS_HARNESS_SANITIZER_HOOK)
#define QUOR_TESTS_HARNESS_SANITIZER_HOOK
namespace QuorTest {
inline const bool kSanitizerReportsFail = [] {
    SanitizerFailure() = [](const std::string& report) { ADD_FAILURE() << report; };
    return true;
}();
}  // namespace QuorTest
#endif

/* Fixtures of the CLI system tests: a temporary root, the test daemon, kivcli runs and a
 * raw protocol client. */
#ifndef QUOR_TESTS_CLI_TEST_SUPPORT_H
#define QUOR_TESTS_CLI_TEST_SUPPORT_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "../harness/sanitizer_reports.h"
#include "util/CliIpc.h"

namespace CliTest {

std::string BuildDir();
std::string ReadFile(const std::string& path);

/* A temporary root with a running test daemon; everything is removed afterwards. */
class Daemon {
  public:
    explicit Daemon(std::vector<std::string> env = {});
    ~Daemon();
    const std::string& Root() const { return m_Root; }
    pid_t Pid() const { return m_Pid; }
    std::string SocketPath() const;
    bool Alive() const;
    /* What the daemon wrote to its standard error so far. */
    std::string Errors() const { return m_Err.Peek(); }

  private:
    std::string m_Root;
    pid_t m_Pid = -1;
    QuorTest::ErrorCapture m_Err; /* its stderr, checked once it has ended */
};

struct Result {
    int status = -1; /* exit status, or -1 when it did not exit in time */
    std::string out;
};

struct RunOptions {
    std::vector<std::string> env; /* extra VAR=VALUE */
    std::string input;            /* standard input (a pipe) */
    uid_t uid = 0;                /* run as this user when not 0 */
};

/* Runs kivcli against the daemon with the arguments; stdout and stderr are collected. */
Result Kivcli(const Daemon& d, const std::vector<std::string>& args, const RunOptions& o = {});

/* A front end speaking the messages directly. */
class Client {
  public:
    explicit Client(const std::string& path);
    ~Client();
    int Fd() const { return m_Fd; }
    void SetContext(uint32_t auth, int columns = 80, int style = 1);
    void Command(const std::vector<std::string>& words);
    void Break();
    /* Asks for the category words: "name", "name (alias)", with " [many]" when marked. */
    std::vector<std::string> Categories();
    /* Reads output until the end of a command; false on a time-out or a closed socket. */
    bool WaitEnd(std::string* out, int32_t* status, int timeout_ms = 5000);
    /* True when the daemon closed the connection within the time. */
    bool WaitClosed(int timeout_ms = 5000);
    /* True when nothing arrives within the time. */
    bool Quiet(int timeout_ms);

  private:
    int m_Fd = -1;
};

}  // namespace CliTest

#endif

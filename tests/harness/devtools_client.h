// The command line of tests/harness/devtools_client.py, which drives a running headless
// Chromium over the DevTools protocol: opens URL, answers Basic challenges with the
// credentials, waits until the expression is true, prints its value as JSON and saves a
// screenshot when a path is given.
#ifndef QUOR_TESTS_HARNESS_DEVTOOLS_CLIENT_H
#define QUOR_TESTS_HARNESS_DEVTOOLS_CLIENT_H

#include <cstdlib>
#include <string>
#include <vector>

namespace QuorTest {

inline std::string SourceDir() {
    const char* s = getenv("QUOR_SOURCE_DIR");
    return s != nullptr ? s : ".";
}

inline std::vector<std::string> DevtoolsClientArgv(int port, const std::string& url,
                                                   const std::string& until,
                                                   const std::string& user,
                                                   const std::string& password,
                                                   const std::string& screenshot, int seconds) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     SourceDir() + "/tests/harness/devtools_client.py",
                                     "--port",
                                     std::to_string(port),
                                     "--url",
                                     url,
                                     "--until",
                                     until,
                                     "--timeout",
                                     std::to_string(seconds)};
    if (!user.empty())
        argv.insert(argv.end(), {"--user", user, "--password", password});
    if (!screenshot.empty())
        argv.insert(argv.end(), {"--screenshot", screenshot});
    return argv;
}

}  // namespace QuorTest

#endif

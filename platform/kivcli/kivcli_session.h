/* One connection of the CLI front end to a daemon's CLI socket. */
#ifndef QUOR_PLATFORM_KIVCLI_SESSION_H
#define QUOR_PLATFORM_KIVCLI_SESSION_H

#include <signal.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace Kivcli {

struct Settings {
    int32_t rows = 24;
    int32_t columns = 80;
    int32_t radix = 10;
    int32_t style = 1;
    uint32_t auth = 2;
    std::string directory;
};

/* Set by the SIGINT handler; a running command then gets a break request. */
extern volatile sig_atomic_t g_interrupted;

class Session {
  public:
    ~Session();
    /* Connects; false with an error text when the socket cannot be reached. */
    bool Connect(const std::string& path, std::string* error);
    void SendContext(const Settings& settings);
    /* Runs one command line, copying its output to standard output as it arrives.
     * Returns the command's status; false in *lost when the connection ended. */
    int32_t Run(const std::vector<std::string>& words, bool* lost);
    /* The category words the daemon offers (for completion). */
    /* The names of the daemon's command categories; with_aliases adds their aliases. */
    std::vector<std::string> Categories(bool with_aliases = true);

  private:
    int m_Fd = -1;
};

}  // namespace Kivcli

#endif

#include "util/startup_error.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace Quor {

int StartupFailed(const std::string& what, const std::string& where, int err) {
    std::string line = std::string(program_invocation_short_name) + ": cannot " + what;
    if (!where.empty())
        line += " " + where;
    if (err != 0)
        line += std::string(": ") + strerror(err);
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    return 1;
}

}  // namespace Quor

// np1dbswap: copies or replaces the configuration database file for the N+1 scripts.
//   np1dbswap copy SRC DST         a consistent copy of SRC as DST
//   np1dbswap install NEW DB       DB replaced by a copy of NEW, DB's journal removed first
//   np1dbswap install -k NEW DB    the same, the replaced DB kept beside it as
//                                  DB.replaced-<UTC time> (with its journal), which is
//                                  said on standard output and in the system log
//   np1dbswap holders DB           the processes that have DB open, "PID NAME" a line
// Paths are taken as given.  Exit status 0, or 1 with the reason on standard error.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "np1_db_file.h"
#include "np1_error.h"

namespace {

// "2026-12-30 17:20:01 UTC"
std::string UtcText(time_t t) {
    struct tm tm;
    char text[40];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", gmtime_r(&t, &tm));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "holders") == 0) {
        for (const Quor::DatabaseHolder& h : Quor::DatabaseHolders(argv[2]))
            printf("%d %s\n", (int)h.pid, h.name.c_str());
        return 0;
    }
    const bool keep = argc == 5 && strcmp(argv[1], "install") == 0 && strcmp(argv[2], "-k") == 0;
    if (!keep && (argc != 4 || (strcmp(argv[1], "copy") != 0 && strcmp(argv[1], "install") != 0))) {
        fprintf(stderr, "usage: %s copy SRC DST | install [-k] NEW DB | holders DB\n", argv[0]);
        return 2;
    }
    const char* from = argv[argc - 2];
    const char* to = argv[argc - 1];
    std::string error;
    Quor::ReplacedDatabase replaced;
    bool ok = strcmp(argv[1], "copy") == 0
                  ? Quor::SnapshotDatabase(from, to, &error)
                  : Quor::InstallDatabase(from, to, &error, keep ? &replaced : nullptr);
    if (!ok) {
        fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    if (!replaced.kept.empty()) {
        char line[2048];
        snprintf(line, sizeof line, "%s (last changed %s, %lld bytes) replaced by %s; kept as %s",
                 to, UtcText(replaced.mtime).c_str(), (long long)replaced.size, from,
                 replaced.kept.c_str());
        printf("%s\n", line);
        np1_log_open("np1dbswap");
        np1_err_warn("%s", line);
    }
    return 0;
}

// np1dbswap: copies or replaces the configuration database file for the N+1 scripts.
//   np1dbswap copy SRC DST      a consistent copy of SRC as DST
//   np1dbswap install NEW DB    DB replaced by a copy of NEW, DB's journal removed first
//   np1dbswap holders DB        the processes that have DB open, "PID NAME" a line
// Paths are taken as given.  Exit status 0, or 1 with the reason on standard error.
#include <stdio.h>
#include <string.h>

#include <string>

#include "np1_db_file.h"

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "holders") == 0) {
        for (const Quor::DatabaseHolder& h : Quor::DatabaseHolders(argv[2]))
            printf("%d %s\n", (int)h.pid, h.name.c_str());
        return 0;
    }
    if (argc != 4 || (strcmp(argv[1], "copy") != 0 && strcmp(argv[1], "install") != 0)) {
        fprintf(stderr, "usage: %s copy SRC DST | install NEW DB | holders DB\n", argv[0]);
        return 2;
    }
    std::string error;
    bool ok = strcmp(argv[1], "copy") == 0 ? Quor::SnapshotDatabase(argv[2], argv[3], &error)
                                           : Quor::InstallDatabase(argv[2], argv[3], &error);
    if (!ok) {
        fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}

// qelfd: the station event-log daemon.
//
//   qelfd [-b SLOTS] [--help]
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "QelfFiles.h"
#include "QelfMgr.h"
#include "util/daemon_start.h"
#include "util/quor_root.h"
#include "util/startup_error.h"

using namespace Quor;

namespace {

bool PowerOfTwoAboveOne(int n) {
    return n > 1 && (n & (n - 1)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t capacity = kQelfDefaultCapacity;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "-b", 2) == 0 && i + 1 < argc) {
            int n = atoi(argv[i + 1]);
            if (PowerOfTwoAboveOne(n)) {
                capacity = (uint32_t)n;
                ++i;
            } else {
                QelfDaemonLog("Cannot use buffer size %d.  Must be a power of two larger than 1.\n",
                              n);
            }
        } else if (strncmp(argv[i], "--help", 6) == 0) {
            printf("Usage: qelfd <-b #>\n");
            return 2;
        }
    }
    QelfDaemonLog("Starting up (buffer size %d)... \n", (int)capacity);

    QelfMgr* mgr = new (std::nothrow) QelfMgr();
    if (!mgr) {
        fprintf(stderr, "qelfd: Error initializing the QelfMgr class\n");
        return 1;
    }
    // A second qelfd finds the first one's lock and leaves the file naming it.
    const std::string pidPath = QuorPath(kQelfPidFile);
    if (StartDaemon(kQelfPidFile) != 0) {
        delete mgr;
        QelfDaemonLog("Could not claim %s.\n", pidPath.c_str());
        return 1;
    }

    int rc = mgr->Run(capacity);
    delete mgr;
    QelfDaemonLog("Completed graceful shutdown.\n");
    // A start that failed (no ring, no mailbox) is not a success: Run said why.
    return rc == 0 ? 0 : 1;
}

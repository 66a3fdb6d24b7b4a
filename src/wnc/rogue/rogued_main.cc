// rogued: the rogue-AP manager.  Takes no arguments; runs until SIGTERM, then exits 0.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "RapLogMgr.h"
#include "RogueApMgr.h"
#include "rap_common.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

const char kPidFile[] = "/opt/wlan/var/run/rogued.pid";

void OnTerm(int) {}

}  // namespace

void procCreatePidfile() {
    std::string path = QuorPath(kPidFile);
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) {
        fprintf(stderr, "rogued: cannot write the pid file %s: %s\n", path.c_str(),
                strerror(errno));
        exit(1);
    }
    fprintf(f, "%d", static_cast<int>(getpid()));
    fclose(f);
}

int main() {
    // SIGTERM ends pause() in Run and with it the process.
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);

    RapTraceInit();
    GetRapLogMgr()->Write("--------------------------------------------------------------------");
    GetRapLogMgr()->Write("rogued is starting");
    RogueApMgr* mgr = RogueApMgr::Instance();
    if (mgr == nullptr) {
        RAP_ERROR("Unable to get RogueApMgr\n");
        return 0;
    }
    procCreatePidfile();
    int rc = mgr->Run();
    fflush(nullptr);
    // The main thread still runs: the process ends here without running the managers'
    // destructors under its feet.
    _exit(rc == 0 ? 0 : 1);
}

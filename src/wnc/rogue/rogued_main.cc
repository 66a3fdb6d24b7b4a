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
#include "util/daemon_start.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

const char kPidFile[] = "/opt/wlan/var/run/rogued.pid";

void OnTerm(int) {}

}  // namespace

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
    // A second rogued finds the first one's lock and leaves the file naming it.
    if (StartDaemon(kPidFile) != 0)
        _exit(1);
    int rc = mgr->Run();
    fflush(nullptr);
    // The main thread still runs: the process ends here without running the managers'
    // destructors under its feet.
    _exit(rc == 0 ? 0 : 1);
}

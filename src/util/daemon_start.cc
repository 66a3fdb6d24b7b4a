#include "util/daemon_start.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "util/detach.h"
#include "util/pid_file.h"
#include "util/quor_root.h"
#include "util/startup_error.h"

namespace Quor {

void SetDaemonUmask() {
    mode_t given = umask(022);
    umask(given | 022);
}

int StartDaemon(const char* pidFile, unsigned flags, std::initializer_list<int> ignore) {
    SetDaemonUmask();
    if ((flags & kDaemonDetach) != 0 && !DetachAwaitingStart())
        return StartupFailed("start in the background", "", errno);
    if ((flags & kDaemonSession) != 0 && setsid() < 0 && getsid(0) != getpid())
        return StartupFailed("start a session of its own", "", errno);
    for (int sig : ignore) {
        struct sigaction sa {};
        sa.sa_handler = SIG_IGN;
        sigemptyset(&sa.sa_mask);
        if (sigaction(sig, &sa, nullptr) != 0)
            return StartupFailed("ignore signal " + std::to_string(sig), "", errno);
    }
    if (pidFile == nullptr)
        return 0;
    return ClaimPidFile(QuorPath(pidFile));
}

}  // namespace Quor

// qelfgen: options, the background start and the stop, and the run loop.
//
//   qelfgen -t X   start in the background (pid file) and generate
//   qelfgen -s X   stop a background generator; without one, generate in the foreground
//   qelfgen -d X   show the status and the configured rates
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "QelfFiles.h"
#include "qelfgen.h"
#include "util/daemon_start.h"
#include "util/quor_root.h"
#include "util/startup_error.h"

namespace Quor {

namespace {

// The name the kernel gives the process with that pid ("" when it does not exist).
std::string ProcessName(pid_t pid) {
    std::ifstream in(HostProcPath("/proc/" + std::to_string(pid) + "/comm"));
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

bool QelfGenStop() {
    const std::string path = QuorPath(kQelfGenPidFile);
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    int pid = 0;
    int got = fscanf(f, "%d", &pid);
    fclose(f);
    if (got != 1)
        return false;
    unlink(path.c_str());
    // Only the generator the file names, and only while that pid is still a qelfgen.
    if (pid > 0 && ProcessName(pid) == "qelfgen")
        kill(pid, SIGKILL);
    return true;
}

void QelfGenDaemonize() {
    if (getppid() == 1)
        return;
    pid_t child = fork();
    if (child < 0)
        exit(StartupFailed("start in the background", "", errno));
    if (child > 0)
        exit(0);
    if (StartDaemon(nullptr, kDaemonSession) != 0)
        exit(1);
    const std::string pidPath = QuorPath(kQelfGenPidFile);
    int fd = open(pidPath.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        exit(StartupFailed("write the pid file", pidPath, errno));
    char buf[32];
    int n = snprintf(buf, sizeof buf, "%d\n", (int)getpid());
    if (pwrite(fd, buf, (size_t)n, 0) != n) {
        close(fd);
        exit(1);
    }
    close(fd);
}

void QelfGenRun() {
    auto* state = new QelfGenState();
    auto* mailbox = new UcommMailBox(QELF_GEN_MBX, UCOMM_LOW, 0);
    if (mailbox->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) != 0) {
        delete state;
        delete mailbox;
        return;
    }
    // The thread's first burst comes a second after it starts: the duration and the
    // rates are in place by then.
    QelfGenStartThread(state, mailbox);
    state->duration = kQelfGenDefaultDuration;
    for (;;) {
        if (!state->config_read) {
            QelfGenLoadConfigFile(state);
            state->config_read = 1;
        }
        sleep(1);
    }
}

}  // namespace Quor

int main(int argc, char** argv) {
    using namespace Quor;
    int opt = getopt(argc, argv, "t:s:d:r");
    switch (opt) {
        case 't':
            QelfGenDaemonize();
            QelfGenRun();
            return 0;
        case 's':
            if (QelfGenStop())
                return 0;  // a generator was named by the pid file: stopped
            QelfGenRun();
            return 0;
        case 'd':
            QelfGenStatus();
            return 0;
        default:
            fprintf(stderr, "usage: qelfgen -t X | -s X | -d X\n");
            return 1;
    }
}

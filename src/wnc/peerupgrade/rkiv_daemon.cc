// The daemon: the pending notification of the peer, the listener and the command server
// in a child process, which the parent stops when it is stopped itself.
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ha_config.h"
#include "kiv.h"
#include "remote_kiv.h"
#include "rkiv_message.h"
#include "rkiv_net.h"
#include "util/atomic_file.h"
#include "util/daemon_start.h"
#include "util/exact_io.h"
#include "util/quor_root.h"
#include "util/startup_error.h"

namespace Quor::PeerUpgrade {

extern uint32_t g_ControllerHwType;
extern bool g_upgradeSlave;

namespace {

constexpr int kPollMs = 500;  // how often the server looks at its running flag

volatile sig_atomic_t g_remoteKivRunning = 1;

void RemoteKivDestroy(int signum) {
    g_remoteKivRunning = 0;
    (void)signum;
}

// The command server: one connection at a time, only from the HA peer's address.
void Serve(int listener) {
    while (g_remoteKivRunning) {
        pollfd p = {listener, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int fd = accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        in_addr peer;
        if (!RemoteKivPeerAddress(&peer) || from.sin_family != AF_INET ||
            from.sin_addr.s_addr != peer.s_addr) {
            char text[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            fprintf(stderr, "PeerUpgrade: connection from %s refused: not the HA peer\n", text);
            close(fd);
            continue;
        }
        SetIoTimeouts(fd, kIoTimeoutMs);
        uint8_t buf[kMaxMessage];
        ssize_t got = np1readn(fd, buf, sizeof buf);
        close(fd);
        Debug("RemoteKiv::Process function len = %d\n", static_cast<int>(sizeof buf));
        Debug("before Process function\n");
        if (got > 0)
            ProcessRemoteKivCmd(buf, static_cast<size_t>(got));
        fflush(stdout);
        fflush(stderr);
    }
}

enum class InitResult { kParent, kChildDone, kFailed };

InitResult RemoteKivInit(uint32_t hwType, pid_t* child) {
    srand(static_cast<unsigned>(time(nullptr)));
    ReadDebugFlag();
    Debug("inside RemoteKivInit func\n");
    g_upgradeSlave = true;
    std::string slave;
    if (ReadHaConfig(kHaConfigPath, kHaConfigParamUpgradeSlave, &slave) == 0)
        g_upgradeSlave = slave == "true";
    uint16_t localPort = 0, peerPort = 0;
    for (auto [key, port] : {std::pair{kHaConfigParamRemoteKivLocalPort, &localPort},
                             std::pair{kHaConfigParamRemoteKivPeerPort, &peerPort}}) {
        if (!RemoteKivGetPort(key, port)) {
            fprintf(stderr, "PeerUpgrade: cannot start: %s key %s is not a port (1-65535)\n",
                    kHaConfigPath, key);
            return InitResult::kFailed;
        }
    }
    std::string notify;
    if (ReadHaConfig(kRemoteKivConfigPath, kHaConfigParamNotifyMaster, &notify) == 0 &&
        notify == "y") {
        in_addr peer;
        if (RemoteKivPeerAddress(&peer) && SendRemoteKivUpgradeCmd(peer, peerPort) == 0)
            WriteHaConfig(kRemoteKivConfigPath, "notify_master n");
    }
    in_addr self;
    std::string why;
    if (!OwnAddress(&self, &why)) {
        fprintf(stderr, "PeerUpgrade: cannot start: %s of this controller's name failed\n",
                why.c_str());
        return InitResult::kFailed;
    }
    int listener = OpenListener(self, localPort, &why);
    if (listener < 0) {
        char text[INET_ADDRSTRLEN];
        fprintf(stderr, "PeerUpgrade: cannot start: %s on %s:%u: %s\n", why.c_str(),
                inet_ntop(AF_INET, &self, text, sizeof text), localPort, strerror(errno));
        return InitResult::kFailed;
    }
    g_ControllerHwType = hwType;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        fprintf(stderr, "PeerUpgrade: cannot start: fork: %s\n", strerror(errno));
        close(listener);
        return InitResult::kFailed;
    }
    if (pid > 0) {
        close(listener);
        *child = pid;
        return InitResult::kParent;
    }
    if (StartDaemon(nullptr, kDaemonSession) != 0)
        _exit(1);
    Debug("inside RemoteKivInit::child process \n");
    struct sigaction sa {};
    sa.sa_handler = RemoteKivDestroy;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGCHLD);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // The agent's answers come to a mailbox of this process, not of the parent.
    KivInit();
    Serve(listener);
    Debug("RemoteKivInit::child process exited\n");
    close(listener);
    fprintf(stderr, "closing down file descriptors....\n");
    KivDestroy();
    return InitResult::kChildDone;
}

}  // namespace

int DaemonMain() {
    std::string pidFile = QuorPath(kPidFile);
    if (!WriteFileAtomic(pidFile, std::to_string(getpid()), 0644))
        return StartupFailed("write the pid file", pidFile, errno);
    // The stop signals wait for the parent's loop below; the child takes them back.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGCHLD);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    pid_t child = -1;
    InitResult r = RemoteKivInit(0, &child);
    if (r == InitResult::kFailed)
        return 1;
    if (r == InitResult::kChildDone)
        return 0;
    // The parent: hands a stop signal to the server and ends with it.
    for (;;) {
        int sig = sigwaitinfo(&set, nullptr);
        if (sig == SIGTERM || sig == SIGINT) {
            fprintf(stderr, "RKivTerminate function ...\n");
            kill(child, sig);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (sig == SIGCHLD && waitpid(child, nullptr, WNOHANG) == child)
            break;
    }
    printf("PeerUpgrade process exiting...\n");
    return 0;
}

}  // namespace Quor::PeerUpgrade

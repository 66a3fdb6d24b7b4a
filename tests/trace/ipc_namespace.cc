// Linked into a test binary, this runs the whole binary in an IPC namespace of its own
// and a mount namespace with a private tmpfs on /dev/shm, so tests that use the fixed
// debug queue keys and the shared trace regions run in parallel with everything else.
// It re-executes the binary under `unshare --ipc --mount` before main.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr char kMarker[] = "QUOR_TEST_IPC_NAMESPACE";

__attribute__((constructor)) void EnterPrivateIpcNamespace(int argc, char** argv, char**) {
    if (getenv(kMarker) == nullptr) {
        setenv(kMarker, "1", 1);
        static char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            _exit(127);
        self[n] = '\0';
        std::vector<char*> args = {(char*)"unshare",
                                   (char*)"--ipc",
                                   (char*)"--mount",
                                   (char*)"--propagation",
                                   (char*)"private",
                                   (char*)"--",
                                   self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("unshare", args.data());
        fprintf(stderr, "cannot run unshare: %s\n", strerror(errno));
        _exit(127);
    }
    if (mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=64m") != 0) {
        fprintf(stderr, "cannot mount a private /dev/shm: %s\n", strerror(errno));
        _exit(127);
    }
}

}  // namespace

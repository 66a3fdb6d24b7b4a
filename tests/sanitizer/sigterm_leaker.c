/* sigterm_leaker: a program of the tests that leaves SIGTERM at its default action.
 *
 *   sigterm_leaker leak READY      loses some blocks, creates READY, waits for SIGTERM
 *   sigterm_leaker keep READY      keeps its blocks, creates READY, waits for SIGTERM
 *   sigterm_leaker handler READY   keeps its blocks, installs a SIGTERM handler (which it
 *                                  must not do with the check linked), creates READY
 *   sigterm_leaker child           sends SIGTERM to a sleep it forked and executed: 0
 *                                  when the signal killed it, 1 otherwise */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

enum { kBlocks = 16 };

static char* kept[kBlocks];

/* The blocks' only pointers go with this call's frame when it returns (leak), or stay in
 * a global (keep).  Not inlined, so that no pointer lingers in main's frame. */
__attribute__((noinline)) static void Allocate(int keep) {
    for (int i = 0; i < kBlocks; ++i) {
        char* block = malloc(100 + i);
        memset(block, 'x', 100 + i);
        kept[i] = keep ? block : NULL;
    }
}

static void OnSignal(int sig) {
    (void)sig;
}

static int ChildEndsBySigterm(void) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sleep", "sleep", "30", (char*)NULL);
        _exit(127);
    }
    if (pid < 0)
        return 1;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 0 : 1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "child") == 0)
        return ChildEndsBySigterm();
    int leak = argc == 3 && strcmp(argv[1], "leak") == 0;
    int handler = argc == 3 && strcmp(argv[1], "handler") == 0;
    if (argc != 3 || (!leak && !handler && strcmp(argv[1], "keep") != 0)) {
        fprintf(stderr, "usage: sigterm_leaker leak|keep|handler READY | sigterm_leaker child\n");
        return 2;
    }
    Allocate(!leak);
    if (handler)
        signal(SIGTERM, OnSignal);
    int fd = open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    close(fd);
    for (;;)
        pause();
}

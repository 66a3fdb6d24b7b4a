// The debug command tool.
#include "debugctl.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>

#include <string>

#include "qdebugd.h"
#include "quor_debug.h"
#include "util/line_reader.h"
#include "util/qdebug_ipc.h"

namespace Quor {
namespace {

// The longest command line: what one command message of the debug daemon carries.
constexpr size_t kLineMax = QDBG_CMD_TEXT_LEN - 1;

volatile sig_atomic_t gStop = 0;
void OnSignal(int) {
    gStop = 1;
}

// The daemon's answers are waited for in slices of kSliceMs, each interrupted by a timer:
// the queues outlive a daemon that was killed, and a wait for its answer would never end.
// At each slice's end the daemon must still run, and kAnswerMs at most may pass between
// two of its records.
constexpr int kSliceMs = 200;
constexpr int kAnswerMs = 10000;
void OnTick(int) {}

bool IsWord(const char* line, const char* const* words) {
    for (; *words; ++words) {
        if (strcmp(line, *words) == 0)
            return true;
    }
    return false;
}

}  // namespace

int DebugctlMain(FILE* in, FILE* out) {
    trace_init("debugctl.trc");
    DbgIpcQueue* replies = new DbgIpcQueue("QcmdOutQ", QCMD_OUT_Q_KEY, true, true);
    if (!replies->IsValid()) {
        int err = replies->GetError();
        fprintf(stderr, "Can't create output text queue: %s\n", strerror(err));
        delete replies;
        return err ? err : 1;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Only the queue's receive is to be interrupted (it never restarts): the writes restart.
    sa.sa_handler = OnTick;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &sa, nullptr);
    itimerval slices = {{0, kSliceMs * 1000}, {0, kSliceMs * 1000}};

    static const char* const kExit[] = {"exit", "bye", "quit", "q", nullptr};
    static const char* const kHelp[] = {"help", "?", nullptr};
    fprintf(out, "\nSends commands to the debug daemon (which must be running).\n\n");
    int status = 0;
    while (!gStop) {
        fprintf(out, "\nDEBUGCTL> ");
        fflush(out);
        std::string text;
        size_t whole = 0;
        LineRead got = ReadLine(in, &text, kLineMax, &whole);
        if (got == LineRead::End)
            break;
        const char* line = text.c_str();
        if (text.empty() || line[0] == '#')
            continue;
        if (got == LineRead::TooLong) {
            fprintf(out, "ERROR: Line too long: %zu bytes, at most %zu.\n", whole, kLineMax);
            continue;
        }
        if (IsWord(line, kExit))
            break;
        if (IsWord(line, kHelp)) {
            fprintf(out, "    ?, help              = this help\n");
            fprintf(out, "    q, quit, exit, bye   = exit cmdline\n");
        }
        if (int rc = TraceExecCmd(line, QCMD_OUT_Q_KEY); rc != 0) {
            fprintf(out, "ERROR: Command not sent: the debug daemon's queue: %s%s\n", strerror(rc),
                    rc == ENOENT || rc == EINVAL ? " (is qdebugd running?)" : "");
            break;
        }
        bool done = false;
        bool told = false;  // the daemon sent text for this command
        int waited = 0;     // ms since the daemon's last record
        setitimer(ITIMER_REAL, &slices, nullptr);
        while (!done) {
            QdbgReplyMsg m;
            int received = 0;
            int rc = replies->RecvMsg(&m, QDBG_REPLY_MAX, &received);
            if (rc == EINTR && !gStop) {
                if (QdebugdRunningPid() == 0) {
                    fprintf(out,
                            "ERROR: Command not answered: the debug daemon is not running (no "
                            "live qdebugd is named by %s)\n",
                            QdebugdPidFile().c_str());
                    rc = ESRCH;
                } else if ((waited += kSliceMs) >= kAnswerMs) {
                    fprintf(out,
                            "ERROR: Command not answered: no answer from the debug daemon in "
                            "%d s\n",
                            kAnswerMs / 1000);
                    rc = ETIMEDOUT;
                } else {
                    continue;
                }
            }
            if (rc != 0) {
                if (rc != EINTR && rc != ESRCH && rc != ETIMEDOUT)
                    fprintf(out, "Error receiving text msg: %s\n", strerror(rc));
                fflush(out);
                delete replies;
                return rc;
            }
            waited = 0;
            if (m.hdr.type == QDBG_REPLY_TEXT) {
                int n = received - 16;
                if (n < 0)
                    n = 0;
                m.u.text[n < (int)sizeof m.u.text ? n : (int)sizeof m.u.text - 1] = '\0';
                fputs(m.u.text, out);
                told = told || m.u.text[0] != '\0';
            } else if (m.hdr.type == QDBG_REPLY_DONE) {
                // The daemon's text says why; without it, the result does.
                if (m.u.result != 0 && told)
                    fprintf(out, "ERROR: Command failed.\n");
                else if (m.u.result > 0)
                    fprintf(out, "ERROR: Command failed: %s.\n", strerror(m.u.result));
                else if (m.u.result != 0)
                    fprintf(out, "ERROR: Command failed with result %d and no reason given.\n",
                            m.u.result);
                done = true;
            }
        }
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        fflush(out);
    }
    fflush(out);
    delete replies;
    return status;
}

}  // namespace Quor

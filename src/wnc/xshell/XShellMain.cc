/*
 * xshell: the XML CLI daemon.  Local clients write XML transactions to the socket
 * /opt/quor/var/run/xshell-pipe/pipe; each table or form they name becomes a management
 * message built by the platform library libQpapi, and the agent's answers come back on
 * mailbox 71 and go to the client as XML.
 */
#include <dlfcn.h>
#include <errno.h>
#include <libxml/parser.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "XShellParser.h"
#include "util/daemon_start.h"
#include "util/quor_root.h"
#include "util/startup_error.h"

namespace {

const char kLibrary[] = "/opt/quor/lib/libQpapi.so";
const char kPidFile[] = "/opt/wlan/var/run/xshell.pid";

void XShellTracingSigHandler(int signal) {
    if (signal == SIGUSR2)
        gXShellTracing = !gXShellTracing;
}

// libxml2's own messages stay out of the output: a parser error is reported per session.
void QuietXmlErrors(void*, xmlErrorPtr) {}

// The pid file, refused while another xshell holds it.
int procCreatePidfile() {
    return Quor::StartDaemon(kPidFile);
}

}  // namespace

int main() {
    setvbuf(stderr, nullptr, _IOLBF, 0);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = XShellTracingSigHandler;
    sigaction(SIGUSR2, &sa, nullptr);

    std::string library = Quor::QuorPath(kLibrary);
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    const char* missing = nullptr;
    auto init = handle ? reinterpret_cast<void (*)()>(dlsym(handle, "XShellQpapiInit")) : nullptr;
    if (handle == nullptr || init == nullptr || !XShellParser::BindLibrary(handle, &missing)) {
        fprintf(stderr, "xshell: %s: %s\n", library.c_str(),
                handle == nullptr ? dlerror()
                : missing         ? missing
                                  : "no XShellQpapiInit");
        printf("Try again\n");
        fflush(stdout);
        return -1;
    }
    xmlInitParser();
    xmlSetStructuredErrorFunc(nullptr, QuietXmlErrors);
    if (procCreatePidfile() != 0)
        return 1;
    init();
    int status = XShellParser::RunSessionManager(handle);
    dlclose(handle);
    return status;
}

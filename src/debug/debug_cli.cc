// The debug daemon's view of the CLI core, and the CLI without sessions used until the
// CLI core is attached.
#include "debug_cli.h"

#include <stdarg.h>
#include <stdio.h>

namespace Quor {
namespace {

class NoSessionCli : public DebugCli {
  public:
    void RegisterCategory(const DebugCliCategory&) override {}
    void Start() override {}
    void Write(void*, const char*, int) override {}
    void Subscribe(void*, int* data) override { delete data; }
    void Unsubscribe(void*) override {}
    int* GetSubscriberData(void*) override { return nullptr; }
    void Submit(void (*)(void*, int*, void*), void*) override {}
    void HelpCmds(void*, const DebugCliCategory&) override {}
};

NoSessionCli gNoSessionCli;
DebugCli* gCli = &gNoSessionCli;

}  // namespace

DebugCli* DebugCliGet() {
    return gCli;
}
void DebugCliSet(DebugCli* cli) {
    gCli = cli ? cli : &gNoSessionCli;
}

void DebugCliPrintf(void* session, const char* fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (n >= (int)sizeof buf)
        n = sizeof buf - 1;
    gCli->Write(session, buf, n);
}

}  // namespace Quor

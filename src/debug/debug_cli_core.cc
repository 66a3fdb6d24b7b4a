// The debug daemon's categories on the CLI core.  The category tables are translated
// field for field into the core's records; one dispatcher maps the core's call back to the
// table's handler, since the core's handlers take its command context.
#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <vector>

#include "debug_cli.h"
#include "util/CliCtlrContext.h"
#include "util/cli_core.h"

namespace Quor {
namespace {

// One registered category: the table it came from and the records the core points at.
struct Registered {
    DebugCliCategory source;
    cli_category_t cat;
    std::vector<cli_command_t> cmds;  // sized once, before registration
};

// Never destroyed: the CLI core's server thread may still look a command up while the
// process exits and runs the static destructors.
std::mutex& gMu = *new std::mutex;
std::vector<std::unique_ptr<Registered>>& gRegistered =
    *new std::vector<std::unique_ptr<Registered>>;

_cli_context_t* Ctx(void* session) {
    return static_cast<_cli_context_t*>(session);
}

// The table handler for the core's call: the command's, else the category's own.
DebugCliHandler FindHandler(const _cli_context_t* ctx) {
    std::lock_guard<std::mutex> g(gMu);
    for (const auto& r : gRegistered) {
        if (&r->cat != ctx->category)
            continue;
        for (size_t i = 0; i < r->cmds.size(); ++i) {
            if (&r->cmds[i] == ctx->command)
                return r->source.commands[i].handler;
        }
        return r->source.defaultHandler;
    }
    return nullptr;
}

int Dispatch(_cli_context_t* ctx, int argc, char** argv) {
    DebugCliHandler h = FindHandler(ctx);
    return h ? h(ctx, argc, argv) : QRET_FAILED;
}

// What the core's subscription calls ignore: no session to hold the data.
bool HasConnection(const _cli_context_t* ctx) {
    return ctx && ctx != CLI_NULL_CONTEXT && ctx->ctlr &&
           ctx->ctlr != reinterpret_cast<CliCtlrContext*>(intptr_t(-1));
}

void ReleaseInt(void* data) {
    delete static_cast<int*>(data);
}

struct SubmitCall {
    void (*fn)(void*, int*, void*);
    void* arg;
};

void SubmitOne(_cli_context_t* ctx, void* data, void* call) {
    const SubmitCall* c = static_cast<const SubmitCall*>(call);
    c->fn(ctx, static_cast<int*>(data), c->arg);
}

}  // namespace

void CoreDebugCli::RegisterCategory(const DebugCliCategory& src) {
    auto r = std::make_unique<Registered>();
    r->source = src;
    r->cmds.resize(src.numCommands > 0 ? (size_t)src.numCommands : 0);
    for (size_t i = 0; i < r->cmds.size(); ++i) {
        const DebugCliCommand& c = src.commands[i];
        cli_command_t& d = r->cmds[i];
        d.name = c.name;
        d.alias = c.alias;
        d.usage = c.args;
        d.short_help = c.shortHelp;
        d.long_help = c.longHelp;
        d.handler = Dispatch;
        d.auth = (uint32_t)c.kind;
    }
    cli_category_t& cat = r->cat;
    cat.name = src.name;
    cat.alias = src.alias;
    cat.auth = (uint32_t)src.level;
    cat.handler = src.defaultHandler ? Dispatch : nullptr;
    cat.num_cmds = (int32_t)r->cmds.size();
    cat.cmds = r->cmds.empty() ? nullptr : r->cmds.data();
    cat.short_help = src.shortHelp;
    cat.long_help = src.longHelp;
    cli_category_t* registered = &r->cat;
    {
        // Entered before the core can dispatch to it.
        std::lock_guard<std::mutex> g(gMu);
        gRegistered.push_back(std::move(r));
    }
    cli_register_category(registered);
}

void CoreDebugCli::Start() {
    // The server thread takes the signal mask of its creator.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    cli_init();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void CoreDebugCli::Write(void* session, const char* text, int length) {
    if (length > 0)
        cli_write_buffer(Ctx(session), text, (size_t)length);
}

void CoreDebugCli::Subscribe(void* session, int* data) {
    if (!HasConnection(Ctx(session))) {
        delete data;
        return;
    }
    cli_subscribe(Ctx(session), data, ReleaseInt);
}

void CoreDebugCli::Unsubscribe(void* session) {
    // Under the broadcast lock, so a broadcast never reads data being freed.
    pthread_mutex_lock(&gCliThreadMutex);
    cli_unsubscribe(Ctx(session));
    pthread_mutex_unlock(&gCliThreadMutex);
}

int* CoreDebugCli::GetSubscriberData(void* session) {
    return static_cast<int*>(cli_get_subscriber_data(Ctx(session)));
}

void CoreDebugCli::Submit(void (*fn)(void* session, int* data, void* arg), void* arg) {
    SubmitCall call{fn, arg};
    cli_submit(SubmitOne, &call);
}

void CoreDebugCli::HelpCmds(void* session, const DebugCliCategory& src) {
    cli_category_t* cat = nullptr;
    {
        std::lock_guard<std::mutex> g(gMu);
        for (const auto& r : gRegistered) {
            if (r->source.name == src.name ||
                (r->source.name && src.name && strcmp(r->source.name, src.name) == 0))
                cat = &r->cat;
        }
    }
    if (cat)
        cli_help_cmds(Ctx(session), cat, 0);
}

}  // namespace Quor

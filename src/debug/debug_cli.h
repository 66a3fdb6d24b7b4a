// What the debug daemon needs of the process's CLI core: registering its command
// categories, starting the CLI server, and output, subscriptions and broadcasts on the
// sessions.  The categories are described as plain tables (DebugCliCategory), field for
// field what the CLI core's category and command records take, so registering them with
// the CLI core is a translation of these tables.
#ifndef QUOR_DEBUG_DEBUG_CLI_H
#define QUOR_DEBUG_DEBUG_CLI_H

namespace Quor {

// A command handler: (session, argument count with the command word, words) -> 0 or
// QTRACE_FAILED.
using DebugCliHandler = int (*)(void* session, int argc, char** argv);

struct DebugCliCommand {
    const char* name;
    const char* alias;
    const char* args;
    const char* shortHelp;
    const char* longHelp;
    DebugCliHandler handler;
    int kind;
};

struct DebugCliCategory {
    const char* name;
    const char* alias;
    const char* shortHelp;
    const char* longHelp;
    DebugCliHandler defaultHandler;
    int level;
    int numCommands;
    const DebugCliCommand* commands;
};

class DebugCli {
  public:
    virtual ~DebugCli() = default;
    virtual void RegisterCategory(const DebugCliCategory& cat) = 0;
    virtual void Start() = 0;
    virtual void Write(void* session, const char* text, int length) = 0;
    // Subscribes the session with data (ends and deletes an earlier subscription).
    virtual void Subscribe(void* session, int* data) = 0;
    virtual void Unsubscribe(void* session) = 0;
    virtual int* GetSubscriberData(void* session) = 0;
    // Calls fn(session, data, arg) for every subscribed session.
    virtual void Submit(void (*fn)(void* session, int* data, void* arg), void* arg) = 0;
    // Lists the category's commands.
    virtual void HelpCmds(void* session, const DebugCliCategory& cat) = 0;
};

// The debug daemon's categories on the process's CLI core (cli_core.h): each category is
// registered as the core's category and command records, its handlers run on the CLI
// server thread, and the sessions are the core's connections.  Start runs the server
// thread with SIGINT and SIGTERM blocked, so those signals reach the daemon's own threads.
class CoreDebugCli : public DebugCli {
  public:
    void RegisterCategory(const DebugCliCategory& cat) override;
    void Start() override;
    void Write(void* session, const char* text, int length) override;
    void Subscribe(void* session, int* data) override;
    void Unsubscribe(void* session) override;
    int* GetSubscriberData(void* session) override;
    void Submit(void (*fn)(void* session, int* data, void* arg), void* arg) override;
    void HelpCmds(void* session, const DebugCliCategory& cat) override;
};

// The process's CLI; until one is installed, a CLI without sessions.
DebugCli* DebugCliGet();
void DebugCliSet(DebugCli* cli);

// printf to a session through DebugCliGet() (up to 4,096 bytes).
void DebugCliPrintf(void* session, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace Quor

#endif

// The in-memory trace log and its "trace" commands.
#include "qtrace_log.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "quor_debug.h"

namespace Quor {
namespace {

constexpr int kCmdError = QTRACE_FAILED;
constexpr size_t kListChunk = 4096;

struct LogState {
    QtraceLogEntry entries[kQtraceLogSize];
    int writeIndex = 0;
    int count = 0;
    bool frozen = false;
    int autoFreeze = -1;
};

LogState* gLog = nullptr;
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;  // "TraceLog"
bool gInitialized = false;

LogState& Log() {
    if (gLog == nullptr)
        gLog = new LogState();
    return *gLog;
}

struct Guard {
    Guard() { pthread_mutex_lock(&gLock); }
    ~Guard() { pthread_mutex_unlock(&gLock); }
};

// A severity argument: automatic base, 0 to 4.
bool ParseSeverity(void* s, const char* word, int* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long v = strtoul(word, &end, 0);
    if (word[0] == '\0' || *end != '\0') {
        DebugCliPrintf(s, "Error: '%s' does not appear to be a number.\n", word);
        return false;
    }
    if (v >= 5 || errno == ERANGE) {
        DebugCliPrintf(s, "Error: Value '%s' is not between 0 and %u.\n", word, 4u);
        return false;
    }
    *out = (int)v;
    return true;
}

bool AtMostOne(void* s, int argc) {
    if (argc <= 2)
        return true;
    DebugCliPrintf(s, "Error: Expected at most 1 argument but got %d.\n", argc - 1);
    return false;
}

bool NoArgs(void* s, int argc) {
    if (argc <= 1)
        return true;
    DebugCliPrintf(s, "Error: Expected 0 arguments but got %d.\n", argc - 1);
    return false;
}

void SubscribeAt(void* s, int sev) {
    Guard g;
    DebugCliGet()->Subscribe(s, new int(sev));
}

int CmdStatus(void* s, int argc, char** argv) {
    if (argc > 1) {
        if (strcasecmp(argv[0], "status") == 0) {
            DebugCliPrintf(s, "Error: Status does not take any arguments.\n");
        } else {
            DebugCliPrintf(s, "Error: Command '%s' not recognized for '%s' category.", argv[1],
                           argv[0]);
            DebugCliPrintf(s, " Valid commands are:\n");
            DebugCliGet()->HelpCmds(s, QtraceLogCategory());
        }
        return kCmdError;
    }
    int count, autoFreeze;
    bool frozen;
    {
        Guard g;
        count = Log().count;
        frozen = Log().frozen;
        autoFreeze = Log().autoFreeze;
    }
    int* display = DebugCliGet()->GetSubscriberData(s);
    int rt = display ? *display : -1;
    DebugCliPrintf(s, "Current trace status:\n");
    DebugCliPrintf(s, "   Current log entries        : %d (Out of %d max.)\n", count,
                   kQtraceLogSize);
    DebugCliPrintf(s, "   Log frozen?                : %s\n", frozen ? "YES" : "NO");
    DebugCliPrintf(s, "   Auto-freeze severity       : %d %s\n", autoFreeze,
                   autoFreeze == -1 ? "(Disabled)" : "");
    DebugCliPrintf(s, "   Real-time display severity : %d %s\n", rt, rt == -1 ? "(Disabled)" : "");
    return 0;
}

int CmdOn(void* s, int argc, char** argv) {
    if (!AtMostOne(s, argc))
        return kCmdError;
    int sev = 0;
    if (argc == 2 && !ParseSeverity(s, argv[1], &sev))
        return kCmdError;
    SubscribeAt(s, sev);
    DebugCliPrintf(s, "Real-time trace display enabled for severity %s= %d.\n", sev < 4 ? ">" : "",
                   sev);
    return 0;
}

int CmdOff(void* s, int argc, char**) {
    if (!NoArgs(s, argc))
        return kCmdError;
    {
        Guard g;
        DebugCliGet()->Unsubscribe(s);
    }
    DebugCliPrintf(s, "Real-time trace display disabled.\n");
    return 0;
}

int CmdLog(void* s, int argc, char** argv) {
    if (!AtMostOne(s, argc))
        return kCmdError;
    int sev = -1;
    if (argc == 2 && !ParseSeverity(s, argv[1], &sev))
        return kCmdError;
    int first, count;
    {
        Guard g;
        count = Log().count;
        first = count < kQtraceLogSize ? 0 : Log().writeIndex;
    }
    if (count == 0) {
        DebugCliPrintf(s, "Trace log is empty.\n");
    } else {
        // Records go out a few kilobytes at a time: every write on the CLI thread waits for
        // the session's output to drain, so one write per record would make a full log
        // take minutes.
        std::string chunk;
        chunk.reserve(kListChunk + kQtraceLogTextMax + 1);
        for (int i = 0; i < count; ++i) {
            {
                // Each record is copied whole; records stored meanwhile show in their new state.
                Guard g;
                chunk += Log().entries[(first + i) % kQtraceLogSize].text;
            }
            if (chunk.size() >= kListChunk || i + 1 == count) {
                DebugCliGet()->Write(s, chunk.data(), (int)chunk.size());
                chunk.clear();
            }
        }
    }
    if (sev != -1) {
        SubscribeAt(s, sev);
        DebugCliPrintf(s, "Real-time trace display enabled for severity >= %d.\n", sev);
    }
    return 0;
}

int CmdClear(void* s, int argc, char**) {
    if (!NoArgs(s, argc))
        return kCmdError;
    {
        Guard g;
        Log().count = 0;
        Log().writeIndex = 0;
    }
    DebugCliPrintf(s, "Trace log cleared.\n");
    return 0;
}

int CmdFreeze(void* s, int argc, char** argv) {
    if (!AtMostOne(s, argc))
        return kCmdError;
    // Output is written outside the lock: on the CLI thread a write lets other sessions'
    // commands run meanwhile, and they take the lock too.
    if (argc == 1) {
        bool was;
        {
            Guard g;
            was = Log().frozen;
            Log().frozen = true;
        }
        DebugCliPrintf(s, was ? "Trace log is already frozen.\n" : "Trace log frozen.\n");
        return 0;
    }
    if (strcasecmp(argv[1], "off") == 0) {
        {
            Guard g;
            Log().autoFreeze = -1;
        }
        DebugCliPrintf(s, "Auto-freeze disabled.\n");
        return 0;
    }
    int sev;
    if (!ParseSeverity(s, argv[1], &sev))
        return kCmdError;
    {
        Guard g;
        Log().autoFreeze = sev;
    }
    DebugCliPrintf(s, "Auto-freeze level set to %d.\n", sev);
    return 0;
}

int CmdUnfreeze(void* s, int argc, char**) {
    if (!NoArgs(s, argc))
        return kCmdError;
    bool was;
    {
        Guard g;
        was = Log().frozen;
        Log().frozen = false;
    }
    DebugCliPrintf(s, was ? "Trace log unfrozen.\n" : "Trace log isn't frozen.\n");
    return 0;
}

const DebugCliCommand kCommands[] = {
    {"status", nullptr, "", "Display trace status.",
     "Display the current trace status. This includes the current number of log entries, "
     "whether the log is frozen, the severity at which the log should auto-freeze, and the "
     "real-time display severity.",
     CmdStatus, 2},
    {"on", nullptr, "[<sev>]", "Enables real-time display of events.",
     "Enables real-time display of events at or above severity level <sev>. <sev> defaults to "
     "0, which results in all events being displayed.",
     CmdOn, 2},
    {"off", nullptr, "", "Disables real-time trace display.", "Disables real-time trace display.",
     CmdOff, 2},
    {"log", "list", "[<sev>]", "Displays the trace log.",
     "Displays the trace log. If <sev> is given, then after the log is displayed real-time "
     "trace display is then enabled at level <sev>.",
     CmdLog, 3},
    {"clear", nullptr, "", "Clears the trace log.", "Clears the trace log.", CmdClear, 3},
    {"freeze", nullptr, "[off | <sev>]", "Freeze the trace log.",
     "If no argument is given, then the log is frozen immediately. If <sev> is given, the log "
     "is frozen upon the occurrence of an event at or above severity level <sev>. If 'off' is "
     "given, the above auto-freeze feature is disabled.",
     CmdFreeze, 3},
    {"unfreeze", nullptr, "", "Unfreeze the trace log.", "Unfreeze the trace log.", CmdUnfreeze, 3},
};

const DebugCliCategory kCategory = {
    "trace",
    nullptr,
    "Control the trace log and real-time trace display.",
    "The trace log resides in memory and the commands in the trace category allow the user to "
    "view the log, dump or capture it to a file, or set the severity of events to be captured. "
    "Valid severity levels are:"
    // Each tab starts the next level's line, one level deeper.
    "\t0 - Support level traces. Informational."
    "\t1 - Warnings. Non service-affecting faults."
    "\t2 - Recoverable errors. Limited scope service-affecting."
    "\t3 - Non-recoverable errors. Limited scope service-affecting."
    "\t4 - Critical errors. System wide service-affecting. ",
    CmdStatus,
    3,
    (int)(sizeof kCommands / sizeof kCommands[0]),
    kCommands,
};

struct Record {
    int severity;
    const char* text;
    int length;
};

void ShowToSession(void* session, int* data, void* arg) {
    const Record* r = static_cast<const Record*>(arg);
    if (data == nullptr || *data == -1 || *data > r->severity)
        return;
    DebugCliGet()->Write(session, r->text, r->length);
}

}  // namespace

const DebugCliCategory& QtraceLogCategory() {
    return kCategory;
}

int QtraceLogInit() {
    if (gInitialized)
        return 0;
    gInitialized = true;
    Log();
    DebugCliGet()->RegisterCategory(kCategory);
    DebugCliGet()->Start();
    return 0;
}

int QtraceLogAdd(int severity, int module, int contextType, uint16_t instance, const char* text,
                 int length) {
    if (length > kQtraceLogTextMax)
        length = kQtraceLogTextMax;
    if (length < 0)
        length = 0;
    Record r{severity, text, length};
    DebugCliGet()->Submit(ShowToSession, &r);
    if (severity <= 0)
        return 0;
    {
        Guard g;
        LogState& L = Log();
        if (!L.frozen) {
            QtraceLogEntry& e = L.entries[L.writeIndex];
            e.severity = severity;
            e.module = module;
            e.contextType = contextType;
            e.instance = instance;
            memcpy(e.text, text, length);
            e.text[length] = '\0';
            if (L.count < kQtraceLogSize)
                ++L.count;
            L.writeIndex = (L.writeIndex + 1) % kQtraceLogSize;
            if (L.autoFreeze != -1 && severity >= L.autoFreeze)
                L.frozen = true;
        }
    }
    fwrite(text, 1, length, stdout);
    fflush(stdout);
    return 0;
}

void QtraceLogResetForTest() {
    Guard g;
    LogState& L = Log();
    L.count = 0;
    L.writeIndex = 0;
    L.frozen = false;
    L.autoFreeze = -1;
}

}  // namespace Quor

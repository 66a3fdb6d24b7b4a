// Registration of flag arrays, trace_init and the default trace file.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>

#include "quor_debug.h"
#include "trace_errors.h"
#include "trace_internal.h"
#include "util/line_reader.h"
#include "util/qdebug_ipc.h"
#include "util/trace_shmem.h"

const char* const gpModuleName[NUM_MODULE_TYPES] = {
    "Common",    "DBG",  "INIT",     "COMM",     "IP",        "SEC",        "QOS",
    "COORD",     "SNMP", "NMS",      "Platform", "ROGUEAP",   "RemoteKiv",  "Dfs",
    "Aeroscout", "ICR",  "NmsAgent", "IGMP",     "WebServer", "APDiscovery"};
const char* const gpContextName[NUM_CONTEXT_TYPES] = {"Global", "WNC", "ASC", "ATS", "Station"};
const uint32_t gContextInstances[NUM_CONTEXT_TYPES] = {1, 2, 4, 16, 2048};

namespace Quor {
namespace {

TraceRegEntry gRegistry[NUM_MODULE_TYPES][NUM_CONTEXT_TYPES];
bool gInitialized = false;
// The longest line of a trace file: a command as long as the debug daemon takes one.
constexpr size_t kTraceLineMax = QDBG_CMD_TEXT_LEN - 1;
TraceServerCliHook gServerCliHook = nullptr;

[[noreturn]] void Violation(const char* what) {
    fprintf(stderr, "trace_register_array: %s\n", what);
    abort();
}

void CheckPreconditions(TraceMaskArrayHdr_t* hdr) {
    if (hdr == nullptr)
        Violation("null array header");
    if ((unsigned)hdr->module >= NUM_MODULE_TYPES)
        Violation("module out of range");
    if ((unsigned)hdr->contextType >= NUM_CONTEXT_TYPES)
        Violation("context type out of range");
    for (TraceFlag_t** pp = hdr->ppFlags; pp && *pp; ++pp) {
        if ((*pp)->pParentArray != hdr)
            Violation("flag of another array in the flag list");
    }
}

int ReadTraceFile(const char* file) {
    FILE* f = fopen(file, "r");
    if (f == nullptr) {
        int err = errno;
        QError(&gDbgErrSyntax, 0, "Can't open trace file %s: %s", file, strerror(err));
        return err;
    }
    int result = 0;
    int lineNo = 0;
    std::string text;
    LineRead got;
    while ((got = ReadLine(f, &text, kTraceLineMax)) != LineRead::End) {
        ++lineNo;
        char words[5][64];
        char* argv[5];
        int n = trace_split_words(text.data(), words, argv);
        if (n == 0 || argv[0][0] == '#')
            continue;
        if (got == LineRead::TooLong) {
            QError(&gDbgErrSyntax, 0, "Trace file line %d is longer than %zu bytes", lineNo,
                   kTraceLineMax);
            result = QTRACE_FAILED;
            continue;
        }
        if (trace_process_command(TRACE_OUT_NONE, n, argv) != 0) {
            QError(&gDbgErrSyntax, 0, "Invalid syntax on trace file line %d", lineNo);
            result = QTRACE_FAILED;
        }
    }
    if (ferror(f)) {
        int err = errno ? errno : EIO;
        QError(&gDbgErrGeneric, 0, "Error reading trace file: %s", strerror(err));
        result = err;
    }
    fclose(f);
    return result;
}

}  // namespace

std::recursive_mutex& TraceRegistryLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex;  // used until the end
    return *lock;
}

TraceRegEntry& TraceRegistryEntry(int module, int ctx) {
    return gRegistry[module][ctx];
}

void TraceSetServerCliHook(TraceServerCliHook hook) {
    gServerCliHook = hook;
}

void TraceResetForTest() {
    memset(gRegistry, 0, sizeof gRegistry);
    gInitialized = false;
}

}  // namespace Quor

using namespace Quor;

void trace_set_server_cli_hook(void (*hook)(void)) {
    TraceSetServerCliHook(hook);
}

int trace_init(const char* default_file) {
    int fileResult = 0;
    if (default_file != nullptr) {
        qtrace_uncond(&DBG_TR_INIT, 0, "Reading initial trace settings from \"%s\"", default_file);
        fileResult = ReadTraceFile(default_file);
    }
    if (gInitialized)
        return fileResult;
    if (TraceShmem::IsServer() && gServerCliHook != nullptr)
        gServerCliHook();
    int rc1 = trace_shmem_init();
    int rc2 = trace_log_init();
    int result = rc1 ? rc1 : rc2;
    trace_register_array(&DebugTraceMask.hdr, DBG_TR_SHMEM.bitValue | DBG_TR_INIT.bitValue);
    gInitialized = true;
    return result;
}

int trace_register_array(TraceMaskArrayHdr_t* hdr, uint32_t default_mask) {
    CheckPreconditions(hdr);
    std::lock_guard<std::recursive_mutex> lock(TraceRegistryLock());
    TraceRegEntry& e = gRegistry[hdr->module][hdr->contextType];
    if (e.hdr != nullptr) {
        QError(&gDbgErrGeneric, 0, "Duplicate trace array registered for module %s, context %s",
               gpModuleName[hdr->module], gpContextName[hdr->contextType]);
        return QTRACE_FAILED;
    }
    e.hdr = hdr;
    // In the debug daemon, an array registered after its own start-up is a client's: its
    // mask words in the shared region already hold the client's defaults (those of the
    // client's default trace file included), so the daemon keeps them unless one of its
    // own commands set a default for the array.
    bool clientArray = TraceShmem::IsServer() && gInitialized;
    if (clientArray && !e.defaultSet)
        return trace_shmem_register_array(hdr, default_mask);
    if (!e.defaultSet) {
        e.defaultMask = default_mask;
        e.defaultSet = true;
    }
    TraceMask_t* masks = trace_array_masks(hdr);
    for (uint32_t i = 0; i < gContextInstances[hdr->contextType]; ++i)
        masks[i] = e.defaultMask;
    return trace_shmem_register_array(hdr, default_mask);
}

int trace_deregister_array(TraceMaskArrayHdr_t* hdr) {
    CheckPreconditions(hdr);
    std::lock_guard<std::recursive_mutex> lock(TraceRegistryLock());
    TraceRegEntry& e = gRegistry[hdr->module][hdr->contextType];
    if (e.hdr == nullptr) {
        QError(&gDbgErrGeneric, 0,
               "Attempt to deregister non-registered trace array for module %s, context %s",
               gpModuleName[hdr->module], gpContextName[hdr->contextType]);
        return QTRACE_FAILED;
    }
    e.hdr = nullptr;
    return trace_shmem_deregister_array(hdr);
}

TraceMaskArrayHdr_t* trace_get_registered_array(ModuleType_t module, ContextType_t ctx) {
    if ((unsigned)module >= NUM_MODULE_TYPES || (unsigned)ctx >= NUM_CONTEXT_TYPES)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(TraceRegistryLock());
    return gRegistry[module][ctx].hdr;
}

extern "C" int trace_split_words(char* line, char words[5][64], char* argv[5]) {
    int n = 0;
    char* p = line;
    while (n < 5) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (*p == '\0')
            break;
        int len = 0;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
            if (len < 63)
                words[n][len++] = *p;
            ++p;
        }
        words[n][len] = '\0';
        argv[n] = words[n];
        ++n;
    }
    return n;
}

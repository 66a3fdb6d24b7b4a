/*
 * Trace flags, error descriptors and diagnostic output of every program.
 *
 * A module keeps its trace data (flag arrays with their mask words, flags, description
 * texts, error descriptors, the name of its default trace file) in the section of its
 * region, ".qdebug_shmNN" (NN = module number in two lower-case hex digits).  Programs
 * are linked so that region n's section sits at 0x50000100 + n * 0x100000 in every
 * program (cmake/QuorTraceSections.cmake); the region's shared-memory object is mapped
 * over it, so a mask changed in one process is seen by all of them.
 *
 * Declaring a module's flags (one table, see QTRACE_DEFINE_GLOBAL_ARRAY):
 *
 *   #define MY_FLAGS(X) X(MY_TR_RX, 0x1, "Rx messages") X(MY_TR_TX, 0x2, "Tx messages")
 *   QTRACE_DEFINE_GLOBAL_ARRAY(0b, MyMask, pMyFlags, "My Global Flags", MODULE_RAP, MY_FLAGS)
 *
 * and at start-up: trace_init("my_default.trc"); trace_register_array(&MyMask.hdr, 0);
 * Then: if (mtrflag(&MY_TR_RX, 0)) qtrace_uncond(&MY_TR_RX, 0, "got %d bytes", n);
 */
#ifndef QUOR_DEBUG_H
#define QUOR_DEBUG_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _ModuleType_t {
    MODULE_COMMON = 0,
    MODULE_DEBUG = 1,
    MODULE_INIT = 2,
    MODULE_COMMUNICATION = 3,
    MODULE_IP = 4,
    MODULE_SECURITY = 5,
    MODULE_QOS = 6,
    MODULE_COORD = 7,
    MODULE_SNMPAGENT = 8,
    MODULE_NMS = 9,
    MODULE_PLATFORM = 10,
    MODULE_RAP = 11,
    MODULE_REMOTEKIV = 12,
    MODULE_DFS = 13,
    MODULE_AEROSCOUT = 14,
    MODULE_ICR = 15,
    MODULE_NMS_AGENT = 16,
    MODULE_IGMPDAEMON = 17,
    MODULE_WS = 18,
    MODULE_DISCOVERY = 19,
    NUM_MODULE_TYPES = 20
} ModuleType_t;

typedef enum _ContextType_t {
    CONTEXT_GLOBAL = 0,
    CONTEXT_WNC = 1,
    CONTEXT_ASC = 2,
    CONTEXT_ATS = 3,
    CONTEXT_STATION = 4,
    NUM_CONTEXT_TYPES = 5,
    LIMIT_CONTEXT_TYPES = 9
} ContextType_t;

typedef enum _SeverityType_t {
    SEV_TRACE = 0,
    SEV_WARNING = 1,
    SEV_ERROR_RECOVERABLE = 2,
    SEV_ERROR_NONRECOVERABLE = 3,
    SEV_ERROR_CRITICAL = 4,
    NUM_SEVERITY_TYPES = 5,
    LIMIT_SEVERITY_TYPES = 9
} SeverityType_t;

typedef uint32_t TraceMask_t;
typedef uint16_t ContextInstance_t;
typedef uint16_t ErrorId_t;

/* The generic failure of the trace library (the system's QRET_FAILED). */
#define QTRACE_FAILED (-131071)

/* Display names, indexed by module and by context type. */
extern const char* const gpModuleName[NUM_MODULE_TYPES];
extern const char* const gpContextName[NUM_CONTEXT_TYPES];
/* Mask words per context type: 1, 2, 4, 16, 2048. */
extern const uint32_t gContextInstances[NUM_CONTEXT_TYPES];

struct _TraceMaskArrayHdr;

typedef struct _TraceFlag_t {
    struct _TraceMaskArrayHdr* pParentArray;
    uint32_t bitValue;
    const char* pDescription;
} TraceFlag_t;

typedef struct _TraceMaskArrayHdr {
    const char* pDescription;
    ModuleType_t module;
    ContextType_t contextType;
    TraceFlag_t** ppFlags; /* null-terminated */
    /* one TraceMask_t per context instance follows */
} TraceMaskArrayHdr_t;

typedef struct {
    TraceMaskArrayHdr_t hdr;
    TraceMask_t mask[1];
} TraceMaskArrayGlobal_t;
typedef struct {
    TraceMaskArrayHdr_t hdr;
    TraceMask_t mask[2];
} TraceMaskArrayWncs_t;
typedef struct {
    TraceMaskArrayHdr_t hdr;
    TraceMask_t mask[4];
} TraceMaskArrayAscs_t;
typedef struct {
    TraceMaskArrayHdr_t hdr;
    TraceMask_t mask[16];
} TraceMaskArrayAtss_t;
typedef struct {
    TraceMaskArrayHdr_t hdr;
    TraceMask_t mask[2048];
} TraceMaskArrayStations_t;
typedef struct {
    TraceMaskArrayHdr_t hdr;
    TraceMask_t mask[1]; /* open list */
} TraceMaskArrayAny_t;

/* The flag form of the earlier interface, still taken by QTrace. */
typedef struct _TraceFlagOld_t {
    uint32_t bitValue;
    ModuleType_t module;
    ContextType_t contextType;
    const char* pDescription;
} TraceFlagOld_t;

typedef struct _Error_t {
    ModuleType_t module;
    ContextType_t contextType;
    SeverityType_t severity;
    ErrorId_t errId;
} Error_t;

/* Mask words follow the header directly. */
static inline TraceMask_t* trace_array_masks(const TraceMaskArrayHdr_t* hdr) {
    return (TraceMask_t*)(void*)((char*)(void*)(TraceMaskArrayHdr_t*)hdr +
                                 sizeof(TraceMaskArrayHdr_t));
}

/* Nonzero when the flag is on for that context instance (below the array's count).  A
 * trace command of another thread may change the mask meanwhile: the word is read whole. */
static inline uint32_t mtrflag(const TraceFlag_t* flag, uint16_t inst) {
    return __atomic_load_n(&trace_array_masks(flag->pParentArray)[inst], __ATOMIC_RELAXED) &
           flag->bitValue;
}

/* --- registration and commands (trace_registry.cc, trace_command.cc) --- */
int trace_init(const char* default_file);
int trace_register_array(TraceMaskArrayHdr_t* hdr, uint32_t default_mask);
int trace_deregister_array(TraceMaskArrayHdr_t* hdr);
TraceMaskArrayHdr_t* trace_get_registered_array(ModuleType_t module, ContextType_t ctx);

/* Executes one trace command ("trmask"/"tr", "help"/"?").  `out` is the output context
 * (a CLI session); TRACE_OUT_NONE prints nothing. */
#define TRACE_OUT_NONE ((void*)(intptr_t)-1)
int trace_process_command(void* out, int argc, char** argv);
/* Splits a command line into at most five blank-separated words of at most 63 characters
 * each (longer words are cut); returns how many there are. */
int trace_split_words(char* line, char words[5][64], char* argv[5]);
void trace_print_flags(void* out, ContextType_t ctx, ModuleType_t module);
void trace_print_mask_short(void* out, ContextType_t ctx, uint32_t inst, ModuleType_t module);
void trace_print_mask_detailed(void* out, ContextType_t ctx, uint32_t inst, ModuleType_t module);

/* Where command output goes: writer(out, text, length).  The process's CLI core installs
 * its writer; without one, output to any context is dropped. */
typedef void (*TraceOutputWriter)(void* out, const char* text, int length);
void trace_set_output_writer(TraceOutputWriter writer);
/* A writer for the calling thread only, used before the process-wide one (null: none). */
void trace_set_thread_output_writer(TraceOutputWriter writer);
/* Prints through the writer (up to 4,096 bytes). */
void trace_out_printf(void* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/* The debug daemon's hook that registers the "trmask" category with its CLI core; run once
 * by the first trace_init of the server. */
void trace_set_server_cli_hook(void (*hook)(void));

int trace_shmem_init(void);
int TraceShmemIsServer(void);
int trace_shmem_register_array(TraceMaskArrayHdr_t* hdr, uint32_t default_mask);
int trace_shmem_deregister_array(TraceMaskArrayHdr_t* hdr);

/* --- log queue (dbg_ipc_queue.cc) --- */
int trace_log_init(void);
int trace_log_add(SeverityType_t sev, ModuleType_t module, ContextType_t ctx, uint16_t inst,
                  const char* line, int length);
int TraceExecCmd(const char* cmd, int out_key);

/* --- lines (qtrace_line.cc) --- */
int qtrace_uncond(const TraceFlag_t* flag, uint16_t inst, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int QTrace(const TraceFlagOld_t* flag, uint16_t inst, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int QError(const Error_t* err, uint16_t inst, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int qtrace_vline(SeverityType_t sev, ModuleType_t module, ContextType_t ctx, uint16_t inst,
                 const char* fmt, va_list ap);
/* Builds one line into buf (256 bytes) and returns its length (newline included). */
int qtrace_format_line(char* buf, SeverityType_t sev, ModuleType_t module, ContextType_t ctx,
                       uint16_t inst, const char* fmt, va_list ap);

/* --- syslog (syslog_writer.cc) --- */
typedef struct _syslog_facility {
    const char* name;
    const char* description;
    int val;
    const char* path;
    int size;
} syslog_facility_t;
typedef struct _syslog_priority {
    const char* name;
    int val;
} syslog_priority_t;
extern syslog_facility_t syslogfacilitynames[];
extern const syslog_priority_t prioritynames[];

void SendSysLog(const char* facility, const char* level, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
/* SendSysLog with the syslog tag ident on this line only (the program's ident stays). */
void SendSysLogAs(const char* ident, const char* facility, const char* level, const char* tag,
                  const char* fmt, ...) __attribute__((format(printf, 5, 6)));

/* --- flags of the debug facility (region 1) --- */
extern TraceMaskArrayGlobal_t DebugTraceMask;
extern TraceFlag_t DBG_TR_INIT;
extern TraceFlag_t DBG_TR_SHMEM;
extern TraceFlag_t DBG_TR_SHMEM_DET;
extern TraceFlag_t* pDebugTrFlags[];

#ifdef __cplusplus
}
#endif

/* --- declaring a module's trace data in its region --- */

#define QTRACE_STR_(x) #x
#define QTRACE_SECTION_NAME_(NN) ".qdebug_shm" QTRACE_STR_(NN)
/* Places an object in region NN's section (NN: two lower-case hex digits, e.g. 09, 0b;
 * it may be a macro that expands to them). */
#define QTRACE_DATA(NN) __attribute__((section(QTRACE_SECTION_NAME_(NN)), used))

#define QTRACE_DECLARE_FLAG_(name, bit, text) extern TraceFlag_t name;
/* Declares the flags of a table FLAGS(X) (rows X(name, bit, description)) in a header. */
#define QTRACE_DECLARE_FLAGS(FLAGS) FLAGS(QTRACE_DECLARE_FLAG_)

#ifdef __cplusplus
#define QTRACE_FLAG_DESC_(name, bit, text) \
    QTRACE_DATA(QTRACE_REGION) static char name##_qtrace_desc_[] = text;
#define QTRACE_FLAG_DEF_(name, bit, text) \
    QTRACE_DATA(QTRACE_REGION) TraceFlag_t name = {&qtrace_self_->hdr, bit, name##_qtrace_desc_};
#define QTRACE_FLAG_PTR_(name, bit, text) &name,

/* Defines the CONTEXT_GLOBAL flag array `array` (flag list `list`) of `module` from the
 * table FLAGS(X) in region QTRACE_REGION, which the file #defines first (e.g. 0b).  All of
 * it (descriptions, flags, list, header and mask) lies in the region's section, as the
 * shared mapping requires.  Once per translation unit. */
#define QTRACE_DEFINE_GLOBAL_ARRAY(array, list, desc, module, FLAGS)                    \
    extern TraceMaskArrayGlobal_t array;                                                \
    static constexpr TraceMaskArrayGlobal_t* qtrace_self_ = &array;                     \
    QTRACE_DATA(QTRACE_REGION) static char array##_qtrace_desc_[] = desc;               \
    FLAGS(QTRACE_FLAG_DESC_)                                                            \
    FLAGS(QTRACE_FLAG_DEF_)                                                             \
    QTRACE_DATA(QTRACE_REGION) TraceFlag_t* list[] = {FLAGS(QTRACE_FLAG_PTR_) nullptr}; \
    QTRACE_DATA(QTRACE_REGION)                                                          \
    TraceMaskArrayGlobal_t array = {{array##_qtrace_desc_, module, CONTEXT_GLOBAL, list}, {0}};
#endif

#endif

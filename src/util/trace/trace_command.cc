// The trace command ("trmask"/"tr"): views and changes the masks of registered arrays and
// the default masks of the registration table.
#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "quor_debug.h"
#include "trace_internal.h"

using namespace Quor;

namespace {

TraceOutputWriter gWriter = nullptr;
thread_local TraceOutputWriter tThreadWriter = nullptr;

const char* const kHelp[] = {
    "\nTrace Masks (<mod>=ModuleType, <ctype>=ContextType, <inst>=ContextInstance, "
    "<mask>=hex):\n",
    "    TRmask                                        = Lists all available trace mask "
    "arrays\n",
    "    TRmask <mod> all                              = Lists all available flags for <mod>\n",
    "    TRmask <mod> <ctype>                          = Lists available flags for "
    "<mod>,<ctype>\n",
    "    TRmask <mod> <ctype> <inst>|all [+|-|=]<mask> = Views [Sets] masks\n",
    "    TRmask <mod> [[+|-|=]<mask>]                  = Like above, shortcut for <ctype> = "
    "global\n",
    "    TRmask <ctype>                                = Lists all available flags for "
    "<ctype>\n",
    "    TRmask <ctype> <inst>                         = Views current masks for "
    "<ctype>,<inst>\n",
};

int FindName(const char* const* names, int n, const char* word) {
    for (int i = 0; i < n; ++i) {
        if (strcasecmp(names[i], word) == 0)
            return i;
    }
    return -1;
}

bool ParseInstance(const char* w, uint32_t* out) {
    if (!isdigit((unsigned char)w[0]))
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(w, &end, 0);
    if (*end != '\0' || errno == ERANGE || v > UINT32_MAX)
        return false;
    *out = (uint32_t)v;
    return true;
}

enum class MaskOp { Set, Add, Remove };

enum class MaskText { Valid, NotHex, TooWide };

MaskText ParseMask(const char* w, MaskOp* op, uint32_t* mask) {
    *op = MaskOp::Set;
    if (*w == '=' || *w == '+' || *w == '-') {
        *op = *w == '+' ? MaskOp::Add : *w == '-' ? MaskOp::Remove : MaskOp::Set;
        ++w;
    }
    if (!isxdigit((unsigned char)w[0]))
        return MaskText::NotHex;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(w, &end, 16);
    if (*end != '\0')
        return MaskText::NotHex;
    if (errno == ERANGE || v > UINT32_MAX)
        return MaskText::TooWide;
    *mask = (uint32_t)v;
    return MaskText::Valid;
}

uint32_t Apply(MaskOp op, uint32_t old, uint32_t v) {
    switch (op) {
        case MaskOp::Add:
            return old | v;
        case MaskOp::Remove:
            return old & ~v;
        default:
            return v;
    }
}

bool ModuleHasArrays(int m, int c0, int c1) {
    for (int c = c0; c <= c1; ++c) {
        if (TraceRegistryEntry(m, c).hdr)
            return true;
    }
    return false;
}

}  // namespace

void trace_set_output_writer(TraceOutputWriter writer) {
    gWriter = writer;
}

void trace_set_thread_output_writer(TraceOutputWriter writer) {
    tThreadWriter = writer;
}

void trace_out_printf(void* out, const char* fmt, ...) {
    if (out == TRACE_OUT_NONE)
        return;
    TraceOutputWriter w = tThreadWriter ? tThreadWriter : gWriter;
    if (w == nullptr)
        return;
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (n >= (int)sizeof buf)
        n = sizeof buf - 1;
    w(out, buf, n);
}

void trace_print_flags(void* out, ContextType_t ctx, ModuleType_t module) {
    TraceMaskArrayHdr_t* h = trace_get_registered_array(module, ctx);
    if (h == nullptr)
        return;
    trace_out_printf(out, "\n    %s %s (%s)\n    -----------------------------------------\n",
                     gpModuleName[module], gpContextName[ctx], h->pDescription);
    for (TraceFlag_t** pp = h->ppFlags; pp && *pp; ++pp) {
        trace_out_printf(out, "    %08x  %s\n", (*pp)->bitValue, (*pp)->pDescription);
    }
}

void trace_print_mask_short(void* out, ContextType_t ctx, uint32_t inst, ModuleType_t module) {
    TraceMaskArrayHdr_t* h = trace_get_registered_array(module, ctx);
    if (h == nullptr || inst >= gContextInstances[ctx])
        return;
    trace_out_printf(out, "    %s %4d = %08x\n", gpContextName[ctx], (int)inst,
                     trace_array_masks(h)[inst]);
}

void trace_print_mask_detailed(void* out, ContextType_t ctx, uint32_t inst, ModuleType_t module) {
    TraceMaskArrayHdr_t* h = trace_get_registered_array(module, ctx);
    if (h == nullptr || inst >= gContextInstances[ctx])
        return;
    uint32_t mask = trace_array_masks(h)[inst];
    trace_out_printf(out,
                     "\n    On? FlagValue Description\n"
                     "    -----------------------------------------\n");
    for (TraceFlag_t** pp = h->ppFlags; pp && *pp; ++pp) {
        trace_out_printf(out, "     %c  %08x  %s\n", ((*pp)->bitValue & mask) ? '*' : ' ',
                         (*pp)->bitValue, (*pp)->pDescription);
    }
    trace_out_printf(out, "        --------\n        %08x  = Current Mask\n", mask);
}

int trace_process_command(void* out, int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr)
        return QTRACE_FAILED;
    // One command sees the table as a whole, whatever registers meanwhile.
    std::lock_guard<std::recursive_mutex> lock(TraceRegistryLock());
    if (strcmp(argv[0], "help") == 0 || strcmp(argv[0], "?") == 0) {
        for (const char* line : kHelp)
            trace_out_printf(out, "%s", line);
        return 0;
    }
    if (strcmp(argv[0], "trmask") != 0 && strcmp(argv[0], "tr") != 0)
        return QTRACE_FAILED;

    if (argc == 1) {
        trace_out_printf(out,
                         "All registered Trace Arrays:\n\nModule     Context   Description\n"
                         "----------------------------------------------\n");
        for (int m = 0; m < NUM_MODULE_TYPES; ++m) {
            for (int c = 0; c < NUM_CONTEXT_TYPES; ++c) {
                TraceMaskArrayHdr_t* h = TraceRegistryEntry(m, c).hdr;
                if (h) {
                    trace_out_printf(out, "%-11s%-10s%s\n", gpModuleName[m], gpContextName[c],
                                     h->pDescription);
                }
            }
        }
        return 0;
    }

    int i = 1;
    bool allModules = false;
    int module = -1;
    if (strcasecmp(argv[1], "all") == 0) {
        allModules = true;
        i = 2;
    } else if ((module = FindName(gpModuleName, NUM_MODULE_TYPES, argv[1])) >= 0) {
        i = 2;
    }
    const bool moduleGiven = allModules || module >= 0;

    bool allCtx = false;
    int ctx = -1;
    bool ctxNamed = false;
    if (i < argc) {
        if (strcasecmp(argv[i], "all") == 0) {
            allCtx = true;
            ctxNamed = true;
            ++i;
        } else if ((ctx = FindName(gpContextName, NUM_CONTEXT_TYPES, argv[i])) >= 0) {
            ctxNamed = true;
            ++i;
        } else if (!moduleGiven) {
            trace_out_printf(out, "ERROR: \"%s\" is not a valid module or context type\n", argv[i]);
            return QTRACE_FAILED;
        } else {
            ctx = CONTEXT_GLOBAL;
        }
    } else {
        ctx = CONTEXT_GLOBAL;
    }
    if (!moduleGiven)
        allModules = true;

    bool allInst = false;
    bool instGiven = false;
    uint32_t inst = 0;
    if (ctxNamed && !allCtx && ctx != CONTEXT_GLOBAL && i < argc) {
        if (strcasecmp(argv[i], "all") == 0) {
            allInst = true;
            ++i;
        } else if (ParseInstance(argv[i], &inst)) {
            instGiven = true;
            ++i;
        }
    }

    bool haveMask = false;
    MaskOp op = MaskOp::Set;
    uint32_t value = 0;
    if (i < argc) {
        MaskText got = ParseMask(argv[i], &op, &value);
        if (got == MaskText::TooWide) {
            trace_out_printf(out, "ERROR: Trace mask \"%s\" is wider than 32 bits\n", argv[i]);
            return QTRACE_FAILED;
        }
        if (got != MaskText::Valid) {
            trace_out_printf(out,
                             "ERROR: \"%s\" is not a valid trace mask. Format is: "
                             "[=|+|-]<hex_val>\n",
                             argv[i]);
            return QTRACE_FAILED;
        }
        haveMask = true;
        ++i;
        if (i < argc) {
            const char* cap = argv[i];
            if (*cap == '=' || *cap == '+' || *cap == '-')
                ++cap;
            if (strcasecmp(cap, "station") != 0 && strcasecmp(cap, "ap") != 0 &&
                strcasecmp(cap, "bss") != 0) {
                trace_out_printf(out, "ERROR: Unsupported trace capability\n");
            }
        }
    }

    if (instGiven && inst >= gContextInstances[ctx]) {
        trace_out_printf(out, "ERROR: Range of %s instance is 0-%d\n", gpContextName[ctx],
                         (int)gContextInstances[ctx] - 1);
        return QTRACE_FAILED;
    }
    if (!allModules && !allCtx &&
        trace_get_registered_array((ModuleType_t)module, (ContextType_t)ctx) == nullptr &&
        out != TRACE_OUT_NONE) {
        trace_out_printf(out, "ERROR: No trace masks exist for module %s, context type %s.\n",
                         gpModuleName[module], gpContextName[ctx]);
        return QTRACE_FAILED;
    }
    if (!instGiven && !allInst && !allCtx && ctx == CONTEXT_GLOBAL) {
        instGiven = true;
        inst = 0;
    }

    const int m0 = allModules ? 0 : module, m1 = allModules ? NUM_MODULE_TYPES - 1 : module;
    const int c0 = allCtx ? 0 : ctx, c1 = allCtx ? NUM_CONTEXT_TYPES - 1 : ctx;

    if (!haveMask) {
        for (int m = m0; m <= m1; ++m) {
            if (!ModuleHasArrays(m, c0, c1))
                continue;
            if (!instGiven && !allInst) {
                if (allModules)
                    trace_out_printf(out, "\n%s TraceFlags:\n", gpModuleName[m]);
                for (int c = c0; c <= c1; ++c)
                    trace_print_flags(out, (ContextType_t)c, (ModuleType_t)m);
            } else if (allInst) {
                if (allModules)
                    trace_out_printf(out, "\n%s Masks:\n", gpModuleName[m]);
                for (int c = c0; c <= c1; ++c) {
                    if (!TraceRegistryEntry(m, c).hdr)
                        continue;
                    if (allCtx)
                        trace_out_printf(out, "\n  %s Masks:\n", gpContextName[c]);
                    for (uint32_t n = 0; n < gContextInstances[c]; ++n)
                        trace_print_mask_short(out, (ContextType_t)c, n, (ModuleType_t)m);
                }
            } else {
                if (allModules)
                    trace_out_printf(out, "\n%s Mask:\n", gpModuleName[m]);
                for (int c = c0; c <= c1; ++c)
                    trace_print_mask_detailed(out, (ContextType_t)c, inst, (ModuleType_t)m);
            }
        }
        return 0;
    }
    if (!instGiven && !allInst) {
        trace_out_printf(out, "ERROR: Need to specify an instance (or \"all\") to change masks\n");
        return QTRACE_FAILED;
    }
    for (int m = m0; m <= m1; ++m) {
        for (int c = c0; c <= c1; ++c) {
            TraceRegEntry& e = TraceRegistryEntry(m, c);
            if (allInst || c == CONTEXT_GLOBAL) {
                e.defaultMask = Apply(op, e.defaultMask, value);
                e.defaultSet = true;
            }
            if (e.hdr == nullptr)
                continue;
            TraceMask_t* masks = trace_array_masks(e.hdr);
            // Other threads test the masks meanwhile (mtrflag): each word is written whole.
            auto update = [&](TraceMask_t* m) {
                __atomic_store_n(m, Apply(op, __atomic_load_n(m, __ATOMIC_RELAXED), value),
                                 __ATOMIC_RELAXED);
            };
            if (allInst) {
                for (uint32_t n = 0; n < gContextInstances[c]; ++n)
                    update(&masks[n]);
            } else if (inst < gContextInstances[c]) {
                update(&masks[inst]);
            }
        }
    }
    trace_out_printf(out, "OK!\n");
    return 0;
}

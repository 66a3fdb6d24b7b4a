/* ThreadSanitizer's suppressions in the ThreadSanitizer build, linked into every program.
 *
 * - The kernel host's FUSE library is not instrumented: its threads' hand-overs are not
 *   seen, so its own accesses look unordered (races with its code on the stack).
 * - The debug daemon maps a client's trace region at the fixed address where its own copy
 *   of the same module's trace data lies (same layout, same pointers): a thread that tests
 *   a flag meanwhile reads one copy or the other, never a torn word; the sanitizer takes
 *   the mapping for a write of the whole range.
 * TSAN_OPTIONS=suppressions=FILE adds more. */
const char* __tsan_default_suppressions(void);

const char* __tsan_default_suppressions(void) {
    return "race:libfuse3.so\n"
           "race:Quor::TraceShmemRegion::MapServer\n";
}

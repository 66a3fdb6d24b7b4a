#!/bin/sh
# The kernel build of the codec may need nothing from outside but block copy, fill,
# compare and string length/compare: no allocator, no stdio, no C++ runtime.
lib="$1"
defined=$(nm --defined-only "$lib" | awk 'NF == 3 {print $3}' | sort -u)
undefined=$(nm -u "$lib" | awk 'NF == 2 {print $2}' | sort -u)
bad=0
for sym in $undefined; do
    case "$sym" in
        memcpy | memmove | memset | memcmp | strlen | strcmp | _GLOBAL_OFFSET_TABLE_) continue ;;
        __asan_* | __ubsan_* | __sanitizer_*) continue ;;  # the sanitizer build
    esac
    if ! echo "$defined" | grep -qx "$sym"; then
        echo "kernel codec needs $sym"
        bad=1
    fi
done
exit $bad

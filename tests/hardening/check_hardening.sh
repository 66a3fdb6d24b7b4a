#!/bin/sh
# The hardening of every program of a build, read from its ELF headers with readelf:
# full RELRO (a GNU_RELRO segment, and BIND_NOW unless the program is static), the stack protector (__stack_chk_fail
# referenced), the checked C library calls when the build fortifies them (a *_chk symbol,
# fuzz targets excepted: they are built without them for AddressSanitizer's sake), and
# PIE for every program but those that carry the trace sections at fixed addresses
# (.qdebug_shmNN), which must be fixed-address executables.
# Usage: check_hardening.sh BIN_DIR fortify|nofortify
dir=$1
fortify=$2
failed=0
checked=0
fail() {
    echo "$1: $2"
    failed=1
}
for f in "$dir"/*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    head=$(readelf -h "$f" 2>/dev/null) || continue
    name=$(basename "$f")
    checked=$((checked + 1))
    type=$(printf '%s\n' "$head" | awk '/^ *Type:/ {print $2}')
    if readelf -S -W "$f" | grep -q '\.qdebug_shm'; then
        [ "$type" = EXEC ] || fail "$name" "has the trace sections but is $type, not a fixed-address executable"
    else
        [ "$type" = DYN ] || fail "$name" "is $type, not a position-independent executable"
    fi
    readelf -l -W "$f" | grep -q 'GNU_RELRO' || fail "$name" "has no GNU_RELRO segment"
    if readelf -l -W "$f" | grep -q 'DYNAMIC'; then
        readelf -d -W "$f" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
            fail "$name" "is not linked with -z now"
        syms=$(readelf --dyn-syms -W "$f")
    else
        # A static program binds nothing at run time; its own symbols tell the rest.
        syms=$(readelf -s -W "$f")
    fi
    printf '%s\n' "$syms" | grep -q '__stack_chk_fail' || fail "$name" "has no stack protector"
    if [ "$fortify" = fortify ]; then
        case "$name" in
        *_fuzz) ;;
        *) printf '%s\n' "$syms" | grep -Eq ' __[a-z_]+_chk(@|$)' ||
            fail "$name" "calls no checked C library function (_FORTIFY_SOURCE)" ;;
        esac
    fi
done
[ "$checked" -gt 0 ] || fail "$dir" "holds no program"
echo "checked $checked programs"
exit $failed

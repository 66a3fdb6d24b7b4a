#!/bin/sh
# knmsmsg exports the whole kernel build of the codec to the modules loaded after it:
# every C function and object the kernel codec library defines is in the module's
# dynamic symbol table; nothing of the codec's C++ insides and none of the user-space
# value texts or display texts is.
module="$1"
codec="$2"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$module" | awk 'NF == 3 {print $3}' | sort -u >"$tmp/exported"
nm --defined-only "$codec" | awk 'NF == 3 && $2 ~ /^[TDRB]$/ && $3 !~ /^_Z/ {print $3}' |
    sort -u >"$tmp/codec"
bad=0
missing=$(comm -23 "$tmp/codec" "$tmp/exported")
if [ -n "$missing" ]; then
    echo "knmsmsg does not export:" $missing
    bad=1
fi
# The six functions of all 124 classes, the buffer, header, operations and value texts.
count=$(wc -l <"$tmp/codec")
if [ "$count" -lt 790 ]; then
    echo "the kernel codec defines only $count symbols"
    bad=1
fi
leaked=$(grep -E '^(_Z|MacToString$|BufferToString$|ConvertAndSaveWepKey$|StringTo|TransmitRateToString$|convertAbsTimeFromString$|convertTimeStampToAscii$|EssIdHasSpecialChars$|NmsBufDump$|TransactionToString$|NodeTypeToString$|MbxToString$)' "$tmp/exported")
if [ -n "$leaked" ]; then
    echo "knmsmsg exports user-space or internal symbols:" $leaked
    bad=1
fi
exit $bad

#!/bin/sh
# Runs a fuzz target for a few seconds over its seed corpus; new inputs go to a temporary
# directory that is removed afterwards.  The entropic schedule is off: its bookkeeping
# over the many features of the generated codecs costs more than the runs.
# Usage: run_fuzz.sh FUZZER SEEDS [SECONDS [MAX_LEN]]
fuzzer="$1"
seeds="$2"
seconds="${3:-3}"
maxlen="${4:-1400}"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
"$fuzzer" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -entropic=0 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work" "$seeds"

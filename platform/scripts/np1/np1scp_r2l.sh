#!/bin/bash
# np1scp_r2l.sh <account> <host> <remote path> <local path>: copies a master's file here.
. "$(dirname "$0")/np1_standin.lib"
peer="$(peer_root "$2")" || exit 1
marker="$R/tmp/slave_is_copying_files"
mkdir -p "$R/tmp" "$(dirname "$R$4")"
touch "$marker"
cp -f "$peer$3" "$R$4"
rc=$?
rm -f "$marker"
exit $rc

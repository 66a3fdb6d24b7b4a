#!/bin/bash
# np1sshcmd.sh <account> <host> <command...>: runs a command on a master.
. "$(dirname "$0")/np1_standin.lib"
peer_root "$2" > /dev/null || exit 255
exit 0

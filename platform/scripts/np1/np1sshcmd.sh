#!/bin/bash
# np1sshcmd.sh <account> <host> <command...>: runs a command on a master.  Here the
# master's own programs (system paths under /opt) run under that host's root; other
# programs are the system's, the same on every host.
. "$(dirname "$0")/np1_standin.lib"
peer="$(peer_root "$2")" || exit 255
shift 2
[ $# -gt 0 ] || exit 0
prog="$1"
shift
case "$prog" in
  /opt/*) QUOR_ROOT="$peer" exec "$peer$prog" "$@" ;;
  *) exec "$prog" "$@" ;;
esac

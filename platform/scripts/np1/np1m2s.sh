#!/bin/bash
# np1m2s.sh <standby interface> <standby address>: gives the master's identity back.
. "$(dirname "$0")/np1_standin.lib"
ip link del quor 2>/dev/null
ip -o -4 addr show dev "$1" | grep -q " $2/" || exit 1
exit 0

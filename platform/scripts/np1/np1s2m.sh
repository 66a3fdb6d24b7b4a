#!/bin/bash
# np1s2m.sh <standby interface> <master address>: takes the master's identity: its
# controller interface "quor" with the master's address, and its configuration.
. "$(dirname "$0")/np1_standin.lib"
ifc="$1"; addr="$2"
prefix="$(ip -o -4 addr show dev "$ifc" | awk '{print $4}' | head -1 | cut -d/ -f2)"
[ -n "$prefix" ] || prefix=24
ip link del quor 2>/dev/null
ip link add link "$ifc" name quor type macvlan mode bridge || exit 1
# The returning master advertises from the address held here; accept such datagrams.
for c in all "$ifc" quor; do
  echo 1 > "/proc/sys/net/ipv4/conf/$c/accept_local" 2>/dev/null
done
ip link set quor up || exit 1
ip addr add "$addr/$prefix" dev quor || exit 1
store="$(store_of "$addr")"
mkdir -p "$R/opt/wlan/images" "$R/opt/wlan/etc"
# The database is replaced whole, without the journal of the file it replaces, and only
# while the local agent is stopped; refused, the configuration is left as it was.
if [ -f "$store/quordb.dbs" ]; then
  "$R/opt/wlan/bin/np1dbswap" install "$store/quordb.dbs" "$R/opt/wlan/etc/quordb.dbs" || exit 1
fi
[ -f "$store/startup-config" ] && cp -f "$store/startup-config" "$R/opt/wlan/images/startup-config"
exit 0

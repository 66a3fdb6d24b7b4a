#!/bin/bash
# np1s2m.sh <standby interface> <master address>: takes the master's identity: its
# configuration, then its controller interface "quor" with the master's address.
#
# The processes that have the local database open (the agent keeps it open) are stopped
# first, the master's mirrored database is installed in place of the local one, the
# master's startup configuration copied, and the stopped processes are started again as
# they ran, on the master's configuration.  A step that fails ends the takeover with exit
# status 1 and the reason in the system log; before the address is taken, the stopped
# processes are started again on the configuration they had.
. "$(dirname "$0")/np1_standin.lib"
ifc="$1"; addr="$2"
store="$(store_of "$addr")"
db="$R/opt/wlan/etc/quordb.dbs"
swap="$R/opt/wlan/bin/np1dbswap"
saved="$(mktemp -d "$R/var/run/np1s2m.XXXXXX")" || { np1_log "cannot make a work folder"; exit 1; }
trap 'rm -rf "$saved"' EXIT

holders() { [ -e "$db" ] && "$swap" holders "$db"; }

# Each holder's command line, environment and working directory are kept, then it is asked
# to end (SIGTERM) and, after 10 s, made to (SIGKILL).
stop_holders() {
  local pid name n=0
  while read -r pid name; do
    [ -n "$pid" ] || continue
    n=$((n + 1))
    cat "/proc/$pid/cmdline" > "$saved/$n.cmdline" 2>/dev/null &&
      cat "/proc/$pid/environ" > "$saved/$n.environ" 2>/dev/null &&
      readlink "/proc/$pid/cwd" > "$saved/$n.cwd" || rm -f "$saved/$n".*
    kill -TERM "$pid" 2>/dev/null
    np1_log "stopping $name (process $pid), which has $db open"
  done < <(holders)
  for _ in $(seq 100); do
    [ -z "$(holders)" ] && return 0
    sleep 0.1
  done
  holders | while read -r pid name; do kill -KILL "$pid" 2>/dev/null; done
  for _ in $(seq 20); do
    [ -z "$(holders)" ] && return 0
    sleep 0.1
  done
  return 1
}

# Whether the transport has released the agent's managers' mailboxes (configuration,
# statistics, alarms): it does so a moment after the process holding them has ended, and
# an agent started again before that finds them held and fails its start.
agent_mailboxes_released() {
  local f="$R/proc/quor/kpost/mailboxes"
  [ -r "$f" ] || return 0
  ! awk 'NR > 3 && ($3 == 29 || $3 == 30 || $3 == 31) { found = 1 } END { exit !found }' "$f"
}

# Starts every stopped process again, detached, with the environment it had.
start_stopped() {
  local f n cmd env cwd ok=0
  if compgen -G "$saved/*.cmdline" >/dev/null; then
    for _ in $(seq 50); do
      agent_mailboxes_released && break
      sleep 0.1
    done
  fi
  for f in "$saved"/*.cmdline; do
    [ -e "$f" ] || continue
    n="${f%.cmdline}"
    mapfile -d '' cmd < "$n.cmdline"
    mapfile -d '' env < "$n.environ"
    cwd="$(cat "$n.cwd")"
    rm -f "$n".*
    [ ${#cmd[@]} -gt 0 ] || continue
    if ! (cd "$cwd" 2>/dev/null || cd /; exec setsid env -i "${env[@]}" "${cmd[@]}" \
          </dev/null >/dev/null 2>&1 &); then
      np1_log "cannot start ${cmd[0]} again"
      ok=1
    fi
  done
  return $ok
}

fail() {
  np1_log "takeover of $addr failed: $1"
  start_stopped
  exit 1
}

mkdir -p "$R/opt/wlan/images" "$R/opt/wlan/etc"
[ -f "$store/quordb.dbs" ] || fail "no mirrored database in $store"
stop_holders || fail "$db is still open: $(holders | tr '\n' ' ')"
# The database is replaced whole, without the journal of the file it replaces.
err="$("$swap" install "$store/quordb.dbs" "$db" 2>&1)" || fail "$err"
if [ -f "$store/startup-config" ]; then
  cp -f "$store/startup-config" "$R/opt/wlan/images/startup-config" ||
    fail "cannot copy $store/startup-config"
fi

prefix="$(ip -o -4 addr show dev "$ifc" | awk '{print $4}' | head -1 | cut -d/ -f2)"
[ -n "$prefix" ] || prefix=24
ip link del quor 2>/dev/null
ip link add link "$ifc" name quor type macvlan mode bridge || fail "cannot make interface quor"
# The returning master advertises from the address held here; accept such datagrams.
for c in all "$ifc" quor; do
  echo 1 > "/proc/sys/net/ipv4/conf/$c/accept_local" 2>/dev/null
done
ip link set quor up || fail "cannot bring interface quor up"
ip addr add "$addr/$prefix" dev quor || fail "cannot give quor the address $addr"
start_stopped || { np1_log "takeover of $addr failed: the agent did not start"; exit 1; }
exit 0

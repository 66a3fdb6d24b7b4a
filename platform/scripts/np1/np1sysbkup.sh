#!/bin/bash
# np1sysbkup.sh <master address>: copies the master's OS configuration into its store.
. "$(dirname "$0")/np1_standin.lib"
peer="$(peer_root "$1")" || exit 1
store="$(store_of "$1")"
mkdir -p "$store" || exit 1
cp -f "$peer/etc/hosts" "$store/hosts" || exit 1
cp -f "$peer/etc/sysconfig/network" "$store/network" || exit 1
cp -f "$peer/etc/sysconfig/network-scripts/ifcfg-quor" "$store/ifcfg-${NP1_SLAVE_IF:-eth0}" || exit 1
cp -f "$peer/opt/wlan/np1/config/quor_sw_version" "$store/quor_sw_version" || exit 1
exit 0

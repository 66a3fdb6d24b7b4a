#!/bin/bash
# np1_cp_sc_slave_2_master.sh <master address>: copies the configuration kept while
# serving the master back to it, for the master to apply.
. "$(dirname "$0")/np1_standin.lib"
peer="$(peer_root "$1")" || exit 1
store="$(store_of "$1")"
save="$peer/opt/wlan/np1/config/save"
mkdir -p "$save" || exit 1
cp -f "$store/startup-config" "$save/startup-config" || exit 1
# The database lands whole: written aside, then renamed.
cp -f "$store/quordb.dbs" "$save/quordb.dbs.part" || exit 1
mv -f "$save/quordb.dbs.part" "$save/quordb.dbs" || exit 1
touch "$save/.copyback" || exit 1
rm -f "$store/.copyback"
exit 0

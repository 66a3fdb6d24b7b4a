#!/bin/bash
# np1_source_rm_startup_config.sh: applies the configuration copied back by the standby.
. "$(dirname "$0")/np1_standin.lib"
save="$R/opt/wlan/np1/config/save"
# The database is replaced whole, without the journal of the file it replaces, and only
# while the local agent is stopped; what could not be applied stays saved, the startup
# configuration with it.  The configuration the standby served wins; the database it
# replaces (with what this controller committed after its last mirror) is kept beside it,
# and its time and size are logged.
if [ -f "$save/quordb.dbs" ]; then
  "$R/opt/wlan/bin/np1dbswap" install -k "$save/quordb.dbs" "$R/opt/wlan/etc/quordb.dbs" || exit 1
fi
[ -f "$save/startup-config" ] && cp -f "$save/startup-config" "$R/opt/wlan/images/startup-config"
rm -f "$save/startup-config" "$save/quordb.dbs" "$save/.copyback"
exit 0

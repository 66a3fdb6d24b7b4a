#!/bin/bash
# np1_db_snapshot.sh: run on a master (through np1sshcmd.sh) for the standby's mirror.
# Takes a consistent copy of the live configuration database, which the agent may be
# writing, through SQLite's online backup, and leaves it whole as quordb.dbs.mirror
# beside it (written aside and renamed), for the standby to fetch.
. "$(dirname "$0")/np1_standin.lib"
exec "$R/opt/wlan/bin/np1dbswap" copy "$R/opt/wlan/etc/quordb.dbs" "$R/opt/wlan/etc/quordb.dbs.mirror"

#!/bin/bash
# np1_create_ip_cmds.sh: writes the address commands of the controller interface.
. "$(dirname "$0")/np1_standin.lib"
mkdir -p "$R/opt/wlan/images"
ip -o -4 addr show dev quor 2>/dev/null | awk '{print "ip address " $4}' > "$R/opt/wlan/images/np1_ip_cmds.cli"
exit 0

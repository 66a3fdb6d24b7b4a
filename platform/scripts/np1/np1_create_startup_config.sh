#!/bin/bash
# np1_create_startup_config.sh: writes a startup configuration when none exists.
. "$(dirname "$0")/np1_standin.lib"
mkdir -p "$R/opt/wlan/images"
[ -f "$R/opt/wlan/images/startup-config" ] || echo "! startup configuration" > "$R/opt/wlan/images/startup-config"
exit 0

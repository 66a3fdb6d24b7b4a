#!/bin/bash
# np1noarp.sh <address>: stops answering ARP for the address taken over.
. "$(dirname "$0")/np1_standin.lib"
ip link set quor arp off 2>/dev/null
exit 0

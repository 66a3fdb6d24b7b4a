/* The patched kernel's UDP broadcast permissions, which the client virtual interface
 * reads when it forwards a client's UDP broadcast (stand-in: kappliance).  The switches
 * are non-zero when broadcasts to every port pass in that direction; the lists hold
 * the ports (host order) that pass, ended by the first 0.  Set through
 * /proc/sys/net/core/quor_allow_udp_broadcast_up and _down ("0" or "1") and
 * /proc/quor/udp_bcast_allow_ports (one line "up PORT..." or "down PORT..."). */
#ifndef _QUOR_LINUX_QUOR_UDP_BCAST_H
#define _QUOR_LINUX_QUOR_UDP_BCAST_H

#include <linux/types.h>

#define QUOR_UDP_BCAST_PORTS 8

QUOR_KAPI_BEGIN
extern int g_quor_allow_udp_broadcast_up;
extern int g_quor_allow_udp_broadcast_down;
extern u16 g_udp_upstream_bcast_allow_ports[QUOR_UDP_BCAST_PORTS];
extern u16 g_udp_downstream_bcast_allow_ports[QUOR_UDP_BCAST_PORTS];
QUOR_KAPI_END

#endif

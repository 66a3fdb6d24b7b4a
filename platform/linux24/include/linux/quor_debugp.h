/* The appliance kernel's debug lines: "<N>function@line: text", printed only while
 * netdev_quor_debugp_level is at least N and the message rate limiter allows. */
#ifndef _QUOR_LINUX_QUOR_DEBUGP_H
#define _QUOR_LINUX_QUOR_DEBUGP_H

#include <linux/kernel.h>
#include <linux/net.h>

QUOR_KAPI_BEGIN
/* /proc/sys/net/core/netdev_quor_debugp_level (kappliance sets it). */
extern int netdev_quor_debugp_level;
/* The rate limiter of network messages (net_ratelimit): at most net_msg_burst /
 * net_msg_cost lines at once, one more every net_msg_cost jiffies (cost 0: no limit).
 * Their /proc files are /proc/sys/net/core/message_cost and message_burst. */
extern int net_msg_cost;
extern int net_msg_burst;
QUOR_KAPI_END

#define QUOR_DEBUGP(level, fmt, ...)                                                  \
    do {                                                                              \
        if (netdev_quor_debugp_level >= (level) && net_ratelimit())                   \
            printk("<" #level ">%s@%d: " fmt, __FUNCTION__, __LINE__, ##__VA_ARGS__); \
    } while (0)

#endif

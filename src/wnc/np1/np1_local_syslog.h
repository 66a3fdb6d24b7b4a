/*
 * Interim system-log writer of the N+1 programs: sends the datagram the C library's
 * syslog() sends ("<PRI>Mmm dd hh:mm:ss TAG[pid]: text") to /dev/log under the root
 * prefix.  It stands where the runtime library's SendSysLog will be called.
 */
#ifndef QUOR_WNC_NP1_NP1_LOCAL_SYSLOG_H
#define QUOR_WNC_NP1_NP1_LOCAL_SYSLOG_H

/* priority is facility | severity as in <syslog.h>. */
void np1_local_syslog(int priority, const char* ident, const char* text);

#endif

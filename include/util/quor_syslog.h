/*
 * The system's syslog writer: the datagrams the C library's syslog() sends
 * ("<PRI>Mmm dd hh:mm:ss TAG[pid]: text"), to the Unix datagram socket /dev/log resolved
 * through the root prefix.  quor_openlog/quor_syslog/quor_closelog take the arguments of
 * openlog/syslog/closelog (LOG_PID adds "[pid]" after the tag; a priority without facility
 * bits gets the openlog facility, LOG_USER by default).  Nothing is sent while the socket
 * is missing; a later line tries again.
 */
#ifndef QUOR_UTIL_QUOR_SYSLOG_H
#define QUOR_UTIL_QUOR_SYSLOG_H

#include <stdarg.h>
#include <syslog.h>

#ifdef __cplusplus
extern "C" {
#endif

void quor_openlog(const char* ident, int option, int facility);
void quor_syslog(int priority, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void quor_vsyslog(int priority, const char* fmt, va_list ap);
void quor_closelog(void);
/* quor_vsyslog with a tag of this line's own in place of the openlog ident: the ident is
 * one per process, so a part of a program whose lines carry their own tag passes it with
 * each line and leaves the program's ident as it is. */
void quor_vsyslog_as(const char* ident, int priority, const char* fmt, va_list ap);

#ifdef __cplusplus
}
#endif

#endif

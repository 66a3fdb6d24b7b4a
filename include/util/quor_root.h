/*
 * Where the system's files live.
 *
 * Every absolute path the system uses (/opt/quor, /opt/wlan, /tmp/cli, /proc/quor,
 * /dev/log, /etc/...) goes through quor_path(): with QUOR_ROOT set in the environment
 * the path lives below that directory, otherwise it is the path itself.  Files of the
 * host kernel that the system only reads (/proc/net/dev, /proc/net/route, /proc/cpuinfo,
 * ...) go through quor_hostproc_path(), which maps /proc to QUOR_HOSTPROC (default /proc).
 */
#ifndef QUOR_UTIL_QUOR_ROOT_H
#define QUOR_UTIL_QUOR_ROOT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The root prefix without a trailing slash; "" when the system runs at /. */
const char* quor_root(void);

/* Writes the real location of the system path sys_path into buf (size len).
 * Returns buf, or NULL when the result does not fit (buf then holds "").
 * A relative sys_path is returned unchanged. */
char* quor_path(const char* sys_path, char* buf, size_t len);

/* The same for host-kernel files below /proc; other paths are returned unchanged. */
char* quor_hostproc_path(const char* proc_path, char* buf, size_t len);

/* Re-reads QUOR_ROOT and QUOR_HOSTPROC (for tests that change them). */
void quor_root_reload(void);

#ifdef __cplusplus
}

#include <string>
#include <string_view>

namespace Quor {
std::string QuorPath(std::string_view sys_path);
std::string HostProcPath(std::string_view proc_path);
}  // namespace Quor
#endif

#endif

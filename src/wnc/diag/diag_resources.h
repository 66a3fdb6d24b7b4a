// The controller resource monitors: monitored processes (restarts, CPU and memory
// against their maxima), the CPU of all processes, file systems, disk partitions and
// free memory.  Each line parser takes one line of its script's output (a writable
// copy) and updates the monitor's table, sending the findings the line gives.
#ifndef QUOR_WNC_DIAG_DIAG_RESOURCES_H
#define QUOR_WNC_DIAG_DIAG_RESOURCES_H

#include <stdint.h>

namespace Quor {

// The monitored-process list: "check <kind> <name>" lines name a process, the
// " cpuusage > N" and " memusage > N" lines after it give its maxima.  false when
// /opt/wlan/etc/monit.conf cannot be opened.
bool Diag_readMonitConf();
// One line of monit.conf; name is the current process name (32 bytes) it may change.
void Diag_parseMonitLine(char* line, char* name);

// "<word> '<name>' pid=[<pid>] uptime=[<text>] cpu=[<w>.<t>] mem=[<w>.<t>]"; a process
// that does not run prints nothing after its name.
void Diag_parseUptimeLine(char* line);
// "[<stamp>] info     : '<name>' was  started" (the monit log's shape).
void Diag_parseRestartLine(char* line);
// "<word> '<name>' pid=[<pid>] cpu=[<w>.<t>]", one per process; a line for the table.
void Diag_parseCpuLine(char* line);
// "'<mount point>' usage=<percent>".
void Diag_parseFileSystemLine(char* line);
// A /proc/partitions line with its fifteen columns; the header is skipped.
void Diag_parsePartitionLine(char* line);
// "Total=<n> Used=<n> Free=<n> Buffers=<n> Cached=<n>" (any key names).
void Diag_parseMemoryLine(char* line);

// Whether the FILE_SYSTEM_MEM parameter number names the quoted mount point.
bool Diag_isMountPoint(uint32_t number, const char* name);

}  // namespace Quor

#endif

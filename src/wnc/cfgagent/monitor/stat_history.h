// The throughput history's files: the history the collector rewrites once per polling
// cycle, the previous run's copy and the temporary file of each rewrite.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STAT_HISTORY_H
#define QUOR_WNC_CFGAGENT_MONITOR_STAT_HISTORY_H

#include <string>

namespace Quor {

// Under the root prefix: /opt/quor/var/run/LumoStatsColl and its ".bak" and "~" forms.
std::string ThroughputHistoryPath();
std::string ThroughputBackupPath();
std::string ThroughputTempPath();
// Moves the history of the previous run to its backup (at the manager's construction).
void BackupThroughputHistory();

}  // namespace Quor

#endif

// The network throughput history: one line per polling cycle with the time, the number of
// associated stations and the controller's received bytes, at most 721 lines, rewritten
// through a temporary file that then takes the history's name.
#include "stat_history.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "modules/system/WncCmWncVars.h"
#include "monitor/WncStationMain.h"
#include "util/host_interfaces.h"
#include "util/quor_root.h"

namespace Quor {

namespace {
const char kHistory[] = "/opt/quor/var/run/LumoStatsColl";
const unsigned kKeptLines = 720;  // lines carried over; the new one makes 721
const int kLineBuffer = 128;
}  // namespace

std::string ThroughputHistoryPath() {
    return QuorPath(kHistory);
}
std::string ThroughputBackupPath() {
    return QuorPath(std::string(kHistory) + ".bak");
}
std::string ThroughputTempPath() {
    return QuorPath("/opt/quor/var/run/~LumoStatsColl");
}

void BackupThroughputHistory() {
    std::string history = ThroughputHistoryPath();
    struct stat st;
    if (stat(history.c_str(), &st) != 0)
        return;
    if (rename(history.c_str(), ThroughputBackupPath().c_str()) != 0)
        CFG_ERROR("WncStatMgr::%s -> Unable to backup the file %s", "WncStatMgr", history.c_str());
}

uint64_t WncStatMgr::GetAllAssociatedStations() {
    uint64_t n = 0;
    WncStationMain* stations = WncStationMain::Instance();
    for (const auto& [key, row] : m_apStationStats)
        if (stations->StationExists(row->m_StationMacAddress, row->m_NmsApNodeId))
            ++n;
    return n;
}

uint64_t WncStatMgr::GetSystemByteCount() {
    WncCmWncVars* vars = WncCmWncVars::Instance();
    uint64_t bytes = 0;
    const char* first = vars->GetRealIfName();
    _mib_if_stats_t s{};
    if (first != nullptr && NmsIfIo::GetInterfaceStatsFromDevice(first, s) == 0)
        bytes += s.m_IfInOctets;
    else
        CFG_ERROR("WncStatMgr::%s -> Unable to locate %s interface from ifconfig",
                  "GetSystemByteCount", first != nullptr ? first : "");
    const char* second = vars->GetSecondRealIfName();
    _mib_if_stats_t t{};
    if (second != nullptr && NmsIfIo::GetInterfaceStatsFromDevice(second, t) == 0)
        bytes += t.m_IfInOctets;
    return bytes;
}

void WncStatMgr::PollNetworkThroughput() {
    static const char* kFn = "PollNetworkThroughput";
    unsigned long long stations = GetAllAssociatedStations();
    unsigned long long bytes = GetSystemByteCount();
    std::string history = ThroughputHistoryPath(), temp = ThroughputTempPath();
    FILE* out = fopen(temp.c_str(), "w+");
    if (out == nullptr) {
        CFG_ERROR("WncStatMgr::%s -> Unable to open stats collection file %s", kFn, temp.c_str());
        return;
    }
    if (FILE* in = fopen(history.c_str(), "r")) {
        char line[kLineBuffer];
        unsigned count = 0;
        while (fgets(line, sizeof line, in) != nullptr)
            ++count;
        rewind(in);
        if (count > kKeptLines && fgets(line, sizeof line, in) == nullptr)
            count = 0;
        for (unsigned copied = 0; copied < kKeptLines && fgets(line, sizeof line, in) != nullptr;
             ++copied)
            fputs(line, out);
        fclose(in);
        // The history stays in place until the new version replaces it (rename below), so
        // that a reader always finds one.
    }
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    fprintf(out, "%02d/%02d/%04d %02d:%02d:%02d\t%llu\t%llu\n", utc.tm_mon + 1, utc.tm_mday,
            utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec, stations, bytes);
    bool written = fflush(out) == 0 && ferror(out) == 0;
    if (fclose(out) != 0 || !written) {
        CFG_ERROR("WncStatMgr::%s -> Unable to write stats collection file %s", kFn, temp.c_str());
        return;
    }
    if (rename(temp.c_str(), history.c_str()) != 0)
        CFG_ERROR("WncStatMgr::%s -> Unable to rename file %s to %s. errno = %d", kFn, temp.c_str(),
                  history.c_str(), errno);
}

}  // namespace Quor

// The upgrade event log and its index.
#include "upgrade_log.h"

#include <fstream>

#include "quor_debug.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {

namespace {

const char* const kStarts[] = {"Upgrade AP ", "Downgrade AP "};

bool HasPrefixIn(const std::set<std::string>& tails, const std::string& text) {
    auto it = tails.lower_bound(text);
    return it != tails.end() && it->compare(0, text.size(), text) == 0;
}

}  // namespace

void UpgradeLog::Log(bool upgrade, const std::string& text) {
    std::string line = text.substr(0, kMaxLogText);
    SendSysLog("upgrade", "info", upgrade ? "UPG" : "DWG", "%s", line.c_str());
    for (const char* start : kStarts)
        for (size_t at = line.find(start); at != std::string::npos; at = line.find(start, at + 1))
            m_ownTails.insert(line.substr(at));
}

void UpgradeLog::Index(const std::string& line) {
    size_t bar = line.find('|');
    if (bar == std::string::npos)
        return;
    std::string part = line.substr(bar + 1, kMaxLogText);
    for (const char* start : kStarts)
        for (size_t at = part.find(start); at != std::string::npos; at = part.find(start, at + 1))
            m_fileTails.insert(part.substr(at));
}

void UpgradeLog::Reload() {
    m_fileTails.clear();
    std::ifstream in(QuorPath(kUpgradeLogPath));
    std::string line;
    while (std::getline(in, line))
        Index(line);
}

bool UpgradeLog::Contains(const std::string& text) const {
    return HasPrefixIn(m_fileTails, text) || HasPrefixIn(m_ownTails, text);
}

UpgradeLog& TheUpgradeLog() {
    static UpgradeLog log;
    return log;
}

}  // namespace Quor::PeerUpgrade

// The upgrade event log: lines go to the system log (facility "upgrade", which the system
// logger writes to /opt/quor/images/upgrade.log) and are also kept in memory, so that a
// line is known to be logged before the logger has written it.
//
// Whether a text was logged is asked of an index read from the file once (Reload), not of
// the file per question: the texts asked for all begin with "Upgrade AP " or "Downgrade
// AP ", so the index keeps each line's tail from every place where one of those begins.
#ifndef QUOR_WNC_PEERUPGRADE_UPGRADE_LOG_H
#define QUOR_WNC_PEERUPGRADE_UPGRADE_LOG_H

#include <set>
#include <string>

namespace Quor::PeerUpgrade {

constexpr const char* kUpgradeLogPath = "/opt/quor/images/upgrade.log";
constexpr size_t kMaxLogText = 1023;

class UpgradeLog {
  public:
    // Logs text (cut to kMaxLogText) with the tag "UPG" when upgrade, else "DWG".
    void Log(bool upgrade, const std::string& text);
    // Reads the file again (the lines logged by this process stay known).
    void Reload();
    // True when text (beginning "Upgrade AP " or "Downgrade AP ") occurs in the part after
    // the first "|" of a line of the file, or in a line this process logged.
    bool Contains(const std::string& text) const;

  private:
    void Index(const std::string& line);
    std::set<std::string> m_fileTails;
    std::set<std::string> m_ownTails;
};

// The process's log.
UpgradeLog& TheUpgradeLog();

}  // namespace Quor::PeerUpgrade

#endif

// WncCmUpgradeReq: the software upgrade request module (class 13).  Built so far: what
// node management calls, the automatic upgrade of one AP and the record of each AP's
// protocol version; requests of class 13 are answered UNSUPPORTED through the base.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADEREQ_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADEREQ_H

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "WncCmBase.h"

namespace Quor {

class WncCmUpgradeReq : public WncCmBase {
  public:
    static WncCmUpgradeReq* Instance();

    // One automatic upgrade as asked for.
    struct AutoUpgradeCall {
        uint32_t commNodeId, nodeId;
        std::string version, label;
    };

    // Sends the AP (node type 3, its transport id, mailbox 28) the upgrade command that
    // sources the image's setup script for its hardware label; 0 when sent.
    int AutomaticApUpgrade(uint32_t commNodeId, uint32_t nodeId, const char* version,
                           const char* label);
    std::vector<AutoUpgradeCall> AutoUpgradeCalls();

    void SetAtsMsgVersion(uint16_t nodeId, uint16_t version);
    uint16_t GetAtsMsgVersion(uint16_t nodeId);  // 25 when none is recorded
    void RemoveAtsMsgVersion(uint16_t nodeId);

    // The script line of an automatic upgrade: "file source /opt/quor/images/quor-" +
    // version + the label's setup script + ".cli \n".
    static std::string UpgradeScript(const char* version, const char* label);

  private:
    int SendAtsUpgradeReq(uint32_t commNodeId, uint16_t nodeId, const std::string& script);
    std::mutex m_Lock;
    std::map<uint16_t, uint16_t> m_MsgVersions;
    std::vector<AutoUpgradeCall> m_Calls;
};

}  // namespace Quor

#endif

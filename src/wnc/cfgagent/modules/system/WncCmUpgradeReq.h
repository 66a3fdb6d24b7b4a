// WncCmUpgradeReq: the software upgrade request module (class 13).  A SET names a list of
// APs (or all) and a version; each AP that is known, on line, not under way and not on
// that version gets an ACTION of class 48 whose script line sources the image's setup
// script for its hardware type.  The module also starts node management's automatic
// upgrades, sends the reboot command after an upgrade, and keeps the header version each
// AP last spoke, so that messages to old APs are written in their form.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADEREQ_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADEREQ_H

#include <stdint.h>

#include <map>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmUpgradeReq : public WncCmBase {
  public:
    static WncCmUpgradeReq* Instance();

    // At most this many AP ids in one request.
    static constexpr int kMaxApIds = 1000;

    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // The download count of each setup script that one request looked at (-1: the file
    // cannot be opened, -2: it lies outside the image directory), so that a script is
    // read once per request and hardware type.
    typedef std::map<std::string, int> ScriptCounts;
    _NmsOperationStatus_t HandleNewUpgradeReq(_mib_upgrade_status_t& status,
                                              const _mib_upgrade_req_t& req,
                                              const _mib_ats_entry_t& ap, ScriptCounts& scripts);

    // Sends the AP (node type 3, its transport id, mailbox 28) the upgrade command that
    // sources the image's setup script for its hardware label; 0 when sent.
    int AutomaticApUpgrade(uint32_t commNodeId, uint32_t nodeId, const char* version,
                           const char* label);
    int SendAtsRebootReq(uint16_t nodeId, uint16_t commNodeId);
    int SendAtsUpgradeReq(uint16_t commNodeId, const _mib_upgrade_t& rec);
    int SendUpgradeReqReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            const _mib_upgrade_req_t& rec);

    uint32_t GetAtsMsgVersion(uint16_t nodeId);  // 25 when none is recorded
    void SetAtsMsgVersion(uint16_t nodeId, uint32_t version);
    void RemoveAtsMsgVersion(uint16_t nodeId);

    // AP lists: "7", "1-5", "1-5,7,12-14"; -1 for the word "all" (no ids), 0 for a list
    // (count ids, at most kMaxApIds, 0 and repeats dropped), INVALID_PARAMETER (6) for a
    // list that would pass the bound or a token over 15 characters.
    static int parseApInputStr(const char* text, uint16_t ids[], int& count);
    static int parseHyphentok(const char* token, int& low, int& high);
    static int updateApIdList(int low, int high, int& count, uint16_t ids[]);

    // The script line of an automatic upgrade: "file source /opt/quor/images/quor-" +
    // version + the label's setup script + ".cli \n".
    static std::string UpgradeScript(const char* version, const char* label);
    // The image directory's setup script (system path) of a hardware type, or "" when the
    // type has none.
    static std::string SetupScriptPath(const char* version, uint32_t hwType, bool bootImage);
    // A version text that may name an image: letters, digits, '.', '_' and '-', 1 to 60.
    static bool IsValidVersion(const char* version);

    void DumpUpgradeReq(const _mib_upgrade_req_t& rec) const;

  private:
    std::map<uint16_t, uint32_t> m_MsgVersions;  // under WncCmUpgradeStatus::Lock()
};

}  // namespace Quor

#endif

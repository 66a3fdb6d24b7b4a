#include "WncCmUpgradeReq.h"

#include <string.h>

#include "WncCmUpgradeStatus.h"
#include "agent_common.h"
#include "monitor/WncLogMgr.h"
#include "monitor_stubs.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

namespace {
constexpr uint16_t kNoMsgVersion = 25;
}

WncCmUpgradeReq* WncCmUpgradeReq::Instance() {
    static WncCmUpgradeReq instance;
    return &instance;
}

std::string WncCmUpgradeReq::UpgradeScript(const char* version, const char* label) {
    static const struct {
        const char* label;
        const char* dir;
    } kDirs[] = {{"ATS4", "/mips/ats/atssetup"},
                 {"RN20", "/ppc/rn40/atssetup"},
                 {"ATS5", "/mips/rn07/atssetup"},
                 {"ATS6", "/mips/rn05/atssetup"},
                 {"RN30", "/mips/rn30/atssetup"}};
    std::string dir;
    for (const auto& d : kDirs)
        if (label != nullptr && strcmp(label, d.label) == 0)
            dir = d.dir;
    if (dir.empty()) {
        dir = "/ppc/ats/atssetup";
        if (label != nullptr && (strcmp(label, "ATS2") == 0 || strcmp(label, "ATS3") == 0))
            dir += std::string("_") + label;
    }
    return std::string("file source /opt/quor/images/quor-") + (version ? version : "") + dir +
           ".cli \n";
}

int WncCmUpgradeReq::AutomaticApUpgrade(uint32_t commNodeId, uint32_t nodeId, const char* version,
                                        const char* label) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Calls.push_back({commNodeId, nodeId, version ? version : "", label ? label : ""});
    }
    // An AP whose upgrade is under way is not asked again.
    if (WncCmUpgradeStatus::Instance()->IsApUpgradeInProgress(static_cast<uint16_t>(nodeId)))
        return NMS_OPERATION_STATUS_NODE_IN_SERVICE;
    int r =
        SendAtsUpgradeReq(commNodeId, static_cast<uint16_t>(nodeId), UpgradeScript(version, label));
    if (r == 0) {
        WncCmUpgradeStatus::Instance()->NoteApUpgradeStarted(static_cast<uint16_t>(nodeId));
    } else {
        CFG_ERROR("%s - failed to upgrade AP %d", "AutomaticApUpgrade", nodeId);
        char text[96];
        snprintf(text, sizeof text, "Failed to send software upgrade request to AP %d", nodeId);
        WncLogMgr::PostLog(LOG_SW_UPGRADE, 29, LOG_SEV_INFO, text);
    }
    return r;
}

std::vector<WncCmUpgradeReq::AutoUpgradeCall> WncCmUpgradeReq::AutoUpgradeCalls() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Calls;
}

int WncCmUpgradeReq::SendAtsUpgradeReq(uint32_t commNodeId, uint16_t nodeId,
                                       const std::string& script) {
    uint16_t v = GetAtsMsgVersion(nodeId);
    _nms_naming_type_t name{};
    name.m_PlatformType = NMS_NODE_TYPE_AP;
    name.m_PlatformNumber = nodeId;
    name.m_ClassType = NMS_CLASS_TYPE_UPGRADE;
    name.m_InstanceId = 0;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    // APs of an old protocol version read the old header and the record with a 32-bit
    // field mask.
    if (v < 26) {
        _nms_old_message_header_t h{};
        h.m_OperationType = NMS_OPERATION_TYPE_ACTION;
        h.m_Id = name;
        h.m_NumOfRecords = 1;
        nms_old_msg_hdr_write(&buf, &h);
    } else {
        _nms_message_header_t h{};
        h.m_OperationType = NMS_OPERATION_TYPE_ACTION;
        h.m_Version = NMS_MSG_HDR_VERSION;
        h.m_Id = name;
        h.m_NumOfRecords = 1;
        nms_msg_hdr_write(&buf, &h);
    }
    if (v < 28) {
        NmsBufPushBackLong(&buf, 7);
        NmsBufPushBackShort(&buf, nodeId);
        NmsBufPushBackShort(&buf, NMS_NODE_TYPE_AP);
        NmsBufPushBackString(&buf, script.c_str());
        NmsBufPushBackString(&buf, nullptr);
    } else {
        _mib_upgrade_t rec{};
        rec.m_FieldMask = 7;
        rec.m_NodeId = nodeId;
        rec.m_NodeType = NMS_NODE_TYPE_AP;
        rec.m_Script = script.c_str();
        nms_msg_upgrade_write(&buf, &rec);
    }
    int r = SendMsg(NMS_NODE_TYPE_AP, static_cast<short>(commNodeId), MBX_AP_AGENT,
                    reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    if (r != 0)
        CFG_ERROR("%s - AP %d can't send upgrade request. retCode=%u", "SendAtsUpgradeReq", nodeId,
                  static_cast<unsigned>(r));
    return r;
}

void WncCmUpgradeReq::SetAtsMsgVersion(uint16_t nodeId, uint16_t version) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_MsgVersions[nodeId] = version;
}

uint16_t WncCmUpgradeReq::GetAtsMsgVersion(uint16_t nodeId) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_MsgVersions.find(nodeId);
    return it == m_MsgVersions.end() ? kNoMsgVersion : it->second;
}

void WncCmUpgradeReq::RemoveAtsMsgVersion(uint16_t nodeId) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_MsgVersions.erase(nodeId);
}

}  // namespace Quor

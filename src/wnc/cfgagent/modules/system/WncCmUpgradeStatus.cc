// The upgrade status table (class 47): entries per upgraded node, their purge, the
// GET-ALL answer and the flags of the last operator request.
#include "WncCmUpgradeStatus.h"

#include <string.h>

#include <vector>

#include "agent_common.h"
#include "modules/system/WncCmWncVars.h"
#include "nodes/WncAscMgr.h"
#include "nodes/ap_manager.h"
#include "record_reply.h"

namespace Quor {

namespace {
constexpr size_t kNameSize = 64;
constexpr uint16_t kProgressDone = 1000;
constexpr uint16_t kStatesPerFile = 13;
}  // namespace

WncCmUpgradeStatus* WncCmUpgradeStatus::Instance() {
    static WncCmUpgradeStatus instance;
    return &instance;
}

void WncCmUpgradeStatus::SetStateDesc(_mib_upgrade_status_t& rec, const char* text) {
    size_t n = text ? strnlen(text, sizeof rec.m_StateDesc - 1) : 0;
    memset(rec.m_StateDesc, 0, sizeof rec.m_StateDesc);
    if (n > 0)
        memcpy(rec.m_StateDesc, text, n);
}

_mib_upgrade_status_t* WncCmUpgradeStatus::FindNode(uint16_t nodeId, uint16_t nodeType) {
    (void)nodeType;  // entries are keyed by node id alone
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    auto it = m_Table.find(nodeId);
    return it == m_Table.end() ? nullptr : &it->second;
}

void WncCmUpgradeStatus::UpdateNode(const _mib_upgrade_status_t& rec) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    _mib_upgrade_status_t copy;
    memcpy(&copy, &rec, sizeof copy);
    copy.m_NodeName = nullptr;  // names are filled only in the answers
    m_Table[rec.m_NodeId] = copy;
}

void WncCmUpgradeStatus::Reset() {
    // The on-line test reads the AP table, so it runs outside the lock on the entries
    // that pass the other tests; they are erased afterwards if still there.
    std::vector<uint16_t> moving;
    {
        std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
        for (auto it = m_Table.begin(); it != m_Table.end();) {
            const _mib_upgrade_status_t& e = it->second;
            if (e.m_FilesDone >= e.m_Files || e.m_ActivityCount == 0 ||
                strncmp(e.m_StateDesc, "Success", 7) == 0 ||
                strncmp(e.m_StateDesc, "Failed", 6) == 0) {
                it = m_Table.erase(it);
            } else {
                moving.push_back(it->first);
                ++it;
            }
        }
    }
    std::vector<uint16_t> offline;
    for (uint16_t id : moving)
        if (!WncAtsMgr::Instance()->IsNodeOnlined(id))
            offline.push_back(id);
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    for (uint16_t id : offline)
        m_Table.erase(id);
    m_SystemUpgrade = false;
}

bool WncCmUpgradeStatus::IsApUpgradeInProgress(uint16_t nodeId) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    if (m_Automatic.count(nodeId) != 0)
        return true;
    auto it = m_Table.find(nodeId);
    return it != m_Table.end() && it->second.m_NodeType == NMS_NODE_TYPE_AP &&
           it->second.m_ActionInProgress != 0;
}

void WncCmUpgradeStatus::SetActionInProgress(uint16_t nodeId) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    auto it = m_Table.find(nodeId);
    if (it != m_Table.end())
        it->second.m_ActionInProgress = 1;
}

bool WncCmUpgradeStatus::IsApUpgradeDone(uint16_t nodeId) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    auto it = m_Table.find(nodeId);
    return it != m_Table.end() && it->second.m_NodeType == NMS_NODE_TYPE_AP &&
           it->second.m_UpgradeDone != 0;
}

void WncCmUpgradeStatus::SetApUpgradeDone(uint16_t nodeId, bool done) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    if (done)
        m_Automatic.erase(nodeId);
    auto it = m_Table.find(nodeId);
    if (it != m_Table.end())
        it->second.m_UpgradeDone = done ? 1 : 0;
}

void WncCmUpgradeStatus::InformAtsRebooting(uint16_t nodeId, const char* text) {
    if (text == nullptr) {
        CFG_ERROR("WncCmUpgradeStatus::%s -> Invalid input", "InformAtsRebooting");
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    if (strcmp(text, "Success: Rebooted") == 0)
        m_Automatic.erase(nodeId);
    auto it = m_Table.find(nodeId);
    if (it == m_Table.end())
        return;
    SetStateDesc(it->second, text);
    it->second.m_States = kStatesPerFile;
    it->second.m_Progress = kProgressDone;
}

bool WncCmUpgradeStatus::RebootRequired() {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    return m_RebootRequired;
}

void WncCmUpgradeStatus::RebootFlag(bool on) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    m_RebootRequired = on;
}

void WncCmUpgradeStatus::SetSystemUpgradeFlag(bool on) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    m_SystemUpgrade = on;
}

bool WncCmUpgradeStatus::IsSystemUpgradeInProgress() {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    return m_SystemUpgrade;
}

bool WncCmUpgradeStatus::BeginAutomaticUpgrade(uint16_t nodeId) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    if (m_Table.count(nodeId) != 0 || m_Automatic.count(nodeId) != 0)
        return false;
    m_Automatic.insert(nodeId);
    return true;
}

void WncCmUpgradeStatus::EndAutomaticUpgrade(uint16_t nodeId) {
    std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
    m_Automatic.erase(nodeId);
}

int WncCmUpgradeStatus::SendUpgradeStatusReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                               const _mib_upgrade_status_t& rec) {
    return SendRecordAnswer(*this, msg, hdr, nms_msg_upgrade_status_write, &rec,
                            "SendUpgradeStatusReply", "can't send response");
}

int WncCmUpgradeStatus::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf) {
    (void)buf;
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_MoreFlag = 1;
    hdr.m_NumOfRecords = 1;
    // A copy, so that the names are looked up and the answers sent without the lock.
    std::vector<_mib_upgrade_status_t> entries;
    {
        std::lock_guard<std::recursive_mutex> guard(m_UpgradeLock);
        entries.reserve(m_Table.size());
        for (const auto& e : m_Table)
            entries.push_back(e.second);
    }
    if (entries.empty()) {
        _mib_upgrade_status_t none;
        memset(&none, 0, sizeof none);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_MoreFlag = 0;
        SendUpgradeStatusReply(msg, hdr, none);
        return 0;
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    for (size_t i = 0; i < entries.size(); ++i) {
        _mib_upgrade_status_t& e = entries[i];
        char name[kNameSize] = "";
        if (e.m_NodeType == NMS_NODE_TYPE_AP)
            e.m_NodeName = WncAtsMgr::Instance()->GetNameDescr(e.m_NodeId, name, sizeof name);
        else if (e.m_NodeType == NMS_NODE_TYPE_CONTROLLER)
            e.m_NodeName = WncCmWncVars::Instance()->GetNameDescr();
        else
            e.m_NodeName = WncAscMgr::Instance()->GetNameDescr(e.m_NodeId, name, sizeof name);
        if (i + 1 == entries.size())
            hdr.m_MoreFlag = 0;
        SendUpgradeStatusReply(msg, hdr, e);
    }
    return 0;
}

}  // namespace Quor

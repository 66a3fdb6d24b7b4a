// The AP manager's tree: built from the AP table's parent ids and written to WbsTree.txt.
#include <stdio.h>
#include <string.h>
#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include "agent_common.h"
#include "agent_periods.h"
#include "ap_manager.h"
#include "radio/WncIf802Mgr.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

void WncAtsMgr::InitAtsTree() {
    m_Tree.Clear();
    std::vector<std::pair<uint16_t, uint16_t>> rows;
    {
        NosAtsAction action;
        action.FetchAll();
        for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext())
            rows.emplace_back(static_cast<uint16_t>(row->id), static_cast<uint16_t>(row->parentId));
        Nos::instance().EndRead();
    }
    if (rows.empty()) {
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s - No entry found for AtsTable", "InitAtsTree");
        return;
    }
    for (auto& [id, parent] : rows)
        BuildAtsTree(id, parent);
    DumpTree();
}

bool WncAtsMgr::BuildAtsTree(uint16_t nodeId, uint16_t parentId) {
    if (nodeId == parentId)
        return false;
    if (!m_Tree.Place(nodeId, parentId)) {
        CFG_ERROR("WncAtsMgr::%s -> AP %d can't hang below AP %d", "BuildAtsTree", nodeId,
                  parentId);
        return false;
    }
    return true;
}

void WncAtsMgr::UpdateChildNodes(const _mib_if_802_11_entry_t& radio) {
    static const char* kFn = "UpdateChildNodes";
    uint16_t parent = static_cast<uint16_t>(radio.m_IfNodeId);
    if (parent == 0)
        return;
    uint8_t bssid[6];
    WncIf802Mgr::BackhaulBssId(radio.m_IfPhysAddress.data, bssid);
    // The APs that named this backhaul BSSID as their parent's before the radio was known,
    // through the parent-MAC key: a scan of the AP table for each new radio would make each
    // AP's arrival cost as much as the whole fleet.
    std::vector<uint16_t> children;
    bool anyRow = false;
    {
        NosAtsAction action;
        anyRow = action.CountAllUsingNodeIdQuery() > 0;
        action.SetParentMacSearchKey(bssid);
        if (anyRow && action.FetchParentMacKey() > 0)
            for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext())
                if (row->id != parent && static_cast<uint16_t>(row->parentId) != parent)
                    children.push_back(static_cast<uint16_t>(row->id));
        Nos::instance().EndRead();
    }
    if (!anyRow) {
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s - No entry found for AtsTable", kFn);
        return;
    }
    bool moved = false;
    for (uint16_t child : children) {
        // A parent below the AP itself would make a loop: such an AP stays where it is.
        if (!BuildAtsTree(child, parent))
            continue;
        NosAtsAction action;
        action.SetSearchKey(child);
        if (action.FetchForUpdate() > 0) {
            _mib_ats_entry_t rec{};
            rec.m_NodeId = child;
            rec.m_ParentId = parent;
            rec.m_FieldMask = M_ATS_ENTRY_PARENT_ID;
            action.GetFirst()->SetSomeFieldsUsing(rec);
            action.UpdateCurrentRow();
        }
        Nos::instance().CommitOrReport();
        moved = true;
    }
    if (moved)
        DumpTree();
}

void WncAtsMgr::DeleteAtsFromTree(uint16_t nodeId) {
    m_Tree.Erase(nodeId);
    DumpTree();
}

namespace {
// The least time between two writes of the tree file while changes keep coming, and the
// share of the manager's time the writes may take at most: a write costs a walk of the
// whole fleet, so for a large fleet the gap grows with what the last write cost.
constexpr uint64_t kTreeFileGapMs = 200;
constexpr uint64_t kTreeFileCostShare = 10;
}  // namespace

void WncAtsMgr::DumpTree() {
    m_TreeFileStale = true;
    uint64_t now = MonotonicMs();
    if (m_TreeFileWrittenMs == 0 || now - m_TreeFileWrittenMs >= TreeFileGap())
        WriteTreeFile();
}

uint64_t WncAtsMgr::TreeFileGap() const {
    return std::max(kTreeFileGapMs, m_TreeFileGapMs);
}

uint32_t WncAtsMgr::QueueDrained() {
    uint32_t paced = PacedSetsDrained();
    uint32_t notices = NoticesDrained();
    if (notices != 0 && (paced == 0 || notices < paced))
        paced = notices;
    if (!m_TreeFileStale)
        return paced;
    // Each write costs a walk of the whole tree: the file waits for the gap to pass.
    uint64_t since = MonotonicMs() - m_TreeFileWrittenMs, gap = TreeFileGap();
    if (since < gap) {
        uint32_t tree = static_cast<uint32_t>(gap - since);
        return paced == 0 ? tree : std::min(paced, tree);
    }
    WriteTreeFile();
    return paced;
}

void WncAtsMgr::WriteTreeFile() {
    uint64_t began = MonotonicMs();
    WriteTreeFileNow();
    uint64_t cost = MonotonicMs() - began;
    m_TreeFileWrittenMs = began;
    m_TreeFileGapMs = cost * kTreeFileCostShare;
}

void WncAtsMgr::WriteTreeFileNow() {
    m_TreeFileStale = false;
    struct Line {
        uint16_t id;
        int depth;
        bool inService;
    };
    std::vector<Line> lines;
    m_Tree.Walk([&](uint16_t id, int depth) { lines.push_back({id, depth, false}); });
    {
        NmsMutexGuard guard(&m_Lock);
        for (Line& l : lines) {
            auto known = m_InService.find(l.id);
            l.inService = known != m_InService.end() && known->second;
        }
    }
    // Radio 2 of each AP carries the backhaul; an AP without one shows zeros.
    std::map<uint16_t, WncIf802Mgr::RadioSummary> backhaul;
    WncIf802Mgr::Instance()->GetRadioSummaries(2, backhaul);
    // The roles of those APs, from one pass of the AP table.
    std::map<uint16_t, int32_t> roles;
    if (!backhaul.empty()) {
        NosAtsAction action;
        if (action.FetchAll() > 0)
            for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext())
                if (backhaul.count(static_cast<uint16_t>(row->id)) != 0)
                    roles[static_cast<uint16_t>(row->id)] = row->apRole;
        Nos::instance().EndRead();
    }
    // The whole text is made first and written at once.
    std::string text = "\n";
    for (const Line& l : lines) {
        if (l.id == 0) {
            text += "Controller\n";
            continue;
        }
        uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
        int channel = 0;
        auto radio = backhaul.find(l.id);
        if (radio != backhaul.end()) {
            channel = radio->second.operChannel;
            auto role = roles.find(l.id);
            if (role != roles.end() && role->second != AP_ROLE_ACCESS)
                WncIf802Mgr::BackhaulBssId(radio->second.mac, mac);
        }
        for (int i = 0; i < l.depth; ++i)
            text += "|_";
        char line[80];
        snprintf(line, sizeof line,
                 l.inService ? "AP-%d (wds %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x ch %d)\n"
                             : "(AP-%d)(wds %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x ch %d)\n",
                 l.id, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], channel);
        text += line;
    }
    // Written beside the file and renamed over it, so that a reader sees the old tree or
    // the new one, never an empty or half-written file.
    std::string path = QuorPath("/opt/quor/var/run/running-db/WbsTree.txt");
    std::string fresh = path + ".new";
    FILE* f = fopen(fresh.c_str(), "w");
    if (f == nullptr) {
        CFG_ERROR("WncAtsMgr::%s Failed to open the file WbsTree.txt", "DumpTree");
        return;
    }
    bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    if (fclose(f) != 0 || !written || rename(fresh.c_str(), path.c_str()) != 0) {
        CFG_ERROR("WncAtsMgr::%s Failed to write the file WbsTree.txt", "DumpTree");
        remove(fresh.c_str());
    }
}

}  // namespace Quor

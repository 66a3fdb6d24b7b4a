// The AP manager's tree: built from the AP table's parent ids and written to WbsTree.txt.
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "agent_common.h"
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
        Nos::instance().Commit();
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

void WncAtsMgr::DeleteAtsFromTree(uint16_t nodeId) {
    m_Tree.Erase(nodeId);
    DumpTree();
}

void WncAtsMgr::DumpTree() {
    std::string path = QuorPath("/opt/quor/var/run/running-db/WbsTree.txt");
    FILE* f = fopen(path.c_str(), "w+");
    if (f == nullptr) {
        CFG_ERROR("WncAtsMgr::%s Failed to open the file WbsTree.txt", "DumpTree");
        return;
    }
    fputs("\n", f);
    std::map<uint16_t, bool> inService;
    {
        NmsMutexGuard guard(&m_Lock);
        inService = m_InService;
    }
    // Radio 2 of each AP carries the backhaul; an AP without one shows zeros.
    std::map<uint16_t, WncIf802Mgr::RadioSummary> backhaul;
    WncIf802Mgr::Instance()->GetRadioSummaries(2, backhaul);
    m_Tree.Walk([&](uint16_t id, int depth) {
        if (id == 0) {
            fputs("Controller\n", f);
            return;
        }
        uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
        int channel = 0;
        auto radio = backhaul.find(id);
        if (radio != backhaul.end()) {
            channel = radio->second.operChannel;
            if (GetApRole(id) != AP_ROLE_ACCESS)
                WncIf802Mgr::BackhaulBssId(radio->second.mac, mac);
        }
        for (int i = 0; i < depth; ++i)
            fputs("|_", f);
        char macText[18];
        snprintf(macText, sizeof macText, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x", mac[0], mac[1],
                 mac[2], mac[3], mac[4], mac[5]);
        auto known = inService.find(id);
        if (known != inService.end() && known->second)
            fprintf(f, "AP-%d (wds %s ch %d)\n", id, macText, channel);
        else
            fprintf(f, "(AP-%d)(wds %s ch %d)\n", id, macText, channel);
    });
    fclose(f);
}

}  // namespace Quor

// The second half of a two-radio antenna unit: the row made for it when the first half is
// discovered, with its radios, wired interface, connectivity, antenna capabilities and ESS
// bindings, and its removal with everything it owns.
#include <string.h>
#include <sys/socket.h>

#include "WncCmApConnectivity.h"
#include "WncIf802Cap.h"
#include "WncIf802Mgr.h"
#include "WncInterfaceMgr.h"
#include "agent_common.h"
#include "ap_manager.h"
#include "nms/nms_texts.h"

namespace Quor {

namespace {

// Both halves have two radios of this type.
constexpr uint16_t kSiblingRadios = 2;

}  // namespace

int WncAtsMgr::CreateSK2SiblingEntry(_mib_ats_entry_t& record) {
    static const char* kFn = "CreateSK2SiblingEntry";
    int r = CreateAtsEntry(record);
    if (r != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Can't create a pre-configured ATS %s", kFn,
                  record.m_SerialNumber ? record.m_SerialNumber : "");
        return r;
    }
    uint16_t id = static_cast<uint16_t>(record.m_NodeId);
    uint16_t comm = record.m_CommNodeId;
    WncIf802Mgr* radios = WncIf802Mgr::Instance();
    WncInterfaceMgr* wired = WncInterfaceMgr::Instance();
    for (uint16_t i = 1; i <= kSiblingRadios; ++i)
        radios->CreateDefaultIfEntry(id, nullptr, nullptr, comm, ATS_RF_3, i, 1, nullptr,
                                     record.m_ApHwType);
    uint8_t mac[6];
    SerialNumberMac(record.m_SerialNumber, mac, "WncAtsMgr::CreateSK2SiblingEntry");
    auto undo = [&](bool withWired, bool withConnectivity, int code) {
        if (withConnectivity)
            WncCmApConnectivity::Instance()->RemoveConnectivityFromDb(id);
        radios->RemoveInterfaceFromDb(id);
        if (withWired)
            wired->RemoveInterfaceFromDb(NMS_NODE_TYPE_AP, id);
        DeleteAtsEntry(id);
        record.m_NodeId = 0;
        return code;
    };
    r = wired->CreateDefaultIfEntry(NMS_NODE_TYPE_AP, id, mac, comm);
    if (r != 0)
        return undo(false, false, r);
    r = WncCmApConnectivity::Instance()->CreateDefaultConnectivity(id, comm);
    if (r != 0)
        return undo(true, false, r);
    uint16_t n = radios->GetNumOfIfEntries(id);
    for (uint16_t i = 1; i <= n; ++i) {
        r = WncIf802Cap::Instance()->CreateDefaultIfCap(id, i);
        if (r != 0) {
            WncIf802Cap::Instance()->RemoveIfCapFromDb(id);
            return undo(true, true, r);
        }
        // The A radio of a gateway or wireless AP carries the backhaul and joins no ESS.
        NmsAtsIfConfigModeType_t mode = radios->GetIfMode(id, i);
        if (record.m_ApRole == AP_ROLE_ACCESS || mode != ATS_CONFIG_A_MODE)
            JoinAllEssIds(id, radios->GetChannelNumber(i, id), i, mode, false);
    }
    ForwardAvcNotif(MBX_CONFIG, NMS_NODE_TYPE_CONTROLLER, 1, 0, 0, id, NMS_OPERATION_TYPE_AVC_NOTIF,
                    record);
    return 0;
}

int WncAtsMgr::DeleteSK2SiblingEntry(uint16_t id) {
    _mib_ats_entry_t stored{};
    stored.m_NodeId = id;
    stored.m_FieldMask = M_ATS_ENTRY_NODE_ID;
    int r = GetEntry(stored);
    if (r != 0)
        return r;
    AtsEntryTexts owned(stored);
    r = RemoveApParts(id, stored.m_Descr);
    if (r != 0)
        return r;
    // The SNMP agent is told while the row can still be read whole.
    ForwardAvcNotif(MBX_CONFIG, NMS_NODE_TYPE_CONTROLLER, 1, 0, 0, id, NMS_OPERATION_TYPE_AVC_NOTIF,
                    stored);
    return DeleteAtsEntry(id);
}

}  // namespace Quor

// Joining AP radios to ESS profiles and leaving them: the ESS-AP binding rows, their
// BSSIDs, the allowed-AP list entries of those BSSIDs and the services that go with them.
#include <stdlib.h>
#include <string.h>

#include <set>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_ess_common.h"
#include "ap_ess_radio.h"
#include "ap_manager.h"
#include "modules/wlan/WncCmEss.h"
#include "modules/wlan/WncCmRogueApAclEntry.h"
#include "modules/wlan/WncCmSecurityProfile.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace EssAts;

namespace {

struct Binding {
    uint16_t ess, node, radio, channel;
    int16_t mode;
    int32_t admin;
    uint32_t maxCalls;
    NmsMacAddress_t bssid;
};

Binding BindingOf(const NosEssAts& r) {
    Binding b{static_cast<uint16_t>(r.m_EssidNum),
              static_cast<uint16_t>(r.m_AtsNodeId),
              static_cast<uint16_t>(r.m_IfIndex),
              static_cast<uint16_t>(r.m_Channel),
              r.m_IfMode,
              r.m_AdminMode,
              static_cast<uint32_t>(r.m_MaxCalls),
              {}};
    r.GetBssId(b.bssid.data);
    return b;
}

// The bindings that match (0 matches any ESS or radio).
std::vector<Binding> Bindings(uint16_t ess, uint16_t node, uint16_t radio) {
    std::vector<Binding> out;
    NosEssAtsAction a;
    a.FetchAll();
    for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
        Binding b = BindingOf(*r);
        if ((ess == 0 || b.ess == ess) && (node == 0 || b.node == node) &&
            (radio == 0 || b.radio == radio))
            out.push_back(b);
    }
    Nos::instance().EndRead();
    return out;
}

// Completes a service from the ESS, security-profile and radio modules; false when one
// of them cannot.
bool Complete(WncAtsMgr& mgr, _mib_service_t& s) {
    if (WncCmEss::Instance()->FillInService(s.m_EssIdIndex, s.m_IfMode, s.m_NmsNodeId, s.m_IfIndex,
                                            s) != 0)
        return false;
    if (WncCmSecurityProfile::Instance()->FillInService(s.m_SecurityProfileName, s) != 0)
        return false;
    s.m_CommNodeId = mgr.FindCommNodeId(s.m_NmsNodeId);
    s.m_FieldMask |= M_SERVICE_COMM_NODE_ID;
    return EssRadio::FillInAtsMacForServices(s) == 0;
}

}  // namespace

bool WncAtsMgr::EssAtsExists(uint16_t essNumber, uint16_t nodeId, uint16_t radio) {
    NosEssAtsAction a;
    a.SetSearchKeyByEssAtsIf(static_cast<short>(nodeId), static_cast<short>(essNumber),
                             static_cast<short>(radio));
    bool found = a.FetchAtsNodeIfForUpdate() > 0;
    Nos::instance().CommitOrReport();
    return found;
}

bool WncAtsMgr::BssExists(const uint8_t* bssid) {
    NosEssAtsAction a;
    a.SetSearchKeyByBssId(reinterpret_cast<const char*>(bssid));
    bool found = a.FetchBssKey() > 0;
    Nos::instance().EndRead();
    return found;
}

bool WncAtsMgr::BssExistsInOtherChannelOrEss(uint16_t channel, uint16_t essNumber,
                                             const uint8_t* bssid) {
    NosEssAtsAction a;
    a.SetSearchKeyByBssId(reinterpret_cast<const char*>(bssid));
    bool found = false;
    if (a.FetchBssKey() > 0)
        for (NosEssAts* r = a.GetFirst(); r != nullptr && !found; r = a.GetNext())
            found = static_cast<uint16_t>(r->m_Channel) != channel ||
                    static_cast<uint16_t>(r->m_EssidNum) != essNumber;
    Nos::instance().EndRead();
    return found;
}

bool WncAtsMgr::BssExistsInEss(uint16_t essNumber, uint16_t nodeId, uint16_t radio,
                               NmsMacAddress_t bssid) {
    NmsAtsIfConfigModeType_t mode = EssRadio::IfMode(nodeId, radio);
    uint8_t channel = EssRadio::ChannelNumber(radio, nodeId);
    if (channel == 0)
        return true;
    for (const Binding& b : Bindings(essNumber, 0, 0))
        if (SameMac(b.bssid, bssid) && b.mode == mode && b.channel == channel)
            return true;
    return false;
}

_NmsOperationStatus_t WncAtsMgr::CheckEssAndAtsJoined(const char* essName, uint16_t nodeId,
                                                      uint16_t radio, NmsAtsIfConfigModeType_t mode,
                                                      _mib_service_t& s) {
    s.m_NmsNodeId = nodeId;
    s.m_IfIndex = radio;
    s.m_CommNodeId = FindCommNodeId(nodeId);
    s.m_IfMode = mode;
    s.m_FieldMask |=
        M_SERVICE_NMS_NODE_ID | M_SERVICE_COMM_NODE_ID | M_SERVICE_IF_INDEX | M_SERVICE_IF_MODE;
    uint16_t ess = WncCmEss::Instance()->GetEssIdIndex(essName, essName ? strlen(essName) : 0);
    if (ess == 0)
        return NMS_OPERATION_STATUS_NO_SUCH_ESS;
    s.m_EssIdIndex = ess;
    if (!Complete(*this, s))
        return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
    std::vector<Binding> found = Bindings(ess, nodeId, radio);
    if (found.empty())
        return NMS_OPERATION_STATUS_ATS_NOT_IN_ESS;
    s.m_BssId = found[0].bssid;
    s.m_ChannelNumber = static_cast<uint8_t>(found[0].channel);
    s.m_MaxCalls = found[0].maxCalls;
    s.m_FieldMask |= M_SERVICE_BSS_ID | M_SERVICE_CHANNEL_NUMBER | M_SERVICE_MAX_CALLS;
    return NMS_OPERATION_STATUS_NODE_IN_SERVICE;
}

int WncAtsMgr::CheckEssAtsCreate(_mib_service_t& s, std::string& errorText,
                                 NmsMacAddress_t& bssid) {
    std::string name = EssName(s.m_EssId);
    _mib_ess_t ess{};
    ess.m_EssId = name.c_str();
    int r = WncCmEss::Instance()->GetEss(ess);
    if (r != 0)
        return r;
    int result = 0;
    if (EssAtsExists(static_cast<uint16_t>(ess.m_EssIdNumber), s.m_NmsNodeId, s.m_IfIndex)) {
        result = kEntryExists;
    } else if (s.m_ChannelNumber == 0) {
        result = kDependNotConfigured;
    } else if (s.m_FieldMask & M_SERVICE_BSS_ID) {
        if (!EssRadio::HasBrandOui(s.m_BssId.data)) {
            errorText += "Error: Invalid OUI for the Bssid Entered";
            result = QRET_INVALID_PARAM;
        } else {
            bssid = s.m_BssId;
        }
    } else if (EssRadio::GenerateBssIds(bssid.data, s.m_NmsNodeId, s.m_IfIndex, s.m_ChannelNumber,
                                        s.m_IfMode, &ess) == nullptr) {
        // Nothing would be made: the request must not be answered as a success.
        errorText += "Error: No BSSID could be made for the radio";
        result = QRET_FAILED;
    }
    WncCmEss::Instance()->DeallocateEntry(ess);
    return result;
}

int WncAtsMgr::ApplyEssAtsCreate(_mib_service_t& s, const NmsMacAddress_t& bssid) {
    static const char* kFn = "CreateEssAtsAndSendServices";
    std::string name = EssName(s.m_EssId);
    _mib_ess_ats_t rec{};
    rec.m_EssId = name.c_str();
    rec.m_AtsNodeId = s.m_NmsNodeId;
    rec.m_IfIndex = s.m_IfIndex;
    rec.m_IfMode = s.m_IfMode;
    rec.m_ChannelNumber = s.m_ChannelNumber;
    rec.m_IfOperChannel = EssRadio::OperationalChannel(s.m_ChannelNumber);
    rec.m_AdminMode = EssRadio::EssAtsAdminMode(s.m_NmsNodeId, s.m_IfIndex);
    rec.m_MaxCalls = s.m_MaxCalls;
    rec.m_BssId = bssid;
    rec.m_FieldMask = ~0ULL;
    bool ok;
    {
        NosEssAtsAction a;
        ok = a.Insert(&rec);
        Nos::instance().CommitOrReport();
    }
    if (!ok) {
        CFG_ERROR("WncAtsMgr::%s -> Can't insert ESS %s for AP %d radio %d", kFn, name.c_str(),
                  s.m_NmsNodeId, s.m_IfIndex);
        return QRET_INSERT_FAILED;
    }
    WncCmRogueApAclEntry::Instance()->Add(bssid.data);
    if (rec.m_AdminMode == ESS_ATS_ADMIN_MODE_UP) {
        s.m_BssId = bssid;
        s.m_FieldMask |= M_SERVICE_BSS_ID;
        Complete(*this, s);
        SendAtsChangeService(s, NMS_OPERATION_TYPE_CREATE_NOTIF);
        SendServiceCreateNotification(s);
    }
    return 0;
}

int WncAtsMgr::CreateEssAtsAndSendServices(const _nms_message_header_t& hdr, _mib_service_t& s,
                                           std::string& errorText) {
    (void)hdr;
    NmsMacAddress_t bssid{};
    int r = CheckEssAtsCreate(s, errorText, bssid);
    return r != 0 ? r : ApplyEssAtsCreate(s, bssid);
}

int WncAtsMgr::LeaveBindings(uint16_t essNumber, uint16_t nodeId, uint16_t radio) {
    std::vector<Binding> gone = Bindings(essNumber, nodeId, radio);
    if (gone.empty())
        return QRET_NO_ENTRY;
    // Their services are withdrawn from the AP and the applications first.
    for (const Binding& b : gone) {
        ServiceList list;
        if (CreateAtsInterfaceServices(b.ess, b.node, b.radio, list) == 0)
            for (_mib_service_t* s : list) {
                SendAtsChangeService(*s, NMS_OPERATION_TYPE_DELETE_NOTIF);
                SendServiceDeleteNotification(*s);
            }
        CleanupServices(list);
    }
    for (const Binding& b : gone) {
        NosEssAtsAction a;
        a.SetSearchKeyByEssAtsIf(static_cast<short>(b.node), static_cast<short>(b.ess),
                                 static_cast<short>(b.radio));
        if (a.FetchAtsNodeIfForUpdate() > 0)
            a.DeleteSelected();
        Nos::instance().CommitOrReport();
    }
    // A BSSID leaves the allowed-AP list once no binding uses it any more.
    std::set<int64_t> done;
    for (const Binding& b : gone)
        if (done.insert(Mac2Int8Mac(b.bssid.data)).second && !BssExists(b.bssid.data))
            WncCmRogueApAclEntry::Instance()->Delete(b.bssid.data);
    return 0;
}

int WncAtsMgr::LeaveEss(uint16_t nodeId) {
    std::set<uint16_t> radios;
    for (const Binding& b : Bindings(0, nodeId, 0))
        radios.insert(b.radio);
    for (uint16_t radio : radios)
        LeaveEss(nodeId, radio);
    return radios.empty() ? QRET_NO_ENTRY : 0;
}

int WncAtsMgr::LeaveEss(uint16_t nodeId, uint16_t radio) {
    if (nodeId == 0 || radio == 0)
        return QRET_INVALID_PARAM;
    return LeaveBindings(0, nodeId, radio);
}

bool WncAtsMgr::BindEssToRadio(const _mib_ess_t& ess, uint16_t nodeId, uint16_t radio,
                               uint16_t channel, NmsAtsIfConfigModeType_t mode,
                               NmsEssAtsAdminMode_t admin, bool apSwap, bool& changedAny) {
    static const char* kFn = "JoinAllEssIds";
    uint8_t buf[6];
    _mib_ess_t copy = ess;
    const uint8_t* bssid =
        EssRadio::GenerateBssIds(buf, nodeId, radio, static_cast<uint8_t>(channel), mode, &copy);
    NmsBitmask_t base = 0, supported = 0;
    const char* name = ess.m_EssId ? ess.m_EssId : "";
    if (WncCmEss::Instance()->GetBaseAndSupportTxRate(name, strlen(name), mode, &base,
                                                      &supported) != 0)
        CFG_ERROR("WncAtsMgr::%s -> Failed to locates base/supported tx rates for ESS %s", kFn,
                  name);
    if (bssid == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> BSSid = NULL for channel %d. Can't joing ESS %s with ATS %d",
                  kFn, channel, name, nodeId);
        return false;
    }
    if (!(ess.m_JoinOnDiscovery == NMS_ON || apSwap) || base == 0 || supported == 0)
        return false;
    uint16_t number = static_cast<uint16_t>(ess.m_EssIdNumber);
    bool changed = false, replaced = false;
    uint8_t old[6] = {};
    if (!EssAtsExists(number, nodeId, radio)) {
        _mib_ess_ats_t rec{};
        rec.m_EssId = name;
        rec.m_AtsNodeId = nodeId;
        rec.m_IfIndex = radio;
        rec.m_IfMode = mode;
        rec.m_ChannelNumber = static_cast<uint8_t>(channel);
        rec.m_IfOperChannel = EssRadio::OperationalChannel(static_cast<uint8_t>(channel));
        memcpy(rec.m_BssId.data, bssid, 6);
        rec.m_AdminMode = admin;
        rec.m_FieldMask = ~0ULL;
        NosEssAtsAction a;
        changed = a.Insert(&rec);
    } else {
        NosEssAtsAction a;
        a.SetSearchKeyByEssAtsIf(static_cast<short>(nodeId), static_cast<short>(number),
                                 static_cast<short>(radio));
        if (a.FetchAtsNodeIfForUpdate() > 0) {
            NosEssAts* row = a.GetFirst();
            if (apSwap || row->m_IfMode != mode ||
                row->m_Channel != static_cast<int16_t>(channel)) {
                row->GetBssId(old);
                replaced = memcmp(old, bssid, 6) != 0;
                row->SetBssId(bssid);
                row->m_MaxCalls = 0;
                row->m_IfMode = static_cast<int16_t>(mode);
                row->m_Channel = static_cast<int16_t>(channel);
                row->m_AdminMode = admin;
                a.UpdateCurrentRow();
                changed = true;
            }
        }
    }
    Nos::instance().CommitOrReport();
    if (replaced && !BssExists(old))
        WncCmRogueApAclEntry::Instance()->Delete(old);
    changedAny = changedAny || changed;
    if (changedAny) {
        _NmsOperationStatus_t a = WncCmRogueApAclEntry::Instance()->Add(bssid);
        if (a != NMS_OPERATION_STATUS_SUCCESS && a != NMS_OPERATION_STATUS_ENTRY_EXIST &&
            a != NMS_OPERATION_STATUS_BSSID_BRAND_OUI)
            CFG_ERROR(
                "WncAtsMgr::%s -> failed to add BSS %s in rogue ap access list.  "
                "retCode = %d",
                kFn, MacText(bssid).c_str(), a);
    }
    Nos::instance().EndRead();
    return changed;
}

void WncAtsMgr::JoinAllEssIds(uint16_t nodeId, uint16_t channel, uint16_t radio,
                              NmsAtsIfConfigModeType_t mode, bool apSwap) {
    static const char* kFn = "JoinAllEssIds";
    NmsEssAtsAdminMode_t admin = EssRadio::EssAtsAdminMode(nodeId, radio);
    std::list<_mib_ess_t*> all;
    int r = WncCmEss::Instance()->GetAllEssIds(all);
    if (r != 0) {
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> Can't retrieve ess from WncCmEss. RetCode = %x", kFn,
                  r);
        return;
    }
    bool changedAny = false;
    for (_mib_ess_t* ess : all)
        BindEssToRadio(*ess, nodeId, radio, channel, mode, admin, apSwap, changedAny);
    WncCmEss::Instance()->CleanupEssIdList(all);
}

int WncAtsMgr::RegenerateBssIds(bool onlyBzoneEss, uint16_t essNumber, bool anew,
                                std::vector<ReplacedBssid>* replaced) {
    std::vector<Binding> all = Bindings(essNumber, 0, 0);
    int changed = 0;
    for (const Binding& b : all) {
        WncConfigMgr::Instance()->SetConfigMGRRunning(0);
        _mib_ess_t ess{};
        ess.m_EssIdNumber = b.ess;
        if (WncCmEss::Instance()->GetEss(ess) != 0)
            continue;
        bool skip = onlyBzoneEss && ess.m_BzoneType == 0;
        uint8_t buf[6];
        const uint8_t* fresh =
            skip ? nullptr
                 : EssRadio::GenerateBssIds(buf, b.node, b.radio, static_cast<uint8_t>(b.channel),
                                            static_cast<NmsAtsIfConfigModeType_t>(b.mode), &ess,
                                            anew);
        WncCmEss::Instance()->DeallocateEntry(ess);
        if (fresh == nullptr || memcmp(fresh, b.bssid.data, 6) == 0)
            continue;
        {
            NosEssAtsAction a;
            a.SetSearchKeyByEssAtsIf(static_cast<short>(b.node), static_cast<short>(b.ess),
                                     static_cast<short>(b.radio));
            if (a.FetchAtsNodeIfForUpdate() > 0) {
                a.GetFirst()->SetBssId(fresh);
                a.UpdateCurrentRow();
                ++changed;
                if (replaced != nullptr)
                    replaced->push_back({b.node, b.radio, b.bssid});
            }
            Nos::instance().CommitOrReport();
        }
        if (!BssExists(b.bssid.data))
            WncCmRogueApAclEntry::Instance()->Delete(b.bssid.data);
        WncCmRogueApAclEntry::Instance()->Add(fresh);
    }
    WncConfigMgr::Instance()->SetConfigMGRRunning(0);
    return changed;
}

void WncAtsMgr::UpdateBssIdByRN03BZoneMode() {
    RegenerateBssIds(true);
}

void WncAtsMgr::UpdateBssIdByControllerIndex() {
    RegenerateBssIds(false);
}

}  // namespace Quor

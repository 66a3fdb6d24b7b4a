// Class 27, the ESS-AP bindings: GET, GET-ALL, SET, CREATE, CREATE_UPDATE and DELETE.
// A request that changes several radios checks all of them before it changes any, and
// its audit line is written only when it succeeds.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_ess_common.h"
#include "ap_ess_radio.h"
#include "ap_manager.h"
#include "modules/wlan/WncCmEss.h"
#include "modules/wlan/WncCmRogueApAclEntry.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace EssAts;

namespace {

// The binding's record (its ESS name kept in name).
bool ReadBinding(uint16_t ess, uint16_t node, uint16_t radio, _mib_ess_ats_t& rec,
                 std::string& name) {
    NosEssAtsAction a;
    a.SetSearchKeyByEssAtsIf(static_cast<short>(node), static_cast<short>(ess),
                             static_cast<short>(radio));
    bool found = a.FetchAtsNodeIfForUpdate() > 0;
    if (found) {
        const NosEssAts& r = *a.GetFirst();
        NosEssAction e;
        const char* n = nullptr;
        name = e.ObtainEssidByNumber(n, r.m_EssidNum) == 0 && n ? n : "";
        rec = {};
        rec.m_EssId = name.c_str();
        rec.m_AtsNodeId = static_cast<uint16_t>(r.m_AtsNodeId);
        rec.m_IfIndex = static_cast<uint16_t>(r.m_IfIndex);
        rec.m_IfMode = static_cast<NmsAtsIfConfigModeType_t>(r.m_IfMode);
        rec.m_ChannelNumber = static_cast<uint8_t>(r.m_Channel);
        rec.m_IfOperChannel = static_cast<uint8_t>(r.m_IfOperChannel);
        rec.m_AdminMode = static_cast<NmsEssAtsAdminMode_t>(r.m_AdminMode);
        rec.m_MaxCalls = static_cast<uint32_t>(r.m_MaxCalls);
        r.GetBssId(rec.m_BssId.data);
        rec.m_FieldMask = M_ESS_ATS_ESS_ID | M_ESS_ATS_ATS_NODE_ID | M_ESS_ATS_IF_INDEX |
                          M_ESS_ATS_IF_MODE | M_ESS_ATS_CHANNEL_NUMBER | M_ESS_ATS_IF_OPER_CHANNEL |
                          M_ESS_ATS_ADMIN_MODE | M_ESS_ATS_MAX_CALLS | M_ESS_ATS_BSS_ID;
    }
    Nos::instance().EndRead();
    return found;
}

void FreeSsId(_mib_service_t& s) {
    free(const_cast<char*>(s.m_SsId));
    s.m_SsId = nullptr;
}

// The radios a request names: its radio index, else every radio of the AP.
std::vector<uint16_t> RadiosOf(const _mib_ess_ats_t& req) {
    std::vector<uint16_t> radios;
    if (req.m_FieldMask & M_ESS_ATS_IF_INDEX) {
        radios.push_back(req.m_IfIndex);
    } else {
        uint16_t n = EssRadio::NumOfIfEntries(req.m_AtsNodeId);
        for (uint16_t i = 1; i <= n; ++i)
            radios.push_back(i);
    }
    return radios;
}

// A request that names one binding must name its ESS and its AP.
bool NamesEssAndAp(const _mib_ess_ats_t& req) {
    return (req.m_FieldMask & M_ESS_ATS_ESS_ID) && req.m_EssId != nullptr &&
           (req.m_FieldMask & M_ESS_ATS_ATS_NODE_ID);
}

// Opens request fn, which names one ESS and one AP: reads it from buf into req and the
// number of its ESS into ess.  The status to refuse it with: OTHER_ERROR before the manager
// has its mailbox mbx, INVALID_PARAMETER when it names no ESS or no AP, NO_SUCH_ESS when
// the ESS is not configured; else SUCCESS.
_NmsOperationStatus_t OpenBindingRequest(const UcommMailBox* mbx, const char* fn,
                                         _nms_buffer_t& buf, _mib_ess_ats_t& req, uint16_t& ess) {
    if (!ManagerReady(mbx, fn))
        return NMS_OPERATION_STATUS_OTHER_ERROR;
    nms_msg_ess_ats_read(&buf, &req);
    if (!NamesEssAndAp(req))
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    ess = WncCmEss::Instance()->GetEssIdIndex(req.m_EssId, strlen(req.m_EssId));
    return ess == 0 ? NMS_OPERATION_STATUS_NO_SUCH_ESS : NMS_OPERATION_STATUS_SUCCESS;
}

}  // namespace

int WncAtsMgr::SendEssAtsResponse(const NmsMailboxMsg& requester, const _nms_message_header_t& hdr,
                                  _mib_ess_ats_t* record, _NmsOperationStatus_t status,
                                  uint8_t more, _NmsOperationType_t operation) {
    static const char* kFn = "SendEssAtsResponse";
    _nms_message_header_t h = hdr;
    h.m_MoreFlag = more;
    h.m_OpStatus = status;
    h.m_OperationType = operation;
    // The count tells the receiver whether a record follows the header.
    h.m_NumOfRecords = record != nullptr ? 1 : 0;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    if (record != nullptr)
        nms_msg_ess_ats_write(&buf, record);
    int32_t r = SendToRequester(m_pLocalMbx, requester, buf);
    if (r != 0)
        CFG_ERROR("WncAtsMgr::%s -> can't send answer to mailbox %d: %x", kFn,
                  requester.GetRemoteMbxId(), r);
    return r;
}

int WncAtsMgr::ProcessEssAtsGet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    static const char* kFn = "ProcessEssAtsGet";
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_GET_RESPONSE;
    _mib_ess_ats_t req{};
    uint16_t ess = 0;
    _NmsOperationStatus_t opened = OpenBindingRequest(m_pLocalMbx, kFn, buf, req, ess);
    if (opened != NMS_OPERATION_STATUS_SUCCESS)
        return SendEssAtsResponse(msg, hdr, nullptr, opened, 0, op);
    uint16_t radio = (req.m_FieldMask & M_ESS_ATS_IF_INDEX) ? req.m_IfIndex : 1;
    _mib_ess_ats_t rec{};
    std::string name;
    if (!ReadBinding(ess, req.m_AtsNodeId, radio, rec, name))
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0, op);
    return SendEssAtsResponse(msg, hdr, &rec, NMS_OPERATION_STATUS_SUCCESS, 0, op);
}

int WncAtsMgr::ProcessEssAtsAll(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    static const char* kFn = "ProcessEssAtsAll";
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_GET_RESPONSE;
    if (!ManagerReady(m_pLocalMbx, kFn))
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_OTHER_ERROR, 0, op);
    // A request record narrows the walk to one ESS and/or one AP.
    _mib_ess_ats_t req{};
    if (hdr.m_NumOfRecords > 0)
        nms_msg_ess_ats_read(&buf, &req);
    uint16_t ess = 0, node = 0;
    if ((req.m_FieldMask & M_ESS_ATS_ESS_ID) && req.m_EssId != nullptr) {
        ess = WncCmEss::Instance()->GetEssIdIndex(req.m_EssId, strlen(req.m_EssId));
        if (ess == 0)
            return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_ESS, 0, op);
    }
    if (req.m_FieldMask & M_ESS_ATS_ATS_NODE_ID)
        node = req.m_AtsNodeId;
    struct Key {
        uint16_t ess, node, radio;
    };
    std::vector<Key> keys;
    {
        NosEssAtsAction a;
        a.FetchAll();
        for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext())
            if ((ess == 0 || static_cast<uint16_t>(r->m_EssidNum) == ess) &&
                (node == 0 || static_cast<uint16_t>(r->m_AtsNodeId) == node))
                keys.push_back({static_cast<uint16_t>(r->m_EssidNum),
                                static_cast<uint16_t>(r->m_AtsNodeId),
                                static_cast<uint16_t>(r->m_IfIndex)});
        Nos::instance().EndRead();
    }
    if (keys.empty())
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0, op);
    _nms_message_header_t h = hdr;
    h.m_TotalRecords = static_cast<uint32_t>(keys.size());
    int r = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        _mib_ess_ats_t rec{};
        std::string name;
        bool found = ReadBinding(keys[i].ess, keys[i].node, keys[i].radio, rec, name);
        uint8_t more = i + 1 < keys.size() ? 1 : 0;
        r = SendEssAtsResponse(
            msg, h, found ? &rec : nullptr,
            found ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, more, op);
        if (r != 0)
            break;
    }
    return r;
}

int WncAtsMgr::CheckEssAtsSet(const _mib_ess_ats_t& req, const _mib_service_t& service,
                              std::string& errorText) {
    if ((req.m_FieldMask & M_ESS_ATS_BSS_ID) && !SameMac(req.m_BssId, service.m_BssId) &&
        !EssRadio::HasBrandOui(req.m_BssId.data)) {
        errorText += "Error: Invalid OUI for the Bssid Entered";
        return QRET_INVALID_PARAM;
    }
    return 0;
}

int WncAtsMgr::SetEssAtsAttributes(_mib_ess_ats_t& req, _mib_service_t& service,
                                   std::string& errorText) {
    static const char* kFn = "SetEssAtsAttributes";
    const char* name = req.m_EssId ? req.m_EssId : "";
    uint16_t ess = WncCmEss::Instance()->GetEssIdIndex(name, strlen(name));
    const _mib_ess_ats_t asCame = req;
    {
        _mib_ess_t e{};
        e.m_EssId = name;
        int r = WncCmEss::Instance()->GetEss(e);
        if (r != 0) {
            CFG_ERROR("WncAtsMgrSvc::%s -> Can't locate ess %s", kFn, name);
            return r;
        }
        WncCmEss::Instance()->DeallocateEntry(e);
    }
    NmsMacAddress_t present{};
    {
        NosEssAtsAction a;
        a.SetSearchKeyByEssAtsIf(static_cast<short>(req.m_AtsNodeId), static_cast<short>(ess),
                                 static_cast<short>(req.m_IfIndex));
        if (a.FetchAtsNodeIfForUpdate() == 0) {
            Nos::instance().CommitOrReport();
            return QRET_NO_ENTRY;
        }
        // Channel and mode are the radio's: a change of the binding cannot set them.
        req.m_ChannelNumber = static_cast<uint8_t>(a.GetFirst()->m_Channel);
        req.m_IfMode = static_cast<NmsAtsIfConfigModeType_t>(a.GetFirst()->m_IfMode);
        a.GetFirst()->GetBssId(present.data);
        Nos::instance().CommitOrReport();
    }
    if ((req.m_FieldMask & M_ESS_ATS_BSS_ID) && !SameMac(req.m_BssId, present)) {
        if (!EssRadio::HasBrandOui(req.m_BssId.data)) {
            errorText += "Error: Invalid OUI for the Bssid Entered";
            return QRET_INVALID_PARAM;
        }
        // A BSSID shared inside an ESS shares one calls limit.
        bool taken = false;
        {
            NosEssAtsAction a;
            a.SetSearchKeyByEssIndex(static_cast<short>(ess));
            a.FetchEssIndex();
            for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
                NmsMacAddress_t b;
                r->GetBssId(b.data);
                if (SameMac(b, req.m_BssId)) {
                    if (!(req.m_FieldMask & M_ESS_ATS_MAX_CALLS)) {
                        req.m_MaxCalls = static_cast<uint32_t>(r->m_MaxCalls);
                        req.m_FieldMask |= M_ESS_ATS_MAX_CALLS;
                    }
                    taken = true;
                    break;
                }
            }
            Nos::instance().EndRead();
        }
        if (!taken) {
            if (!(req.m_FieldMask & M_ESS_ATS_MAX_CALLS))
                req.m_MaxCalls = 0;
            req.m_FieldMask |= M_ESS_ATS_MAX_CALLS;
        }
    }
    bool updated = false;
    NmsMacAddress_t now{};
    uint32_t calls = 0;
    {
        NosEssAtsAction a;
        a.SetSearchKeyByEssAtsIf(static_cast<short>(req.m_AtsNodeId), static_cast<short>(ess),
                                 static_cast<short>(req.m_IfIndex));
        if (a.FetchAtsNodeIfForUpdate() > 0) {
            NosEssAts* row = a.GetFirst();
            row->SetSomeFieldsUsing(req);
            a.UpdateCurrentRow();
            row->GetBssId(now.data);
            calls = static_cast<uint32_t>(row->m_MaxCalls);
            updated = true;
        }
        Nos::instance().CommitOrReport();
    }
    if (updated && (asCame.m_FieldMask & M_ESS_ATS_MAX_CALLS)) {
        // One calls limit per BSS, across all APs.
        NosEssAtsAction a;
        a.SetSearchKeyByEssIndex(static_cast<short>(ess));
        a.FetchEssIndexForUpdate();
        for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
            NmsMacAddress_t b;
            r->GetBssId(b.data);
            if (SameMac(b, now) && static_cast<uint32_t>(r->m_MaxCalls) != asCame.m_MaxCalls) {
                r->m_MaxCalls = static_cast<int32_t>(asCame.m_MaxCalls);
                a.UpdateCurrentRow();
            }
        }
        Nos::instance().CommitOrReport();
        calls = asCame.m_MaxCalls;
    }
    if (!updated) {
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> BSSID = %s for node %d unchanged, returning", kFn,
                  MacText(req.m_BssId.data).c_str(), req.m_AtsNodeId);
        return 0;
    }
    if (req.m_FieldMask & M_ESS_ATS_BSS_ID)
        WncCmRogueApAclEntry::Instance()->Add(req.m_BssId.data);
    // The previous BSSID leaves the list only when it changed and no binding uses it.
    if (!SameMac(service.m_BssId, now) && !BssExists(service.m_BssId.data))
        WncCmRogueApAclEntry::Instance()->Delete(service.m_BssId.data);
    if (IsNodeInService(req.m_AtsNodeId)) {
        SendAtsChangeService(service, NMS_OPERATION_TYPE_DELETE_NOTIF);
        SendServiceDeleteNotification(service);
        service.m_BssId = now;
        service.m_MaxCalls = calls;
        service.m_FieldMask |= M_SERVICE_BSS_ID | M_SERVICE_MAX_CALLS;
        SendAtsChangeService(service, NMS_OPERATION_TYPE_CREATE_NOTIF);
        SendServiceCreateNotification(service);
        DumpService(service);
    }
    return 0;
}

int WncAtsMgr::ProcessEssAtsSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    static const char* kFn = "ProcessEssAtsSet";
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_SET_RESPONSE;
    if (!ManagerReady(m_pLocalMbx, kFn))
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_OTHER_ERROR, 0, op);
    _mib_ess_ats_t req{};
    nms_msg_ess_ats_read(&buf, &req);
    std::string errorText;
    if (!(req.m_FieldMask & M_ESS_ATS_ESS_ID) || req.m_EssId == nullptr)
        errorText += "ESSID must be specified";
    if (!(req.m_FieldMask & M_ESS_ATS_ATS_NODE_ID))
        errorText += "; AP ID must be specified";
    if (!errorText.empty()) {
        hdr.pm_ErrorDescr = errorText.c_str();
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_INVALID_PARAMETER, 0, op);
    }
    if (!(req.m_FieldMask & M_ESS_ATS_IF_INDEX))
        req.m_IfIndex = 1;
    uint16_t node = req.m_AtsNodeId, radio = req.m_IfIndex;
    NmsAtsIfConfigModeType_t mode = EssRadio::IfMode(node, radio);
    uint16_t ess = WncCmEss::Instance()->GetEssIdIndex(req.m_EssId, strlen(req.m_EssId));
    _mib_ess_ats_t old{};
    std::string oldName;
    bool haveOld = ReadBinding(ess, node, radio, old, oldName);
    _mib_service_t service{};
    _NmsOperationStatus_t status = CheckEssAndAtsJoined(req.m_EssId, node, radio, mode, service);
    if (status != NMS_OPERATION_STATUS_NODE_IN_SERVICE) {
        FreeSsId(service);
        return SendEssAtsResponse(msg, hdr, nullptr, status, 0, op);
    }
    bool callsGiven = (req.m_FieldMask & M_ESS_ATS_MAX_CALLS) != 0;
    if (callsGiven) {
        if (!(req.m_FieldMask & M_ESS_ATS_BSS_ID)) {
            req.m_BssId = service.m_BssId;
            req.m_FieldMask |= M_ESS_ATS_BSS_ID;
        }
        service.m_MaxCalls = req.m_MaxCalls;
        service.m_FieldMask |= M_SERVICE_MAX_CALLS;
    }
    int r = SetEssAtsAttributes(req, service, errorText);
    FreeSsId(service);
    if (!(req.m_FieldMask & M_ESS_ATS_ATS_NODE_NAME))
        req.m_AtsNodeName = nullptr;
    if (r == 0 && callsGiven)
        hdr.pm_ErrorDescr =
            "Warning: The calls-per-bss change will apply across all APs with the same BSS.";
    else if (r != 0)
        hdr.pm_ErrorDescr = errorText.c_str();
    if (r == 0)
        AuditLine(NMS_CLASS_TYPE_ESS_ATS, static_cast<_NmsOperationType_t>(hdr.m_OperationType),
                  &req, haveOld ? &old : nullptr);
    return SendEssAtsResponse(msg, hdr, nullptr, MapqretToOpStatus(r), 0, op);
}

// CREATE and CREATE_UPDATE: binds the ESS to the named radio or to every radio of the AP,
// or (CREATE_UPDATE) changes the bindings that exist.  Every radio is checked first; a
// refusal of any changes none.
int WncAtsMgr::JoinRadios(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                          bool createOnly) {
    const char* kFn = createOnly ? "ProcessJoinEss" : "ProcessEssAtsCreateUpdate";
    const _NmsOperationType_t op =
        createOnly ? NMS_OPERATION_TYPE_CREATE_RESPONSE : NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
    if (!ManagerReady(m_pLocalMbx, kFn))
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_OTHER_ERROR, 0, op);
    _mib_ess_ats_t req{};
    nms_msg_ess_ats_read(&buf, &req);
    if (!NamesEssAndAp(req))
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_INVALID_PARAMETER, 0, op);
    uint16_t node = req.m_AtsNodeId;
    std::vector<uint16_t> radios = RadiosOf(req);
    if (radios.empty())
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0, op);

    struct Plan {
        uint16_t radio;
        bool create;
        _mib_service_t service;
        NmsMacAddress_t bssid;
    };
    std::vector<Plan> plans;
    std::string errorText;
    auto refuse = [&](_NmsOperationStatus_t status) {
        for (Plan& p : plans)
            FreeSsId(p.service);
        if (!errorText.empty())
            hdr.pm_ErrorDescr = errorText.c_str();
        if (!(req.m_FieldMask & M_ESS_ATS_ATS_NODE_NAME))
            req.m_AtsNodeName = nullptr;
        return SendEssAtsResponse(msg, hdr, &req, status, 0, op);
    };
    for (uint16_t radio : radios) {
        NmsAtsIfConfigModeType_t mode = EssRadio::IfMode(node, radio);
        uint8_t channel = EssRadio::ChannelNumber(radio, node);
        NmsApMode_t apMode = EssRadio::IfApMode(node, radio);
        if (mode == ATS_CONFIG_A_MODE && GetApRole(node) != AP_ROLE_ACCESS) {
            errorText = "Error:Cannot dowload the ess-profile on A-Radio of Non Access AP";
            return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER);
        }
        plans.push_back({radio, false, {}, {}});
        Plan& p = plans.back();
        _NmsOperationStatus_t status =
            CheckEssAndAtsJoined(req.m_EssId, node, radio, mode, p.service);
        int r = 0;
        if (status == NMS_OPERATION_STATUS_ATS_NOT_IN_ESS) {
            _mib_service_t& s = p.service;
            SetEssName(s.m_EssId, req.m_EssId);
            s.m_NmsNodeId = node;
            s.m_IfIndex = radio;
            s.m_IfMode = mode;
            s.m_IfApMode = apMode;
            s.m_ChannelNumber = channel;
            s.m_MaxCalls = req.m_MaxCalls;
            s.m_FieldMask |= M_SERVICE_ESS_ID | M_SERVICE_NMS_NODE_ID | M_SERVICE_IF_INDEX |
                             M_SERVICE_IF_MODE | M_SERVICE_IF_AP_MODE | M_SERVICE_CHANNEL_NUMBER |
                             M_SERVICE_MAX_CALLS;
            if (req.m_FieldMask & M_ESS_ATS_BSS_ID) {
                s.m_BssId = req.m_BssId;
                s.m_FieldMask |= M_SERVICE_BSS_ID;
            }
            p.create = true;
            r = CheckEssAtsCreate(s, errorText, p.bssid);
            // A new BSSID is unused when it is made; one made for an earlier radio of this
            // request is not in the table yet, so it is drawn again.
            auto planned = [&] {
                for (size_t i = 0; i + 1 < plans.size(); ++i)
                    if (plans[i].create && SameMac(plans[i].bssid, p.bssid))
                        return true;
                return false;
            };
            for (int tries = 0;
                 r == 0 && !(s.m_FieldMask & M_SERVICE_BSS_ID) && planned() && tries < 16; ++tries)
                r = CheckEssAtsCreate(s, errorText, p.bssid);
            if (r == 0 && !(s.m_FieldMask & M_SERVICE_BSS_ID) && planned()) {
                errorText += "Error: No BSSID could be made for the radio";
                r = QRET_FAILED;
            }
        } else if (status == NMS_OPERATION_STATUS_NODE_IN_SERVICE) {
            if (createOnly)
                return refuse(NMS_OPERATION_STATUS_ENTRY_EXIST);
            r = CheckEssAtsSet(req, p.service, errorText);
        } else if (status == NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG) {
            r = kDependNotConfigured;
        } else {
            return refuse(status);
        }
        if (r != 0)
            return refuse(MapqretToOpStatus(r));
    }

    int r = 0;
    for (Plan& p : plans) {
        if (p.create) {
            r = ApplyEssAtsCreate(p.service, p.bssid);
        } else {
            // Each radio starts from the request as it came: what one radio's change adds
            // to it (its BSSID, its calls limit) must not reach the next radio.
            _mib_ess_ats_t one = req;
            one.m_IfIndex = p.radio;
            if (one.m_FieldMask & M_ESS_ATS_MAX_CALLS) {
                if (!(one.m_FieldMask & M_ESS_ATS_BSS_ID)) {
                    one.m_BssId = p.service.m_BssId;
                    one.m_FieldMask |= M_ESS_ATS_BSS_ID;
                }
                p.service.m_MaxCalls = one.m_MaxCalls;
                p.service.m_FieldMask |= M_SERVICE_MAX_CALLS;
            }
            r = SetEssAtsAttributes(one, p.service, errorText);
        }
        FreeSsId(p.service);
        if (r != 0)
            break;
    }
    if (r != 0) {
        for (Plan& p : plans)
            FreeSsId(p.service);
        hdr.pm_ErrorDescr = errorText.c_str();
    }
    if (!(req.m_FieldMask & M_ESS_ATS_ATS_NODE_NAME))
        req.m_AtsNodeName = nullptr;
    if (r == 0)
        AuditLine(NMS_CLASS_TYPE_ESS_ATS, NMS_OPERATION_TYPE_CREATE, &req, nullptr);
    return SendEssAtsResponse(msg, hdr, &req, MapqretToOpStatus(r), 0, op);
}

int WncAtsMgr::ProcessEssAtsCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                         _nms_buffer_t& buf) {
    return JoinRadios(msg, hdr, buf, false);
}

int WncAtsMgr::ProcessJoinEss(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    return JoinRadios(msg, hdr, buf, true);
}

// DELETE: the AP leaves the ESS on the named radio, or on every radio.
int WncAtsMgr::ProcessLeaveEss(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessLeaveEss";
    const _NmsOperationType_t op = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    _mib_ess_ats_t req{};
    uint16_t ess = 0;
    _NmsOperationStatus_t opened = OpenBindingRequest(m_pLocalMbx, kFn, buf, req, ess);
    if (opened != NMS_OPERATION_STATUS_SUCCESS)
        return SendEssAtsResponse(msg, hdr, nullptr, opened, 0, op);
    uint16_t radio = (req.m_FieldMask & M_ESS_ATS_IF_INDEX) ? req.m_IfIndex : 0;
    std::vector<_mib_ess_ats_t> gone;
    std::vector<std::string> names;
    {
        std::vector<uint16_t> radios;
        NosEssAtsAction a;
        a.SetSearchKey(static_cast<short>(req.m_AtsNodeId), static_cast<short>(ess));
        a.Fetch();
        for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext())
            if (radio == 0 || static_cast<uint16_t>(r->m_IfIndex) == radio)
                radios.push_back(static_cast<uint16_t>(r->m_IfIndex));
        Nos::instance().EndRead();
        names.resize(radios.size());
        for (size_t i = 0; i < radios.size(); ++i) {
            _mib_ess_ats_t rec{};
            if (ReadBinding(ess, req.m_AtsNodeId, radios[i], rec, names[i]))
                gone.push_back(rec);
        }
    }
    if (gone.empty())
        return SendEssAtsResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_ATS_NOT_IN_ESS, 0, op);
    int r = LeaveBindings(ess, req.m_AtsNodeId, radio);
    if (r == 0)
        for (_mib_ess_ats_t& rec : gone) {
            rec.m_EssId = req.m_EssId;
            AuditLine(NMS_CLASS_TYPE_ESS_ATS, NMS_OPERATION_TYPE_DELETE, &rec, nullptr);
        }
    return SendEssAtsResponse(msg, hdr, nullptr, MapqretToOpStatus(r), 0, op);
}

}  // namespace Quor

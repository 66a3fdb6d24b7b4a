// The requests of class 26: CREATE and CREATE-UPDATE, SET with the merge path, DELETE,
// GET and GET-ALL.  Every answer carries one ESS record, also on a refusal; a refused
// request stores nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WncCmEss.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "cfg_module_headers.h"
#include "ess_fields.h"
#include "named_rows.h"
#include "profile_messages.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace EssFields;

namespace {

constexpr const char kBackhaul[] = "quor-backhaul";

bool IsBridged(NmsDataplaneMode_t mode) {
    return mode == DATAPLANE_MODE_BRIDGED;
}

bool DefaultVlan(NmsVlanType_t support) {
    return support == VLAN_DEFAULT_ONLY || support == VLAN_RADIUS_AND_DEFAULT;
}

// The stored row of that name as an owned copy; false when there is none.
bool ReadStored(const char* name, _mib_ess_t& out) {
    if (name == nullptr)
        return false;
    NosEssAction act;
    bool found = act.FetchByKey("m_EssId", name) > 0 && act.GetFirst() != nullptr;
    int r = 0;
    if (found) {
        out = _mib_ess_t{};
        act.GetFirst()->CopyTo(out);
        r = WncCmEss::MakeCopy(out);
    }
    Nos::instance().EndRead();
    if (found && r != 0) {
        WncCmEss::DeallocateEntry(out);
        return false;
    }
    return found;
}

int CountRows() {
    NosEssAction act;
    int n = act.FetchAll();
    Nos::instance().EndRead();
    return n > 0 ? n : 0;
}

// The AP VLAN tag and priority only on bridged profiles.
bool ApVlanRefused(const _mib_ess_t& req, NmsDataplaneMode_t mode, std::string& error) {
    if (mode != DATAPLANE_MODE_TUNNELED)
        return false;
    if ((req.m_FieldMask & M_ESS_ApVlanTag) && req.m_ApVlanTag != 0) {
        error = "Error: Cannot configure AP VLAN Tag on Tunneled Profile.";
        return true;
    }
    if ((req.m_FieldMask & M_ESS_EnableApVlanPriority) && req.m_EnableApVlanPriority != NMS_OFF) {
        error = "Error: Cannot enable AP VLAN Priority on Tunneled Profile.";
        return true;
    }
    return false;
}

// Owned copies of the records a handler made, released when it returns.
struct Owned {
    std::vector<_mib_ess_t*> records;
    ~Owned() {
        for (_mib_ess_t* e : records)
            WncCmEss::DeallocateEntry(*e);
    }
};

}  // namespace

bool WncCmEss::ReadRequest(_nms_buffer_t& buf, _mib_ess_t& ess) {
    ReleaseOverflowSource();
    for (const char* s : m_OwnedSecrets)
        free(const_cast<char*>(s));
    m_OwnedSecrets.clear();
    ess = _mib_ess_t{};
    nms_msg_ess_read(&buf, &ess);
    m_Text[0] = '\0';
    if (NmsBufOverrun(buf))
        return false;
    DumpEss(ess);
    return true;
}

int WncCmEss::SendEssReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_ess_t& ess) {
    AnswerCommitFailure(hdr);
    _mib_ess_t rec = ess;
    if (!ReceivesEssSecrets(msg.GetRemoteMbxId())) {
        rec.m_PrimaryAccountingRadiusSecret = nullptr;
        rec.m_SecondaryAccountingRadiusSecret = nullptr;
    }
    hdr.m_NumOfRecords = 1;
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
        hdr.pm_ErrorDescr = nullptr;
    int r = SendRecordReply<_mib_ess_t>(*this, msg, hdr, rec, &nms_msg_ess_write, "SendEssReply");
    if (r != 0)
        CFG_ERROR("%s - can't send set response", "SendEssReply");
    return r;
}

int WncCmEss::Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_ess_t& ess,
                     _NmsOperationStatus_t status, const std::string& text) {
    if (text.c_str() != m_Text)
        snprintf(m_Text, sizeof m_Text, "%s", text.c_str());
    SetRefusal(hdr, status, m_Text);
    return SendEssReply(msg, hdr, ess);
}

// ---- CREATE and CREATE-UPDATE ----

int WncCmEss::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    return ProcessCreate(msg, hdr, buf);
}

int WncCmEss::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessCreate";
    const bool createUpdate = hdr.m_OperationType == NMS_OPERATION_TYPE_CREATE_UPDATE_REQ;
    _mib_ess_t& e = m_Ess;
    if (!ReadRequest(buf, e))
        return AnswerCorrupted(*this, msg, hdr, "WncCmEss");
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    std::string error;
    const int rows = CountRows();
    const bool exists = Exists(e.m_EssId);
    if (!exists && rows >= kMaxEss) {
        CFG_ERROR("WncCmEss::%s -> more than %d ESS profiles not Allowed ", kFn, kMaxEss);
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_LIMIT_ESS, "");
    }
    if (!(e.m_FieldMask & (M_ESS_EssIdNumber | M_ESS_EssId)))
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER, "");
    // A profile is named: a create without a name would store a row no request can reach.
    if (!(e.m_FieldMask & M_ESS_EssId) || !Named(e.m_EssId))
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "ESSID cannot be a null string");
    if (strcmp(e.m_EssId, kBackhaul) == 0)
        return Refuse(
            msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER,
            std::string("ESSID ") + kBackhaul + " cannot be configured on the controller");
    if (!exists && !Named(e.m_SecurityProfileName))
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG,
                      "No Security Profile Selected.");
    if (e.m_FieldMask & M_ESS_SecurityProfileName) {
        WncCmSecurityProfile* sp = WncCmSecurityProfile::Instance();
        bool overflow = (e.m_FieldMask & M_ESS_EssIDOverflowFrom) && Named(e.m_EssIDOverflowFrom);
        bool found = sp->Exists(e.m_SecurityProfileName);
        if (!found && !overflow)
            return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG,
                          "Reference to non existing security profile.");
        if (found && !sp->ValidateOwner(e.m_SecurityProfileName, e.m_Owner))
            return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_ACCESS_DENIED,
                          "Reference to security profile with different owner.");
    }
    if (!ValidateSupportedTxRate(e, error))
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER, error);
    if ((e.m_FieldMask & M_ESS_BeaconInterval) && e.m_BeaconInterval % 20 != 0)
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "Error: The beacon interval is not a multiple of 20");
    if (createUpdate && exists)
        return Merge(msg, hdr, true);

    if (!(e.m_FieldMask & M_ESS_SupportedTxRates) || !(e.m_FieldMask & M_ESS_BaseTxRates))
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "Base rates and supported rates must be specified");
    if (!(e.m_FieldMask & M_ESS_SsId) || !Named(e.m_SsId)) {
        e.m_SsId = e.m_EssId;
        e.m_FieldMask |= M_ESS_SsId;
    }
    int r = ValidateRadiusAccountingServerInfo(e, error);
    if (r != 0)
        return Refuse(msg, hdr, e, MapqretToOpStatus(r), error);
    if (!ValidateSupportedAndBaseTxRate(e, error))
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG, error);
    if (ApVlanRefused(e, e.m_DataplaneMode, error))
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER, error);
    if ((e.m_FieldMask & M_ESS_VlanName) && Named(e.m_VlanName)) {
        if (IsBridged(e.m_DataplaneMode))
            return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          "Error: Cannot configure VLAN Name on Bridged Profile.");
        if ((e.m_FieldMask & M_ESS_VlanSupport) && !DefaultVlan(e.m_VlanSupport))
            return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG,
                          "Reference to non vlan support mode");
    }
    if (e.m_FieldMask & M_ESS_VlanSupport) {
        if (IsBridged(e.m_DataplaneMode) && e.m_VlanSupport != VLAN_NONE)
            return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          "Error: Cannot configure tunnel on Bridged Profile.");
        _NmsOperationStatus_t s = BindVlan(e, error);
        if (s != NMS_OPERATION_STATUS_SUCCESS)
            return Refuse(msg, hdr, e, s, error);
    }
    if ((e.m_FieldMask & M_ESS_EssIDOverflowFrom) && Named(e.m_EssIDOverflowFrom)) {
        if (!IsValidOverflowFromEssProfile(e, error)) {
            CFG_ERROR("%s - invalid Value[%s]", kFn, e.m_EssIDOverflowFrom);
            return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG, error);
        }
        MakeOverflowedEssProfile(e);
    }
    r = CreateEssInDb(e);
    if (r != 0)
        return Refuse(msg, hdr, e, MapqretToOpStatus(r), "Failed to update database");
    if (SendProcessSetNotification(nullptr, e.m_SecurityProfileName) != 0)
        CFG_ERROR("WncCmEss::%s -> security profile notification failed", kFn);
    SendCreateNotification(e);
    r = WncAtsMgr::Instance()->JoinAllAts(e);
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    int sent = SendEssReply(msg, hdr, e);
    Audit(NMS_OPERATION_TYPE_CREATE_RESPONSE, &e, nullptr);
    return sent;
}

// ---- SET and the merge path ----

int WncCmEss::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_ess_t& e = m_Ess;
    if (!ReadRequest(buf, e))
        return AnswerCorrupted(*this, msg, hdr, "WncCmEss");
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    if (!(e.m_FieldMask & (M_ESS_EssIdNumber | M_ESS_EssId)))
        return Refuse(msg, hdr, e, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "ESSID must be specified");
    return Merge(msg, hdr, false);
}

int WncCmEss::Merge(NmsMailboxMsg& msg, _nms_message_header_t& hdr, bool createUpdate) {
    const char* kFn = createUpdate ? "ProcessCreateUpdate" : "ProcessSet";
    _mib_ess_t& req = m_Ess;
    std::string error;
    Owned owned;
    _mib_ess_t old{};
    const bool exists = ReadStored(req.m_EssId, old);
    if (exists)
        owned.records.push_back(&old);
    if (!createUpdate) {
        if (exists && !ValidateOwner(req, static_cast<NmsProfileOwner_t>(old.m_Owner)))
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
        if (req.m_FieldMask & M_ESS_SecurityProfileName) {
            WncCmSecurityProfile* sp = WncCmSecurityProfile::Instance();
            if (!sp->Exists(req.m_SecurityProfileName))
                return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG,
                              "Reference to non existing security profile");
            if (!sp->ValidateOwner(req.m_SecurityProfileName, req.m_Owner))
                return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_ACCESS_DENIED,
                              "Reference to security profile with different owner.");
        }
        if ((req.m_FieldMask & M_ESS_BeaconInterval) && req.m_BeaconInterval % 20 != 0)
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          "Error: The beacon interval is not a multiple of 20");
        if (!exists)
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    } else {
        if (req.m_FieldMask == M_ESS_EssId)
            return SendEssReply(msg, hdr, req);
        if (!ValidateOwner(req, static_cast<NmsProfileOwner_t>(old.m_Owner)))
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    }
    // merged: the stored profile (its own copies of the texts) with the request laid over
    // it; texts the request gives point into the request.
    _mib_ess_t base{};
    if (!ReadStored(req.m_EssId, base))
        return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    owned.records.push_back(&base);
    if (!createUpdate && req.m_EssIdNumber == 0) {
        req.m_EssIdNumber = old.m_EssIdNumber;
        req.m_FieldMask |= M_ESS_EssIdNumber;
    }
    const NmsOnOff_t storedShare = old.m_APsShareChannelAndBssId;
    const NmsBzoneType_t storedBzone = old.m_BzoneType;
    const NmsDataplaneMode_t mode =
        (req.m_FieldMask & M_ESS_DataplaneMode) ? req.m_DataplaneMode : old.m_DataplaneMode;
    _mib_ess_t merged = base;
    nms_msg_ess_update(&req, &merged);
    merged.m_FieldMask = base.m_FieldMask | req.m_FieldMask;

    const char* overflowFrom = (req.m_FieldMask & M_ESS_EssIDOverflowFrom)
                                   ? req.m_EssIDOverflowFrom
                                   : old.m_EssIDOverflowFrom;
    if (Named(overflowFrom) && IsCommonFieldForOverflowChanged(req, old))
        return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG,
                      "Cannot config parameter in Overflowed profile ");
    if (!ValidateSupportedAndBaseTxRate(merged, error))
        return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG, error);
    int r = ValidateRadiusAccountingServerInfo(merged, error);
    if (r != 0)
        return Refuse(msg, hdr, req, MapqretToOpStatus(r), error);
    if (ApVlanRefused(req, mode, error))
        return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_INVALID_PARAMETER, error);
    if ((req.m_FieldMask & M_ESS_VlanName) && Named(req.m_VlanName)) {
        if (IsBridged(mode))
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          "Error: Cannot configure VLAN Name on Bridged Profile.");
        if (!WncCmVlan::Instance()->Exists(req.m_VlanName))
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG,
                          "Reference to non existing vlan");
        if (!WncCmVlan::Instance()->ValidateOwner(req.m_VlanName, req.m_Owner))
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_ACCESS_DENIED,
                          "Reference to vlan profile with different owner.");
        NmsVlanType_t support =
            (req.m_FieldMask & M_ESS_VlanSupport) ? req.m_VlanSupport : old.m_VlanSupport;
        if (!DefaultVlan(support))
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG,
                          "Reference to non vlan support mode");
    }
    if (req.m_FieldMask & M_ESS_VlanSupport) {
        if (IsBridged(mode) && req.m_VlanSupport != VLAN_NONE)
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          "Error: Cannot configure tunnel on Bridged Profile.");
        _NmsOperationStatus_t s = BindVlan(merged, error);
        if (s != NMS_OPERATION_STATUS_SUCCESS)
            return Refuse(msg, hdr, req, s, error);
    }
    if ((req.m_FieldMask & M_ESS_DataplaneMode) && IsBridged(req.m_DataplaneMode)) {
        merged.m_VlanSupport = VLAN_NONE;
        merged.m_VlanName = nullptr;
        merged.m_GreName = nullptr;
        merged.m_VlanIndex = 0;
        merged.m_FieldMask |= M_ESS_VlanSupport | M_ESS_VlanIndex | M_ESS_VlanName | M_ESS_GreName;
    }
    const bool newOverflow = (req.m_FieldMask & M_ESS_EssIDOverflowFrom) &&
                             !SameText(req.m_EssIDOverflowFrom, old.m_EssIDOverflowFrom);
    if (newOverflow && Named(req.m_EssIDOverflowFrom)) {
        if (!IsValidOverflowFromEssProfile(merged, error)) {
            CFG_ERROR("%s - invalid Value[%s]", kFn, req.m_EssIDOverflowFrom);
            return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG, error);
        }
        MakeOverflowedEssProfile(merged);
    }
    bool updated;
    {
        NosEssAction act;
        updated = act.FetchByKeyForUpdate("m_EssId", req.m_EssId) > 0 && act.GetFirst() != nullptr;
        if (updated) {
            act.GetFirst()->SetSomeFieldsUsing(merged);
            act.UpdateCurrentRow();
        }
        Nos::instance().CommitOrReport();
    }
    if (!updated)
        return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");

    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int sent;
    if (createUpdate) {
        _mib_ess_t answer = merged;
        answer.m_FieldMask |= M_ESS_EssIdNumber | M_ESS_EssId;
        sent = SendEssReply(msg, hdr, answer);
    } else {
        sent = SendEssReply(msg, hdr, req);
    }
    if (createUpdate || (req.m_FieldMask & M_ESS_SecurityProfileName)) {
        const char* now = createUpdate ? merged.m_SecurityProfileName : req.m_SecurityProfileName;
        if (SendProcessSetNotification(old.m_SecurityProfileName, now) != 0)
            CFG_ERROR("WncCmEss::%s -> security profile notification failed", kFn);
    }
    SendAvcNotification(merged);
    const NmsOnOff_t share = (req.m_FieldMask & M_ESS_APsShareChannelAndBssId)
                                 ? req.m_APsShareChannelAndBssId
                                 : storedShare;
    const NmsBzoneType_t bzone =
        (req.m_FieldMask & M_ESS_BzoneType) ? req.m_BzoneType : storedBzone;
    const bool regenerate = share != storedShare || bzone != storedBzone || newOverflow;
    if (IsEssProfileChanged(req, old)) {
        // The AP manager re-sends the services with the fields the request changed.
        _mib_ess_t change = merged;
        change.m_FieldMask = req.m_FieldMask;
        WncAtsMgr::Instance()->SetBssidForEssProfile(change, regenerate);
        if (IsThisEssProfileUsedInOverflowFrom(merged) && IsCommonFieldForOverflowChanged(req, old))
            UpdateOverflowProfile(merged, regenerate);
    }
    if (createUpdate && !(req.m_FieldMask & M_ESS_SsId))
        req.m_SsId = old.m_SsId;
    Audit(NMS_OPERATION_TYPE_SET_REQUEST, &req, &old);
    return sent;
}

void WncCmEss::UpdateOverflowProfile(const _mib_ess_t& source, bool regenerate) {
    static const char* kFn = "UpdateOverflowProfile";
    _mib_ess_t copy{};
    bool found;
    {
        NosEssAction act;
        found =
            act.FetchByKey("m_EssIDOverflowFrom", source.m_EssId) > 0 && act.GetFirst() != nullptr;
        if (found) {
            act.GetFirst()->CopyTo(copy);
            found = MakeCopy(copy) == 0;
        }
        Nos::instance().EndRead();
    }
    if (!found) {
        DeallocateEntry(copy);
        return;
    }
    // The texts laid in point into m_OverflowSource; orig keeps the row copy's own.
    const _mib_ess_t orig = copy;
    MakeOverflowedEssProfile(copy);
    bool stored;
    {
        NosEssAction act;
        stored = act.FetchByKeyForUpdate("m_EssId", copy.m_EssId) > 0 && act.GetFirst() != nullptr;
        if (stored) {
            act.GetFirst()->SetSomeFieldsUsing(copy);
            act.UpdateCurrentRow();
        }
        Nos::instance().CommitOrReport();
    }
    if (!stored) {
        CFG_ERROR("WncCmEss::%s -> can't update overflow profile %s", kFn, Text(copy.m_EssId));
    } else {
        SendAvcNotification(copy);
        WncAtsMgr::Instance()->SetBssidForEssProfile(copy, regenerate);
    }
    _mib_ess_t own = orig;
    DeallocateEntry(own);
    ReleaseOverflowSource();
}

// ---- DELETE ----

int WncCmEss::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessDelete";
    _mib_ess_t& req = m_Ess;
    if (!ReadRequest(buf, req))
        return AnswerCorrupted(*this, msg, hdr, "WncCmEss");
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    Owned owned;
    _mib_ess_t stored{};
    if (!ReadStored(req.m_EssId, stored))
        return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    owned.records.push_back(&stored);
    if (!ValidateOwner(req, static_cast<NmsProfileOwner_t>(stored.m_Owner), true))
        return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    // From here on the answer, the notification and the audit line carry the stored profile.
    if (IsThisEssProfileUsedInOverflowFrom(stored))
        return Refuse(msg, hdr, stored, NMS_OPERATION_STATUS_PARM_IN_USE,
                      "Cannot remove ESS is used in Overflow-from");
    int r = WncAtsMgr::Instance()->DisjoinAllAts(stored);
    if (r != 0)
        return Refuse(msg, hdr, stored, MapqretToOpStatus(r), "Cannot remove ESS from ESS-AP");
    bool selected;
    int removed = 0;
    {
        NosEssAction act;
        selected = act.FetchByKeyForUpdate("m_EssId", stored.m_EssId) > 0;
        if (selected)
            removed = act.DeleteSelected();
        Nos::instance().CommitOrReport();
    }
    if (!selected)
        return Refuse(msg, hdr, stored, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    if (removed <= 0) {
        CFG_ERROR("WncCmEss::%s -> can't delete ESS %s", kFn, Text(stored.m_EssId));
        return Refuse(msg, hdr, stored, NMS_OPERATION_STATUS_DB_FAILED,
                      "Cannot delete ESS from database");
    }
    ReleaseEssNumber(stored.m_EssIdNumber);
    SendDeleteNotification(stored);
    int sent = SendEssReply(msg, hdr, stored);
    Audit(NMS_OPERATION_TYPE_DELETE_RESPONSE, &stored, nullptr);
    return sent;
}

// ---- GET and GET-ALL ----

void WncCmEss::CompleteForReply(_mib_ess_t& e, int mailbox,
                                std::unordered_map<std::string, std::string>* psks) {
    FillInRadiusInfo(e);
    e.m_VlanIndex = e.m_VlanSupport == VLAN_GRE ? WncCmGRE::Instance()->GetGREIndex(e.m_GreName)
                                                : WncCmVlan::Instance()->GetVlanIndex(e.m_VlanName);
    e.m_FieldMask |= M_ESS_VlanIndex;
    if (mailbox == MBX_8021X && Named(e.m_SsId) && Named(e.m_SecurityProfileName) &&
        WncCmSecurityProfile::Instance()->GetEncryptedPassphraseKey(
            e.m_SsId, e.m_SecurityProfileName, e.m_EncryptedPskKey, psks) != nullptr)
        e.m_FieldMask |= M_ESS_EncryptedPskKey;
}

int WncCmEss::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    _mib_ess_t& req = m_Ess;
    if (!ReadRequest(buf, req))
        return AnswerCorrupted(*this, msg, hdr, "WncCmEss");
    hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    Owned owned;
    _mib_ess_t e{};
    if (!ReadStored(req.m_EssId, e))
        return Refuse(msg, hdr, req, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    owned.records.push_back(&e);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    CompleteForReply(e, msg.GetRemoteMbxId());
    return SendEssReply(msg, hdr, e);
}

int WncCmEss::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    static const char* kFn = "ProcessGetAll";
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_MoreFlag = 0;
    hdr.pm_ErrorDescr = nullptr;
    std::list<_mib_ess_t*> all;
    int r = GetAllEssIds(all);
    if (r == QRET_NO_MEMORY) {
        CFG_ERROR("WncCmEss::%s -> Fail to alloc memory", kFn);
        _mib_ess_t empty{};
        return Refuse(msg, hdr, empty, NMS_OPERATION_STATUS_RESOURCE_ERROR, "");
    }
    if (all.empty()) {
        _mib_ess_t empty{};
        return Refuse(msg, hdr, empty, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    }
    std::vector<_mib_ess_t*> sorted(all.begin(), all.end());
    std::stable_sort(sorted.begin(), sorted.end(), comp_essid_overflow_rule());
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_TotalRecords = static_cast<uint32_t>(sorted.size());
    int sent = 0;
    // The profiles' PSKs are read once for all the replies (64 ESS often name one profile).
    WncCmSecurityProfile::PskMemo psks;
    for (size_t i = 0; i < sorted.size(); ++i) {
        CompleteForReply(*sorted[i], msg.GetRemoteMbxId(), &psks);
        hdr.m_MoreFlag = i + 1 < sorted.size() ? 1 : 0;
        sent = SendEssReply(msg, hdr, *sorted[i]);
        if (sent != 0)
            break;
    }
    CleanupEssIdList(all);
    return sent;
}

}  // namespace Quor

// The GRE tunnel module: its requests, its tags, and the bring-up and take-down of the
// tunnels, on the VLAN module's interface index table.
#include "WncCmGRE.h"

#include <string.h>

#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "named_rows.h"
#include "profile_messages.h"
#include "vif_script.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char kWho[] = "WncCmGRE";
constexpr uint64_t kLowWord = 0xFFFFFFFFull;
constexpr uint64_t kRequired =
    M_GRE_REMOTE_ENDPOINT_ADDRESS | M_GRE_LOCAL_INTERNAL_ADDRESS | M_GRE_LOCAL_INTERNAL_NETMASK;

void Commit() {
    Nos::instance().Commit();
}

std::vector<std::string> ScriptWords(const _mib_gre_t& rec) {
    return {std::to_string(rec.m_Index),
            std::to_string(rec.m_Tag),
            VifAddressText(rec.m_LocalInternalAddress),
            "0",
            VifAddressText(rec.m_RemoteEndpointAddress),
            std::to_string(rec.m_InterfaceIndex),
            "gre"};
}

}  // namespace

WncCmGRE* WncCmGRE::Instance() {
    static WncCmGRE instance;
    return &instance;
}

int WncCmGRE::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncCmGRE::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    for (auto op : {NMS_OPERATION_TYPE_CREATE_NOTIF, NMS_OPERATION_TYPE_DELETE_NOTIF,
                    NMS_OPERATION_TYPE_AVC_NOTIF})
        RegisterForUpdate(0, 0, MBX_WNCREG, NMS_CLASS_TYPE_GRE, op, ~uint64_t{0}, false);
    int r = InitGREsIndex();
    InitGREs();
    return r;
}

int WncCmGRE::InitGREsIndex() {
    m_NextTag = kFirstTag;
    m_NameIndex.clear();
    WncCmVlan* vlan = WncCmVlan::Instance();
    NosGREAction act;
    if (act.FetchAll() > 0) {
        for (NosGRE* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            const char* name = row->GetName();
            int32_t index = row->GetIndex();
            if (name == nullptr || index < 1) {
                CFG_ERROR("WncCmGRE::%s -> GRE Name stored in db is NULL or Index = %d",
                          "InitGREsIndex", index);
                continue;
            }
            uint32_t tag = static_cast<uint32_t>(row->GetTag());
            if (m_NextTag <= tag)
                m_NextTag = tag + 1;
            if (!vlan->SetVlanIndex(static_cast<uint32_t>(index))) {
                CFG_ERROR("WncCmGRE::%s -> GRE %s has index %d, outside 1..%u or taken; skipped",
                          "InitGREsIndex", name, index, WncCmVlan::kMaxInterfaces);
                continue;
            }
            auto old = m_NameIndex.find(name);
            if (old != m_NameIndex.end())
                vlan->ReleaseVlanIndex(old->second);
            m_NameIndex[name] = static_cast<uint16_t>(index);
        }
    }
    Commit();
    return 0;
}

// ---- queries ----

bool WncCmGRE::Exists(const char* name) {
    if (name == nullptr)
        return false;
    NosGREAction act;
    act.SetSearchKey(name);
    bool found = act.Fetch() > 0;
    Commit();
    return found;
}

bool WncCmGRE::ValidateOwner(const char* name, NmsProfileOwner_t owner) {
    if (name == nullptr)
        return false;
    NosGREAction act;
    act.SetSearchKey(name);
    bool ok = act.Fetch() > 0 && act.GetFirst() != nullptr &&
              act.GetFirst()->GetOwner() == static_cast<int32_t>(owner);
    Commit();
    return ok;
}

uint16_t WncCmGRE::GetGREIndex(const char* name) {
    if (name == nullptr)
        return 0;
    auto it = m_NameIndex.find(name);
    return it == m_NameIndex.end() ? 0 : it->second;
}

bool WncCmGRE::IsGREConfigOnSecondInterface() {
    return AnyRow<NosGREAction>([](const auto& row) { return row.m_InterfaceIndex == 2; });
}

// ---- bringing tunnels up and down ----

int WncCmGRE::CreateGRE(_mib_gre_t& rec) {
    RunVifScript(kWho, "CreateGRE", "gre", rec.m_Tag, true, ScriptWords(rec));
    return SendRecordNotification(*this, NMS_CLASS_TYPE_GRE, NMS_OPERATION_TYPE_CREATE_NOTIF, rec,
                                  &nms_msg_gre_write, kWho);
}

int WncCmGRE::DownGRE(_mib_gre_t& rec) {
    RunVifScript(kWho, "DownGRE", "gre", rec.m_Tag, false, ScriptWords(rec));
    return SendRecordNotification(*this, NMS_CLASS_TYPE_GRE, NMS_OPERATION_TYPE_DELETE_NOTIF, rec,
                                  &nms_msg_gre_write, kWho);
}

int WncCmGRE::AllGREs(bool up) {
    NosGREAction act;
    std::vector<_mib_gre_t> rows;
    std::vector<std::string> names;
    if (act.FetchAll() > 0)
        for (NosGRE* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            // Only the tunnels the index table holds (see InitGREsIndex).
            if (row->GetName() == nullptr || GetGREIndex(row->GetName()) != row->GetIndex())
                continue;
            _mib_gre_t rec{};
            row->CopyTo(rec);
            // The bulk bring-up tells the registrar nothing; the take-down names index
            // and tag.
            rec.m_FieldMask = up ? 0 : M_GRE_INDEX | M_GRE_TAG;
            names.emplace_back(row->GetName());
            rows.push_back(rec);
        }
    Commit();
    int r = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].m_Name = names[i].c_str();
        r = up ? CreateGRE(rows[i]) : DownGRE(rows[i]);
    }
    return r;
}

int WncCmGRE::InitGREs() {
    m_TunnelsUp = true;
    return AllGREs(true);
}

int WncCmGRE::DownGREs() {
    int r = AllGREs(false);
    m_TunnelsUp = false;
    return r;
}

// ---- checks and the table ----

_NmsOperationStatus_t WncCmGRE::ValidateGREProfile(_mib_gre_t& rec) {
    if (!(rec.m_FieldMask & M_GRE_INTERFACE_INDEX)) {
        rec.m_InterfaceIndex = 1;
        rec.m_FieldMask |= M_GRE_INTERFACE_INDEX;
    }
    const char* text = nullptr;
    if ((rec.m_FieldMask & kRequired) != kRequired)
        text = "Remote External Address, Tunnel IP address and Netmask must be specified.";
    else if ((rec.m_FieldMask & M_GRE_OVERRIDE_DEFAULT_D_H_C_P_SERVER) &&
             rec.m_OverrideDefaultDHCPServer == NMS_ON &&
             (!(rec.m_FieldMask & M_GRE_D_H_C_P_SERVER_IP_ADDRESS) ||
              rec.m_DHCPServerIpAddress == 0))
        text = "Invalid DHCP server address.";
    if (text == nullptr)
        return NMS_OPERATION_STATUS_SUCCESS;
    snprintf(m_Text, sizeof m_Text, "%s", text);
    return NMS_OPERATION_STATUS_INVALID_PARAMETER;
}

_NmsOperationStatus_t WncCmGRE::CheckSecondInterface(const _mib_gre_t& rec) {
    if ((rec.m_FieldMask & M_GRE_NAME) && rec.m_InterfaceIndex == 2 &&
        !WncIpAddrMgr::Instance()->IsSecondInterfaceConfigured()) {
        snprintf(m_Text, sizeof m_Text, "%s",
                 "Second Fast Ethernet Interface is not configured or in redundant mode.");
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    return NMS_OPERATION_STATUS_SUCCESS;
}

bool WncCmGRE::ReadRow(const char* name, _mib_gre_t& rec) {
    return ReadNamedRow<NosGREAction>(name, rec);
}

_mib_gre_t WncCmGRE::Merged(const _mib_gre_t& stored, const _mib_gre_t& request) {
    _mib_gre_t merged = stored;
    nms_msg_gre_update(&request, &merged);
    merged.m_FieldMask = kLowWord;
    return merged;
}

int WncCmGRE::CreateInDb(_mib_gre_t& rec) {
    int r = InsertNamedRow<NosGREAction>(rec);
    if (r == 0)
        m_NameIndex[rec.m_Name] = static_cast<uint16_t>(rec.m_Index);
    return r;
}

bool WncCmGRE::UpdateRow(_mib_gre_t& request) {
    return UpdateNamedRow<NosGREAction>(request);
}

int WncCmGRE::DeleteGRE(_mib_gre_t& rec) {
    DownGRE(rec);
    if (DeleteNamedRow<NosGREAction>(rec.m_Name) <= 0) {
        CFG_ERROR("%s - can't delete gre %s from DB", "DeleteGRE", rec.m_Name);
        return 0;
    }
    auto it = m_NameIndex.find(rec.m_Name);
    if (it != m_NameIndex.end()) {
        WncCmVlan::Instance()->ReleaseVlanIndex(it->second);
        m_NameIndex.erase(it);
    }
    return 0;
}

_NmsOperationStatus_t WncCmGRE::Create(_mib_gre_t& rec, const char* fn, bool dbText) {
    // The index was taken by the caller; every refusal from here on frees it.
    if (!(rec.m_FieldMask & M_GRE_OVERRIDE_DEFAULT_D_H_C_P_SERVER)) {
        rec.m_OverrideDefaultDHCPServer = NMS_ON;
        rec.m_FieldMask |= M_GRE_OVERRIDE_DEFAULT_D_H_C_P_SERVER;
    }
    _NmsOperationStatus_t st = ValidateGREProfile(rec);
    if (st != NMS_OPERATION_STATUS_SUCCESS) {
        WncCmVlan::Instance()->ReleaseVlanIndex(rec.m_Index);
        return st;
    }
    rec.m_Tag = GetNextGRETag();
    rec.m_FieldMask |= M_GRE_TAG;
    if (!(rec.m_FieldMask & M_GRE_DHCP_RELAY_PASS_THROUGH_FLAG))
        rec.m_DhcpRelayPassThroughFlag = NMS_OFF;
    rec.m_FieldMask |= M_GRE_OVERRIDE_DEFAULT_D_H_C_P_SERVER | M_GRE_DHCP_RELAY_PASS_THROUGH_FLAG;
    int r = CreateInDb(rec);
    if (r != 0) {
        WncCmVlan::Instance()->ReleaseVlanIndex(rec.m_Index);
        CFG_ERROR("%s - failed to create gre in db", fn);
        snprintf(m_Text, sizeof m_Text, "%s", dbText ? "Failed to create GRE in database" : "");
        return MapqretToOpStatus(r);
    }
    if (m_TunnelsUp)
        CreateGRE(rec);
    return NMS_OPERATION_STATUS_SUCCESS;
}

_NmsOperationStatus_t WncCmGRE::Update(_mib_gre_t& rec, _mib_gre_t& old) {
    // Index and tag are the module's own: a changed one would leave the shared index table
    // and the tunnels out of step with the row.
    if (((rec.m_FieldMask & M_GRE_INDEX) && rec.m_Index != old.m_Index) ||
        ((rec.m_FieldMask & M_GRE_TAG) && rec.m_Tag != old.m_Tag)) {
        snprintf(m_Text, sizeof m_Text, "%s", "GRE interface index and tag cannot be changed.");
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    _mib_gre_t merged = Merged(old, rec);
    _NmsOperationStatus_t st = ValidateGREProfile(merged);
    if (st != NMS_OPERATION_STATUS_SUCCESS)
        return st;
    old.m_FieldMask = 0;  // the take-down of the old values tells the registrar nothing
    if (m_TunnelsUp)
        DownGRE(old);
    UpdateRow(rec);
    if (m_TunnelsUp)
        CreateGRE(merged);
    old.m_FieldMask = kLowWord;
    return NMS_OPERATION_STATUS_SUCCESS;
}

// ---- requests ----

bool WncCmGRE::ReadRequest(_nms_buffer_t& buf, _mib_gre_t& rec) {
    rec = _mib_gre_t{};
    nms_msg_gre_read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return false;
    m_RequestName = rec.m_Name != nullptr ? rec.m_Name : "";
    rec.m_Name = m_RequestName.c_str();
    m_Text[0] = '\0';
    return true;
}

int WncCmGRE::Reply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_gre_t& rec) {
    hdr.m_NumOfRecords = 1;
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
        hdr.pm_ErrorDescr = nullptr;
    return SendRecordReply(*this, msg, hdr, rec, &nms_msg_gre_write, "SendReply");
}

int WncCmGRE::Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_gre_t& rec,
                     _NmsOperationStatus_t status, const char* text) {
    if (text != m_Text)
        snprintf(m_Text, sizeof m_Text, "%s", text);
    SetRefusal(hdr, status, m_Text);
    return Reply(msg, hdr, rec);
}

void WncCmGRE::Audit(_NmsOperationType_t op, const _mib_gre_t* rec, const _mib_gre_t* old) {
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_GRE, op, rec, old);
}

int WncCmGRE::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_gre_t rec;
    if (!ReadRequest(buf, rec))
        return QRET_CORRUPTED;
    if (rec.m_Name[0] == '\0')
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "GRE name is not valid.");
    uint16_t index = WncCmVlan::Instance()->GetNextVlanIndex();
    if (index == 0) {
        CFG_ERROR("%s - failed allocate gre id, table full", "ProcessCreate");
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_RESOURCE_ERROR, "");
    }
    rec.m_Index = index;
    rec.m_FieldMask |= M_GRE_INDEX;
    _NmsOperationStatus_t st = CheckSecondInterface(rec);
    if (st != NMS_OPERATION_STATUS_SUCCESS) {
        WncCmVlan::Instance()->ReleaseVlanIndex(index);
        return Refuse(msg, hdr, rec, st, m_Text);
    }
    st = Create(rec, "ProcessCreate", true);
    if (st != NMS_OPERATION_STATUS_SUCCESS)
        return Refuse(msg, hdr, rec, st, m_Text);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = Reply(msg, hdr, rec);
    Audit(NMS_OPERATION_TYPE_CREATE_RESPONSE, &rec, nullptr);
    return s;
}

int WncCmGRE::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_gre_t rec;
    if (!ReadRequest(buf, rec))
        return QRET_CORRUPTED;
    bool used = WncCmEss::Instance()->IsGREUsed(rec.m_Name);
    _NmsOperationStatus_t st = CheckSecondInterface(rec);
    if (st != NMS_OPERATION_STATUS_SUCCESS)
        return Refuse(msg, hdr, rec, st, m_Text);
    _mib_gre_t old{};
    bool exists = ReadRow(rec.m_Name, old);
    if (exists && !ApplyOwnerRule(rec, old.m_Owner, false, kWho, m_Text, sizeof m_Text))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    if (!exists)
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    if (used) {
        CFG_ERROR("%s - GRE %s used in ESS, not allow to modify", "ProcessSet", rec.m_Name);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_PARM_IN_USE, "GRE used by an ESSID.");
    }
    st = Update(rec, old);
    if (st != NMS_OPERATION_STATUS_SUCCESS)
        return Refuse(msg, hdr, rec, st, m_Text);
    Audit(NMS_OPERATION_TYPE_SET_REQUEST, &rec, &old);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return Reply(msg, hdr, rec);
}

int WncCmGRE::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
    _mib_gre_t rec;
    if (!ReadRequest(buf, rec))
        return QRET_CORRUPTED;
    if (WncCmEss::Instance()->IsGREUsed(rec.m_Name))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_PARM_IN_USE,
                      "GRE Name already used by an ESS profile.");
    _NmsOperationStatus_t st = CheckSecondInterface(rec);
    if (st != NMS_OPERATION_STATUS_SUCCESS)
        return Refuse(msg, hdr, rec, st, m_Text);
    _mib_gre_t old{};
    bool exists = ReadRow(rec.m_Name, old);
    if (exists && !ApplyOwnerRule(rec, old.m_Owner, false, kWho, m_Text, sizeof m_Text))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    if (exists) {
        st = Update(rec, old);
        if (st != NMS_OPERATION_STATUS_SUCCESS)
            return Refuse(msg, hdr, rec, st, m_Text);
        Audit(NMS_OPERATION_TYPE_SET_REQUEST, &rec, &old);
    } else {
        uint16_t index = WncCmVlan::Instance()->GetNextVlanIndex();
        if (index == 0) {
            CFG_ERROR("%s - failed allocate gre id, table full", "ProcessCreateUpdate");
            return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_RESOURCE_ERROR, "");
        }
        rec.m_Index = index;
        rec.m_FieldMask |= M_GRE_INDEX;
        st = Create(rec, "ProcessCreateUpdate", false);
        if (st != NMS_OPERATION_STATUS_SUCCESS)
            return Refuse(msg, hdr, rec, st, m_Text);
        Audit(NMS_OPERATION_TYPE_CREATE, &rec, nullptr);
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return Reply(msg, hdr, rec);
}

int WncCmGRE::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_gre_t rec;
    if (!ReadRequest(buf, rec))
        return QRET_CORRUPTED;
    if (!WncConfigMgr::Instance()->IsUpgradeInProgress() &&
        WncCmEss::Instance()->IsGREUsed(rec.m_Name)) {
        CFG_ERROR("%s - GRE %s used in ESS", "ProcessDelete", rec.m_Name);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_PARM_IN_USE,
                      "This GRE is still used by an ESSID");
    }
    _mib_gre_t stored{};
    if (!ReadRow(rec.m_Name, stored)) {
        CFG_ERROR("%s - profile %s not found in DB", "ProcessDelete", rec.m_Name);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    }
    if (!ApplyOwnerRule(rec, stored.m_Owner, true, kWho, m_Text, sizeof m_Text))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    uint64_t mask = rec.m_FieldMask;
    rec = stored;
    rec.m_FieldMask = mask;
    DeleteGRE(rec);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = Reply(msg, hdr, rec);
    Audit(NMS_OPERATION_TYPE_DELETE_RESPONSE, &rec, nullptr);
    return s;
}

int WncCmGRE::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    _mib_gre_t rec;
    if (!ReadRequest(buf, rec))
        return QRET_CORRUPTED;
    _mib_gre_t stored{};
    if (!ReadRow(rec.m_Name, stored)) {
        CFG_ERROR("%s - can't find profile %s from DB", "ProcessGet", rec.m_Name);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    }
    stored.m_FieldMask = rec.m_FieldMask;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return Reply(msg, hdr, stored);
}

int WncCmGRE::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    return SendAllRows<NosGREAction, _mib_gre_t>(*this, msg, hdr, &nms_msg_gre_write);
}

int WncCmGRE::ProcessAction(_nms_message_header_t& hdr, NmsMailboxMsg&, _nms_buffer_t&) {
    if (hdr.m_TransactionState == 2 && m_TunnelsUp)
        return DownGREs();
    if (hdr.m_TransactionState == 1 && !m_TunnelsUp)
        return InitGREs();
    return 0;
}

}  // namespace Quor

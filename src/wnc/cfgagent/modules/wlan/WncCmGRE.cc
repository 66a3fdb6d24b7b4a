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

WncCmGRE::WncCmGRE()
    : VifModule(
          {NMS_CLASS_TYPE_GRE, kWho, &nms_msg_gre_read, &nms_msg_gre_write, &nms_msg_gre_update}) {}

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
    WncCmVlan* vlan = WncCmVlan::Instance();
    RebuildIndexMap(
        "GRE", [vlan](uint32_t index) { return vlan->SetVlanIndex(index); },
        [vlan](uint32_t index) { vlan->ReleaseVlanIndex(index); },
        [this](const NosGRE& row) {
            // Tags are never handed out twice, also those of rows left out.
            uint32_t tag = static_cast<uint32_t>(row.GetTag());
            if (m_NextTag <= tag)
                m_NextTag = tag + 1;
        });
    return 0;
}

// ---- queries ----

uint16_t WncCmGRE::GetGREIndex(const char* name) {
    return IndexOf(name);
}

bool WncCmGRE::IsGREConfigOnSecondInterface() {
    return AnyOnSecondInterface();
}

// ---- bringing tunnels up and down ----

int WncCmGRE::CreateGRE(_mib_gre_t& rec) {
    RunVifScript(kWho, "CreateGRE", "gre", rec.m_Tag, true, ScriptWords(rec));
    return Notify(NMS_OPERATION_TYPE_CREATE_NOTIF, rec);
}

int WncCmGRE::DownGRE(_mib_gre_t& rec) {
    RunVifScript(kWho, "DownGRE", "gre", rec.m_Tag, false, ScriptWords(rec));
    return Notify(NMS_OPERATION_TYPE_DELETE_NOTIF, rec);
}

int WncCmGRE::InitGREs() {
    m_TunnelsUp = true;
    // The bulk bring-up tells the registrar nothing (an empty mask).
    return ForEachHeldRow(0, [this](_mib_gre_t& rec) { return CreateGRE(rec); });
}

int WncCmGRE::DownGREs() {
    int r =
        ForEachHeldRow(M_GRE_INDEX | M_GRE_TAG, [this](_mib_gre_t& rec) { return DownGRE(rec); });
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

int WncCmGRE::DeleteGRE(_mib_gre_t& rec) {
    DownGRE(rec);
    WncCmVlan::Instance()->ReleaseVlanIndex(DeleteRow(rec.m_Name, "DeleteGRE", "gre"));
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
    // The tag is taken once the row is stored: a create the database could not store
    // leaves it to the next one, as a restart would.
    rec.m_Tag = m_NextTag;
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
    m_NextTag = rec.m_Tag + 1;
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

int WncCmGRE::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_gre_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    if (rec.m_Name[0] == '\0')
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "GRE name is not valid.");
    if (!TakeIndex(rec, WncCmVlan::Instance()->GetNextVlanIndex(), M_GRE_INDEX, "ProcessCreate",
                   "gre"))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_RESOURCE_ERROR, "");
    uint16_t index = static_cast<uint16_t>(rec.m_Index);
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
        return AnswerCorrupted(*this, msg, hdr, kWho);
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
    _mib_gre_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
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
        if (!TakeIndex(rec, WncCmVlan::Instance()->GetNextVlanIndex(), M_GRE_INDEX,
                       "ProcessCreateUpdate", "gre"))
            return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_RESOURCE_ERROR, "");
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
        return AnswerCorrupted(*this, msg, hdr, kWho);
    if (!WncConfigMgr::Instance()->IsUpgradeInProgress() &&
        WncCmEss::Instance()->IsGREUsed(rec.m_Name)) {
        CFG_ERROR("%s - GRE %s used in ESS", "ProcessDelete", rec.m_Name);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_PARM_IN_USE,
                      "This GRE is still used by an ESSID");
    }
    return DeleteStored(msg, hdr, rec, [this](_mib_gre_t& r) { return DeleteGRE(r); });
}

int WncCmGRE::ProcessAction(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    if (hdr.m_TransactionState == 2 && m_TunnelsUp)
        DownGREs();
    else if (hdr.m_TransactionState == 1 && !m_TunnelsUp)
        InitGREs();
    // The sender hears that the action was taken (every request gets its one answer).
    return SendHeaderAnswer(m_pLocalMailBox, msg, hdr, NMS_OPERATION_STATUS_SUCCESS, kWho);
}

}  // namespace Quor

// The VLAN interfaces module: its requests, the shared interface index table, and the
// bring-up and take-down of the interfaces.
#include "WncCmVlan.h"

#include <string.h>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "named_rows.h"
#include "profile_messages.h"
#include "util/address_checks.h"
#include "vif_script.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char kWho[] = "WncCmVlan";
constexpr uint64_t kLowWord = 0xFFFFFFFFull;
constexpr uint32_t kMaxTag = 4094;
constexpr int32_t kNotInSubnet = static_cast<int32_t>(0xFFF50011);

bool Named(const char* name) {
    return name != nullptr && name[0] != '\0';
}

}  // namespace

WncCmVlan::WncCmVlan()
    : VifModule({NMS_CLASS_TYPE_VLAN, kWho, &nms_msg_vlan_read, &nms_msg_vlan_write,
                 &nms_msg_vlan_update}) {}

WncCmVlan* WncCmVlan::Instance() {
    static WncCmVlan instance;
    return &instance;
}

int WncCmVlan::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncCmVlan::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    for (auto op : {NMS_OPERATION_TYPE_CREATE_NOTIF, NMS_OPERATION_TYPE_DELETE_NOTIF,
                    NMS_OPERATION_TYPE_AVC_NOTIF})
        RegisterForUpdate(0, 0, MBX_WNCREG, NMS_CLASS_TYPE_VLAN, op, ~uint64_t{0}, false);
    int r = InitVlansIndex();
    InitVlans();
    return r;
}

// ---- the interface index table ----

int WncCmVlan::InitVlansIndex() {
    m_Taken.reset();
    RebuildIndexMap(
        "VLAN", [this](uint32_t index) { return SetVlanIndex(index); },
        [this](uint32_t index) { ReleaseVlanIndex(index); }, [](const NosVlan&) {});
    return 0;
}

uint16_t WncCmVlan::GetNextVlanIndex() {
    if (m_Taken.test(kMaxInterfaces - 1)) {
        for (uint32_t i = 0; i < kMaxInterfaces; ++i)
            if (!m_Taken.test(i)) {
                m_Taken.set(i);
                return static_cast<uint16_t>(i + 1);
            }
        return 0;
    }
    uint32_t next = 0;  // the entry one past the highest taken one
    for (uint32_t i = kMaxInterfaces; i-- > 0;)
        if (m_Taken.test(i)) {
            next = i + 1;
            break;
        }
    m_Taken.set(next);
    return static_cast<uint16_t>(next + 1);
}

void WncCmVlan::ReleaseVlanIndex(uint32_t index) {
    if (index >= 1 && index <= kMaxInterfaces)
        m_Taken.reset(index - 1);
}

bool WncCmVlan::SetVlanIndex(uint32_t index) {
    if (index < 1 || index > kMaxInterfaces || m_Taken.test(index - 1))
        return false;
    m_Taken.set(index - 1);
    return true;
}

// ---- queries of the other modules ----

char* WncCmVlan::GetNameByTag(uint32_t tag, char* buffer, size_t size) {
    if (buffer == nullptr || size < 2 || !WncConfigMgr::Instance()->IsRegisteredToDiscovery())
        return nullptr;
    NosVlanAction act;
    int32_t key = static_cast<int32_t>(tag);
    char* out = nullptr;
    if (act.FetchByKey("m_Tag", &key) > 0) {
        NosVlan* row = act.GetFirst();
        if (row != nullptr && row->GetName() != nullptr) {
            strncpy(buffer, row->GetName(), size - 1);
            buffer[size - 1] = '\0';
            out = buffer;
        }
    }
    Nos::instance().EndRead();
    if (out == nullptr)
        CFG_TRACE(NMS_TRFLG, "WncCmVlan::%s - unkown vlan tag %d", "GetNameByTag",
                  static_cast<int>(tag));
    return out;
}

uint32_t WncCmVlan::GetTagByName(const char* name) {
    if (!Named(name))
        return 0;
    NosVlanAction act;
    act.SetSearchKey(name);
    uint32_t tag = 0;
    if (act.Fetch() > 0 && act.GetFirst() != nullptr)
        tag = static_cast<uint32_t>(act.GetFirst()->GetTag());
    Nos::instance().EndRead();
    return tag;
}

uint16_t WncCmVlan::GetVlanIndex(const char* name) {
    return IndexOf(name);
}

bool WncCmVlan::IsVlanConfigOnSecondInterface() {
    return AnyOnSecondInterface();
}

// ---- bringing interfaces up and down ----

int WncCmVlan::CreateVlan(_mib_vlan_t& rec) {
    RunVifScript(
        kWho, "CreateVlan", "vlan", rec.m_Tag, true,
        {std::to_string(rec.m_Index), std::to_string(rec.m_Tag), VifAddressText(rec.m_IpAddress),
         VifAddressText(rec.m_NetMask), VifAddressText(rec.m_DefaultGateway),
         std::to_string(rec.m_InterfaceIndex), "vlan"});
    return Notify(NMS_OPERATION_TYPE_CREATE_NOTIF, rec);
}

int WncCmVlan::DownVlan(_mib_vlan_t& rec) {
    RunVifScript(
        kWho, "DownVlan", "vlan", rec.m_Tag, false,
        {std::to_string(rec.m_Index), std::to_string(rec.m_Tag), VifAddressText(rec.m_IpAddress),
         VifAddressText(rec.m_NetMask), VifAddressText(rec.m_DefaultGateway),
         std::to_string(rec.m_InterfaceIndex), "vlan"});
    return Notify(NMS_OPERATION_TYPE_DELETE_NOTIF, rec);
}

int WncCmVlan::InitVlans() {
    m_InterfacesUp = true;
    // The bulk bring-up tells the registrar nothing (an empty mask).
    return ForEachHeldRow(0, [this](_mib_vlan_t& rec) { return CreateVlan(rec); });
}

int WncCmVlan::DownVlans() {
    return ForEachHeldRow(M_VLAN_INDEX | M_VLAN_TAG,
                          [this](_mib_vlan_t& rec) { return DownVlan(rec); });
}

// ---- checks ----

bool WncCmVlan::Clashes(const _mib_vlan_t& rec, uint64_t bit, const char* field, uint32_t value,
                        const char* fn) {
    if (!(rec.m_FieldMask & (bit | M_VLAN_NAME))) {
        CFG_ERROR("WncCmVlan::%s -> No key field mask %x set", fn,
                  static_cast<unsigned>(rec.m_FieldMask));
        return false;
    }
    NosVlanAction act;
    int32_t key = static_cast<int32_t>(value);
    bool clash = false;
    if (act.FetchByKey(field, &key) > 0) {
        NosVlan* row = act.GetFirst();
        clash = row != nullptr && !SameName(row->GetName(), rec.m_Name);
    }
    Nos::instance().EndRead();
    return clash;
}

bool WncCmVlan::IsVlanTagExist(const _mib_vlan_t& rec) {
    return Clashes(rec, M_VLAN_TAG, "m_Tag", rec.m_Tag, "IsVlanTagExist");
}

bool WncCmVlan::IsVlanIpAddressExist(const _mib_vlan_t& rec) {
    return Clashes(rec, M_VLAN_IP_ADDRESS, "m_IpAddress", rec.m_IpAddress, "IsVlanIpAddressExist");
}

bool WncCmVlan::IsVlanInUse(const char* name) {
    return WncCmEss::Instance()->IsVlanUsed(name) ||
           WncCmRadiusProfile::Instance()->IsVlanUsed(name) ||
           WncCmSecurityRule::Instance()->IsVlanUsed(name);
}

_NmsOperationStatus_t WncCmVlan::CheckInterfaces(const _mib_vlan_t& rec, bool setForm) {
    bool second = setForm ? (rec.m_FieldMask & M_VLAN_INTERFACE_INDEX) && rec.m_InterfaceIndex == 2
                          : (rec.m_FieldMask & M_VLAN_NAME) && rec.m_InterfaceIndex == 2;
    if (second && !WncIpAddrMgr::Instance()->IsSecondInterfaceConfigured()) {
        snprintf(m_Text, sizeof m_Text, "%s",
                 "Second Fast Ethernet Interface is not configured or in redundant mode.");
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    if (_NmsOperationStatus_t st = ValidateAddresses(rec); st != NMS_OPERATION_STATUS_SUCCESS)
        return st;
    uint32_t a = WncInterfaceMgr::Instance()->GetNorthBoundIpAddr(1, second ? 2 : 1);
    if ((rec.m_FieldMask & M_VLAN_IP_ADDRESS) && (rec.m_FieldMask & M_VLAN_NET_MASK) &&
        (a & rec.m_NetMask) == (rec.m_IpAddress & rec.m_NetMask)) {
        snprintf(m_Text, sizeof m_Text, "%s",
                 "VLAN IpAddress cannot be same domain with Interface ip address.");
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    return ValidateDefaultGateway(rec);
}

_NmsOperationStatus_t WncCmVlan::ValidateDefaultGateway(const _mib_vlan_t& rec) {
    if (!(rec.m_FieldMask & M_VLAN_DEFAULT_GATEWAY))
        return NMS_OPERATION_STATUS_SUCCESS;
    _mib_vlan_t stored{};
    _mib_vlan_t v = ReadRow(rec.m_Name, stored) ? Merged(stored, rec) : rec;
    if (v.m_DefaultGateway == 0 ||
        (v.m_IpAddress & v.m_NetMask) == (v.m_DefaultGateway & v.m_NetMask))
        return NMS_OPERATION_STATUS_SUCCESS;
    snprintf(m_Text, sizeof m_Text, "%s", "Error: Default gateway is not in the Vlan subnet");
    return MapqretToOpStatus(kNotInSubnet);
}

_NmsOperationStatus_t WncCmVlan::ValidateAddresses(const _mib_vlan_t& rec) {
    constexpr uint64_t kAddressBits = M_VLAN_IP_ADDRESS | M_VLAN_NET_MASK | M_VLAN_DEFAULT_GATEWAY;
    if (!(rec.m_FieldMask & kAddressBits))
        return NMS_OPERATION_STATUS_SUCCESS;
    _mib_vlan_t stored{};
    _mib_vlan_t v = ReadRow(rec.m_Name, stored) ? Merged(stored, rec) : rec;
    // A create without them is refused for their lack.
    if (!(v.m_FieldMask & M_VLAN_IP_ADDRESS) || !(v.m_FieldMask & M_VLAN_NET_MASK))
        return NMS_OPERATION_STATUS_SUCCESS;
    uint32_t gateway = v.m_FieldMask & M_VLAN_DEFAULT_GATEWAY ? v.m_DefaultGateway : 0;
    if ((gateway & v.m_NetMask) != (v.m_IpAddress & v.m_NetMask))
        gateway = 0;
    std::string why = Quor::SubnetRefusal(v.m_IpAddress, v.m_NetMask, gateway);
    if (why.empty())
        return NMS_OPERATION_STATUS_SUCCESS;
    snprintf(m_Text, sizeof m_Text, "VLAN %s: %s", v.m_Name, why.c_str());
    return NMS_OPERATION_STATUS_INVALID_PARAMETER;
}

_NmsOperationStatus_t WncCmVlan::ValidateVlanProfile(_mib_vlan_t& rec) {
    if (!(rec.m_FieldMask & M_VLAN_INTERFACE_INDEX)) {
        rec.m_InterfaceIndex = 1;
        rec.m_FieldMask |= M_VLAN_INTERFACE_INDEX;
    }
    const char* missing = nullptr;
    if (!(rec.m_FieldMask & M_VLAN_IP_ADDRESS) || !(rec.m_FieldMask & M_VLAN_NET_MASK))
        missing = "IpAddress and NetMask is must for VLAN.";
    else if (!(rec.m_FieldMask & M_VLAN_DEFAULT_GATEWAY))
        missing = "Default Gateway is must for VLAN.";
    if (missing == nullptr)
        return NMS_OPERATION_STATUS_SUCCESS;
    snprintf(m_Text, sizeof m_Text, "%s", missing);
    return NMS_OPERATION_STATUS_INVALID_PARAMETER;
}

bool WncCmVlan::IndexChangeRefused(const _mib_vlan_t& request, const _mib_vlan_t& stored) {
    // The index is the module's own: a changed one would leave the index table and the
    // interfaces out of step with the row.
    if (!(request.m_FieldMask & M_VLAN_INDEX) || request.m_Index == stored.m_Index)
        return false;
    snprintf(m_Text, sizeof m_Text, "%s", "VLAN interface index cannot be changed.");
    return true;
}

// ---- the table ----

int WncCmVlan::DeleteVlan(_mib_vlan_t& rec) {
    DownVlan(rec);
    ReleaseVlanIndex(DeleteRow(rec.m_Name, "DeleteVlan", "vlan"));
    return 0;
}

// ---- requests ----

int WncCmVlan::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_vlan_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    const auto bad = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    if (rec.m_Name[0] == '\0')
        return Refuse(msg, hdr, rec, bad, "VLAN name is not valid.");
    if (rec.m_Tag == 0 || rec.m_Tag > kMaxTag)
        return Refuse(msg, hdr, rec, bad, "VLAN tag must be 1 to 4094");
    if (IsVlanTagExist(rec))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_PARM_IN_USE,
                      "VLAN Tag already used by another VLAN");
    if (IsVlanIpAddressExist(rec))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_PARM_IN_USE,
                      "IP Address already used by another VLAN");
    _NmsOperationStatus_t st = CheckInterfaces(rec, false);
    // The gateway is checked after the completeness, below.
    if (st != NMS_OPERATION_STATUS_SUCCESS && st != NMS_OPERATION_STATUS_IP_NOT_IN_SUBNET)
        return Refuse(msg, hdr, rec, st, m_Text);
    m_Text[0] = '\0';
    if (!TakeIndex(rec, GetNextVlanIndex(), M_VLAN_INDEX, "ProcessCreate", "vlan"))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_RESOURCE_ERROR,
                      "Failed to create VLAN: table full");
    uint16_t index = static_cast<uint16_t>(rec.m_Index);
    st = ValidateVlanProfile(rec);
    if (st == NMS_OPERATION_STATUS_SUCCESS)
        st = ValidateDefaultGateway(rec);
    if (st != NMS_OPERATION_STATUS_SUCCESS) {
        ReleaseVlanIndex(index);
        return Refuse(msg, hdr, rec, st, m_Text);
    }
    int r = CreateInDb(rec);
    if (r != 0) {
        ReleaseVlanIndex(index);
        CFG_ERROR("%s - failed to create vlan in db", "ProcessCreate");
        return Refuse(msg, hdr, rec, MapqretToOpStatus(r), "Failed to create VLAN in database");
    }
    if (m_InterfacesUp)
        CreateVlan(rec);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = Reply(msg, hdr, rec);
    Audit(NMS_OPERATION_TYPE_CREATE_RESPONSE, &rec, nullptr);
    return s;
}

int WncCmVlan::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_vlan_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    const auto inUse = NMS_OPERATION_STATUS_PARM_IN_USE;
    if ((rec.m_FieldMask & M_VLAN_TAG) && (rec.m_Tag == 0 || rec.m_Tag > kMaxTag))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "VLAN tag is out of bounds");
    if (rec.m_Tag != 0 && IsVlanTagExist(rec))
        return Refuse(msg, hdr, rec, inUse, "VLAN tag already used by another VLAN");
    if (IsVlanIpAddressExist(rec))
        return Refuse(msg, hdr, rec, inUse, "IP Address already used by another VLAN");
    bool used = IsVlanInUse(rec.m_Name);
    _NmsOperationStatus_t st = CheckInterfaces(rec, true);
    if (st != NMS_OPERATION_STATUS_SUCCESS)
        return Refuse(msg, hdr, rec, st, m_Text);
    _mib_vlan_t old{};
    bool exists = ReadRow(rec.m_Name, old);
    if (exists && !ApplyOwnerRule(rec, old.m_Owner, false, kWho, m_Text, sizeof m_Text))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    if (!exists) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return Reply(msg, hdr, rec);
    }
    if (used) {
        CFG_ERROR("%s - Vlan %s used in ESS or SSL, not allow to modify", "ProcessSet", rec.m_Name);
        return Refuse(msg, hdr, rec, inUse,
                      "VLAN used by either an ESSID, a security rule or the SSL server");
    }
    if (IndexChangeRefused(rec, old))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER, m_Text);
    _mib_vlan_t merged = Merged(old, rec);
    ValidateVlanProfile(merged);
    old.m_FieldMask = 0;  // the take-down of the old values tells the registrar nothing
    if (m_InterfacesUp)
        DownVlan(old);
    UpdateRow(rec);
    if (m_InterfacesUp)
        CreateVlan(merged);
    old.m_FieldMask = kLowWord;
    Audit(NMS_OPERATION_TYPE_SET_REQUEST, &rec, &old);
    return Reply(msg, hdr, rec);
}

int WncCmVlan::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf) {
    _mib_vlan_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
    const auto inUse = NMS_OPERATION_STATUS_PARM_IN_USE;
    if ((rec.m_FieldMask & M_VLAN_TAG) && (rec.m_Tag == 0 || rec.m_Tag > kMaxTag))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "VLAN Tag is out of bounds");
    if (IsVlanTagExist(rec))
        return Refuse(msg, hdr, rec, inUse, "VLAN Tag s already used by another VLAN");
    _mib_vlan_t old{};
    bool exists = ReadRow(rec.m_Name, old);
    if (exists && !ApplyOwnerRule(rec, old.m_Owner, false, kWho, m_Text, sizeof m_Text))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    if (IsVlanIpAddressExist(rec))
        return Refuse(msg, hdr, rec, inUse, "IP Address already used by another VLAN");
    if (IsVlanInUse(rec.m_Name)) {
        CFG_ERROR("%s - Vlan %s used in ESS or SSL, not allow to modify", "ProcessCreateUpdate",
                  rec.m_Name);
        return Refuse(msg, hdr, rec, inUse,
                      "VLAN Name already used by either an ESSID, a Radius  or the SSL server");
    }
    _NmsOperationStatus_t st = CheckInterfaces(rec, false);
    if (st != NMS_OPERATION_STATUS_SUCCESS)
        return Refuse(msg, hdr, rec, st, m_Text);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    if (exists) {
        if (IndexChangeRefused(rec, old))
            return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER, m_Text);
        _mib_vlan_t merged = Merged(old, rec);
        ValidateVlanProfile(merged);
        UpdateRow(rec);
        if (m_InterfacesUp) {
            old.m_FieldMask = 0;
            DownVlan(old);
            CreateVlan(merged);
        }
        old.m_FieldMask = kLowWord;
    } else {
        if (!TakeIndex(rec, GetNextVlanIndex(), M_VLAN_INDEX, "ProcessCreateUpdate", "vlan"))
            return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_RESOURCE_ERROR,
                          "Failed to create VLAN: table full");
        uint16_t index = static_cast<uint16_t>(rec.m_Index);
        st = ValidateVlanProfile(rec);
        if (st != NMS_OPERATION_STATUS_SUCCESS) {
            ReleaseVlanIndex(index);
            return Refuse(msg, hdr, rec, st, m_Text);
        }
        int r = CreateInDb(rec);
        if (r != 0) {
            ReleaseVlanIndex(index);
            return Refuse(msg, hdr, rec, MapqretToOpStatus(r), "");
        }
        if (m_InterfacesUp)
            CreateVlan(rec);
        old = _mib_vlan_t{};
    }
    int s = Reply(msg, hdr, rec);
    Audit(NMS_OPERATION_TYPE_CREATE_UPDATE_RESP, &rec, &old);
    return s;
}

int WncCmVlan::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_vlan_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    // No name names no VLAN: the in-use checks below would match the profiles that have
    // none.
    if (rec.m_Name[0] == '\0')
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "VLAN name is not valid.");
    const auto inUse = NMS_OPERATION_STATUS_PARM_IN_USE;
    if (!WncConfigMgr::Instance()->IsUpgradeInProgress()) {
        if (WncCmEss::Instance()->IsVlanUsed(rec.m_Name)) {
            CFG_ERROR("%s - Vlan %s used in ESS", "ProcessDelete", rec.m_Name);
            return Refuse(msg, hdr, rec, inUse, "This VLAN is still used by an ESSID");
        }
        if (WncCmSecurityRule::Instance()->IsVlanUsed(rec.m_Name)) {
            CFG_ERROR("%s - Vlan %s used in Security Rule", "ProcessDelete", rec.m_Name);
            return Refuse(msg, hdr, rec, inUse, "This VLAN is still used by a security rule");
        }
        if (WncCmRadiusProfile::Instance()->IsVlanUsed(rec.m_Name)) {
            CFG_ERROR("%s - Vlan %s used in Security Profile", "ProcessDelete", rec.m_Name);
            return Refuse(msg, hdr, rec, inUse,
                          "This VLAN is still being used by a security profile");
        }
    }
    return DeleteStored(msg, hdr, rec, [this](_mib_vlan_t& r) { return DeleteVlan(r); });
}

int WncCmVlan::ProcessAction(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    if (hdr.m_TransactionState == 2 && m_InterfacesUp) {
        DownVlans();
        WncCmGRE::Instance()->DownGREs();
        m_InterfacesUp = false;
    } else if (hdr.m_TransactionState == 1 && !m_InterfacesUp) {
        InitVlans();
        WncCmGRE::Instance()->InitGREs();
        m_InterfacesUp = true;
    }
    // The sender hears that the action was taken (every request gets its one answer).
    return SendHeaderAnswer(m_pLocalMailBox, msg, hdr, NMS_OPERATION_STATUS_SUCCESS, kWho);
}

}  // namespace Quor

// The RADIUS server profile module: its requests, the default profile from the controller
// template file, the host routes through VLAN interfaces, and the queries of the modules
// that name profiles.
#include "WncCmRadiusProfile.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "commit_effects.h"
#include "modules/wlan/named_rows.h"
#include "modules/wlan/profile_messages.h"
#include "modules/wlan/vif_script.h"
#include "util/NmsCmdUtils.h"
#include "util/host_interfaces.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char kWho[] = "WncCmRadiusProfile";
const char kRoute[] = "/sbin/route";
constexpr int32_t kNotSet = static_cast<int32_t>(0xFFF50012);
constexpr int32_t kInUse = static_cast<int32_t>(0xFFF50013);
constexpr int32_t kNotRemoved = static_cast<int32_t>(0xFFF5000E);

bool Named(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// A server address no request may name: none, broadcast, a network or broadcast address
// of its subnet's last octet, or the controller's own loopback (127.x.x.x, and the bare
// number 127).
bool BadServerAddress(uint32_t a) {
    uint32_t last = a & 0xFF;
    return a == 0 || a == 0xFFFFFFFFu || last == 0 || last == 0xFF || (a >> 24) == 127 || a == 127;
}

// The record with the changes of request laid over it.
_mib_radius_profile_t Effective(const _mib_radius_profile_t& stored,
                                const _mib_radius_profile_t& request) {
    _mib_radius_profile_t e = stored;
    nms_msg_radius_profile_update(&request, &e);
    return e;
}

const char* Text(const char* s) {
    return s != nullptr ? s : "";
}

}  // namespace

WncCmRadiusProfile* WncCmRadiusProfile::Instance() {
    static WncCmRadiusProfile instance;
    return &instance;
}

int WncCmRadiusProfile::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncCmRadiusProfile::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    for (int16_t mbx : {MBX_8021X, MBX_SNMP})
        for (auto op : {NMS_OPERATION_TYPE_CREATE_NOTIF, NMS_OPERATION_TYPE_DELETE_NOTIF,
                        NMS_OPERATION_TYPE_AVC_NOTIF})
            RegisterForUpdate(0, 0, static_cast<unsigned short>(mbx), NMS_CLASS_TYPE_RADIUS_PROFILE,
                              op, ~uint64_t{0}, false);
    NosRadiusProfileAction act;
    bool empty = act.FetchAllForUpdate() <= 0;
    Nos::instance().CommitOrReport();
    WncCmWncVars* vars = WncCmWncVars::Instance();
    uint32_t ip = vars->GetRadiusIp();
    if (empty && ip == 0) {
        // A template file without a RADIUS server gives no default profile.
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmRadiusProfile::%s -> no RADIUS_IP, no default profile",
                  "Init");
    } else if (empty) {
        uint32_t port = vars->GetRadiusPort();
        const char* secret = vars->GetRadiusSecret();
        std::string kept = Text(secret);
        int r =
            CreateRadiusProfile("default", ip, port, secret ? kept.c_str() : nullptr, nullptr,
                                RADIUS_MAC_DELIMITER_HYPHEN, RADIUS_PASSWORD_TYPE_SHARED_SECRET);
        if (r != 0)
            CFG_TRACE(NMS_CONFIGMGR_TRFLG,
                      "WncCmRadiusProfile::%s -> no default profile created. RetCode = %x", "Init",
                      static_cast<unsigned>(r));
    }
    return 0;
}

// ---- owned copies and queries ----

// The four strings of a profile record.
#define QUOR_RADIUS_TEXTS                                                                  \
    {                                                                                      \
        offsetof(_mib_radius_profile_t, m_Name), offsetof(_mib_radius_profile_t, m_Descr), \
            offsetof(_mib_radius_profile_t, m_RadiusVlanName),                             \
            offsetof(_mib_radius_profile_t, m_RadiusSecret)                                \
    }

int WncCmRadiusProfile::MakeCopy(_mib_radius_profile_t& rec) {
    return MakeStringAttrCopies(&rec, QUOR_RADIUS_TEXTS);
}

void WncCmRadiusProfile::DeallocateEntry(_mib_radius_profile_t& rec) {
    FreeStringAttrs(&rec, QUOR_RADIUS_TEXTS);
}

int WncCmRadiusProfile::GetRadiusProfile(const char* name, _mib_radius_profile_t& out) {
    if (!Named(name))
        return QRET_NOT_INIT;
    NosRadiusProfileAction act;
    act.SetSearchKey(name);
    if (act.Fetch() <= 0 || act.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmRadiusProfile::%s -> Can't find the profile %s from database",
                  "GetRadiusProfile", name);
        return QRET_NO_ENTRY;
    }
    out = _mib_radius_profile_t{};
    act.GetFirst()->CopyTo(out);
    int r = MakeCopy(out);
    Nos::instance().EndRead();
    if (r != 0)
        DeallocateEntry(out);
    return r;
}

bool WncCmRadiusProfile::ValidateOwner(const char* name, NmsProfileOwner_t owner) {
    if (name == nullptr)
        return false;
    NosRadiusProfileAction act;
    act.SetSearchKey(name);
    bool ok = act.Fetch() > 0 && act.GetFirst() != nullptr &&
              act.GetFirst()->GetOwner() == static_cast<int32_t>(owner);
    Nos::instance().EndRead();
    return ok;
}

bool WncCmRadiusProfile::ValidateOwner(_mib_radius_profile_t& rec, NmsProfileOwner_t stored) {
    return ApplyOwnerRule(rec, stored, false, kWho, m_Text, sizeof m_Text);
}

bool WncCmRadiusProfile::IsVlanUsed(const char* vlanName) {
    return vlanName != nullptr && AnyRow<NosRadiusProfileAction>([&](const NosRadiusProfile& r) {
               return SameName(r.GetVlanName(), vlanName);
           });
}

bool WncCmRadiusProfile::Exists(const char* name) {
    if (name == nullptr)
        return false;
    NosRadiusProfileAction act;
    act.SetSearchKey(name);
    bool found = act.Fetch() > 0;
    Nos::instance().EndRead();
    return found;
}

// ---- host routes ----

int WncCmRadiusProfile::RouteTag(const char* vlanName) {
    return Named(vlanName) ? static_cast<int>(WncCmVlan::Instance()->GetTagByName(vlanName)) : 0;
}

namespace {

// Runs "/sbin/route add|del -net <address> netmask 255.255.255.255 dev quor.<tag>" when
// the VLAN's interface exists; its exit status is not looked at.
void RunRouteNow(const char* verb, int tag, int address) {
    std::string dev = "quor." + std::to_string(tag);
    unsigned index = NmsIfIo::GetIfIndex(dev.c_str());
    if (index == 0 || static_cast<int>(index) == NmsIfIo::kRequestFailed)
        return;
    std::string net = VifAddressText(static_cast<uint32_t>(address));
    const char* const argv[] = {kRoute,      verb,        "-net",
                                net.c_str(), "netmask",   "255.255.255.255",
                                "dev",       dev.c_str(), nullptr};
    NmsOutput out;
    NmsForkExecWait(out, kRoute, argv, nullptr);
}

// A route changes with its profile's row: once the change is stored, never for one undone.
void RunRoute(const char* verb, int tag, int address) {
    AfterCommit([=] { RunRouteNow(verb, tag, address); });
}

}  // namespace

int WncCmRadiusProfile::AddVlanRoute(int tag, int address) {
    if (tag < 1) {
        CFG_ERROR("WncCmRadiusProfile::%s -> Invalid parameter passing", "AddVlanRoute");
        return QRET_INVALID_PARAM;
    }
    RunRoute("add", tag, address);
    return 0;
}

void WncCmRadiusProfile::DeleteVlanRoute(int tag, int address) {
    if (tag >= 1)
        RunRoute("del", tag, address);
}

int WncCmRadiusProfile::AddVlanRoute(const char* name) {
    if (!Named(name)) {
        CFG_ERROR("WncCmRadiusProfile::%s -> Invalid parameter passing", "AddVlanRoute");
        return QRET_INVALID_PARAM;
    }
    _mib_radius_profile_t rec;
    int r = GetRadiusProfile(name, rec);
    if (r != 0)
        return r;
    int tag = RouteTag(rec.m_RadiusVlanName);
    if (tag != 0)
        r = AddVlanRoute(tag, static_cast<int>(rec.m_RadiusIp));
    DeallocateEntry(rec);
    return r;
}

void WncCmRadiusProfile::DeleteVlanRoute(const char* name) {
    if (!Named(name)) {
        CFG_ERROR("WncCmRadiusProfile::%s -> Invalid parameter passing", "DeleteVlanRoute");
        return;
    }
    _mib_radius_profile_t rec;
    if (GetRadiusProfile(name, rec) != 0)
        return;
    DeleteVlanRoute(RouteTag(rec.m_RadiusVlanName), static_cast<int>(rec.m_RadiusIp));
    DeallocateEntry(rec);
}

// ---- the table ----

int WncCmRadiusProfile::CreateRadiusProfile(const char* name, uint32_t address, uint32_t port,
                                            const char* secret, const char* vlanName,
                                            NmsRadiusMacDelimiter_t delimiter,
                                            NmsRadiusPasswordType_t passwordType) {
    if (!Named(name) || secret == nullptr || address == 0 || address == 0xFFFFFFFFu ||
        (address >> 24) == 127) {
        CFG_ERROR("WncCmRadiusProfile::%s -> Invalid input", "CreateRadiusProfile");
        return QRET_NOT_INIT;
    }
    _mib_radius_profile_t rec{};
    rec.m_FieldMask = M_RADIUS_PROFILE_NAME | M_RADIUS_PROFILE_RADIUS_IP |
                      M_RADIUS_PROFILE_RADIUS_SECRET | M_RADIUS_PROFILE_RADIUS_PORT |
                      M_RADIUS_PROFILE_RADIUS_MAC_DELIMITER | M_RADIUS_PROFILE_RADIUS_PASSWORD_TYPE;
    rec.m_Name = name;
    rec.m_RadiusIp = address;
    rec.m_RadiusPort = port;
    rec.m_RadiusSecret = secret;
    rec.m_RadiusMacDelimiter = delimiter;
    rec.m_RadiusPasswordType = passwordType;
    rec.m_Owner = PROFILE_OWNER_CONTROLLER;
    if (Named(vlanName)) {
        uint32_t tag = WncCmVlan::Instance()->GetTagByName(vlanName);
        if (tag == 0)
            return QRET_INVALID_PARAM;
        rec.m_RadiusVlanName = vlanName;
        rec.m_RadiusVlanTag = static_cast<uint8_t>(tag);
        rec.m_FieldMask |= M_RADIUS_PROFILE_RADIUS_VLAN_NAME | M_RADIUS_PROFILE_RADIUS_VLAN_TAG;
    }
    return CreateInDb(rec);
}

int WncCmRadiusProfile::CreateInDb(_mib_radius_profile_t& rec) {
    return InsertNamedRow<NosRadiusProfileAction>(rec);
}

int WncCmRadiusProfile::DeleteInDb(_mib_radius_profile_t& rec) {
    _mib_radius_profile_t stored;
    int r = GetRadiusProfile(rec.m_Name, stored);
    if (r != 0)
        return r;
    if (DeleteNamedRow<NosRadiusProfileAction>(stored.m_Name) <= 0) {
        DeallocateEntry(stored);
        return kNotRemoved;
    }
    rec = stored;  // the caller releases the owned strings
    return 0;
}

int WncCmRadiusProfile::ValidateRadiusServerInfo(const _mib_radius_profile_t& rec,
                                                 const _mib_radius_profile_t* stored,
                                                 const char*& text) {
    text = "";
    uint32_t ip = stored ? stored->m_RadiusIp : 0;
    uint32_t port = stored ? stored->m_RadiusPort : 0;
    const char* secret = stored ? stored->m_RadiusSecret : nullptr;
    if (rec.m_FieldMask & M_RADIUS_PROFILE_RADIUS_IP) {
        if (BadServerAddress(rec.m_RadiusIp))
            return QRET_INVALID_PARAM;
        ip = rec.m_RadiusIp;
    }
    if (rec.m_FieldMask & M_RADIUS_PROFILE_RADIUS_PORT)
        port = rec.m_RadiusPort;
    if (ip == 0) {
        text = "Error: Radius IP not set yet";
        return kNotSet;
    }
    uint16_t p = static_cast<uint16_t>(port);
    if (p == 0) {
        text = "Error: Radius port not set yet";
        return kNotSet;
    }
    if (p < 1024) {
        text = "Error: Radius Port must be between 1024 and 65535";
        return QRET_INVALID_PARAM;
    }
    if (rec.m_FieldMask & M_RADIUS_PROFILE_RADIUS_SECRET) {
        if (!Named(rec.m_RadiusSecret)) {
            text = "Error: Radius secret cannot be an empty string";
            return QRET_INVALID_PARAM;
        }
        secret = rec.m_RadiusSecret;
    }
    if (!Named(secret)) {
        text = "Error: Radius secret is not set yet";
        return kNotSet;
    }
    return 0;
}

// ---- messages ----

void WncCmRadiusProfile::Dump(const _mib_radius_profile_t& r) {
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
              "WncCmRadiusProfile::%s -> mask %llx name '%s' descr '%s' ip %s port %u secret "
              "(%zu characters) vlan '%s' tag %u delimiter %d password type %d owner %d",
              "Dump", static_cast<unsigned long long>(r.m_FieldMask), Text(r.m_Name),
              Text(r.m_Descr), VifAddressText(r.m_RadiusIp).c_str(), r.m_RadiusPort,
              strlen(Text(r.m_RadiusSecret)), Text(r.m_RadiusVlanName), r.m_RadiusVlanTag,
              static_cast<int>(r.m_RadiusMacDelimiter), static_cast<int>(r.m_RadiusPasswordType),
              static_cast<int>(r.m_Owner));
}

bool WncCmRadiusProfile::ReadRequest(_nms_buffer_t& buf, _mib_radius_profile_t& rec) {
    rec = _mib_radius_profile_t{};
    nms_msg_radius_profile_read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return false;
    m_Text[0] = '\0';
    Dump(rec);
    return true;
}

int WncCmRadiusProfile::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  const _mib_radius_profile_t& rec) {
    return SendProfileReply<_mib_radius_profile_t>(
        *this, msg, hdr, rec, &nms_msg_radius_profile_write, [](_mib_radius_profile_t& out) {
            out.m_RadiusSecret = nullptr;
            out.m_FieldMask &= ~uint64_t{M_RADIUS_PROFILE_RADIUS_SECRET};
        });
}

int WncCmRadiusProfile::Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                               const _mib_radius_profile_t& rec, int code, const char* text) {
    if (text != m_Text)
        snprintf(m_Text, sizeof m_Text, "%s", Text(text));
    SetRefusal(hdr, code < 0 ? MapqretToOpStatus(code) : static_cast<_NmsOperationStatus_t>(code),
               m_Text);
    return SendReply(msg, hdr, rec);
}

int WncCmRadiusProfile::SendNotification(const _mib_radius_profile_t& rec, _NmsOperationType_t op) {
    return SendRecordNotification(*this, NMS_CLASS_TYPE_RADIUS_PROFILE, op, rec,
                                  &nms_msg_radius_profile_write, kWho);
}

// ---- requests ----

int WncCmRadiusProfile::CreateEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _mib_radius_profile_t& rec) {
    // An empty name would be stored and then fail only at the route: refused first.
    if (!Named(rec.m_Name))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "Error: Radius profile name is not valid.");
    const char* text = "";
    int r = ValidateRadiusServerInfo(rec, nullptr, text);
    if (r != 0) {
        CFG_ERROR("WncCmRadiusProfile::%s - radius server not set properly", "CreateEntry");
        return Refuse(msg, hdr, rec, r, text);
    }
    if (rec.m_FieldMask & M_RADIUS_PROFILE_RADIUS_VLAN_NAME) {
        if (Named(rec.m_RadiusVlanName)) {
            uint32_t tag = WncCmVlan::Instance()->GetTagByName(rec.m_RadiusVlanName);
            if (tag == 0)
                return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                              "Error: Vlan has not been configured.");
            rec.m_RadiusVlanTag = static_cast<uint8_t>(tag);
        }
        rec.m_FieldMask |= M_RADIUS_PROFILE_RADIUS_VLAN_TAG;
    }
    if (!(rec.m_FieldMask & M_RADIUS_PROFILE_RADIUS_PASSWORD_TYPE)) {
        rec.m_RadiusPasswordType = RADIUS_PASSWORD_TYPE_SHARED_SECRET;
        rec.m_FieldMask |= M_RADIUS_PROFILE_RADIUS_PASSWORD_TYPE;
    }
    r = CreateInDb(rec);
    if (r != 0) {
        CFG_ERROR("%s - failed to create RADIUS profile in db", "CreateEntry");
        return Refuse(msg, hdr, rec, r, "");
    }
    r = AddVlanRoute(rec.m_Name);
    if (r != 0) {
        _mib_radius_profile_t gone = rec;
        if (DeleteInDb(gone) == 0)
            DeallocateEntry(gone);
        return Refuse(msg, hdr, rec, r, "");
    }
    SendNotification(rec, NMS_OPERATION_TYPE_CREATE_NOTIF);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = SendReply(msg, hdr, rec);
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_RADIUS_PROFILE, hdr.m_OperationType, &rec, nullptr);
    return s;
}

int WncCmRadiusProfile::UpdateEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _mib_radius_profile_t& rec) {
    _mib_radius_profile_t old{};
    int r = Named(rec.m_Name) ? GetRadiusProfile(rec.m_Name, old) : QRET_NO_ENTRY;
    bool found = r == 0;
    if (r != 0 && r != QRET_NO_ENTRY && r != QRET_NOT_INIT)
        return r;  // no memory for the old record's copy
    if (found && !ValidateOwner(rec, old.m_Owner)) {
        DeallocateEntry(old);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    }
    const char* text = "";
    r = ValidateRadiusServerInfo(rec, found ? &old : nullptr, text);
    if (r != 0) {
        DeallocateEntry(old);
        CFG_ERROR("WncCmRadiusProfile::%s - radius server not set properly", "UpdateEntry");
        return Refuse(msg, hdr, rec, r, text);
    }
    if ((rec.m_FieldMask & M_RADIUS_PROFILE_RADIUS_VLAN_NAME) && Named(rec.m_RadiusVlanName)) {
        uint32_t tag = WncCmVlan::Instance()->GetTagByName(rec.m_RadiusVlanName);
        if (tag == 0) {
            DeallocateEntry(old);
            return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          "Error: The VLAN has not been configured.");
        }
        rec.m_RadiusVlanTag = static_cast<uint8_t>(tag);
        rec.m_FieldMask |= M_RADIUS_PROFILE_RADIUS_VLAN_TAG;
    }
    if (!found) {
        CFG_ERROR("WncCmRadiusProfile::%s - can't find profile %s from DB", "UpdateEntry",
                  Text(rec.m_Name));
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_DB_FAILED, "");
    }
    // The route follows the values the profile will have: the stored ones with the
    // request's masked fields laid over them.
    _mib_radius_profile_t now = Effective(old, rec);
    bool moved = !SameName(Text(now.m_RadiusVlanName), Text(old.m_RadiusVlanName)) ||
                 now.m_RadiusIp != old.m_RadiusIp;
    if (moved)
        DeleteVlanRoute(RouteTag(old.m_RadiusVlanName), static_cast<int>(old.m_RadiusIp));
    if (!UpdateNamedRow<NosRadiusProfileAction>(rec)) {
        DeallocateEntry(old);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_DB_FAILED, "");
    }
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_RADIUS_PROFILE, NMS_OPERATION_TYPE_SET_REQUEST, &rec,
                         &old);
    int tag = RouteTag(now.m_RadiusVlanName);
    if (tag != 0)
        AddVlanRoute(tag, static_cast<int>(now.m_RadiusIp));
    DeallocateEntry(old);
    WncCmSslVars::Instance()->NotifySslRadiusInfoChanges(rec);
    WncCmSecurityProfile::Instance()->NotifyRadiusInfoChanges(rec);
    WncCmAcl::Instance()->NotifyRadiusInfoChanges(rec);
    WncCmEss::Instance()->NotifyRadiusInfoChanges(rec);
    SendNotification(rec, NMS_OPERATION_TYPE_AVC_NOTIF);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return SendReply(msg, hdr, rec);
}

int WncCmRadiusProfile::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    _mib_radius_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    return CreateEntry(hdr, msg, rec);
}

int WncCmRadiusProfile::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf) {
    _mib_radius_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    return UpdateEntry(hdr, msg, rec);
}

int WncCmRadiusProfile::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                            _nms_buffer_t& buf) {
    _mib_radius_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    return Exists(rec.m_Name) ? UpdateEntry(hdr, msg, rec) : CreateEntry(hdr, msg, rec);
}

int WncCmRadiusProfile::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    _mib_radius_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    _mib_radius_profile_t stored;
    if (!Named(rec.m_Name) || GetRadiusProfile(rec.m_Name, stored) != 0) {
        CFG_ERROR("WncCmRadiusProfile::%s -> Radius profile %s does not exist", "ProcessDelete",
                  Text(rec.m_Name));
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    }
    NmsProfileOwner_t owner = stored.m_Owner;
    DeallocateEntry(stored);
    if (!ApplyOwnerRule(rec, owner, true, kWho, m_Text, sizeof m_Text))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    if (!WncConfigMgr::Instance()->IsUpgradeInProgress() &&
        (WncCmSecurityProfile::Instance()->IsRadiusProfileUsed(rec.m_Name) ||
         WncCmSslVars::Instance()->IsRadiusProfileUsed(rec.m_Name) ||
         WncCmEss::Instance()->IsRadiusProfileUsed(rec.m_Name) ||
         WncCmAcl::Instance()->IsRadiusProfileUsed(rec.m_Name)))
        return Refuse(msg, hdr, rec, kInUse,
                      "Error: The radius server profile is being used by the other configuration "
                      "components. No delete allow.");
    DeleteVlanRoute(rec.m_Name);
    int r = DeleteInDb(rec);
    bool owned = r == 0;
    if (owned)
        SendNotification(rec, NMS_OPERATION_TYPE_DELETE_NOTIF);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = SendReply(msg, hdr, rec);
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_RADIUS_PROFILE, hdr.m_OperationType, &rec, nullptr);
    if (owned)
        DeallocateEntry(rec);
    return s;
}

int WncCmRadiusProfile::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf) {
    _mib_radius_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    _mib_radius_profile_t stored;
    if (!Named(rec.m_Name) || GetRadiusProfile(rec.m_Name, stored) != 0)
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = SendReply(msg, hdr, stored);
    DeallocateEntry(stored);
    return s;
}

int WncCmRadiusProfile::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t&) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_MoreFlag = 0;
    hdr.pm_ErrorDescr = nullptr;
    NosRadiusProfileAction act;
    int n = act.FetchAll();
    int r = 0;
    if (n <= 0) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        _mib_radius_profile_t empty{};
        r = SendReply(msg, hdr, empty);
    } else {
        hdr.m_TotalRecords = static_cast<uint32_t>(n);
        int i = 0;
        for (NosRadiusProfile* row = act.GetFirst(); row != nullptr; row = act.GetNext(), ++i) {
            _mib_radius_profile_t rec{};
            row->CopyTo(rec);
            hdr.m_MoreFlag = i + 1 < n ? 1 : 0;
            r = SendReply(msg, hdr, rec);
            if (r != 0) {
                CFG_ERROR("WncCmRadiusProfile::%s -> Faled to send reply. RetCode = %d",
                          "ProcessGetAll", r);
                break;
            }
        }
    }
    Nos::instance().EndRead();
    return r;
}

}  // namespace Quor

// The security-profile module: the default profile, the requests, the notifications to
// the module's observers, the RADIUS server fields taken from the RADIUS profiles, and the
// queries of the other modules.
#include "WncCmSecurityProfile.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "named_rows.h"
#include "profile_messages.h"
#include "security_profile_fields.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace SecProfile;

namespace {

const char kWho[] = "WncCmSecurityProfile";

// The nine strings a copy of a profile owns (the rule name is a command, never stored).
#define QUOR_SECPROF_TEXTS                                                   \
    {                                                                        \
        offsetof(_mib_security_profile_t, m_Name),                           \
            offsetof(_mib_security_profile_t, m_PrimaryRadiusProfileName),   \
            offsetof(_mib_security_profile_t, m_SecondaryRadiusProfileName), \
            offsetof(_mib_security_profile_t, m_PrimaryRadiusSecret),        \
            offsetof(_mib_security_profile_t, m_SecondaryRadiusSecret),      \
            offsetof(_mib_security_profile_t, m_PrimaryRadiusVlanName),      \
            offsetof(_mib_security_profile_t, m_SecondaryRadiusVlanName),    \
            offsetof(_mib_security_profile_t, m_FirewallFilterId),           \
            offsetof(_mib_security_profile_t, m_PassthroughFirewallFilterId) \
    }

// The observers of Init: mailbox and the masks of CREATE-NOTIF, DELETE-NOTIF and
// AVC-NOTIF (0: not registered for that operation).
constexpr ObserverMasks kObservers[] = {
    {MBX_WNCREG, kAllBits, kAllBits, M_SECURITY_PROFILE_CaptivePortalEnabled},
    {MBX_8021X, M_SECURITY_PROFILE_Name, M_SECURITY_PROFILE_Name, kAllBits},
    {MBX_SNMP, kAllBits, kAllBits, kAllBits},
    {120, 0, 0,
     M_SECURITY_PROFILE_FirewallCapability | M_SECURITY_PROFILE_FirewallFilterId |
         M_SECURITY_PROFILE_PassthroughFirewallFilterId},
};

// Exactly one (or none) of the nine layer-2 mode bits.
bool ValidateL2SecurityMode(uint32_t modes) {
    return __builtin_popcount(modes & kL2Modes) <= 1;
}

// True when the stored profile of that name exists; its owner in owner.
bool StoredOwner(const char* name, NmsProfileOwner_t& owner) {
    if (name == nullptr)
        return false;
    NosSecurityProfileAction act;
    act.SetSearchKey(name);
    bool found = act.Fetch() > 0 && act.GetFirst() != nullptr;
    if (found)
        owner = static_cast<NmsProfileOwner_t>(act.GetFirst()->GetOwner());
    Nos::instance().EndRead();
    return found;
}

// Counts the rows for which pred holds.
template <class Pred>
int CountRows(Pred pred) {
    NosSecurityProfileAction act;
    int n = 0;
    if (act.FetchAll() > 0)
        for (NosSecurityProfile* r = act.GetFirst(); r != nullptr; r = act.GetNext())
            n += pred(*r) ? 1 : 0;
    Nos::instance().EndRead();
    return n;
}

bool SameKey(const NmsByteArray_t& a, const NmsByteArray_t& b) {
    return a.m_Length == b.m_Length && memcmp(a.m_Buf, b.m_Buf, a.m_Length) == 0;
}

}  // namespace

WncCmSecurityProfile* WncCmSecurityProfile::Instance() {
    static WncCmSecurityProfile instance;
    return &instance;
}

int WncCmSecurityProfile::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncCmSecurityProfile::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    RegisterObservers(*this, NMS_CLASS_TYPE_SECURITY_PROFILE, kObservers,
                      sizeof kObservers / sizeof kObservers[0]);
    NosSecurityProfileAction act;
    bool empty = act.FetchAll() <= 0;
    Nos::instance().EndRead();
    if (empty) {
        int r = CreateDefaultProfile();
        if (r != 0) {
            CFG_ERROR("WncCmSecurityProfile::%s - Failed to create default security profile",
                      "Init");
            return r;
        }
    }
    // The host routes to the RADIUS servers the profiles name.
    std::vector<std::string> names;
    if (act.FetchAll() > 0)
        for (NosSecurityProfile* r = act.GetFirst(); r != nullptr; r = act.GetNext())
            for (const char* n : {r->m_PrimaryRadiusProfileName, r->m_SecondaryRadiusProfileName})
                if (Named(n))
                    names.emplace_back(n);
    Nos::instance().EndRead();
    for (const std::string& n : names)
        WncCmRadiusProfile::Instance()->AddVlanRoute(n.c_str());
    return 0;
}

int WncCmSecurityProfile::CreateDefaultProfile() {
    _mib_security_profile_t p{};
    p.m_Name = "default";
    p.m_L2ModesAllowed = L2_SECURITY_MODE_OPEN;
    p.m_PrivacyBit = PRIVACY_BIT_AUTO;
    p.m_CypherSuites = CYPHER_NONE;
    p.m_AuthenticationSuites = 1;
    _mib_radius_profile_t radius{};
    // Without a RADIUS profile "default" the primary server stays disabled.
    WncCmRadiusProfile* profiles = WncCmRadiusProfile::Instance();
    bool withRadius =
        profiles->Exists("default") && profiles->GetRadiusProfile("default", radius) == 0;
    if (withRadius) {
        p.m_PrimaryRadiusProfileName = radius.m_Name;
        PutServer(p, kPrimary,
                  ServerOf(radius, radius.m_RadiusSecret, radius.m_RadiusVlanName,
                           radius.m_RadiusVlanTag));
    }
    p.m_StaticWepKeyPos = 1;
    p.m_BeAuthSuppTimeout = 30;
    p.m_BeAuthServerTimeout = 30;
    p.m_BeAuthMaxReq = 4;
    p.m_AuthPaeReAuthMax = 4;
    p.m_AuthPaeTxPeriod = 30;
    p.m_FirewallFilterId = "";
    p.m_PassthroughFirewallFilterId = "";
    p.m_PMKcaching = NMS_ON;
    p.m_EnablePmkCaching = NMS_ON;
    p.m_FieldMask = kAllBits;
    int r = InsertNamedRow<NosSecurityProfileAction>(p);
    if (withRadius)
        WncCmRadiusProfile::DeallocateEntry(radius);
    return r;
}

// ---- owned copies and queries ----

int WncCmSecurityProfile::MakeCopy(_mib_security_profile_t& rec) {
    return MakeStringAttrCopies(&rec, QUOR_SECPROF_TEXTS);
}

void WncCmSecurityProfile::DeallocateEntry(_mib_security_profile_t& rec) {
    FreeStringAttrs(&rec, QUOR_SECPROF_TEXTS);
}

bool WncCmSecurityProfile::Exists(const char* name) {
    NmsProfileOwner_t owner;
    return StoredOwner(name, owner);
}

bool WncCmSecurityProfile::ValidateOwner(const char* name, NmsProfileOwner_t owner) {
    NmsProfileOwner_t stored;
    return StoredOwner(name, stored) && stored == owner;
}

bool WncCmSecurityProfile::ValidateOwner(_mib_security_profile_t& rec, NmsProfileOwner_t stored) {
    return ApplyOwnerRule(rec, stored, false, kWho, m_Text, sizeof m_Text);
}

int WncCmSecurityProfile::GetSecProfile(const char* name, _mib_security_profile_t& rec) {
    static const char* kFn = "GetSecProfile";
    if (name == nullptr) {
        CFG_ERROR("WncCmSecurityProfile::%s -> pProfileName == NULL", kFn);
        return QRET_NOT_INIT;
    }
    NosSecurityProfileAction act;
    act.SetSearchKey(name);
    if (act.Fetch() <= 0 || act.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmSecurityProfile::%s -> Can't find the profile %s from database", kFn, name);
        return QRET_NO_ENTRY;
    }
    rec = _mib_security_profile_t{};
    act.GetFirst()->CopyTo(rec);
    int r = MakeCopy(rec);
    Nos::instance().EndRead();
    if (r != 0) {
        DeallocateEntry(rec);
        CFG_ERROR("WncCmSecurityProfile::%s -> MakeCopy failed", kFn);
        return r;
    }
    FillInRadiusInfo(rec);
    return 0;
}

void WncCmSecurityProfile::FillInRadiusInfo(_mib_security_profile_t& rec) {
    for (int side : {kPrimary, kSecondary}) {
        _mib_radius_profile_t radius{};
        const char* name = RadiusName(rec, side);
        if (name == nullptr || WncCmRadiusProfile::Instance()->GetRadiusProfile(name, radius) != 0)
            continue;
        ServerBlock b = GetServer(rec, side);
        b.enabled = NMS_ON;
        b.ip = radius.m_RadiusIp;
        b.port = radius.m_RadiusPort;
        uint64_t bits =
            ServerBit(side, kEnabledBit) | ServerBit(side, kIpBit) | ServerBit(side, kPortBit);
        // The record owns its strings: the RADIUS copy's texts move into it.
        if (Named(radius.m_RadiusSecret) && b.secret == nullptr) {
            b.secret = radius.m_RadiusSecret;
            radius.m_RadiusSecret = nullptr;
            bits |= ServerBit(side, kSecretBit);
        }
        if (Named(radius.m_RadiusVlanName) && b.vlan == nullptr) {
            b.vlan = radius.m_RadiusVlanName;
            b.tag = radius.m_RadiusVlanTag;
            radius.m_RadiusVlanName = nullptr;
            bits |= ServerBit(side, kTagBit) | ServerBit(side, kVlanBit);
        }
        PutServer(rec, side, b);
        rec.m_FieldMask |= bits;
        WncCmRadiusProfile::DeallocateEntry(radius);
    }
}

bool WncCmSecurityProfile::IsRadiusProfileUsed(const char* name) {
    if (name == nullptr) {
        CFG_ERROR("WncCmSecurityProfile::%s -> Input parameter pProfileName == NULL",
                  "IsRadiusProfileUsed");
        return false;
    }
    auto same = [&](const char* text) { return text != nullptr && strcasecmp(text, name) == 0; };
    return AnyRow<NosSecurityProfileAction>([&](const NosSecurityProfile& r) {
        return same(r.m_PrimaryRadiusProfileName) || same(r.m_SecondaryRadiusProfileName);
    });
}

void WncCmSecurityProfile::NotifyRadiusInfoChanges(const _mib_radius_profile_t& radius) {
    if (radius.m_Name == nullptr)
        return;
    std::vector<_mib_security_profile_t> rows;
    NosSecurityProfileAction act;
    if (act.FetchAll() > 0)
        for (NosSecurityProfile* r = act.GetFirst(); r != nullptr; r = act.GetNext()) {
            _mib_security_profile_t rec{};
            r->CopyTo(rec);
            if (MakeCopy(rec) != 0) {
                DeallocateEntry(rec);
                continue;
            }
            rows.push_back(rec);
        }
    Nos::instance().EndRead();
    for (_mib_security_profile_t& rec : rows) {
        rec.m_FieldMask = 0;
        // The server texts point into the RADIUS record while it is sent; the copy's own
        // are put back to be freed with it.
        ServerBlock own[2] = {GetServer(rec, kPrimary), GetServer(rec, kSecondary)};
        for (int side : {kPrimary, kSecondary}) {
            if (!SameName(RadiusName(rec, side), radius.m_Name))
                continue;
            ServerBlock b = ServerOf(radius, radius.m_RadiusSecret, radius.m_RadiusVlanName,
                                     radius.m_RadiusVlanTag);
            if (!Named(b.vlan)) {
                b.vlan = own[side].vlan;
                b.tag = own[side].tag;
            }
            PutServer(rec, side, b);
            rec.m_FieldMask |= M_SECURITY_PROFILE_Name | ServerBits(side, Named(b.vlan));
        }
        if (rec.m_FieldMask != 0)
            SendAvcNotification(rec, false);
        PutServer(rec, kPrimary, own[kPrimary]);
        PutServer(rec, kSecondary, own[kSecondary]);
        DeallocateEntry(rec);
    }
}

bool WncCmSecurityProfile::IsExternalAuthMethodConfigured() {
    return AnyRow<NosSecurityProfileAction>([](const NosSecurityProfile& r) {
        return r.m_CaptivePortalAuthenticationMethod == CAPTIVE_PORTAL_AUTH_METHOD_EXTERNAL;
    });
}

bool WncCmSecurityProfile::IsCaptivePortalEnabled(const char* name) {
    if (name == nullptr)
        return false;
    NosSecurityProfileAction act;
    act.SetSearchKey(name);
    bool on = act.Fetch() > 0 && act.GetFirst() != nullptr &&
              act.GetFirst()->m_CaptivePortalEnabled != CAPTIVE_PORTAL_DISABLED;
    Nos::instance().EndRead();
    return on;
}

int WncCmSecurityProfile::GetStaticWepProfileCount() {
    return CountRows(
        [](const NosSecurityProfile& r) { return r.m_L2ModesAllowed == L2_SECURITY_MODE_SWK; });
}

int WncCmSecurityProfile::ValidateKeyIndex(int index) {
    bool used = AnyRow<NosSecurityProfileAction>([&](const NosSecurityProfile& r) {
        return r.m_L2ModesAllowed == L2_SECURITY_MODE_SWK && r.m_StaticWepKeyIndex == index;
    });
    return used ? QRET_INVALID_PARAM : 0;
}

// ---- messages ----

void WncCmSecurityProfile::Dump(const _mib_security_profile_t& r) {
    if (!mtrflag(&NMS_CONFIGMGR_INOUT_TRFLG, 0))
        return;
    // Secrets are shown by their lengths only.
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
              "WncCmSecurityProfile::%s -> mask %llx name '%s' l2 %u privacy %d cypher %u auth %u "
              "owner %d",
              "Dump", static_cast<unsigned long long>(r.m_FieldMask), Text(r.m_Name),
              r.m_L2ModesAllowed, static_cast<int>(r.m_PrivacyBit), r.m_CypherSuites,
              r.m_AuthenticationSuites, static_cast<int>(r.m_Owner));
    for (int side : {kPrimary, kSecondary}) {
        ServerBlock b = GetServer(r, side);
        CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
                  "   %s radius '%s' enabled %d ip %08x port %u secret (%zu characters) vlan '%s' "
                  "tag %u",
                  side == kPrimary ? "primary" : "secondary", Text(RadiusName(r, side)),
                  static_cast<int>(b.enabled), b.ip, b.port, strlen(Text(b.secret)), Text(b.vlan),
                  b.tag);
    }
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
              "   wep key (%u bytes) index %u rekey %u mcast rekey %d captive portal %d method %d "
              "8021x initiation %d shared auth %d fast handoff %d rule deleted '%s'",
              r.m_StaticWepKey.m_Length, r.m_StaticWepKeyPos, r.m_ReKeyPeriod,
              static_cast<int>(r.m_MulticastReKeyEnabled),
              static_cast<int>(r.m_CaptivePortalEnabled),
              static_cast<int>(r.m_CaptivePortalAuthenticationMethod),
              static_cast<int>(r.m_NetworkInitiation8021x), static_cast<int>(r.m_SharedAuthEnabled),
              static_cast<int>(r.m_FastHandoffEnabled), Text(r.m_RuleNameDeleted));
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
              "   psk (%u bytes) group key %u pmk caching %d kddi %d timeouts %u/%u retries %u/%u "
              "tx period %u reauth %d mac filtering %d firewall %d '%s' passthrough '%s' logging "
              "%d pmk %d version %u",
              r.m_PskKey.m_Length, r.m_GroupKeyInterval, static_cast<int>(r.m_PMKcaching),
              static_cast<int>(r.m_KDDI), r.m_BeAuthSuppTimeout, r.m_BeAuthServerTimeout,
              r.m_BeAuthMaxReq, r.m_AuthPaeReAuthMax, r.m_AuthPaeTxPeriod,
              static_cast<int>(r.m_ReAuthEnable), static_cast<int>(r.m_EnableMacFiltering),
              static_cast<int>(r.m_FirewallCapability), Text(r.m_FirewallFilterId),
              Text(r.m_PassthroughFirewallFilterId), static_cast<int>(r.m_SecurityLogging),
              static_cast<int>(r.m_EnablePmkCaching), r.m_secVersion);
}

bool WncCmSecurityProfile::ReadRequest(_nms_buffer_t& buf, _mib_security_profile_t& rec) {
    rec = _mib_security_profile_t{};
    nms_msg_security_profile_read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return false;
    m_Text[0] = '\0';
    Dump(rec);
    return true;
}

int WncCmSecurityProfile::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    const _mib_security_profile_t& rec) {
    return SendProfileReply<_mib_security_profile_t>(
        *this, msg, hdr, rec, &nms_msg_security_profile_write, &WithoutSecrets);
}

int WncCmSecurityProfile::Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 const _mib_security_profile_t& rec, int status, const char* text) {
    if (text != m_Text)
        snprintf(m_Text, sizeof m_Text, "%s", Text(text));
    SetRefusal(hdr, static_cast<_NmsOperationStatus_t>(status), m_Text);
    return SendReply(msg, hdr, rec);
}

int WncCmSecurityProfile::SendNotification(_mib_security_profile_t& rec, _NmsOperationType_t op,
                                           bool flag) {
    // Observers get the WEP key as its bytes; the record keeps them for what follows.
    if (IsHexKey(rec.m_StaticWepKey))
        ConvertHexToAscii(rec.m_StaticWepKey, rec.m_StaticWepKey);
    return SendRecordNotification(*this, NMS_CLASS_TYPE_SECURITY_PROFILE, op, rec,
                                  &nms_msg_security_profile_write, kWho, flag);
}

int WncCmSecurityProfile::SendCreateNotification(_mib_security_profile_t& rec, bool flag) {
    return SendNotification(rec, NMS_OPERATION_TYPE_CREATE_NOTIF, flag);
}

int WncCmSecurityProfile::SendDeleteNotification(_mib_security_profile_t& rec, bool flag) {
    return SendNotification(rec, NMS_OPERATION_TYPE_DELETE_NOTIF, flag);
}

int WncCmSecurityProfile::SendAvcNotification(_mib_security_profile_t& rec, bool flag) {
    return SendNotification(rec, NMS_OPERATION_TYPE_AVC_NOTIF, flag);
}

bool WncCmSecurityProfile::IsSecurityProfileChanged(const _mib_security_profile_t& request,
                                                    const _mib_security_profile_t& old) {
    const uint64_t mask = request.m_FieldMask;
    // Numbers and enumerations through the codec's match of the masked fields.
    _mib_security_profile_t numbers = request;
    numbers.m_FieldMask = mask & ~(kNotCompared | kTextBits | M_SECURITY_PROFILE_StaticWepKey |
                                   M_SECURITY_PROFILE_PskKey | M_SECURITY_PROFILE_RuleNameDeleted);
    if (!nms_msg_security_profile_match(&old, &numbers))
        return true;
    for (const TextField& t : kTextFields) {
        const char* a = TextAt(request, t.offset);
        const char* b = TextAt(old, t.offset);
        if ((mask & t.bit) && a != nullptr && b != nullptr && strcmp(a, b) != 0)
            return true;
    }
    // Keys differ when their lengths do, or their bytes.
    if ((mask & M_SECURITY_PROFILE_StaticWepKey) &&
        !SameKey(request.m_StaticWepKey, old.m_StaticWepKey))
        return true;
    if ((mask & M_SECURITY_PROFILE_PskKey) && !SameKey(request.m_PskKey, old.m_PskKey))
        return true;
    return (mask & M_SECURITY_PROFILE_RuleNameDeleted) &&
           (Named(request.m_RuleNameDeleted) || Named(old.m_RuleNameDeleted));
}

// ---- requests ----

int WncCmSecurityProfile::CreateInDb(_mib_security_profile_t& rec) {
    rec.m_AuthenticationSuites = 1;
    rec.m_FieldMask |= M_SECURITY_PROFILE_AuthenticationSuites;
    return InsertNamedRow<NosSecurityProfileAction>(rec);
}

int WncCmSecurityProfile::CreateEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _mib_security_profile_t& rec) {
    static const char* kFn = "CreateEntry";
    if (rec.m_L2ModesAllowed == 0)
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "Error: At least one of the Allowed L2 Modes should be selected.");
    if (!ValidateL2SecurityMode(rec.m_L2ModesAllowed))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "Error: Only one of the Allowed L2 Modes should be selected.");
    int r = ValidateSecurityProfile(rec, nullptr, m_Text, sizeof m_Text);
    if (r != 0) {
        CFG_ERROR("WncCmSecurityProfile::%s - Security Profile input is not valid", kFn);
        return Refuse(msg, hdr, rec, MapqretToOpStatus(r), m_Text);
    }
    r = CreateInDb(rec);
    if (r != 0) {
        CFG_ERROR("%s - failed to create security profile in db", kFn);
        return Refuse(msg, hdr, rec, MapqretToOpStatus(r), "");
    }
    m_Keys.Drop(Text(rec.m_Name));
    SendCreateNotification(rec, false);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = SendReply(msg, hdr, rec);
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_SECURITY_PROFILE, hdr.m_OperationType, &rec, nullptr);
    return s;
}

int WncCmSecurityProfile::UpdateEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _mib_security_profile_t& rec) {
    static const char* kFn = "UpdateEntry";
    NmsProfileOwner_t owner;
    if (StoredOwner(rec.m_Name, owner) && !ValidateOwner(rec, owner))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    if (!ValidateL2SecurityMode(rec.m_L2ModesAllowed))
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "Error: Only one of the Allowed L2 Modes should be selected.");
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    _mib_security_profile_t old{};
    int r = GetSecProfile(rec.m_Name, old);
    if (r == QRET_NO_ENTRY || r == QRET_NOT_INIT)
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_DB_FAILED, "");
    if (r != 0) {
        CFG_ERROR("WncCmSecurityProfile::%s -> Failed to update db for %s", kFn, Text(rec.m_Name));
        return Refuse(msg, hdr, rec, MapqretToOpStatus(r), "");
    }
    r = ValidateSecurityProfile(rec, &old, m_Text, sizeof m_Text);
    if (r != 0) {
        DeallocateEntry(old);
        return Refuse(msg, hdr, rec, MapqretToOpStatus(r), m_Text);
    }
    if (!UpdateNamedRow<NosSecurityProfileAction>(rec)) {
        DeallocateEntry(old);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_DB_FAILED, "");
    }
    _mib_security_profile_t now{};
    r = GetSecProfile(rec.m_Name, now);
    if (r != 0) {
        CFG_ERROR("WncCmSecurityProfile::%s -> Failed to update db for %s", kFn, Text(rec.m_Name));
        DeallocateEntry(old);
        return Refuse(msg, hdr, rec, MapqretToOpStatus(r), "");
    }
    // The rule the SET names goes only now that the change is stored.
    if ((rec.m_FieldMask & M_SECURITY_PROFILE_RuleNameDeleted) && Named(rec.m_RuleNameDeleted))
        WncCmSecurityRule::Instance()->DeleteRule(rec.m_RuleNameDeleted);
    if (!SameKey(now.m_PskKey, old.m_PskKey))
        m_Keys.Drop(Text(rec.m_Name));
    if (IsSecurityProfileChanged(rec, old)) {
        SendAvcNotification(now, false);
        if (WncCmEss::Instance()->IsSecurityProfileUsed(rec.m_Name)) {
            SendAvcNotification(rec, true);
            // The pre-shared key stays marked only when it changed: the ESS observers
            // then get the newly derived key.
            _mib_security_profile_t changed = now;
            if (SameKey(now.m_PskKey, old.m_PskKey))
                changed.m_FieldMask &= ~uint64_t{M_SECURITY_PROFILE_PskKey};
            WncCmEss::Instance()->NotifySecurityProfileChanges(changed);
        }
    }
    int s = SendReply(msg, hdr, rec);
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_SECURITY_PROFILE, NMS_OPERATION_TYPE_SET_REQUEST,
                         &rec, &old);
    DeallocateEntry(now);
    DeallocateEntry(old);
    return s;
}

int WncCmSecurityProfile::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    _mib_security_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    return CreateEntry(hdr, msg, rec);
}

int WncCmSecurityProfile::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    _mib_security_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    return UpdateEntry(hdr, msg, rec);
}

int WncCmSecurityProfile::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                              _nms_buffer_t& buf) {
    _mib_security_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
    return Exists(rec.m_Name) ? UpdateEntry(hdr, msg, rec) : CreateEntry(hdr, msg, rec);
}

int WncCmSecurityProfile::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                        _nms_buffer_t& buf) {
    static const char* kFn = "ProcessDelete";
    _mib_security_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    if (!WncConfigMgr::Instance()->IsUpgradeInProgress() && rec.m_Name != nullptr &&
        (WncCmEss::Instance()->IsSecurityProfileUsed(rec.m_Name) ||
         WncCmSecurityRule::Instance()->IsSecurityProfileUsed(rec.m_Name))) {
        CFG_ERROR("WncCmSecurityProfile::%s - profile %s used in ESS", kFn, rec.m_Name);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_PARM_IN_USE, "");
    }
    _mib_security_profile_t stored{};
    if (GetSecProfile(rec.m_Name, stored) != 0) {
        CFG_ERROR("%s - profile %s not found in DB", kFn, Text(rec.m_Name));
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, "");
    }
    if (!ApplyOwnerRule(rec, stored.m_Owner, true, kWho, m_Text, sizeof m_Text)) {
        DeallocateEntry(stored);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_ACCESS_DENIED, m_Text);
    }
    if (DeleteNamedRow<NosSecurityProfileAction>(stored.m_Name) <= 0) {
        CFG_ERROR("%s - can't delete profile %s from DB", kFn, stored.m_Name);
        DeallocateEntry(stored);
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_DB_FAILED, "");
    }
    m_Keys.Drop(stored.m_Name);
    SendDeleteNotification(stored, false);
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_SECURITY_PROFILE, NMS_OPERATION_TYPE_DELETE, &stored,
                         nullptr);
    int s = SendReply(msg, hdr, stored);
    DeallocateEntry(stored);
    return s;
}

int WncCmSecurityProfile::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t& buf) {
    _mib_security_profile_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    _mib_security_profile_t stored{};
    int r = GetSecProfile(rec.m_Name, stored);
    if (r != 0)
        return Refuse(msg, hdr, rec, MapqretToOpStatus(r == QRET_NOT_INIT ? QRET_NO_ENTRY : r), "");
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = SendReply(msg, hdr, stored);
    DeallocateEntry(stored);
    return s;
}

int WncCmSecurityProfile::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                        _nms_buffer_t&) {
    static const char* kFn = "ProcessGetAll";
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_MoreFlag = 0;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.pm_ErrorDescr = nullptr;
    std::vector<_mib_security_profile_t> rows;
    bool failed = false;
    NosSecurityProfileAction act;
    if (act.FetchAll() > 0)
        for (NosSecurityProfile* row = act.GetFirst(); row != nullptr && !failed;
             row = act.GetNext()) {
            _mib_security_profile_t rec{};
            row->CopyTo(rec);
            failed = MakeCopy(rec) != 0;
            if (failed) {
                CFG_ERROR("WncCmSecurityProfile::%s -> MakeCopy failed", kFn);
                DeallocateEntry(rec);
            } else {
                rows.push_back(rec);
            }
        }
    Nos::instance().CommitOrReport();
    int r = 0;
    if (failed || rows.empty()) {
        hdr.m_OpStatus =
            failed ? NMS_OPERATION_STATUS_RESOURCE_ERROR : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        _mib_security_profile_t empty{};
        r = SendReply(msg, hdr, empty);
    } else {
        hdr.m_TotalRecords = static_cast<uint32_t>(rows.size());
        for (size_t i = 0; i < rows.size() && r == 0; ++i) {
            FillInRadiusInfo(rows[i]);
            hdr.m_MoreFlag = i + 1 < rows.size() ? 1 : 0;
            r = SendReply(msg, hdr, rows[i]);
        }
    }
    for (_mib_security_profile_t& rec : rows)
        DeallocateEntry(rec);
    return r;
}

}  // namespace Quor

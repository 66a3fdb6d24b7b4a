// The MAC-filter settings module: the settings row of a first start, SET and GET with the
// RADIUS profiles resolved into the primary and secondary servers, the notifications to
// the security management module and the coordinator, and what the RADIUS profile module
// asks and tells of the settings.
#include "WncCmAcl.h"

#include <stddef.h>
#include <string.h>

#include <string>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "modules/system/record_reply.h"
#include "named_rows.h"
#include "profile_messages.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char kWho[] = "WncCmAcl";
constexpr int kPrimary = 0, kSecondary = 1;
// The primary server's bits; the secondary's are the same seven places higher.
constexpr uint64_t kServerBits = M_ACL_RADIUS_ENABLED | M_ACL_RADIUS_IP | M_ACL_RADIUS_SECRET |
                                 M_ACL_RADIUS_PORT | M_ACL_RADIUS_MAC_DELIMITER |
                                 M_ACL_RADIUS_PASSWORD_TYPE;
constexpr uint64_t kWatchedRadiusBits =
    M_RADIUS_PROFILE_NAME | M_RADIUS_PROFILE_RADIUS_IP | M_RADIUS_PROFILE_RADIUS_SECRET |
    M_RADIUS_PROFILE_RADIUS_PORT | M_RADIUS_PROFILE_RADIUS_MAC_DELIMITER |
    M_RADIUS_PROFILE_RADIUS_PASSWORD_TYPE;

#define QUOR_ACL_TEXTS                                                                   \
    {                                                                                    \
        offsetof(_mib_acl_t, m_RadiusProfileName), offsetof(_mib_acl_t, m_RadiusSecret), \
            offsetof(_mib_acl_t, m_SecondaryRadiusProfileName),                          \
            offsetof(_mib_acl_t, m_SecondaryRadiusSecret)                                \
    }

const char* Text(const char* s) {
    return s != nullptr ? s : "";
}

bool Named(const char* s) {
    return s != nullptr && s[0] != '\0';
}

uint64_t Bit(int side, uint64_t primaryBit) {
    return side == kSecondary ? primaryBit << 7 : primaryBit;
}

// One side's server fields.
struct Server {
    NmsOnOff_t enabled;
    NmsIpAddress_t ip;
    const char* secret;
    uint32_t port;
    NmsRadiusMacDelimiter_t delimiter;
    NmsRadiusPasswordType_t passwordType;
};

const char* ProfileName(const _mib_acl_t& r, int side) {
    return side == kPrimary ? r.m_RadiusProfileName : r.m_SecondaryRadiusProfileName;
}

void PutServer(_mib_acl_t& r, int side, const Server& s) {
    if (side == kPrimary) {
        r.m_RadiusEnabled = s.enabled;
        r.m_RadiusIp = s.ip;
        r.m_RadiusSecret = s.secret;
        r.m_RadiusPort = s.port;
        r.m_RadiusMacDelimiter = s.delimiter;
        r.m_RadiusPasswordType = s.passwordType;
    } else {
        r.m_SecondaryRadiusEnabled = s.enabled;
        r.m_SecondaryRadiusIp = s.ip;
        r.m_SecondaryRadiusSecret = s.secret;
        r.m_SecondaryRadiusPort = s.port;
        r.m_SecondaryRadiusMacDelimiter = s.delimiter;
        r.m_SecondaryRadiusPasswordType = s.passwordType;
    }
}

Server GetServer(const _mib_acl_t& r, int side) {
    if (side == kPrimary)
        return {r.m_RadiusEnabled, r.m_RadiusIp,           r.m_RadiusSecret,
                r.m_RadiusPort,    r.m_RadiusMacDelimiter, r.m_RadiusPasswordType};
    return {r.m_SecondaryRadiusEnabled,      r.m_SecondaryRadiusIp,
            r.m_SecondaryRadiusSecret,       r.m_SecondaryRadiusPort,
            r.m_SecondaryRadiusMacDelimiter, r.m_SecondaryRadiusPasswordType};
}

Server ServerOf(const _mib_radius_profile_t& p) {
    return {NMS_ON,         p.m_RadiusIp,           p.m_RadiusSecret,
            p.m_RadiusPort, p.m_RadiusMacDelimiter, p.m_RadiusPasswordType};
}

// The RADIUS profiles the settings were resolved from, while the record points at their
// secrets.
class ResolvedProfiles {
  public:
    ResolvedProfiles() = default;
    ResolvedProfiles(const ResolvedProfiles&) = delete;
    ResolvedProfiles& operator=(const ResolvedProfiles&) = delete;
    ~ResolvedProfiles() {
        for (int side : {kPrimary, kSecondary})
            if (held_[side])
                WncCmRadiusProfile::DeallocateEntry(profile_[side]);
    }
    // Copies the named profile's server into that side of rec: false when there is none.
    bool Resolve(_mib_acl_t& rec, int side, const char* name) {
        if (held_[side]) {
            WncCmRadiusProfile::DeallocateEntry(profile_[side]);
            held_[side] = false;
        }
        profile_[side] = _mib_radius_profile_t{};
        if (!Named(name) ||
            WncCmRadiusProfile::Instance()->GetRadiusProfile(name, profile_[side]) != 0)
            return false;
        held_[side] = true;
        PutServer(rec, side, ServerOf(profile_[side]));
        return true;
    }

  private:
    _mib_radius_profile_t profile_[2]{};
    bool held_[2] = {false, false};
};

// The record without its shared secrets, for a mailbox not given them.
void WithoutSecrets(_mib_acl_t& r) {
    r.m_RadiusSecret = nullptr;
    r.m_SecondaryRadiusSecret = nullptr;
}

}  // namespace

WncCmAcl* WncCmAcl::Instance() {
    static WncCmAcl instance;
    return &instance;
}

int WncCmAcl::MakeCopy(_mib_acl_t& rec) {
    return MakeStringAttrCopies(&rec, QUOR_ACL_TEXTS);
}

void WncCmAcl::DeallocateEntry(_mib_acl_t& rec) {
    FreeStringAttrs(&rec, QUOR_ACL_TEXTS);
}

int WncCmAcl::GetRecord(_mib_acl_t& rec) {
    rec = _mib_acl_t{};
    NosAclAction act;
    bool found = act.FetchAll() > 0 && act.GetFirst() != nullptr;
    int r = QRET_NO_ENTRY;
    if (found) {
        act.GetFirst()->CopyTo(rec);
        r = MakeCopy(rec);
        if (r != 0)
            DeallocateEntry(rec);
    }
    Nos::instance().EndRead();
    return r;
}

int WncCmAcl::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    NosAclAction act;
    bool stored = act.FetchAll() > 0;
    Nos::instance().EndRead();
    if (stored)
        return 0;
    _mib_acl_t rec{};
    rec.m_EnvState = ACL_ENV_DISABLED;
    rec.m_SecondaryRadiusProfileName = "";
    ResolvedProfiles profiles;
    // Without a profile "default" the primary stays off (and nothing is missing).
    if (WncCmRadiusProfile::Instance()->Exists("default") &&
        profiles.Resolve(rec, kPrimary, "default")) {
        rec.m_RadiusProfileName = "default";
    } else {
        rec.m_RadiusProfileName = "";
        rec.m_RadiusEnabled = NMS_OFF;
    }
    rec.m_FieldMask = ~uint64_t{0};
    if (!act.Insert(&rec))
        CFG_ERROR("Can't create row in WncCmAcl::%s", "Init");
    Nos::instance().CommitOrReport();
    return 0;
}

// ---- queries and notices of the RADIUS profile module ----

bool WncCmAcl::IsRadiusProfileUsed(const char* name) {
    return name != nullptr && AnyRow<NosAclAction>([&](const NosAcl& r) {
               return SameName(r.m_RadiusProfileName, name) ||
                      SameName(r.m_SecondaryRadiusProfileName, name);
           });
}

void WncCmAcl::NotifyRadiusInfoChanges(const _mib_radius_profile_t& profile) {
    static const char* kFn = "NotifyRadiusInfoChanges";
    if (!(profile.m_FieldMask & kWatchedRadiusBits))
        return;
    NosAclAction act;
    NosAcl* row = act.FetchAllForUpdate() > 0 ? act.GetFirst() : nullptr;
    if (row == nullptr) {
        Nos::instance().EndRead();
        CFG_TRACE(NMS_TRFLG, "WncCmAcl::%s acl entry not found ", kFn);
        return;
    }
    _mib_acl_t rec{};
    row->CopyTo(rec);
    // The row's texts go with its cursor: the record keeps copies.
    std::string names[2] = {Text(rec.m_RadiusProfileName), Text(rec.m_SecondaryRadiusProfileName)};
    rec.m_RadiusProfileName = names[kPrimary].c_str();
    rec.m_SecondaryRadiusProfileName = names[kSecondary].c_str();
    bool named[2];
    for (int side : {kPrimary, kSecondary})
        named[side] = Named(profile.m_Name) && names[side] == profile.m_Name;
    if (!named[kPrimary] && !named[kSecondary]) {
        Nos::instance().EndRead();
        return;
    }
    const uint64_t m = profile.m_FieldMask;
    rec.m_FieldMask = 0;
    for (int side : {kPrimary, kSecondary}) {
        if (!named[side])
            continue;
        Server s = GetServer(rec, side);
        Server p = ServerOf(profile);
        const struct {
            uint64_t radiusBit, aclBit;
        } fields[] = {{M_RADIUS_PROFILE_RADIUS_IP, M_ACL_RADIUS_IP},
                      {M_RADIUS_PROFILE_RADIUS_SECRET, M_ACL_RADIUS_SECRET},
                      {M_RADIUS_PROFILE_RADIUS_PORT, M_ACL_RADIUS_PORT},
                      {M_RADIUS_PROFILE_RADIUS_MAC_DELIMITER, M_ACL_RADIUS_MAC_DELIMITER},
                      {M_RADIUS_PROFILE_RADIUS_PASSWORD_TYPE, M_ACL_RADIUS_PASSWORD_TYPE}};
        for (const auto& f : fields) {
            if (!(m & f.radiusBit))
                continue;
            rec.m_FieldMask |= Bit(side, f.aclBit);
            switch (f.aclBit) {
                case M_ACL_RADIUS_IP:
                    s.ip = p.ip;
                    break;
                case M_ACL_RADIUS_SECRET:
                    s.secret = p.secret;
                    break;
                case M_ACL_RADIUS_PORT:
                    s.port = p.port;
                    break;
                case M_ACL_RADIUS_MAC_DELIMITER:
                    s.delimiter = p.delimiter;
                    break;
                default:
                    s.passwordType = p.passwordType;
            }
        }
        PutServer(rec, side, s);
    }
    row->SetSomeFieldsUsing(rec);
    act.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_AVC_NOTIF, NMS_CLASS_TYPE_ACL, 0);
    hdr.m_NumOfRecords = 1;
    SendAutomaticUpdate(hdr, rec);
}

// ---- messages ----

void WncCmAcl::DumpAcl(const _mib_acl_t& r) {
    if (!mtrflag(&NMS_CONFIGMGR_INOUT_TRFLG, 0))
        return;
    // Secrets are shown by their lengths only.
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "WncCmAcl::%s -> mask %llx state %d", "DumpAcl",
              static_cast<unsigned long long>(r.m_FieldMask), static_cast<int>(r.m_EnvState));
    for (int side : {kPrimary, kSecondary}) {
        Server s = GetServer(r, side);
        CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
                  "   %s radius '%s' enabled %d ip %08x secret (%zu characters) port %u "
                  "delimiter %d password type %d",
                  side == kPrimary ? "primary" : "secondary", Text(ProfileName(r, side)),
                  static_cast<int>(s.enabled), s.ip, strlen(Text(s.secret)), s.port,
                  static_cast<int>(s.delimiter), static_cast<int>(s.passwordType));
    }
}

void WncCmAcl::SendAutomaticUpdate(const _nms_message_header_t& request, const _mib_acl_t& rec) {
    static const char* kFn = "SendAutomaticUpdate";
    _nms_message_header_t hdr = request;
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST ||
        hdr.m_OperationType == NMS_OPERATION_TYPE_SET_RESPONSE ||
        hdr.m_OperationType == NMS_OPERATION_TYPE_AVC_NOTIF)
        hdr.m_OperationType = NMS_OPERATION_TYPE_AVC_NOTIF;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    nms_msg_acl_write(&out, &rec);
    char* data = reinterpret_cast<char*>(NmsBufGetData(&out));
    int r = SendMsg(0, 0, MBX_SMM, data, NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("WncCmAcl::%s -> Failed to send message to SMM. RetCode = %x", kFn,
                  static_cast<unsigned>(r));
    r = SendMsg(0, 0, MBX_COORD, data, NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("WncCmAcl::%s -> Failed to send message to COORD. RetCode = %x", kFn,
                  static_cast<unsigned>(r));
}

int WncCmAcl::SendAclReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_acl_t& rec) {
    AnswerCommitFailure(hdr);
    _mib_acl_t out = rec;
    if (!ReceivesSecrets(msg.GetRemoteMbxId()))
        WithoutSecrets(out);
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &hdr);
    nms_msg_acl_write(&buf, &out);
    int r = SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                    reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    if (r != 0)
        CFG_ERROR("%s - can't send set response", "SendAclReply");
    return r;
}

// ---- requests ----

int WncCmAcl::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessSet";
    _mib_acl_t rec{};
    nms_msg_acl_read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    DumpAcl(rec);
    const _nms_message_header_t request = hdr;
    _mib_acl_t old{};
    bool haveOld = GetRecord(old) == 0;
    if (!haveOld)
        CFG_TRACE(NMS_TRFLG, "WncCmAcl::%s -> no settings stored", kFn);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.pm_ErrorDescr = nullptr;
    ResolvedProfiles profiles;
    const Server none{NMS_OFF,
                      0,
                      nullptr,
                      0,
                      static_cast<NmsRadiusMacDelimiter_t>(0),
                      static_cast<NmsRadiusPasswordType_t>(0)};
    const char* refusal = nullptr;
    _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS;
    auto resolve = [&](int side) {
        const char* name = ProfileName(rec, side);
        if (profiles.Resolve(rec, side, name))
            return true;
        CFG_ERROR("WncCmAcl::%s -> The specified profile %s doesn't exist", kFn, Text(name));
        status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        refusal = "Error: The specified radius server profile name doesn't exist";
        return false;
    };
    bool ok = true;
    if (rec.m_FieldMask & M_ACL_RADIUS_PROFILE_NAME) {
        if (!Named(rec.m_RadiusProfileName)) {
            PutServer(rec, kPrimary, none);
            rec.m_SecondaryRadiusProfileName = "";
            rec.m_FieldMask |= M_ACL_SECONDARY_RADIUS_PROFILE_NAME;
        } else {
            ok = resolve(kPrimary);
        }
        rec.m_FieldMask |= kServerBits;
    }
    if (ok && (rec.m_FieldMask & M_ACL_SECONDARY_RADIUS_PROFILE_NAME)) {
        if (!Named(rec.m_SecondaryRadiusProfileName)) {
            Server cleared = none;
            cleared.passwordType = rec.m_SecondaryRadiusPasswordType;
            PutServer(rec, kSecondary, cleared);
        } else if (!Named(rec.m_RadiusProfileName) &&
                   !(haveOld && Named(old.m_RadiusProfileName))) {
            CFG_ERROR("WncCmAcl::%s -> Primary Radius Profile not configured", kFn);
            status = NMS_OPERATION_STATUS_INVALID_PARAMETER;
            refusal = "Error: Primary Radius Profile should be configured";
            ok = false;
        } else {
            ok = resolve(kSecondary);
        }
        rec.m_FieldMask |= Bit(kSecondary, kServerBits);
    }
    int s = 0;
    if (!ok) {
        SetRefusal(hdr, status, refusal);
        s = SendAclReply(msg, hdr, rec);
    } else {
        NosAclAction act;
        NosAcl* row = act.FetchAllForUpdate() > 0 ? act.GetFirst() : nullptr;
        if (row != nullptr) {
            row->SetSomeFieldsUsing(rec);
            act.UpdateCurrentRow();
        }
        Nos::instance().CommitOrReport();
        if (row == nullptr) {
            hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        } else {
            if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
                nms_build_syslog(line, NMS_CLASS_TYPE_ACL, NMS_OPERATION_TYPE_SET_REQUEST, &rec,
                                 haveOld ? &old : nullptr);
            SendAutomaticUpdate(request, rec);
        }
        s = SendAclReply(msg, hdr, rec);
    }
    if (haveOld)
        DeallocateEntry(old);
    return s;
}

int WncCmAcl::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    // A GET-ALL may come without a record.
    _mib_acl_t rec{};
    if (!ReadRequestRecord(buf, hdr, &nms_msg_acl_read, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    hdr.pm_ErrorDescr = nullptr;
    _mib_acl_t stored{};
    int r = GetRecord(stored);
    if (r != 0) {
        hdr.m_OpStatus = MapqretToOpStatus(r);
        return SendAclReply(msg, hdr, rec);
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    // The servers are read afresh from the profiles; the copy's own secrets (none are
    // stored) give way to the profiles'.
    FreeStringAttrs(&stored, {offsetof(_mib_acl_t, m_RadiusSecret),
                              offsetof(_mib_acl_t, m_SecondaryRadiusSecret)});
    ResolvedProfiles profiles;
    for (int side : {kPrimary, kSecondary})
        if (!profiles.Resolve(stored, side, ProfileName(stored, side))) {
            Server s = GetServer(stored, side);
            s.enabled = NMS_OFF;
            PutServer(stored, side, s);
        }
    stored.m_FieldMask = ~uint64_t{0};
    DumpAcl(stored);
    int s = SendAclReply(msg, hdr, stored);
    WithoutSecrets(stored);
    DeallocateEntry(stored);
    return s;
}

int WncCmAcl::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    return ProcessGet(hdr, msg, buf);
}

}  // namespace Quor

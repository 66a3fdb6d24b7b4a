// The SSL server and captive-portal settings: start-up, GET, SET, the reply and its
// announcements, the RADIUS re-announcement and the queries of other modules.
#include "WncCmSslVars.h"

#include <sched.h>
#include <stddef.h>
#include <string.h>
#include <strings.h>

#include <array>
#include <memory>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cert_dir.h"
#include "module_replies.h"
#include "modules/security/WncCmRadiusProfile.h"
#include "modules/system/WncCmWncVars.h"
#include "modules/wlan/WncCmSecurityProfile.h"
#include "nodes/WncInterfaceMgr.h"
#include "nodes/ap_manager.h"
#include "util/host_interfaces.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kInUse = static_cast<int32_t>(0xFFF50013);
constexpr uint64_t kStartMask = 0xE001007CULL | (3ULL << 32);
constexpr size_t kSecretLength = 40;

bool Commit() {
    return Nos::instance().Commit();
}

bool Named(const char* text) {
    return text != nullptr && text[0] != '\0';
}

const std::array<const char * _mib_ssl_vars_t::*, 5> kTexts = {
    &_mib_ssl_vars_t::m_RadiusProfileName, &_mib_ssl_vars_t::m_SecondaryRadiusProfileName,
    &_mib_ssl_vars_t::m_PrimaryAccountingRadiusServer,
    &_mib_ssl_vars_t::m_SecondaryAccountingRadiusServer, &_mib_ssl_vars_t::m_ExternalCPURL};

// A record with its own copies of its texts.
struct OwnedRecord {
    explicit OwnedRecord(const _mib_ssl_vars_t& r) : rec(r), texts(rec, kTexts) {}
    _mib_ssl_vars_t rec;
    OwnedTexts<_mib_ssl_vars_t, 5> texts;
};

// One RADIUS role of the record: where its profile name and server fields lie, and their
// mask bits (address, secret, port and delimiter follow in that order).
struct RadiusRole {
    uint64_t nameBit;
    size_t name, ip, secret, port, delimiter;
    uint64_t ipBit, secretBit, portBit, delimiterBit;
    const char* missing;  // the error line of a profile that does not exist
};

#define QUOR_SSL_ROLE(NAME, IP, SECRET, PORT, DELIMITER, MISSING)                                  \
    {                                                                                              \
        M_SSL_VARS_##NAME, offsetof(_mib_ssl_vars_t, m_##NAME), offsetof(_mib_ssl_vars_t, m_##IP), \
            offsetof(_mib_ssl_vars_t, m_##SECRET), offsetof(_mib_ssl_vars_t, m_##PORT),            \
            offsetof(_mib_ssl_vars_t, m_##DELIMITER), M_SSL_VARS_##IP, M_SSL_VARS_##SECRET,        \
            M_SSL_VARS_##PORT, M_SSL_VARS_##DELIMITER, MISSING                                     \
    }

constexpr const char* kNoProfile = "WncCmSslVars::%s -> The specified profile %s doesn't exist";

// In the order the RADIUS re-announcement looks for a changed profile.
const RadiusRole kRoles[] = {
    QUOR_SSL_ROLE(RadiusProfileName, RadiusServerIp, RadiusSecretKey, RadiusServerPort,
                  RadiusServerMacDelimiter, kNoProfile),
    QUOR_SSL_ROLE(SecondaryRadiusProfileName, SecondaryRadiusServerIp, SecondaryRadiusSecretKey,
                  SecondaryRadiusServerPort, SecondaryRadiusServerMacDelimiter,
                  "WncCmSslVars::%s -> The specified secondary profile %s doesn't exist"),
    QUOR_SSL_ROLE(PrimaryAccountingRadiusServer, PrimaryAccountingRadiusServerIp,
                  PrimaryAccountingRadiusSecretKey, PrimaryAccountingRadiusServerPort,
                  PrimaryAccountingRadiusMacDelimiter, kNoProfile),
    QUOR_SSL_ROLE(SecondaryAccountingRadiusServer, SecondaryAccountingRadiusServerIp,
                  SecondaryAccountingRadiusSecretKey, SecondaryAccountingRadiusServerPort,
                  SecondaryAccountingRadiusMacDelimiter, kNoProfile),
};
#undef QUOR_SSL_ROLE

const char* RoleName(const _mib_ssl_vars_t& r, const RadiusRole& role) {
    const char* p;
    memcpy(&p, reinterpret_cast<const char*>(&r) + role.name, sizeof p);
    return p;
}

// The server fields of a role, each only when its bit is in which (the profile's own
// bits: address 0x4, secret 0x8, port 0x10, delimiter 0x80).
void SetRoleServer(_mib_ssl_vars_t& r, const RadiusRole& role, const _mib_radius_profile_t& p,
                   uint64_t which) {
    char* base = reinterpret_cast<char*>(&r);
    if (which & M_RADIUS_PROFILE_RADIUS_IP) {
        uint32_t ip = p.m_RadiusIp;
        memcpy(base + role.ip, &ip, sizeof ip);
        r.m_FieldMask |= role.ipBit;
    }
    if (which & M_RADIUS_PROFILE_RADIUS_SECRET) {
        char secret[kSecretLength + 1] = "";
        if (p.m_RadiusSecret != nullptr)
            strncpy(secret, p.m_RadiusSecret, kSecretLength);
        memcpy(base + role.secret, secret, sizeof secret);
        r.m_FieldMask |= role.secretBit;
    }
    if (which & M_RADIUS_PROFILE_RADIUS_PORT) {
        uint16_t port = static_cast<uint16_t>(p.m_RadiusPort);
        memcpy(base + role.port, &port, sizeof port);
        r.m_FieldMask |= role.portBit;
    }
    if (which & M_RADIUS_PROFILE_RADIUS_MAC_DELIMITER) {
        NmsRadiusMacDelimiter_t d = p.m_RadiusMacDelimiter;
        memcpy(base + role.delimiter, &d, sizeof d);
        r.m_FieldMask |= role.delimiterBit;
    }
}

constexpr uint64_t kWholeServer = M_RADIUS_PROFILE_RADIUS_IP | M_RADIUS_PROFILE_RADIUS_SECRET |
                                  M_RADIUS_PROFILE_RADIUS_PORT |
                                  M_RADIUS_PROFILE_RADIUS_MAC_DELIMITER;

// Fills the role's server fields from its named profile: 0 (also for an empty name, which
// writes a zero server), or the lookup's failure.
int FillRole(_mib_ssl_vars_t& r, const RadiusRole& role, uint64_t which = kWholeServer) {
    const char* name = RoleName(r, role);
    _mib_radius_profile_t p{};
    if (!Named(name)) {
        SetRoleServer(r, role, p, which & ~M_RADIUS_PROFILE_RADIUS_SECRET);
        return 0;
    }
    int res = WncCmRadiusProfile::Instance()->GetRadiusProfile(name, p);
    if (res != 0) {
        CFG_ERROR(role.missing, "FillRole", name);
        return res;
    }
    SetRoleServer(r, role, p, which);
    WncCmRadiusProfile::DeallocateEntry(p);
    return 0;
}

// The header of the announcements the agent makes of itself.
_nms_message_header_t OwnHeader() {
    _nms_message_header_t h = ObjectHeader(0, 0, NMS_OPERATION_TYPE_AVC_NOTIF,
                                           NMS_NODE_TYPE_CONTROLLER, 1, NMS_CLASS_TYPE_SSL_VARS, 0);
    h.m_NumOfRecords = 1;
    return h;
}

uint32_t SouthBoundAddress() {
    return WncInterfaceMgr::Instance()->GetSouthBoundIpAddr(1, 1);
}

// The management clients (CLI, XML CLI, web server), which see the RADIUS secrets of a GET.
bool SeesSecrets(const NmsMailboxMsg& msg) {
    int16_t mbx = msg.GetRemoteMbxId();
    return mbx == MBX_CLID || mbx == MBX_XSHELL || mbx == 123;
}

void HideSecrets(_mib_ssl_vars_t& r) {
    for (const RadiusRole& role : kRoles)
        memset(reinterpret_cast<char*>(&r) + role.secret, 0, kSecretLength + 1);
}

// Selects the row a request names: its id (bit 0x1), else its name (bit 0x2), else id 1.
int SelectRow(NosSslVarsAction& a, const _mib_ssl_vars_t& req) {
    if (req.m_FieldMask & M_SSL_VARS_SSL_SERVER_ID) {
        a.SetSearchKey(static_cast<int>(req.m_SslServerId));
        return a.FetchForUpdate();
    }
    if (req.m_FieldMask & M_SSL_VARS_SSL_SERVER_NAME) {
        char name[sizeof req.m_SslServerName + 1] = "";
        memcpy(name, req.m_SslServerName, sizeof req.m_SslServerName);
        a.SetSslServerNameSearchKey(name);
        return a.FetchSslServerNameKeyForUpdate();
    }
    a.SetSearchKey(1);
    return a.FetchForUpdate();
}

// The row with id 1 read into a record with owned texts; null without it.
std::unique_ptr<OwnedRecord> ReadRowOne() {
    NosSslVarsAction a;
    a.SetSearchKey(1);
    std::unique_ptr<OwnedRecord> out;
    if (a.Fetch() > 0 && a.GetFirst() != nullptr) {
        _mib_ssl_vars_t r{};
        a.GetFirst()->CopyTo(r);
        out = std::make_unique<OwnedRecord>(r);
    }
    Nos::instance().EndRead();
    return out;
}

void Dump(const _mib_ssl_vars_t& r) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG,
              "SSL_VARS id=%u name=%.64s port=%u auth=%d lifetime=%u ip=%08x cert=%.128s "
              "radius=%s/%s accounting=%s/%s interim=%u url=%s mask=%llx",
              r.m_SslServerId, r.m_SslServerName, r.m_SslServerPort,
              static_cast<int>(r.m_SslUserAuthProtocol), r.m_SslLifeTime, r.m_WncIpAddr,
              r.m_CertificateFileName, r.m_RadiusProfileName ? r.m_RadiusProfileName : "",
              r.m_SecondaryRadiusProfileName ? r.m_SecondaryRadiusProfileName : "",
              r.m_PrimaryAccountingRadiusServer ? r.m_PrimaryAccountingRadiusServer : "",
              r.m_SecondaryAccountingRadiusServer ? r.m_SecondaryAccountingRadiusServer : "",
              r.m_AccountingInterimInterval, r.m_ExternalCPURL ? r.m_ExternalCPURL : "",
              static_cast<unsigned long long>(r.m_FieldMask));
}

}  // namespace

WncCmSslVars* WncCmSslVars::Instance() {
    static WncCmSslVars instance;
    return &instance;
}

int WncCmSslVars::Init(UcommMailBox* localMailbox) {
    static const char* kFn = "Init";
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    uint32_t south = SouthBoundAddress();
    _mib_radius_profile_t def{};
    WncCmRadiusProfile* radius = WncCmRadiusProfile::Instance();
    bool haveDefault = radius->Exists("default") && radius->GetRadiusProfile("default", def) == 0;
    std::string defaultCert = std::string(kCertDir) + kDefaultCertName;
    bool haveCert = FileExistInController(defaultCert.c_str());
    std::vector<std::unique_ptr<OwnedRecord>> repaired;
    NosSslVarsAction a;
    if (a.FetchAllForUpdate() > 0) {
        for (NosSslVars* row = a.GetFirst(); row != nullptr; row = a.GetNext()) {
            bool changed = false;
            const char* cert = row->GetSslCertificateName();
            if (Named(cert)) {
                if (!FileExistInController((kCertDir + std::string(cert)).c_str())) {
                    row->SetCertificateName(haveCert ? kDefaultCertName : "");
                    changed = true;
                }
            } else if (haveCert) {
                row->SetCertificateName(kDefaultCertName);
                changed = true;
            }
            if (!Named(row->m_RadiusProfileName)) {
                if (haveDefault)
                    row->m_RadiusProfileName = "default";
                changed = true;
            }
            if (!changed)
                continue;
            a.UpdateCurrentRow();
            _mib_ssl_vars_t rec{};
            row->CopyTo(rec);
            rec.m_WncIpAddr = south;
            rec.m_FieldMask |= M_SSL_VARS_WNC_IP_ADDR;
            repaired.push_back(std::make_unique<OwnedRecord>(rec));
        }
        Nos::instance().CommitOrReport();
        _nms_message_header_t h = OwnHeader();
        for (auto& one : repaired) {
            InformExternalURLChangesToAppln(h, one->rec);
            if (Named(one->rec.m_RadiusProfileName))
                FillRole(one->rec, kRoles[0],
                         M_RADIUS_PROFILE_RADIUS_IP | M_RADIUS_PROFILE_RADIUS_SECRET |
                             M_RADIUS_PROFILE_RADIUS_PORT);
            InformVpnChangesToAppln(h, MBX_CONFIG, one->rec);
        }
        if (haveDefault)
            WncCmRadiusProfile::DeallocateEntry(def);
        return 0;
    }
    a.Reset();
    _mib_ssl_vars_t d{};
    d.m_FieldMask = kStartMask;
    d.m_SslServerId = 1;
    strncpy(d.m_SslServerName, "Captive Portal", sizeof d.m_SslServerName - 1);
    d.m_SslServerPort = 10101;
    d.m_SslUserAuthProtocol = SSL_AUTH_PROTOCOL_NONE;
    d.m_SslLifeTime = 100;
    d.m_WncIpAddr = south;
    if (haveCert)
        strncpy(d.m_CertificateFileName, kDefaultCertName, sizeof d.m_CertificateFileName - 1);
    d.m_MaxConnsPerUser = 1;
    d.m_AccountingInterimInterval = 600;
    d.m_OverrideRadius = NMS_CAPTIVE_PORTAL_AUTHENTICATION_TYPE_RADIUS;
    if (haveDefault) {
        // The row names the profile whose server it announces, as every later start
        // would make it.
        d.m_RadiusProfileName = "default";
        SetRoleServer(d, kRoles[0], def,
                      M_RADIUS_PROFILE_RADIUS_IP | M_RADIUS_PROFILE_RADIUS_SECRET |
                          M_RADIUS_PROFILE_RADIUS_PORT);
        d.m_FieldMask |= M_SSL_VARS_RADIUS_PROFILE_NAME;
        WncCmRadiusProfile::DeallocateEntry(def);
    }
    bool inserted = a.Insert(&d);
    Nos::instance().CommitOrReport();
    if (!inserted) {
        CFG_ERROR("WncCmSslVars::%s -> Can't allocate db to store default ssl global to database",
                  kFn);
        return QRET_INSERT_FAILED;
    }
    _nms_message_header_t h = OwnHeader();
    InformVpnChangesToAppln(h, MBX_CONFIG, d);
    InformExternalURLChangesToAppln(h, d);
    return 0;
}

int WncCmSslVars::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    return GetSettings(msg, hdr, &buf);
}

int WncCmSslVars::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    return GetSettings(msg, hdr, nullptr);
}

int WncCmSslVars::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    switch (hdr.m_Id.m_ClassType) {
        case NMS_CLASS_TYPE_SSL_VARS:
            return SetSettings(msg, hdr, buf);
        case NMS_CLASS_TYPE_SSL_CERT_INPUT:
            return ActivateNewCertificate(msg, hdr, buf);
        default:
            CFG_ERROR("WncCmSslVars::%s -> Unsupport class %d", "ProcessSet",
                      static_cast<int>(hdr.m_Id.m_ClassType));
            BeginAnswer(hdr, NMS_OPERATION_TYPE_SET_RESPONSE);
            hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
            return SendReply(msg, hdr, nullptr);
    }
}

int WncCmSslVars::GetSettings(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t* buf) {
    static const char* kFn = "ProcessGet";
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    _mib_ssl_vars_t req{};
    if (hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_SSL_VARS) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
        hdr.m_NumOfRecords = 1;
        return SendReply(msg, hdr, &req);
    }
    if (buf != nullptr && hdr.m_NumOfRecords > 0) {
        nms_msg_ssl_vars_read(buf, &req);
        if (NmsBufOverrun(*buf))
            req = _mib_ssl_vars_t{};
    }
    hdr.m_NumOfRecords = 1;
    std::unique_ptr<OwnedRecord> row;
    {
        NosSslVarsAction a;
        if (SelectRow(a, req) > 0 && a.GetFirst() != nullptr) {
            _mib_ssl_vars_t r = req;
            a.GetFirst()->CopyTo(r);
            row = std::make_unique<OwnedRecord>(r);
        }
    }
    if (!row) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmSslVars::%s -> Failed to retrieve ssl global data from database", kFn);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.pm_ErrorDescr = "Error: Failed to retrieve ssl global data from database";
        return SendReply(msg, hdr, &req);
    }
    _mib_ssl_vars_t& r = row->rec;
    r.m_WncIpAddr = SouthBoundAddress();
    r.m_EncryptionDevice = WncCmWncVars::Instance()->GetEncryptionModuleStatus();
    r.m_FieldMask |= M_SSL_VARS_WNC_IP_ADDR | M_SSL_VARS_ENCRYPTION_DEVICE;
    Nos::instance().EndRead();
    for (const RadiusRole& role : kRoles)
        if (Named(RoleName(r, role)))
            FillRole(r, role);
    if (!SeesSecrets(msg))
        HideSecrets(r);
    if (buf == nullptr)
        Dump(r);
    return SendReply(msg, hdr, &r);
}

int WncCmSslVars::ValidateRadiusServer(const _mib_ssl_vars_t& req, const char*& text) {
    std::unique_ptr<OwnedRecord> stored = ReadRowOne();
    text = "Error: Primary RADIUS profile is not configured.";
    if (!stored)
        return QRET_INVALID_PARAM;
    const _mib_ssl_vars_t& s = stored->rec;
    uint64_t m = req.m_FieldMask;
    const char* primary =
        (m & M_SSL_VARS_RADIUS_PROFILE_NAME) ? req.m_RadiusProfileName : s.m_RadiusProfileName;
    const char* secondary = (m & M_SSL_VARS_SECONDARY_RADIUS_PROFILE_NAME)
                                ? req.m_SecondaryRadiusProfileName
                                : s.m_SecondaryRadiusProfileName;
    if (!Named(primary) && Named(secondary))
        return QRET_INVALID_PARAM;
    if (Named(primary) && Named(secondary) && strcmp(primary, secondary) == 0) {
        text = "Error: Primary and Secondary RADIUS profiles cannot be same.";
        return QRET_INVALID_PARAM;
    }
    if ((m & M_SSL_VARS_SECONDARY_ACCOUNTING_RADIUS_SERVER) &&
        !(m & M_SSL_VARS_PRIMARY_ACCOUNTING_RADIUS_SERVER) &&
        !Named(s.m_PrimaryAccountingRadiusServer)) {
        text = "Error: Primary Accounting Radius server is not configured.";
        return QRET_INVALID_PARAM;
    }
    text = nullptr;
    return 0;
}

int WncCmSslVars::SetSettings(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "DbOperation";
    BeginAnswer(hdr, NMS_OPERATION_TYPE_SET_RESPONSE);
    _mib_ssl_vars_t req{};
    if (hdr.m_NumOfRecords > 0) {
        nms_msg_ssl_vars_read(&buf, &req);
        if (NmsBufOverrun(buf)) {
            req = _mib_ssl_vars_t{};
            hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
            return SendReply(msg, hdr, &req);
        }
    }
    auto refuse = [&](int code, const char* text) {
        hdr.m_OpStatus = MapqretToOpStatus(code);
        hdr.pm_ErrorDescr = text;
        return SendReply(msg, hdr, &req);
    };
    const char* text = nullptr;
    int r = ValidateRadiusServer(req, text);
    if (r != 0)
        return refuse(r, text);
    if ((req.m_FieldMask & M_SSL_VARS_EXTERNAL_C_P_U_R_L) && !Named(req.m_ExternalCPURL) &&
        WncCmSecurityProfile::Instance()->IsExternalAuthMethodConfigured())
        return refuse(kInUse, "Error: CP Auth Method External is configured in Security Profile.");
    for (const RadiusRole& role : kRoles) {
        if (!(req.m_FieldMask & role.nameBit))
            continue;
        r = FillRole(req, role);
        if (r != 0)
            return refuse(r, nullptr);
    }
    NosSslVarsAction a;
    NosSslVars* row = SelectRow(a, req) > 0 ? a.GetFirst() : nullptr;
    if (row == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmSslVars::%s -> Failed to retrieve ssl global data from database", kFn);
        return refuse(QRET_NO_ENTRY, "Error: Failed to retrieve ssl global data from database");
    }
    _mib_ssl_vars_t stored{};
    row->CopyTo(stored);
    OwnedRecord old(stored);
    uint64_t m = req.m_FieldMask;
    if ((m & M_SSL_VARS_SSL_LIFE_TIME) && (req.m_SslLifeTime < 100 || req.m_SslLifeTime > 200)) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmSslVars::%s -> Lifetime %d out of range", kFn,
                  static_cast<int>(req.m_SslLifeTime));
        return refuse(QRET_INVALID_PARAM, nullptr);
    }
    uint16_t port = req.m_SslServerPort;
    if ((m & M_SSL_VARS_SSL_SERVER_PORT) && port != old.rec.m_SslServerPort) {
        int code = 0;
        if (port <= 1023) {
            CFG_ERROR("WncCmSslVars::%s -> port %d is a well-known tcp port, can't use it", kFn,
                      port);
            snprintf(m_Text, sizeof m_Text,
                     "Error: Port %d is a well-known TCP port and cannot be used", port);
            code = QRET_INVALID_PARAM;
        } else if (NmsIfIo::IsTcpPortInUse(port)) {
            CFG_ERROR("WncCmSslVars::%s -> Can't assign port %d, it already been registered", kFn,
                      port);
            snprintf(m_Text, sizeof m_Text, "Error: Port %d has already been registered", port);
            code = kInUse;
        }
        if (code != 0) {
            Nos::instance().EndRead();
            req.m_FieldMask = M_SSL_VARS_SSL_SERVER_PORT;
            return refuse(code, m_Text);
        }
    }
    if (m & M_SSL_VARS_CERTIFICATE_FILE_NAME) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmSslVars::%s -> not allow to set certificate in ssl global data", kFn);
        return refuse(QRET_INVALID_PARAM, "Cannot set the certificate in SSL global data");
    }
    row->SetSomeFieldsUsing(req);
    if (m & M_SSL_VARS_PRIMARY_ACCOUNTING_RADIUS_SERVER)
        row->m_PrimaryAccountingRadiusServer = req.m_PrimaryAccountingRadiusServer;
    if (m & M_SSL_VARS_SECONDARY_ACCOUNTING_RADIUS_SERVER)
        row->m_SecondaryAccountingRadiusServer = req.m_SecondaryAccountingRadiusServer;
    if (m & M_SSL_VARS_ACCOUNTING_INTERIM_INTERVAL)
        row->m_AccountingInterimInterval = static_cast<int32_t>(req.m_AccountingInterimInterval);
    a.UpdateCurrentRow();
    _mib_ssl_vars_t line = req;
    nms_build_syslog(WncConfigMgr::Instance()->GetSyslogPtr(), NMS_CLASS_TYPE_SSL_VARS,
                     NMS_OPERATION_TYPE_SET_RESPONSE, &line, &old.rec);
    if (!Commit()) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
        return SendReply(msg, hdr, &req);
    }
    return SendReply(msg, hdr, &req);
}

int WncCmSslVars::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            const _mib_ssl_vars_t* rec) {
    AnswerCommitFailure(hdr);
    static const char* kFn = "SendReply";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmSslVars::%s -> WncCmSslVars handler not initialized, no mailbox assigned",
                  kFn);
        return QRET_NOT_INIT;
    }
    bool withRecord = hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_SSL_VARS && rec != nullptr;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    if (withRecord) {
        // The answer follows the GET's rule on secrets, whatever the request was.
        _mib_ssl_vars_t answer = *rec;
        if (!SeesSecrets(msg))
            HideSecrets(answer);
        nms_msg_ssl_vars_write(&out, &answer);
    }
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmSslVars::%s -> nms_ssl_vars_msg_t size %d", kFn, 520);
    DumpHex("SSL_VAR", NmsBufSize(&out), NmsBufGetData(&out));
    int r = SendBytes(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                      msg.GetRemoteMbxId(), out);
    if (r != 0) {
        CFG_ERROR("WncCmSslVars::%s -> Failed to send response to originator. RetCode = %x", kFn,
                  static_cast<unsigned>(r));
        return r;
    }
    sched_yield();
    if (hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS ||
        hdr.m_OperationType != NMS_OPERATION_TYPE_SET_RESPONSE || rec == nullptr)
        return 0;
    _nms_message_header_t n = hdr;
    n.pm_ErrorDescr = nullptr;
    n.m_Id.m_PlatformType = static_cast<CommNodeType_t>(msg.GetRemoteNodeType());
    n.m_Id.m_PlatformNumber = static_cast<uint16_t>(msg.GetRemoteNodeInstance());
    n.m_OperationType = NMS_OPERATION_TYPE_AVC_NOTIF;
    n.m_Id.m_ClassType = NMS_CLASS_TYPE_SSL_VARS;
    InformVpnChangesToAppln(n, msg.GetRemoteMbxId(), *rec);
    InformExternalURLChangesToAppln(n, *rec);
    return 0;
}

void WncCmSslVars::InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                           const _mib_ssl_vars_t& rec) {
    static const char* kFn = "InformVpnChangesToAppln";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmSslVars::%s -> WncCmSslVars not initialized, no mailbox assigned", kFn);
        return;
    }
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    // The security management module reads the header and record images of its message:
    // the codec's bytes of a record without texts (a text's place holds 0, where the
    // image had a pointer the receiver ignores).
    _mib_ssl_vars_t image = rec;
    const char* none = nullptr;
    for (auto field : kTexts)
        memcpy(&(image.*field), &none, sizeof none);
    if (SendRecord(m_pLocalMailBox, 0, 0, MBX_SMM, h, &image, nms_msg_ssl_vars_write) != 0)
        CFG_ERROR("WncCmSslVars::%s -> Can't send notification avc to VPN-AL", kFn);
    Dump(rec);
    // The security management module authenticates with the secrets; the APs, the SNMP
    // agent and the registrar, which do not, get the notice without them.
    _mib_ssl_vars_t open = rec;
    HideSecrets(open);
    if (rec.m_FieldMask & (M_SSL_VARS_SSL_SERVER_PORT | M_SSL_VARS_WNC_IP_ADDR)) {
        _mib_ssl_vars_t copy = open;
        WncAtsMgr::Instance()->BroadcastSslIpChanges(copy);
    }
    if (requesterMbx != MBX_SNMP && WncConfigMgr::Instance()->SnmpRegistered() &&
        SendRecord(m_pLocalMailBox, 0, 0, MBX_SNMP, h, &open, nms_msg_ssl_vars_write) != 0)
        CFG_ERROR("%s - can't send the message to mbx=%s", kFn, MbxName(MBX_SNMP));
    if ((rec.m_FieldMask & M_SSL_VARS_SSL_SERVER_PORT) &&
        SendRecord(m_pLocalMailBox, 0, 0, MBX_WNCREG, h, &open, nms_msg_ssl_vars_write) != 0)
        CFG_ERROR(
            "WncCmSslVars::%s -> Can't send a set notification of configuration changes to "
            "WNCREG. FieldMask = %x",
            kFn, static_cast<unsigned>(rec.m_FieldMask));
}

void WncCmSslVars::InformExternalURLChangesToAppln(const _nms_message_header_t& hdr,
                                                   const _mib_ssl_vars_t& rec) {
    static const char* kFn = "InformExternalURLChangesToAppln";
    if (!(rec.m_FieldMask & M_SSL_VARS_EXTERNAL_C_P_U_R_L)) {
        CFG_TRACE(NMS_CONFIGMGR_TRFLG,
                  "WncCmSslVars::%s -> WncCmSslVars External CP URL not updated", kFn);
        return;
    }
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    if (SendRecord(m_pLocalMailBox, 0, 0, 123, h, &rec, nms_msg_ssl_vars_write) != 0)
        CFG_ERROR("WncCmSslVars::%s -> Can't send notification avc to WEBMGR", kFn);
    Dump(rec);
}

int WncCmSslVars::GetSslServIpInfo(uint32_t& address) {
    NosSslVarsAction a;
    a.SetSearchKey(1);
    bool found = a.Fetch() > 0;
    a.Reset();
    Nos::instance().EndRead();
    if (!found) {
        CFG_ERROR("WncCmSslVars::%s -> Failed to retrieve ssl global data from database",
                  "GetSslServIpInfo");
        return QRET_NO_ENTRY;
    }
    address = SouthBoundAddress();
    return 0;
}

void WncCmSslVars::NotifySslRadiusInfoChanges(const _mib_radius_profile_t& changed) {
    constexpr uint64_t kServerBits = M_RADIUS_PROFILE_NAME | kWholeServer;
    if (!(changed.m_FieldMask & kServerBits) || !Named(changed.m_Name))
        return;
    std::unique_ptr<OwnedRecord> s = ReadRowOne();
    if (!s)
        return;
    s->rec.m_FieldMask = 0;
    for (const RadiusRole& role : kRoles) {
        const char* name = RoleName(s->rec, role);
        if (name == nullptr || strcmp(name, changed.m_Name) != 0)
            continue;
        SetRoleServer(s->rec, role, changed, changed.m_FieldMask);
        InformVpnChangesToAppln(OwnHeader(), MBX_CONFIG, s->rec);
        break;
    }
    Dump(s->rec);
}

bool WncCmSslVars::IsRadiusProfileUsed(const char* name) {
    if (name == nullptr) {
        CFG_ERROR("WncCmSslVars::%s -> Input parameter pProfileName == NULL",
                  "IsRadiusProfileUsed");
        return false;
    }
    std::unique_ptr<OwnedRecord> s = ReadRowOne();
    auto same = [&](const char* text) { return text != nullptr && strcasecmp(text, name) == 0; };
    return s && (same(s->rec.m_RadiusProfileName) || same(s->rec.m_SecondaryRadiusProfileName));
}

bool WncCmSslVars::IsExternalCPURLConfigured() {
    std::unique_ptr<OwnedRecord> s = ReadRowOne();
    return s && Named(s->rec.m_ExternalCPURL);
}

int WncCmSslVars::NotifySslWncIpChanges(uint32_t address) {
    _mib_ssl_vars_t r{};
    r.m_WncIpAddr = address;
    r.m_FieldMask = M_SSL_VARS_WNC_IP_ADDR;
    InformVpnChangesToAppln(OwnHeader(), MBX_CONFIG, r);
    return 0;
}

}  // namespace Quor

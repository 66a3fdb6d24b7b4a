// The login authentication mode: its default row, SET with the checks of the RADIUS and
// TACACS+ server pairs, GET, and the announcements to the security management module and
// the SNMP agent.
#include "WncCmAuthMode.h"

#include <stddef.h>
#include <string.h>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "module_replies.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kNotSet = static_cast<int32_t>(0xFFF50012);
constexpr uint32_t kRowId = 1;

bool Empty(const char* s) {
    return s == nullptr || s[0] == '\0';
}

// One kind of server pair (RADIUS or TACACS+): the record's fields and mask bits of its
// primary and secondary server, its default port, whether ports below 1024 are refused,
// and the operator texts of its checks.
struct ServerKind {
    NmsIpAddress_t _mib_auth_mode_t::*ip[2];
    uint32_t _mib_auth_mode_t::*port[2];
    const char* _mib_auth_mode_t::*secret[2];
    uint64_t ipBit[2], portBit[2], secretBit[2];
    uint32_t defaultPort;
    bool portRange;
    const char* name;  // in the QError line
    const char* badAddress[2];
    const char* badAddressFirst[2];
    const char* badPort[2];
    const char* emptySecret[2];
    const char* missingSecret[2];
    const char* noPrimary;
    const char* same;
};

const ServerKind kRadius = {
    {&_mib_auth_mode_t::m_PrimaryRadiusIp, &_mib_auth_mode_t::m_SecondaryRadiusIp},
    {&_mib_auth_mode_t::m_PrimaryRadiusPort, &_mib_auth_mode_t::m_SecondaryRadiusPort},
    {&_mib_auth_mode_t::m_PrimaryRadiusSecret, &_mib_auth_mode_t::m_SecondaryRadiusSecret},
    {M_AUTH_MODE_PRIMARY_RADIUS_IP, M_AUTH_MODE_SECONDARY_RADIUS_IP},
    {M_AUTH_MODE_PRIMARY_RADIUS_PORT, M_AUTH_MODE_SECONDARY_RADIUS_PORT},
    {M_AUTH_MODE_PRIMARY_RADIUS_SECRET, M_AUTH_MODE_SECONDARY_RADIUS_SECRET},
    1812,
    true,
    "Radius",
    {"Error: Primary Radius IP Address not valid", "Error: Secondary Radius IP Address not valid"},
    {"Error: Primary Radius IP Address not valid", "Error: Secondary Radius IP Address not valid"},
    {"Error: Primary Radius Port must be between 1024 and 65535",
     "Error: Secondary Radius Port must be between 1024 and 65535"},
    {"Error: Primary Radius Secret cannot be empty",
     "Error: Secondary Radius Secret cannot be empty"},
    {"Error: Primary Radius Secret is not set yet",
     "Error: Secondary Radius Secret is not set yet"},
    "Error: Secondary Radius is not allowed without Primary configured",
    "Error: Both Primary and Secondary Radius cannot be same",
};

const ServerKind kTacacs = {
    {&_mib_auth_mode_t::m_PrimaryTacacsIp, &_mib_auth_mode_t::m_SecondaryTacacsIp},
    {&_mib_auth_mode_t::m_PrimaryTacacsPort, &_mib_auth_mode_t::m_SecondaryTacacsPort},
    {&_mib_auth_mode_t::m_PrimaryTacacsSecret, &_mib_auth_mode_t::m_SecondaryTacacsSecret},
    {M_AUTH_MODE_PRIMARY_TACACS_IP, M_AUTH_MODE_SECONDARY_TACACS_IP},
    {M_AUTH_MODE_PRIMARY_TACACS_PORT, M_AUTH_MODE_SECONDARY_TACACS_PORT},
    {M_AUTH_MODE_PRIMARY_TACACS_SECRET, M_AUTH_MODE_SECONDARY_TACACS_SECRET},
    49,
    false,
    "Tacacs",
    {"Error: Primary Tacacs IP Address not valid", "Error: Secondary Tacacs IP Address not valid"},
    {"Error: Primary Tacacs+ IP Address not valid",
     "Error: Secondary Tacacs+ IP Address not valid"},
    {nullptr, nullptr},
    {"Error: Primary Tacacs Secret cannot be empty",
     "Error: Secondary Tacacs Secret cannot be empty"},
    {"Error: Primary Tacacs Secret is not set yet",
     "Error: Secondary Tacacs Secret is not set yet"},
    "Error: Secondary Tacacs is not allowed without Primary configured",
    "Error: Both Primary and Secondary Tacacs cannot be same",
};

bool IsInvalidIpAddress(uint32_t a) {
    return a != 0 && (a >> 24) == 0;
}

// An address no server may have: 127 as a bare number, the all-ones broadcast, or one
// whose last octet is 255.
bool IsBroadcastLike(uint32_t a) {
    return a == 127 || a == 0xFFFFFFFFu || (a & 0xFF) == 0xFF;
}

uint64_t PartBits(const ServerKind& k, int i) {
    return k.ipBit[i] | k.portBit[i] | k.secretBit[i];
}

// The value that will hold: the record's where its bit is set, else the stored one.
template <class T>
T Resulting(const _mib_auth_mode_t& rec, const _mib_auth_mode_t& stored, T _mib_auth_mode_t::*field,
            uint64_t bit) {
    return (rec.m_FieldMask & bit) ? rec.*field : stored.*field;
}

// The checks of one server pair; 0 or the refusal with its text.
int ValidateServerInfo(const ServerKind& k, _mib_auth_mode_t& rec, const _mib_auth_mode_t& stored,
                       const char*& text) {
    auto ip = [&](int i) { return Resulting(rec, stored, k.ip[i], k.ipBit[i]); };
    for (int i = 0; i < 2; ++i) {
        if (!(rec.m_FieldMask & PartBits(k, i)))
            continue;
        if ((rec.m_FieldMask & k.ipBit[i]) && IsBroadcastLike(rec.*k.ip[i])) {
            text = k.badAddress[i];
            return QRET_INVALID_PARAM;
        }
        if (i == 1) {
            if (ip(0) == 0 && ip(1) != 0) {
                text = k.noPrimary;
                return kNotSet;
            }
            if (ip(1) == 0) {
                // No secondary server: its settings go back to the defaults.
                rec.*k.port[1] = k.defaultPort;
                delete[] const_cast<char*>(rec.*k.secret[1]);
                rec.*k.secret[1] = nullptr;
                rec.m_FieldMask |= PartBits(k, 1);
                continue;
            }
        }
        if ((i == 0 && ip(0) == 0) || IsInvalidIpAddress(ip(i))) {
            text = k.badAddressFirst[i];
            return QRET_INVALID_PARAM;
        }
        uint32_t port = Resulting(rec, stored, k.port[i], k.portBit[i]) & 0xFFFF;
        if (port == 0) {
            rec.*k.port[i] = k.defaultPort;
            rec.m_FieldMask |= k.portBit[i];
            port = k.defaultPort;
        }
        if (k.portRange && port < 1024) {
            text = k.badPort[i];
            return QRET_INVALID_PARAM;
        }
        if ((rec.m_FieldMask & k.secretBit[i]) && Empty(rec.*k.secret[i])) {
            text = k.emptySecret[i];
            return QRET_INVALID_PARAM;
        }
        if (Empty(Resulting(rec, stored, k.secret[i], k.secretBit[i]))) {
            text = k.missingSecret[i];
            return kNotSet;
        }
    }
    if (ip(0) == ip(1)) {
        text = k.same;
        return kNotSet;
    }
    return 0;
}

#define QUOR_AUTH_MODE_SECRETS                                   \
    {                                                            \
        offsetof(_mib_auth_mode_t, m_PrimaryRadiusSecret),       \
            offsetof(_mib_auth_mode_t, m_SecondaryRadiusSecret), \
            offsetof(_mib_auth_mode_t, m_PrimaryTacacsSecret),   \
            offsetof(_mib_auth_mode_t, m_SecondaryTacacsSecret)  \
    }

}  // namespace

WncCmAuthMode* WncCmAuthMode::Instance() {
    static WncCmAuthMode instance;
    return &instance;
}

int WncCmAuthMode::MakeCopy(_mib_auth_mode_t& rec) {
    return MakeStringAttrCopies(&rec, QUOR_AUTH_MODE_SECRETS);
}

void WncCmAuthMode::DeallocateEntry(_mib_auth_mode_t& rec) {
    FreeStringAttrs(&rec, QUOR_AUTH_MODE_SECRETS);
}

void WncCmAuthMode::ResetAuthModeToDefault(_mib_auth_mode_t& rec) {
    rec = _mib_auth_mode_t{};
    rec.m_AuthId = kRowId;
    rec.m_AuthType = NMS_AUTHENTICATION_TYPE_LOCAL;
    rec.m_PrimaryRadiusPort = rec.m_SecondaryRadiusPort = kRadius.defaultPort;
    rec.m_PrimaryTacacsPort = rec.m_SecondaryTacacsPort = kTacacs.defaultPort;
    rec.m_FieldMask = M_AUTH_MODE_AUTH_ID | M_AUTH_MODE_AUTH_TYPE |
                      M_AUTH_MODE_PRIMARY_RADIUS_PORT | M_AUTH_MODE_SECONDARY_RADIUS_PORT |
                      M_AUTH_MODE_PRIMARY_TACACS_PORT | M_AUTH_MODE_SECONDARY_TACACS_PORT;
}

void WncCmAuthMode::Dump(const char* title, const _mib_auth_mode_t& rec) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG,
              "WncCmAuthMode %s: Mask=%llx Type=%d RadiusP=%x:%u %s RadiusS=%x:%u %s TacacsP=%x:%u "
              "%s TacacsS=%x:%u %s",
              title, static_cast<unsigned long long>(rec.m_FieldMask),
              static_cast<int>(rec.m_AuthType), rec.m_PrimaryRadiusIp, rec.m_PrimaryRadiusPort,
              Hidden(rec.m_PrimaryRadiusSecret), rec.m_SecondaryRadiusIp, rec.m_SecondaryRadiusPort,
              Hidden(rec.m_SecondaryRadiusSecret), rec.m_PrimaryTacacsIp, rec.m_PrimaryTacacsPort,
              Hidden(rec.m_PrimaryTacacsSecret), rec.m_SecondaryTacacsIp, rec.m_SecondaryTacacsPort,
              Hidden(rec.m_SecondaryTacacsSecret));
}

int WncCmAuthMode::Init(UcommMailBox* localMailbox) {
    static const char* kFn = "Init";
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    _mib_auth_mode_t rec;
    NosAuthModeAction act;
    act.SetSearchKey(kRowId);
    if (act.FetchForUpdate() <= 0 || act.GetFirst() == nullptr) {
        ResetAuthModeToDefault(rec);
        if (!act.Insert(&rec)) {
            Nos::instance().CommitOrReport();
            CFG_ERROR(
                "WncCmAuthMode::%s -> Can't allocate db to store default Auth Mode global to "
                "database",
                kFn);
            return QRET_INSERT_FAILED;
        }
        // The secrets of the default are null: the copy owns nothing yet.
    } else {
        rec = _mib_auth_mode_t{};
        act.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = ~0ULL;
        r = MakeCopy(rec);
        if (r != 0) {
            Nos::instance().CommitOrReport();
            DeallocateEntry(rec);
            CFG_ERROR("WncCmAuthMode::%s -> MakeCopy failed", kFn);
            return r;
        }
    }
    Nos::instance().CommitOrReport();
    InformAuthModeChangesToAppln(rec);
    DeallocateEntry(rec);
    return 0;
}

int WncCmAuthMode::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAll(hdr, msg, buf);
        case NMS_OPERATION_TYPE_SET_REQUEST:
            return ProcessSet(msg, hdr, buf);
        default:
            ReplyUnsupported(msg, hdr);
            CFG_ERROR("WncCmAuthMode::%s -> Unsupported operation type %d.", "ProcessMsg",
                      static_cast<int>(hdr.m_OperationType));
            return QRET_UNSUPPORTED;
    }
}

int WncCmAuthMode::ReadStored(_mib_auth_mode_t& out) {
    NosAuthModeAction act;
    act.SetSearchKey(kRowId);
    out = _mib_auth_mode_t{};
    if (act.Fetch() <= 0 || act.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        return QRET_NO_ENTRY;
    }
    act.GetFirst()->CopyTo(out);
    int r = MakeCopy(out);
    Nos::instance().EndRead();
    if (r != 0)
        DeallocateEntry(out);
    return r;
}

int WncCmAuthMode::ValidateInput(_mib_auth_mode_t& rec, const char*& text) {
    static const char* kFn = "ValidateInput";
    _mib_auth_mode_t stored;
    int r = ReadStored(stored);
    if (r == QRET_NO_ENTRY) {
        text = "Error: Failed to retrieve AuthMode global data from database";
        return r;
    }
    if (r != 0)
        return r;
    bool single = WncConfigMgr::Instance()->GetKivCliExecutionMode() == KIVCLI_SINGLE_CMD_MODE;
    bool radius = single && (rec.m_FieldMask & (PartBits(kRadius, 0) | PartBits(kRadius, 1)));
    bool tacacs = single && (rec.m_FieldMask & (PartBits(kTacacs, 0) | PartBits(kTacacs, 1)));
    NmsAuthenticationType_t type =
        Resulting(rec, stored, &_mib_auth_mode_t::m_AuthType, M_AUTH_MODE_AUTH_TYPE);
    r = 0;
    if (radius && type != NMS_AUTHENTICATION_TYPE_RADIUS) {
        text = "Error: RADIUS details can be configured only for Radius Authentication type.";
        r = QRET_INVALID_PARAM;
    } else if (tacacs && type != NMS_AUTHENTICATION_TYPE_TACACS) {
        text = "Error: TACACS+ details can be configured only for TACACS Authentication type.";
        r = QRET_INVALID_PARAM;
    }
    for (const ServerKind* k : {&kRadius, &kTacacs}) {
        bool given = k == &kRadius ? radius : tacacs;
        if (r != 0 || !given)
            continue;
        r = ValidateServerInfo(*k, rec, stored, text);
        if (r != 0)
            CFG_ERROR("WncCmAuthMode::%s - %s server not set properly", kFn, k->name);
    }
    if (r == 0 && type == NMS_AUTHENTICATION_TYPE_RADIUS &&
        Resulting(rec, stored, kRadius.ip[0], kRadius.ipBit[0]) == 0) {
        text = "Error: Primary RADIUS Server should be configured for RADIUS Authentication type.";
        r = QRET_INVALID_PARAM;
    } else if (r == 0 && type == NMS_AUTHENTICATION_TYPE_TACACS &&
               Resulting(rec, stored, kTacacs.ip[0], kTacacs.ipBit[0]) == 0) {
        text =
            "Error: Primary TACACS+ Server should be configured for TACACS+ Authentication type.";
        r = QRET_INVALID_PARAM;
    }
    DeallocateEntry(stored);
    return r;
}

int WncCmAuthMode::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    _mib_auth_mode_t rec{};
    nms_msg_auth_mode_read(&buf, &rec);
    MakeCopy(rec);
    Dump("SET", rec);
    const char* text = nullptr;
    int r = ValidateInput(rec, text);
    if (r != 0) {
        hdr.m_OpStatus = MapqretToOpStatus(r);
        hdr.pm_ErrorDescr = text;
        r = SendReply(msg, hdr, rec);
        DeallocateEntry(rec);
        return r;
    }
    NosAuthModeAction act;
    act.SetSearchKey(kRowId);
    _mib_auth_mode_t old{};
    if (act.FetchForUpdate() > 0 && act.GetFirst() != nullptr) {
        act.GetFirst()->CopyTo(old);
        old.m_FieldMask = ~0ULL;
        MakeCopy(old);
        act.GetFirst()->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
        AuditChange(NMS_CLASS_TYPE_AUTH_MODE, NMS_OPERATION_TYPE_SET_REQUEST, rec, &old);
    }
    Nos::instance().CommitOrReport();
    DeallocateEntry(old);
    r = SendReply(msg, hdr, rec);
    InformAuthModeChangesToAppln(rec);
    DeallocateEntry(rec);
    return r;
}

int WncCmAuthMode::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                 _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    _mib_auth_mode_t request{};
    nms_msg_auth_mode_read(&buf, &request);
    _mib_auth_mode_t rec;
    int r = ReadStored(rec);
    if (r == QRET_NO_ENTRY) {
        CFG_ERROR("WncCmAuthMode::%s -> Failed to retrieve Auth Mode global data from database",
                  "ProcessGetAll");
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.pm_ErrorDescr = "Error: Failed to retrieve Auth Mode global data from database";
        return SendReply(msg, hdr, request);
    }
    if (r != 0)
        return r;
    rec.m_FieldMask = ~0ULL;
    hdr.m_NumOfRecords = 1;
    r = SendReply(msg, hdr, rec);
    DeallocateEntry(rec);
    return r;
}

int WncCmAuthMode::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                             const _mib_auth_mode_t& rec) {
    int r = SendToRequester(m_pLocalMailBox, msg, hdr, &rec, nms_msg_auth_mode_write);
    if (r != 0)
        CFG_ERROR("WncCmAuthMode::%s -> Failed to send response to originator. RetCode = %x",
                  "SendReply", static_cast<unsigned>(r));
    return r;
}

void WncCmAuthMode::InformAuthModeChangesToAppln(const _mib_auth_mode_t& rec) {
    _nms_message_header_t hdr =
        ObjectHeader(0, 0, NMS_OPERATION_TYPE_AVC_NOTIF, NMS_NODE_TYPE_CONTROLLER, 1,
                     NMS_CLASS_TYPE_AUTH_MODE, 0);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    nms_msg_auth_mode_write(&out, &rec);
    if (SendBytes(m_pLocalMailBox, 0, 0, MBX_SMM, out) != 0) {
        CFG_ERROR("WncCmAuthMode::%s -> Can't send notification avc to SMM",
                  "InformAuthModeChangesToAppln");
        return;
    }
    if (WncConfigMgr::Instance()->SnmpRegistered())
        SendBytes(m_pLocalMailBox, 0, 0, MBX_SNMP, out);
}

}  // namespace Quor

// The VPN connection templates: the default template at start, CREATE, SET, DELETE,
// CREATE-UPDATE, GET and GET-ALL, the answers and their notifications, and the queries of
// the combined view, the IPsec profiles and the live connections.
#include "WncCmConnTemplate.h"

#include <net/if.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "WncCmIkePolicy.h"
#include "WncCmIpSec.h"
#include "WncCmVpnIpSecComb.h"
#include "modules/system/WncCmWncVars.h"
#include "modules/system/record_reply.h"
#include "modules/wlan/WncCmSecurityRule.h"
#include "monitor/WncLogMgr.h"
#include "nodes/WncInterfaceMgr.h"
#include "table_replies.h"
#include "vpn_replies.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

using Rec = _mib_connection_template_t;

constexpr const char* kWho = "WncCmConnTemplate";
constexpr TableReplyRules kRules = {"WncCmConnTemplate", true, false};
constexpr uint64_t kId = M_CONNECTION_TEMPLATE_CONN_TEMPLATE_ID;
constexpr uint64_t kName = M_CONNECTION_TEMPLATE_CONN_TEMPLATE_NAME;
constexpr uint64_t kAddr = M_CONNECTION_TEMPLATE_REMOTE_PEER_IP_ADDR;
constexpr uint64_t kMask = M_CONNECTION_TEMPLATE_REMOTE_PEER_SUBNET_MASK;
constexpr uint64_t kSubnet = kAddr | kMask;
constexpr uint64_t kIfIndex = M_CONNECTION_TEMPLATE_LOCAL_PHY_IF_INDEX;
constexpr uint64_t kIfName = M_CONNECTION_TEMPLATE_LOCAL_PHY_IF_NAME;
constexpr uint64_t kProfileId = M_CONNECTION_TEMPLATE_IP_SEC_PROFILE_ID;
constexpr uint64_t kProfileName = M_CONNECTION_TEMPLATE_IP_SEC_PROFILE_NAME;
constexpr uint64_t kKeyLife = M_CONNECTION_TEMPLATE_KEY_LIFE_TIME;
constexpr uint64_t kIkeLife = M_CONNECTION_TEMPLATE_IKE_LIFE_TIME;
// What a stored template holds (its texts besides the name are not stored).
constexpr uint64_t kStoredBits = ~(kIfName | kProfileName);
constexpr size_t kNameAt = offsetof(Rec, m_ConnTemplateName);
constexpr int32_t kNotConfigured = static_cast<int32_t>(0xFFF50012);
constexpr int32_t kExists = static_cast<int32_t>(0xFFF50015);
constexpr const char* kBadMask = "WncCmConnTemplate::%s -> Invalid field mask %x set in request";

const char* Text(const char* s) {
    return s != nullptr ? s : "";
}

uint32_t SouthBoundIfIndex() {
    return WncInterfaceMgr::Instance()->GetSouthBoundIfIndex(1, 1);
}

enum class Found { Row, None, NoKey };

// Selects the template of the record's id, else name, else subnet (both bits).
Found SelectTemplate(NosConnTemplateAction& a, const Rec& rec) {
    int n;
    if (rec.m_FieldMask & kId) {
        a.SetSearchKey(static_cast<int>(rec.m_ConnTemplateId));
        n = a.FetchForUpdate();
    } else if (rec.m_FieldMask & kName) {
        a.SetConnTemplateNameSearchKey(rec.m_ConnTemplateName);
        n = a.FetchConnTemplateNameKeyForUpdate();
    } else if ((rec.m_FieldMask & kSubnet) == kSubnet) {
        a.SetConnTemplateIpSearchKey(static_cast<int>(rec.m_RemotePeerIpAddr),
                                     static_cast<int>(rec.m_RemotePeerSubnetMask));
        n = a.FetchConnTemplateIpKeyForUpdate();
    } else {
        return Found::NoKey;
    }
    return n > 0 && a.GetFirst() != nullptr ? Found::Row : Found::None;
}

// The error line of a template the request names but that is not stored.
void NotFound(const char* fn, const Rec& rec) {
    if (rec.m_FieldMask & kId)
        CFG_ERROR("WncCmConnTemplate::%s -> connection template %d not found in db", fn,
                  static_cast<int>(rec.m_ConnTemplateId));
    else if (rec.m_FieldMask & kName)
        CFG_ERROR("WncCmConnTemplate::%s -> connection template %s not found in db", fn,
                  Text(rec.m_ConnTemplateName));
    else
        CFG_ERROR("WncCmConnTemplate::%s -> connection template ip = %x not found in db", fn,
                  rec.m_RemotePeerIpAddr);
}

// The interface name of an index, "" when there is none.
const char* IfName(uint32_t index, char (&name)[IF_NAMESIZE]) {
    name[0] = '\0';
    if (index == 0 || if_indextoname(index, name) == nullptr)
        name[0] = '\0';
    return name;
}

// A row as GET-ALL answers it: the profile's name and the interface's name filled in.
void LoadForAnswer(const NosConnTemplate& row, Rec& rec) {
    static thread_local char ifName[IF_NAMESIZE];
    row.CopyTo(rec);
    rec.m_IpSecProfileName = WncCmIpSec::Instance()->GetProfileName(rec.m_IpSecProfileId);
    rec.m_LocalPhyIfName = IfName(rec.m_LocalPhyIfIndex, ifName);
    rec.m_FieldMask |= kProfileName | kIfName;
}

// The change log line of a template, posted while a security profile uses VPN.
void PostChange(QuorLogType_t type, const char* what, const std::string& name, int id,
                int16_t requesterMbx) {
    if (!WncCmSecurityRule::Instance()->IsVpnOn())
        return;
    char text[200];
    snprintf(text, sizeof text, "Connection Template '%s' (id: %d) has been %s by %s", name.c_str(),
             id, what, MbxName(requesterMbx));
    WncLogMgr::PostLog(type, MBX_CONFIG, LOG_SEV_INFO, text);
}

}  // namespace

WncCmConnTemplate* WncCmConnTemplate::Instance() {
    static WncCmConnTemplate instance;
    return &instance;
}

void WncCmConnTemplate::CreateDefaultConnTemplate(Rec& d) {
    d = Rec{};
    d.m_ConnTemplateId = 1;
    d.m_ConnTemplateName = "default";
    d.m_LocalPhyIfIndex = SouthBoundIfIndex();
    d.m_IpSecProfileId = 1;
    d.m_RekeyEnabled = NMS_ON;
    d.m_RekeyMargin = 540;
    d.m_KeyLifeTime = 28000;
    d.m_RekeyFuzz = 100;
    d.m_MaxOfKeyingRetry = 3;
    d.m_IkeLifeTime = WncCmIkePolicy::Instance()->GetIkeLifeTime();
    d.m_FieldMask = ~uint64_t{0};
    WncCmWncVars::Instance()->ReserveNodeId(NMS_CLASS_TYPE_CONNECTION_TEMPLATE, 1);
}

int WncCmConnTemplate::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    Rec d;
    bool made;
    r = MakeDefaultRow<NosConnTemplateAction>(d, CreateDefaultConnTemplate,
                                              "WncCmConnTemplate::%s -> Can't allocate db to store "
                                              "default connection template for VPN",
                                              made);
    if (made)
        InformVpnChangesToAppln(
            VpnStartHeader(NMS_OPERATION_TYPE_CREATE_NOTIF, NMS_CLASS_TYPE_CONNECTION_TEMPLATE),
            MBX_CONFIG, d);
    return r;
}

int WncCmConnTemplate::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    CFG_TRACE(NMS_INOUT_TRFLG, "WncCmConnTemplate::%s - BEGIN", "ProcessCreate");
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_CREATE_RESPONSE, true);
}
int WncCmConnTemplate::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_SET_RESPONSE, true);
}
int WncCmConnTemplate::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_DELETE_RESPONSE, true);
}
int WncCmConnTemplate::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                           _nms_buffer_t& buf) {
    CFG_TRACE(NMS_INOUT_TRFLG, "WncCmConnTemplate::%s - BEGIN", "ProcessCreateUpdate");
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_CREATE_UPDATE_RESP, false);
}

int WncCmConnTemplate::Answer(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                              _NmsOperationType_t response, bool audit) {
    Rec rec{};
    BeginAnswer(hdr, response);
    int r = DbOperation(hdr, buf, rec, msg.GetRemoteMbxId());
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    // A created template is told as it was stored, with the id and name it was given.
    const Rec& told = r == 0 && response == NMS_OPERATION_TYPE_CREATE_RESPONSE ? m_Created : rec;
    int sent = SendReply(msg, hdr, told);
    if (audit) {
        Rec line = told;
        AuditRecord(NMS_CLASS_TYPE_CONNECTION_TEMPLATE, hdr.m_OperationType, &line, nullptr);
    }
    return sent;
}

int WncCmConnTemplate::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    CFG_TRACE(NMS_INOUT_TRFLG, "WncCmConnTemplate::%s - BEGIN", "ProcessGet");
    Rec rec{};
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    int r = DbOperation(hdr, buf, rec, msg.GetRemoteMbxId());
    char ifName[IF_NAMESIZE] = "";
    if (r != 0) {
        hdr.m_OpStatus = MapqretToOpStatus(r);
    } else {
        rec.m_LocalPhyIfName = IfName(rec.m_LocalPhyIfIndex, ifName);
        rec.m_FieldMask |= kIfName;
    }
    hdr.m_NumOfRecords = 1;
    int sent = SendReply(msg, hdr, rec);
    if (r == 0)
        DeallocateEntry(rec);
    return sent;
}

int WncCmConnTemplate::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t&) {
    hdr.pm_ErrorDescr = nullptr;
    return SendAllRows<NosConnTemplateAction, Rec>(
        m_pLocalMailBox, msg, hdr, nms_msg_connection_template_write, kRules, LoadForAnswer);
}

int WncCmConnTemplate::DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf, Rec& rec,
                                   int16_t requesterMbx) {
    static const char* kFn = "DbOperation";
    if (!ReadRequestRecord(buf, hdr, nms_msg_connection_template_read, rec))
        return QRET_CORRUPTED;
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
            return DeleteEntry(rec, requesterMbx);
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_RESP: {
            if (rec.m_FieldMask & kProfileId) {
                int r = WncCmIpSec::Instance()->IpSecProfileExist(rec.m_IpSecProfileId);
                if (r != 0) {
                    CFG_ERROR(
                        "WncCmConnTemplate::%s -> ipsec profile %d not configured. retCode = %x",
                        kFn, static_cast<int>(rec.m_IpSecProfileId), static_cast<unsigned>(r));
                    return kNotConfigured;
                }
            }
            if (hdr.m_OperationType == NMS_OPERATION_TYPE_CREATE_RESPONSE)
                return CreateEntry(rec);
            if (hdr.m_OperationType == NMS_OPERATION_TYPE_SET_RESPONSE)
                return ModifyEntry(rec, requesterMbx);
            return CreateUpdateEntry(rec, requesterMbx);
        }
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return GetOneConnTemplate(rec);
        default:
            CFG_ERROR("WncCmConnTemplate::%s -> Unknown operation type %d", kFn,
                      static_cast<int>(hdr.m_OperationType));
            return QRET_UNSUPPORTED;
    }
}

int WncCmConnTemplate::ValidateRekeyParameters(const Rec& rec) {
    static const char* kFn = "ValidateRekeyParameters";
    if ((rec.m_FieldMask & kIkeLife) && rec.m_IkeLifeTime != 0 &&
        (rec.m_IkeLifeTime < 60 || rec.m_IkeLifeTime > 28000)) {
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmConnTemplate::%s -> Ike Lifetime out of range %d", kFn,
                  static_cast<int>(rec.m_IkeLifeTime));
        return QRET_INVALID_PARAM;
    }
    if ((rec.m_FieldMask & kKeyLife) && (rec.m_KeyLifeTime < 300 || rec.m_KeyLifeTime > 28000)) {
        CFG_TRACE(NMS_CONFIGMGR_TRFLG,
                  "WncCmConnTemplate::%s -> IPSec Key Lifetime out of range %d", kFn,
                  static_cast<int>(rec.m_KeyLifeTime));
        return QRET_INVALID_PARAM;
    }
    return 0;
}

int WncCmConnTemplate::CreateEntry(Rec& request) {
    static const char* kFn = "CreateEntry";
    if ((request.m_FieldMask & kSubnet) != kSubnet) {
        CFG_ERROR("WncCmConnTemplate::%s -> Insufficient data for creation", kFn);
        return QRET_INVALID_PARAM;
    }
    if ((request.m_FieldMask & kName) && VpnNameTooLong(request.m_ConnTemplateName)) {
        CFG_ERROR("WncCmConnTemplate::%s -> template name longer than %d characters", kFn,
                  static_cast<int>(kVpnNameLimit));
        return QRET_INVALID_PARAM;
    }
    int r = ValidateRekeyParameters(request);
    if (r != 0)
        return r;
    Rec rec = request;
    if (!(rec.m_FieldMask & kId)) {
        rec.m_ConnTemplateId =
            WncCmWncVars::Instance()->RequestNewId(NMS_CLASS_TYPE_CONNECTION_TEMPLATE);
        rec.m_FieldMask |= kId;
    }
    char generated[32];
    if (!(rec.m_FieldMask & kName)) {
        snprintf(generated, sizeof generated, "conntemplate-%d",
                 static_cast<int>(rec.m_ConnTemplateId));
        rec.m_ConnTemplateName = generated;
        rec.m_FieldMask |= kName;
    }
    WncCmIpSec* ipsec = WncCmIpSec::Instance();
    if (rec.m_FieldMask & kProfileName) {
        unsigned id = 0;
        if (ipsec->GetProfileId(rec.m_IpSecProfileName, id) != 0) {
            CFG_ERROR("WncCmConnTemplate::%s -> Profile %s doesn't exist", kFn,
                      Text(rec.m_IpSecProfileName));
            return kNotConfigured;
        }
        rec.m_IpSecProfileId = id;
        rec.m_FieldMask |= kProfileId;
    } else if (!(rec.m_FieldMask & kProfileId)) {
        rec.m_IpSecProfileId = ipsec->GetFirstAvailableProfileId();
        if (rec.m_IpSecProfileId == 0) {
            CFG_ERROR("WncCmConnTemplate::%s -> No IpSec profile exists to bind in template", kFn);
            return kNotConfigured;
        }
        rec.m_FieldMask |= kProfileId;
    }
    if (!(rec.m_FieldMask & kIkeLife) || rec.m_IkeLifeTime == 0) {
        rec.m_IkeLifeTime = WncCmIkePolicy::Instance()->GetIkeLifeTime();
        rec.m_FieldMask |= kIkeLife;
    }
    NosConnTemplateAction a;
    a.SetConnTemplateAllSearchKey(static_cast<int>(rec.m_RemotePeerIpAddr),
                                  static_cast<int>(rec.m_RemotePeerSubnetMask),
                                  static_cast<int>(rec.m_ConnTemplateId), rec.m_ConnTemplateName);
    if (a.FetchConnTemplateAllKeyForUpdate() > 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncCmConnTemplate::%s -> connection template %d (name = %s) already exist", kFn,
                  static_cast<int>(rec.m_ConnTemplateId), Text(rec.m_ConnTemplateName));
        return kExists;
    }
    a.Reset();
    rec.m_LocalPhyIfIndex = SouthBoundIfIndex();
    rec.m_FieldMask |= kIfIndex;
    a.SetSearchKey(static_cast<int>(rec.m_ConnTemplateId));
    if (a.InsertUnique(&rec) <= 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR(
            "WncCmConnTemplate::%s -> Failed to insert new connection template %d (name = "
            "%s) in database",
            kFn, static_cast<int>(rec.m_ConnTemplateId), Text(rec.m_ConnTemplateName));
        return QRET_INSERT_FAILED;
    }
    Nos::instance().CommitOrReport();
    m_CreatedName = Text(rec.m_ConnTemplateName);
    m_Created = rec;
    m_Created.m_ConnTemplateName = m_CreatedName.c_str();
    m_Created.m_IpSecProfileName = nullptr;
    m_Created.m_LocalPhyIfName = nullptr;
    m_Created.m_FieldMask = kStoredBits;
    if (request.m_FieldMask & kId)
        return WncCmWncVars::Instance()->ReserveNodeId(
            NMS_CLASS_TYPE_CONNECTION_TEMPLATE,
            static_cast<unsigned short>(request.m_ConnTemplateId));
    return 0;
}

int WncCmConnTemplate::ModifyEntry(Rec& rec, int16_t requesterMbx) {
    static const char* kFn = "ModifyEntry";
    int r = ValidateRekeyParameters(rec);
    if (r != 0)
        return r;
    if (rec.m_FieldMask & kProfileName) {
        unsigned id = 0;
        r = WncCmIpSec::Instance()->GetProfileId(rec.m_IpSecProfileName, id);
        if (r != 0)
            return r;
        if ((rec.m_FieldMask & kProfileId) && rec.m_IpSecProfileId != id) {
            CFG_ERROR("WncCmConnTemplate::%s -> connection template %d not found in db", kFn,
                      static_cast<int>(rec.m_ConnTemplateId));
            return QRET_INVALID_PARAM;
        }
        rec.m_IpSecProfileId = id;
        rec.m_FieldMask |= kProfileId;
    }
    if ((rec.m_FieldMask & kIkeLife) && rec.m_IkeLifeTime == 0)
        rec.m_IkeLifeTime = WncCmIkePolicy::Instance()->GetIkeLifeTime();
    NosConnTemplateAction a;
    Found found = SelectTemplate(a, rec);
    if (found == Found::NoKey) {
        CFG_ERROR(kBadMask, kFn, static_cast<unsigned>(rec.m_FieldMask));
        return QRET_INVALID_PARAM;
    }
    if (found == Found::None) {
        Nos::instance().EndRead();
        NotFound(kFn, rec);
        return QRET_NO_ENTRY;
    }
    NosConnTemplate* row = a.GetFirst();
    std::string name = Text(row->m_ConnTemplateName);
    int id = row->m_ConnTemplateId;
    if ((rec.m_FieldMask & kName) && name != Text(rec.m_ConnTemplateName)) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmConnTemplate::%s -> connection template %s not found in db", kFn,
                  Text(rec.m_ConnTemplateName));
        return QRET_NO_ENTRY;
    }
    if ((rec.m_FieldMask & kSubnet) == kSubnet &&
        (static_cast<uint32_t>(row->m_RemotePeerIpAddr) != rec.m_RemotePeerIpAddr ||
         static_cast<uint32_t>(row->m_RemotePeerSubnetmask) != rec.m_RemotePeerSubnetMask)) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmConnTemplate::%s -> connection template ip=%x not found in db", kFn,
                  rec.m_RemotePeerIpAddr);
        return QRET_NO_ENTRY;
    }
    rec.m_FieldMask &= ~kSubnet;
    row->SetSomeFieldsUsing(rec);
    a.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    // The notifications name the template by its id, whatever key the request used.
    rec.m_ConnTemplateId = static_cast<uint32_t>(id);
    rec.m_FieldMask |= kId;
    PostChange(LOG_CONFIG_MOD, "modified", name, id, requesterMbx);
    return 0;
}

int WncCmConnTemplate::DeleteEntry(Rec& rec, int16_t requesterMbx) {
    static const char* kFn = "DeleteEntry";
    NosConnTemplateAction a;
    Found found = SelectTemplate(a, rec);
    if (found == Found::NoKey) {
        CFG_ERROR(kBadMask, kFn, static_cast<unsigned>(rec.m_FieldMask));
        return QRET_INVALID_PARAM;
    }
    if (found == Found::None) {
        Nos::instance().EndRead();
        if (rec.m_FieldMask & kId)
            CFG_ERROR("WncCmConnTemplate::%s -> Connection Template %d doesn't exist", kFn,
                      static_cast<int>(rec.m_ConnTemplateId));
        else if (rec.m_FieldMask & kName)
            CFG_ERROR("WncCmConnTemplate::%s -> Connection Template %s doesn't exist", kFn,
                      Text(rec.m_ConnTemplateName));
        else
            CFG_ERROR("WncCmConnTemplate::%s -> Connection Template doesn't exist", kFn);
        return QRET_NO_ENTRY;
    }
    std::string name = Text(a.GetFirst()->m_ConnTemplateName);
    int id = a.GetFirst()->m_ConnTemplateId;
    a.DeleteSelected();
    Nos::instance().CommitOrReport();
    rec.m_ConnTemplateId = static_cast<uint32_t>(id);
    rec.m_FieldMask |= kId;
    PostChange(LOG_CONFIG_DEL, "deleted", name, id, requesterMbx);
    return 0;
}

int WncCmConnTemplate::CreateUpdateEntry(Rec& rec, int16_t requesterMbx) {
    static const char* kFn = "CreateUpdateEntry";
    if (!(rec.m_FieldMask & (kId | kName))) {
        CFG_ERROR(kBadMask, kFn, static_cast<unsigned>(rec.m_FieldMask));
        return QRET_INVALID_PARAM;
    }
    NosConnTemplateAction a;
    if (SelectTemplate(a, rec) != Found::Row) {
        Nos::instance().EndRead();
        CFG_TRACE(NMS_CONFIGMGR_TRFLG,
                  "WncCmConnTemplate::%s -> connection template %d not found in db", kFn,
                  static_cast<int>(rec.m_ConnTemplateId));
        return CreateEntry(rec);
    }
    NosConnTemplate* row = a.GetFirst();
    if ((rec.m_FieldMask & kSubnet) == 0 ||
        ((rec.m_FieldMask & kSubnet) == kSubnet &&
         static_cast<uint32_t>(row->m_RemotePeerIpAddr) == rec.m_RemotePeerIpAddr &&
         static_cast<uint32_t>(row->m_RemotePeerSubnetmask) == rec.m_RemotePeerSubnetMask)) {
        Nos::instance().EndRead();
        return ModifyEntry(rec, requesterMbx);
    }
    // Another subnet: the template takes the new subnet under its id and name, checked as
    // a new template would be, and its row changes in one step (so a refusal loses
    // nothing).
    Rec merged{};
    row->CopyTo(merged);
    std::string storedName = Text(merged.m_ConnTemplateName);
    merged.m_ConnTemplateName = storedName.c_str();
    nms_msg_connection_template_update(&rec, &merged);
    merged.m_FieldMask = kStoredBits;
    Nos::instance().EndRead();
    if ((merged.m_FieldMask & kName) && VpnNameTooLong(merged.m_ConnTemplateName))
        return QRET_INVALID_PARAM;
    int r = ValidateRekeyParameters(merged);
    if (r != 0)
        return r;
    if (rec.m_FieldMask & kProfileName) {
        unsigned id = 0;
        if (WncCmIpSec::Instance()->GetProfileId(rec.m_IpSecProfileName, id) != 0) {
            CFG_ERROR("WncCmConnTemplate::%s -> Profile %s doesn't exist", kFn,
                      Text(rec.m_IpSecProfileName));
            return kNotConfigured;
        }
        merged.m_IpSecProfileId = id;
    }
    if (merged.m_IkeLifeTime == 0)
        merged.m_IkeLifeTime = WncCmIkePolicy::Instance()->GetIkeLifeTime();
    merged.m_LocalPhyIfIndex = SouthBoundIfIndex();
    uint32_t self = merged.m_ConnTemplateId;
    // No other template may have the new subnet or the name.
    bool clash = false;
    {
        NosConnTemplateAction all;
        all.SetConnTemplateAllSearchKey(static_cast<int>(merged.m_RemotePeerIpAddr),
                                        static_cast<int>(merged.m_RemotePeerSubnetMask),
                                        static_cast<int>(self), merged.m_ConnTemplateName);
        if (all.FetchConnTemplateAllKeyForUpdate() > 0)
            for (auto* t = all.GetFirst(); t != nullptr && !clash; t = all.GetNext())
                clash = static_cast<uint32_t>(t->m_ConnTemplateId) != self;
        Nos::instance().CommitOrReport();
    }
    if (clash) {
        CFG_ERROR("WncCmConnTemplate::%s -> connection template %d (name = %s) already exist", kFn,
                  static_cast<int>(self), Text(merged.m_ConnTemplateName));
        return kExists;
    }
    NosConnTemplateAction own;
    own.SetSearchKey(static_cast<int>(self));
    if (own.FetchForUpdate() <= 0 || own.GetFirst() == nullptr) {
        Nos::instance().CommitOrReport();
        return QRET_NO_ENTRY;
    }
    own.GetFirst()->SetFrom(merged);
    own.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    return 0;
}

int WncCmConnTemplate::GetOneConnTemplate(Rec& rec) {
    static const char* kFn = "GetOneConnTemplate";
    NosConnTemplateAction a;
    Found found = SelectTemplate(a, rec);
    if (found == Found::NoKey) {
        CFG_ERROR(kBadMask, kFn, static_cast<unsigned>(rec.m_FieldMask));
        return QRET_INVALID_PARAM;
    }
    if (found == Found::None) {
        Nos::instance().EndRead();
        NotFound(kFn, rec);
        return QRET_NO_ENTRY;
    }
    rec = Rec{};
    a.GetFirst()->CopyTo(rec);
    int r = MakeCopy(rec);
    Nos::instance().EndRead();
    if (r != 0)
        return r;
    rec.m_IpSecProfileName = WncCmIpSec::Instance()->GetProfileName(rec.m_IpSecProfileId);
    rec.m_FieldMask |= kProfileName;
    return 0;
}

int WncCmConnTemplate::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    int r = SendVpnAnswer(m_pLocalMailBox, kWho, msg, hdr, rec, nms_msg_connection_template_write);
    if (r != 0)
        return r;
    _NmsOperationType_t notif = VpnNotification(hdr, true);
    if (notif == 0)
        return 0;
    RetypeAsNotification(hdr, msg, notif);
    InformVpnChangesToAppln(hdr, msg.GetRemoteMbxId(), rec);
    return 0;
}

void WncCmConnTemplate::InformVpnChangesToAppln(const _nms_message_header_t& hdr,
                                                int16_t requesterMbx, const Rec& rec) {
    static const char* kFn = "InformVpnChangesToAppln";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR(
            "WncCmConnTemplate::%s -> WncCmConnTemplate not initialized, no mailbox "
            "assigned",
            kFn);
        return;
    }
    NotifySnmp(m_pLocalMailBox, requesterMbx, hdr, rec, nms_msg_connection_template_write);
    if (WncCmVpnIpSecComb::Instance()->NotifyToSmm(rec, hdr) != 0)
        CFG_ERROR("WncCmConnTemplate::%s -> Can't send notification avc to SMM", kFn);
}

bool WncCmConnTemplate::IsIpSecProfileInUse(unsigned profileId) {
    NosConnTemplateAction a;
    bool used = false;
    if (a.FetchAll() > 0)
        for (auto* row = a.GetFirst(); row != nullptr && !used; row = a.GetNext())
            used = static_cast<unsigned>(row->m_IpSecProfileId) == profileId;
    Nos::instance().EndRead();
    return used;
}

char* WncCmConnTemplate::GetConnTemplateId(unsigned clientAddr, unsigned& id, char* name,
                                           int size) {
    if (name == nullptr || size < 2)
        return nullptr;
    NosConnTemplateAction a;
    bool matched = false;
    int best = -1;
    if (a.FetchAll() > 0)
        for (auto* row = a.GetFirst(); row != nullptr; row = a.GetNext()) {
            uint32_t mask = static_cast<uint32_t>(row->m_RemotePeerSubnetmask);
            if ((clientAddr & mask) != static_cast<uint32_t>(row->m_RemotePeerIpAddr))
                continue;
            int bits = __builtin_popcount(mask);
            if (bits <= best)
                continue;
            best = bits;
            matched = true;
            id = static_cast<unsigned>(row->m_ConnTemplateId);
            snprintf(name, static_cast<size_t>(size), "%s", Text(row->m_ConnTemplateName));
        }
    Nos::instance().EndRead();
    return matched ? name : nullptr;
}

int WncCmConnTemplate::GetAllConnTemplates(ConnTemplateList& list) {
    NosConnTemplateAction a;
    if (a.FetchAll() <= 0) {
        Nos::instance().EndRead();
        return QRET_NO_ENTRY;
    }
    int r = 0;
    for (auto* row = a.GetFirst(); row != nullptr && r == 0; row = a.GetNext()) {
        auto* rec = new Rec{};
        row->CopyTo(*rec);
        r = MakeCopy(*rec);
        list.push_back(rec);
    }
    Nos::instance().EndRead();
    if (r != 0) {
        CFG_ERROR("WncCmConnTemplate::%s -> Can't allocate memory", "GetAllConnTemplates");
        CleanupTemplateList(list);
    }
    return r;
}

int WncCmConnTemplate::GetAllConnTemplates(const _mib_ipsec_profile_t& profile,
                                           ConnTemplateList& list) {
    int r = GetAllConnTemplates(list);
    if (r == QRET_NO_ENTRY)
        return 0;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->m_IpSecProfileId == profile.m_ProfileId) {
            ++it;
            continue;
        }
        DeallocateEntry(**it);
        delete *it;
        it = list.erase(it);
    }
    return r;
}

void WncCmConnTemplate::CleanupTemplateList(ConnTemplateList& list) {
    for (Rec* rec : list) {
        DeallocateEntry(*rec);
        delete rec;
    }
    list.clear();
}

int WncCmConnTemplate::MakeCopy(Rec& rec) {
    return MakeStringAttrCopies(&rec, {kNameAt});
}

void WncCmConnTemplate::DeallocateEntry(Rec& rec) {
    FreeStringAttrs(&rec, {kNameAt});
}

}  // namespace Quor

// The IPsec profiles: the default profile and the map of ids and names at start, CREATE,
// SET, DELETE, CREATE-UPDATE, GET and GET-ALL, the answers and notifications, and the
// queries of the other VPN modules.
#include "WncCmIpSec.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "WncCmConnTemplate.h"
#include "WncCmVpnIpSecComb.h"
#include "modules/system/WncCmWncVars.h"
#include "modules/system/record_reply.h"
#include "table_replies.h"
#include "vpn_replies.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

using Rec = _mib_ipsec_profile_t;

constexpr const char* kWho = "WncCmIpSec";
constexpr TableReplyRules kRules = {"WncCmIpSec", true, false};
constexpr uint64_t kId = M_IPSEC_PROFILE_PROFILE_ID;
constexpr uint64_t kName = M_IPSEC_PROFILE_PROFILE_NAME;
constexpr size_t kNameAt = offsetof(Rec, m_ProfileName);
constexpr int32_t kInUse = static_cast<int32_t>(0xFFF50013);
constexpr int32_t kExists = static_cast<int32_t>(0xFFF50015);

const char* Text(const char* s) {
    return s != nullptr ? s : "";
}

// Selects for update the row of the record's id, else of its name; false when the record
// carries neither key or no row matches.
bool SelectByKey(NosIpSecProfileAction& a, const Rec& rec) {
    int n = 0;
    if (rec.m_FieldMask & kId) {
        a.SetSearchKey(static_cast<int>(rec.m_ProfileId));
        n = a.FetchForUpdate();
    } else if (rec.m_FieldMask & kName) {
        a.SetIpSecProfileNameSearchKey(rec.m_ProfileName);
        n = a.FetchProfileNameKeyForUpdate();
    }
    return n > 0 && a.GetFirst() != nullptr;
}

void NotFound(const char* fn, const Rec& rec) {
    if (rec.m_FieldMask & kId)
        CFG_ERROR("WncCmIpSec::%s -> profile %d doesn't exist", fn,
                  static_cast<int>(rec.m_ProfileId));
    else
        CFG_ERROR("WncCmIpSec::%s -> profile %s doesn't exist", fn, Text(rec.m_ProfileName));
}

void LoadRow(const NosIpSecProfile& row, Rec& rec) {
    row.CopyTo(rec);
    rec.m_FieldMask = ~uint64_t{0};
}

}  // namespace

WncCmIpSec* WncCmIpSec::Instance() {
    static WncCmIpSec instance;
    return &instance;
}

void WncCmIpSec::CreateDefaultIpSecProfile(Rec& d) {
    d = Rec{};
    d.m_ProfileId = 1;
    d.m_ProfileName = "default";
    d.m_IpSecMode = IPSEC_TUNNEL_MODE;
    d.m_IpSecDataChannelType = IPSEC_ESP;
    d.m_EncryptionAlgorithm = ENCRYPTION_3DES;
    d.m_AuthAlgorithm = IPSEC_AUTH_SHA_HMAC;
    d.m_FieldMask = ~uint64_t{0};
    WncCmWncVars::Instance()->ReserveNodeId(NMS_CLASS_TYPE_IPSEC_PROFILE, 1);
}

int WncCmIpSec::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    Rec d;
    bool made;
    r = MakeDefaultRow<NosIpSecProfileAction>(
        d, CreateDefaultIpSecProfile,
        "WncCmIpSec::%s -> Can't allocate db to store a default ipsec profile to database", made);
    if (r != 0)
        return r;
    if (made)
        InformVpnChangesToAppln(
            VpnStartHeader(NMS_OPERATION_TYPE_CREATE_NOTIF, NMS_CLASS_TYPE_IPSEC_PROFILE),
            MBX_CONFIG, d);
    return PopulateProfiles();
}

int WncCmIpSec::MapProfile(uint32_t id, const char* name) {
    if (!m_Profiles.emplace(id, Text(name)).second) {
        CFG_ERROR("WncCmIpSec::%s -> fail to insert", "MapProfile");
        return QRET_NOT_INIT;
    }
    return 0;
}

int WncCmIpSec::PopulateProfiles() {
    m_Profiles.clear();
    NosIpSecProfileAction a;
    int r = 0;
    if (a.FetchAll() > 0)
        for (auto* row = a.GetFirst(); row != nullptr && r == 0; row = a.GetNext())
            r = MapProfile(static_cast<uint32_t>(row->m_ProfileId), row->m_ProfileName);
    Nos::instance().EndRead();
    return r;
}

int WncCmIpSec::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_CREATE_RESPONSE);
}
int WncCmIpSec::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_SET_RESPONSE);
}
int WncCmIpSec::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_DELETE_RESPONSE);
}
int WncCmIpSec::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_GET_RESPONSE);
}
int WncCmIpSec::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    _nms_buffer_t& buf) {
    return Answer(msg, hdr, buf, NMS_OPERATION_TYPE_CREATE_UPDATE_RESP);
}

int WncCmIpSec::Answer(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                       _NmsOperationType_t response) {
    Rec rec{};
    BeginAnswer(hdr, response);
    std::string name;
    int r = DbOperation(hdr, buf, rec, name);
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    if (response == NMS_OPERATION_TYPE_GET_RESPONSE)
        hdr.m_NumOfRecords = 1;
    return SendReply(msg, hdr, rec);
}

int WncCmIpSec::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    hdr.pm_ErrorDescr = nullptr;
    return SendAllRows<NosIpSecProfileAction, Rec>(m_pLocalMailBox, msg, hdr,
                                                   nms_msg_ipsec_profile_write, kRules, LoadRow);
}

int WncCmIpSec::DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf, Rec& rec,
                            std::string& name) {
    if (!ReadRequestRecord(buf, hdr, nms_msg_ipsec_profile_read, rec))
        return QRET_CORRUPTED;
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_RESPONSE: {
            int r = GetOneEntry(rec);
            if (r == 0) {
                name = Text(rec.m_ProfileName);
                DeallocateEntry(rec);
                rec.m_ProfileName = name.c_str();
            }
            return r;
        }
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return ModifyEntry(rec);
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
            return CreateEntry(rec);
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
            return DeleteEntry(rec);
        case NMS_OPERATION_TYPE_CREATE_UPDATE_RESP:
            return CreateUpdateEntry(rec);
        default:
            CFG_ERROR("WncCmIpSec::%s -> Unknown operation type %d", "DbOperation",
                      static_cast<int>(hdr.m_OperationType));
            return QRET_UNSUPPORTED;
    }
}

int WncCmIpSec::CreateEntry(Rec& request) {
    static const char* kFn = "CreateEntry";
    if (!(request.m_FieldMask & (kId | kName))) {
        CFG_ERROR("WncCmIpSec::%s -> Required profile id or name", kFn);
        return QRET_INVALID_PARAM;
    }
    if ((request.m_FieldMask & kName) && VpnNameTooLong(request.m_ProfileName)) {
        CFG_ERROR("WncCmIpSec::%s -> profile name longer than %d characters", kFn,
                  static_cast<int>(kVpnNameLimit));
        return QRET_INVALID_PARAM;
    }
    Rec rec = request;
    if (!(rec.m_FieldMask & kId)) {
        rec.m_ProfileId = WncCmWncVars::Instance()->RequestNewId(NMS_CLASS_TYPE_IPSEC_PROFILE);
        rec.m_FieldMask |= kId;
    }
    char generated[24];
    if (!(rec.m_FieldMask & kName)) {
        snprintf(generated, sizeof generated, "ipsec-%d", static_cast<int>(rec.m_ProfileId));
        rec.m_ProfileName = generated;
        rec.m_FieldMask |= kName;
    }
    NosIpSecProfileAction a;
    a.SetAllSearchKey(static_cast<int>(rec.m_ProfileId), rec.m_ProfileName);
    if (a.FetchProfileAllKeyForUpdate() > 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncCmIpSec::%s -> profile %d (name = %s) already exist", kFn,
                  static_cast<int>(request.m_ProfileId), Text(request.m_ProfileName));
        return kExists;
    }
    a.Reset();
    if (!(rec.m_FieldMask & M_IPSEC_PROFILE_IP_SEC_MODE))
        rec.m_IpSecMode = IPSEC_TUNNEL_MODE;
    if (!(rec.m_FieldMask & M_IPSEC_PROFILE_IP_SEC_DATA_CHANNEL_TYPE))
        rec.m_IpSecDataChannelType = IPSEC_ESP;
    if (!(rec.m_FieldMask & M_IPSEC_PROFILE_ENCRYPTION_ALGORITHM))
        rec.m_EncryptionAlgorithm = ENCRYPTION_3DES;
    if (!(rec.m_FieldMask & M_IPSEC_PROFILE_AUTH_ALGORITHM))
        rec.m_AuthAlgorithm = IPSEC_AUTH_SHA_HMAC;
    a.SetSearchKey(static_cast<int>(rec.m_ProfileId));
    if (a.InsertUnique(&rec) <= 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncCmIpSec::%s -> Can't insert profile %s in db", kFn, Text(rec.m_ProfileName));
        return QRET_INSERT_FAILED;
    }
    if (a.Fetch() <= 0 || a.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmIpSec::%s -> Can't retrieve profile %s in db", kFn,
                  Text(rec.m_ProfileName));
        return QRET_NO_ENTRY;
    }
    uint32_t id = static_cast<uint32_t>(a.GetFirst()->m_ProfileId);
    std::string name = Text(a.GetFirst()->m_ProfileName);
    // The profile's name is taken once its row is stored: a create the database could not
    // store leaves the name free for the next.
    if (int c = CommitCode())
        return c;
    if (int r = MapProfile(id, name.c_str()))
        return r;
    Rec line = request;
    AuditRecord(NMS_CLASS_TYPE_IPSEC_PROFILE, NMS_OPERATION_TYPE_CREATE, &line, nullptr);
    if (request.m_FieldMask & kId)
        return WncCmWncVars::Instance()->ReserveNodeId(
            NMS_CLASS_TYPE_IPSEC_PROFILE, static_cast<unsigned short>(request.m_ProfileId));
    return 0;
}

int WncCmIpSec::ModifyEntry(Rec& rec) {
    static const char* kFn = "ModifyEntry";
    if (!(rec.m_FieldMask & (kId | kName))) {
        CFG_ERROR("WncCmIpSec::%s -> no key specified for changes", kFn);
        return QRET_INVALID_PARAM;
    }
    NosIpSecProfileAction a;
    if (!SelectByKey(a, rec)) {
        Nos::instance().EndRead();
        NotFound(kFn, rec);
        return QRET_NO_ENTRY;
    }
    NosIpSecProfile* row = a.GetFirst();
    Rec old{};
    LoadRow(*row, old);
    std::string oldName = Text(old.m_ProfileName);
    old.m_ProfileName = oldName.c_str();
    if ((rec.m_FieldMask & kName) && oldName != Text(rec.m_ProfileName)) {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmIpSec::%s -> Profile name not allow to be modified", kFn);
        return QRET_INVALID_PARAM;
    }
    row->SetSomeFieldsUsing(rec);
    a.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    // The templates bound to the profile are found by its id, also for a change by name.
    rec.m_ProfileId = old.m_ProfileId;
    Rec line = rec;
    AuditRecord(NMS_CLASS_TYPE_IPSEC_PROFILE, NMS_OPERATION_TYPE_SET_REQUEST, &line, &old);
    return 0;
}

int WncCmIpSec::DeleteEntry(Rec& rec) {
    static const char* kFn = "DeleteEntry";
    bool checks = !WncConfigMgr::Instance()->IsUpgradeInProgress();
    if (rec.m_FieldMask & kId) {
        // The id is the key.
    } else if (rec.m_FieldMask & kName) {
        NosIpSecProfileAction a;
        if (!SelectByKey(a, rec)) {
            Nos::instance().EndRead();
            CFG_ERROR("WncCmIpSec::%s -> profile %s doesn't exist", kFn, Text(rec.m_ProfileName));
            return QRET_INVALID_PARAM;
        }
        const char* name = rec.m_ProfileName;
        a.GetFirst()->CopyTo(rec);
        rec.m_ProfileName = name;
        Nos::instance().EndRead();
    } else {
        CFG_ERROR("WncCmIpSec::%s -> Invalid field mask %x set in request", kFn,
                  static_cast<unsigned>(rec.m_FieldMask));
        return QRET_INVALID_PARAM;
    }
    if (checks && WncCmConnTemplate::Instance()->IsIpSecProfileInUse(rec.m_ProfileId)) {
        CFG_ERROR("WncCmIpSec::%s -> profile %d is in use, not allow to be deleted", kFn,
                  static_cast<int>(rec.m_ProfileId));
        return kInUse;
    }
    NosIpSecProfileAction a;
    a.SetSearchKey(static_cast<int>(rec.m_ProfileId));
    a.FetchForUpdate();
    a.DeleteSelected();
    // The profile keeps its name while its row is stored: a removal the database could not
    // store leaves both.
    if (Nos::instance().Commit())
        m_Profiles.erase(rec.m_ProfileId);
    Rec line = rec;
    AuditRecord(NMS_CLASS_TYPE_IPSEC_PROFILE, NMS_OPERATION_TYPE_DELETE, &line, nullptr);
    return 0;
}

int WncCmIpSec::CreateUpdateEntry(Rec& rec) {
    static const char* kFn = "CreateUpdateEntry";
    if (!(rec.m_FieldMask & (kId | kName))) {
        CFG_ERROR("WncCmIpSec::%s -> no key specified for changes", kFn);
        return QRET_INVALID_PARAM;
    }
    bool found;
    {
        NosIpSecProfileAction a;
        found = SelectByKey(a, rec);
        Nos::instance().EndRead();
    }
    if (found)
        return ModifyEntry(rec);
    if (rec.m_FieldMask & kId)
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmIpSec::%s -> profile %d doesn't exist", kFn,
                  static_cast<int>(rec.m_ProfileId));
    else
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmIpSec::%s -> profile %s doesn't exist", kFn,
                  Text(rec.m_ProfileName));
    return CreateEntry(rec);
}

int WncCmIpSec::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    int r = SendVpnAnswer(m_pLocalMailBox, kWho, msg, hdr, rec, nms_msg_ipsec_profile_write);
    if (r != 0)
        return r;
    _NmsOperationType_t notif = VpnNotification(hdr, true);
    if (notif == 0)
        return 0;
    RetypeAsNotification(hdr, msg, notif);
    InformVpnChangesToAppln(hdr, msg.GetRemoteMbxId(), rec);
    return 0;
}

void WncCmIpSec::InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                         const Rec& rec) {
    static const char* kFn = "InformVpnChangesToAppln";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmIpSec::%s -> WncCmIpSec not initialized, no mailbox assigned", kFn);
        return;
    }
    NotifySnmp(m_pLocalMailBox, requesterMbx, hdr, rec, nms_msg_ipsec_profile_write);
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_AVC_NOTIF &&
        WncCmVpnIpSecComb::Instance()->NotifyToSmm(rec, hdr) != 0)
        CFG_ERROR("WncCmIpSec::%s -> Can't send notification avc to SMM", kFn);
}

int WncCmIpSec::GetOneEntry(Rec& rec) {
    static const char* kFn = "GetOneEntry";
    NosIpSecProfileAction a;
    bool found;
    if (rec.m_FieldMask & (kId | kName)) {
        found = SelectByKey(a, rec);
    } else {
        a.SetIpSecProfileNameSearchKey("default");
        found = a.FetchProfileNameKeyForUpdate() > 0 && a.GetFirst() != nullptr;
    }
    if (!found) {
        Nos::instance().EndRead();
        if (rec.m_FieldMask & (kId | kName))
            NotFound(kFn, rec);
        else
            CFG_ERROR("WncCmIpSec::%s -> profile %s doesn't exist", kFn, "default");
        return QRET_NO_ENTRY;
    }
    rec = Rec{};
    LoadRow(*a.GetFirst(), rec);
    int r = MakeStringAttrCopies(&rec, {kNameAt});
    Nos::instance().EndRead();
    if (r != 0)
        CFG_ERROR("WncCmIpSec::%s -> Fail to alloc memory", kFn);
    return r;
}

void WncCmIpSec::DeallocateEntry(Rec& rec) {
    FreeStringAttrs(&rec, {kNameAt});
}

int WncCmIpSec::IpSecProfileExist(unsigned id) {
    NosIpSecProfileAction a;
    a.SetSearchKey(static_cast<int>(id));
    bool found = a.Fetch() > 0;
    Nos::instance().EndRead();
    return found ? 0 : QRET_NO_ENTRY;
}

int WncCmIpSec::GetProfileId(const char* name, unsigned& id) {
    static const char* kFn = "GetProfileId";
    if (name == nullptr)
        return QRET_INVALID_PARAM;
    NosIpSecProfileAction a;
    a.SetIpSecProfileNameSearchKey(name);
    bool found = a.FetchProfileNameKeyForUpdate() > 0 && a.GetFirst() != nullptr;
    if (found)
        id = static_cast<unsigned>(a.GetFirst()->m_ProfileId);
    Nos::instance().CommitOrReport();
    if (!found) {
        CFG_ERROR("WncCmIpSec::%s -> profile %s doesn't exist", kFn, name);
        return QRET_NO_ENTRY;
    }
    return 0;
}

const char* WncCmIpSec::GetProfileName(unsigned id) {
    auto it = m_Profiles.find(id);
    return it == m_Profiles.end() ? nullptr : it->second.c_str();
}

uint32_t WncCmIpSec::GetFirstAvailableProfileId() {
    if (m_Profiles.count(1) != 0)
        return 1;
    return m_Profiles.empty() ? 0 : m_Profiles.begin()->first;
}

}  // namespace Quor

// The security-rule module: its requests, the notifications to its observers and what the
// other modules ask of the rules.
#include "WncCmSecurityRule.h"

#include <string.h>

#include <algorithm>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "named_rows.h"
#include "profile_messages.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char kWho[] = "WncCmSecurityRule";
constexpr uint64_t kKeyBits =
    M_SECURITY_RULE_SecurityProfileName | M_SECURITY_RULE_Name | M_SECURITY_RULE_Priority;
constexpr uint32_t kMaxPriority = 65535;

const char* Text(const char* s) {
    return s != nullptr ? s : "";
}

bool Named(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// A rule with its own copies of its texts.
struct OwnedRule {
    OwnedRule() = default;
    OwnedRule(const OwnedRule&) = delete;
    OwnedRule& operator=(const OwnedRule&) = delete;

    _mib_security_rule_t rec{};
    std::string profile, name, vlan;

    // The row, with the row's texts copied (the record's mask as CopyTo leaves it).
    void Load(const NosSecurityRule& row) {
        row.CopyTo(rec);
        Own();
    }
    void Own() {
        profile = Text(rec.m_SecurityProfileName);
        name = Text(rec.m_Name);
        vlan = Text(rec.m_VlanName);
        rec.m_SecurityProfileName = profile.c_str();
        rec.m_Name = name.c_str();
        rec.m_VlanName = vlan.c_str();
    }
};

// Profile names by strcmp, then priorities (unsigned).
bool comp_security_rule(const OwnedRule* a, const OwnedRule* b) {
    int c = strcmp(a->profile.c_str(), b->profile.c_str());
    return c < 0 || (c == 0 && a->rec.m_Priority < b->rec.m_Priority);
}

// True when a rule other than the one of (profile, priority) is named name.
bool NameTakenByAnother(const char* name, const char* profile, uint32_t priority) {
    if (name == nullptr)
        return false;
    NosSecurityRuleAction act;
    bool taken = false;
    if (act.FetchByKey("m_Name", name) > 0)
        for (NosSecurityRule* r = act.GetFirst(); r != nullptr && !taken; r = act.GetNext())
            taken = !SameName(r->GetSecurityProfileName(), Text(profile)) ||
                    static_cast<uint32_t>(r->GetPriority()) != priority;
    Nos::instance().EndRead();
    return taken;
}

}  // namespace

WncCmSecurityRule* WncCmSecurityRule::Instance() {
    static WncCmSecurityRule instance;
    return &instance;
}

int WncCmSecurityRule::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncCmSecurityRule::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    const ObserverMasks observers[] = {{MBX_WNCREG, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}}};
    RegisterObservers(*this, NMS_CLASS_TYPE_SECURITY_RULE, observers, 1);
    return 0;
}

// ---- queries of the other modules ----

bool WncCmSecurityRule::IsVlanUsed(const char* name) {
    return name != nullptr && AnyRow<NosSecurityRuleAction>([&](const NosSecurityRule& r) {
               return SameName(r.GetVlanName(), name);
           });
}

bool WncCmSecurityRule::IsSecurityProfileUsed(const char* name) {
    return name != nullptr && AnyRow<NosSecurityRuleAction>([&](const NosSecurityRule& r) {
               return SameName(r.GetSecurityProfileName(), name);
           });
}

bool WncCmSecurityRule::IsVpnOn() {
    std::list<std::string> profiles;
    if (WncCmEss::Instance()->GetAllUsedSecProfileName(profiles) != 0)
        return false;
    bool on = false;
    for (const std::string& profile : profiles) {
        NosSecurityRuleAction act;
        if (act.FetchByKey("m_SecurityProfileName", profile.c_str()) > 0)
            for (NosSecurityRule* r = act.GetFirst(); r != nullptr && !on; r = act.GetNext())
                on = (r->GetL3Mode() & L3_SECURITY_MODE_VPN) != 0;
        Nos::instance().EndRead();
        if (on)
            break;
    }
    return on;
}

int WncCmSecurityRule::DeleteRule(const char* name) {
    static const char* kFn = "DeleteRule";
    if (name == nullptr) {
        CFG_ERROR("WncCmSecurityRule::%s -> Invalid input pName == NULL", kFn);
        return QRET_NOT_INIT;
    }
    NosSecurityRuleAction act;
    OwnedRule gone;
    int found = act.FetchByKeyForUpdate("m_Name", name);
    gone.rec.m_FieldMask = ~uint64_t{0};
    if (found > 0 && act.GetFirst() != nullptr)
        gone.Load(*act.GetFirst());
    int removed = found > 0 ? act.DeleteSelected() : 0;
    Nos::instance().CommitOrReport();
    if (found <= 0) {
        CFG_ERROR("WncCmSecurityRule::%s - rule %s not found in DB", kFn, name);
        return QRET_NO_ENTRY;
    }
    if (removed <= 0) {
        CFG_ERROR("WncCmSecurityRule::%s - can't delete rule %s from DB", kFn, name);
        return static_cast<int>(0xFFF5000E);
    }
    SendDeleteNotification(gone.rec);
    return 0;
}

// ---- messages ----

void WncCmSecurityRule::Dump(const _mib_security_rule_t& r) {
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "WncCmSecurityRule::%s -> mask %llx", "Dump",
              static_cast<unsigned long long>(r.m_FieldMask));
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "   m_SecurityProfileName '%s'",
              Text(r.m_SecurityProfileName));
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "   m_Name '%s'", Text(r.m_Name));
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "   m_Priority %u", r.m_Priority);
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "   m_L2Mode %d", static_cast<int>(r.m_L2Mode));
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "   m_L3Mode %d", static_cast<int>(r.m_L3Mode));
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "   m_Action %d", static_cast<int>(r.m_Action));
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "   m_VlanName '%s'", Text(r.m_VlanName));
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG, "   m_VlanIndex %u", r.m_VlanIndex);
}

bool WncCmSecurityRule::ReadRequest(_nms_buffer_t& buf, _mib_security_rule_t& rec) {
    rec = _mib_security_rule_t{};
    nms_msg_security_rule_read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return false;
    Dump(rec);
    return true;
}

int WncCmSecurityRule::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 const _mib_security_rule_t& rec) {
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
        hdr.pm_ErrorDescr = nullptr;
    return SendRecordReply<_mib_security_rule_t>(*this, msg, hdr, rec, &nms_msg_security_rule_write,
                                                 "SendReply");
}

int WncCmSecurityRule::Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                              const _mib_security_rule_t& rec, _NmsOperationStatus_t status,
                              const char* text) {
    SetRefusal(hdr, status, text);
    return SendReply(msg, hdr, rec);
}

int WncCmSecurityRule::SendNotification(const _mib_security_rule_t& rec, _NmsOperationType_t op) {
    return SendRecordNotification(*this, NMS_CLASS_TYPE_SECURITY_RULE, op, rec,
                                  &nms_msg_security_rule_write, kWho);
}

int WncCmSecurityRule::SendCreateNotification(const _mib_security_rule_t& rec) {
    return SendNotification(rec, NMS_OPERATION_TYPE_CREATE_NOTIF);
}

int WncCmSecurityRule::SendDeleteNotification(const _mib_security_rule_t& rec) {
    return SendNotification(rec, NMS_OPERATION_TYPE_DELETE_NOTIF);
}

int WncCmSecurityRule::SendAvcNotification(const _mib_security_rule_t& rec) {
    return SendNotification(rec, NMS_OPERATION_TYPE_AVC_NOTIF);
}

// ---- the table ----

_NmsOperationStatus_t WncCmSecurityRule::CheckReferences(const _mib_security_rule_t& rec,
                                                         bool vlanAlways, const char* fn) {
    bool vlanNamed = (rec.m_FieldMask & M_SECURITY_RULE_VlanName) != 0;
    if (vlanNamed && (vlanAlways || rec.m_Action == SECURITY_POLICY_ACTION_REDIRECT) &&
        !WncCmVlan::Instance()->Exists(rec.m_VlanName)) {
        CFG_ERROR("%s - reference to non existing vlan", fn);
        return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
    }
    if ((rec.m_FieldMask & M_SECURITY_RULE_SecurityProfileName) &&
        !WncCmSecurityProfile::Instance()->Exists(rec.m_SecurityProfileName)) {
        CFG_ERROR("%s - reference to non existing security profile", fn);
        return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
    }
    return NMS_OPERATION_STATUS_SUCCESS;
}

int WncCmSecurityRule::CreateInDb(_mib_security_rule_t& rec) {
    NosSecurityRuleAction act;
    bool taken = rec.m_Name != nullptr && act.FetchByKey("m_Name", rec.m_Name) > 0;
    if (!taken) {
        act.SetSearchKey(rec.m_Name, rec.m_SecurityProfileName, static_cast<int>(rec.m_Priority));
        taken = act.Fetch() > 0;
    }
    int r = kRowExists;
    if (!taken) {
        act.Reset();
        r = 0;
        if (!act.Insert(&rec)) {
            CFG_ERROR("%s - insert in DB failed", "CreateInDb");
            r = QRET_INSERT_FAILED;
        }
    }
    Nos::instance().CommitOrReport();
    return r;
}

_NmsOperationStatus_t WncCmSecurityRule::UpdateInDb(_mib_security_rule_t& rec, const char* fn) {
    NosSecurityRuleAction act;
    act.SetSearchKey(rec.m_Name, rec.m_SecurityProfileName, static_cast<int>(rec.m_Priority));
    NosSecurityRule* row = act.FetchForUpdate() > 0 ? act.GetFirst() : nullptr;
    if (row == nullptr) {
        Nos::instance().EndRead();
        return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    }
    // The rule as it would be stored must pass the checks of a new rule: its name not
    // another rule's and its references resolved.
    OwnedRule merged;
    merged.Load(*row);
    nms_msg_security_rule_update(&rec, &merged.rec);
    merged.rec.m_FieldMask = ~uint64_t{0};
    if (!Named(merged.rec.m_VlanName))
        merged.rec.m_FieldMask &= ~uint64_t{M_SECURITY_RULE_VlanName | M_SECURITY_RULE_VlanIndex};
    _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS;
    if (NameTakenByAnother(merged.rec.m_Name, merged.rec.m_SecurityProfileName,
                           merged.rec.m_Priority)) {
        CFG_ERROR("%s - rule name %s is taken", fn, Text(merged.rec.m_Name));
        status = NMS_OPERATION_STATUS_PARM_DUPLICATED;
    } else {
        status = CheckReferences(merged.rec, false, fn);
    }
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        row->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
        uint64_t mask = rec.m_FieldMask;
        m_Row.profile = Text(row->GetSecurityProfileName());
        m_Row.name = Text(row->GetName());
        m_Row.vlan = Text(row->GetVlanName());
        row->CopyTo(rec);
        rec.m_FieldMask = mask;
        if (!Named(rec.m_VlanName))
            rec.m_FieldMask &= ~uint64_t{M_SECURITY_RULE_VlanName | M_SECURITY_RULE_VlanIndex};
        rec.m_SecurityProfileName = m_Row.profile.c_str();
        rec.m_Name = m_Row.name.c_str();
        rec.m_VlanName = m_Row.vlan.c_str();
    }
    Nos::instance().CommitOrReport();
    return status;
}

// ---- requests ----

int WncCmSecurityRule::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    static const char* kFn = "ProcessCreate";
    _mib_security_rule_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    if (!(rec.m_FieldMask & kKeyBits)) {
        CFG_ERROR("%s - Field mask (%x) for key not set", kFn,
                  static_cast<unsigned>(rec.m_FieldMask));
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr);
    }
    if (rec.m_Priority == 0 || rec.m_Priority > kMaxPriority)
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "Rule priority must be between 1 and 65535");
    _NmsOperationStatus_t status = CheckReferences(rec, false, kFn);
    if (status != NMS_OPERATION_STATUS_SUCCESS)
        return Refuse(msg, hdr, rec, status, nullptr);
    rec.m_VlanIndex = WncCmVlan::Instance()->GetVlanIndex(rec.m_VlanName);
    int r = CreateInDb(rec);
    if (r != 0) {
        CFG_ERROR("%s - failed to create security rule in db", kFn);
        return Refuse(msg, hdr, rec, MapqretToOpStatus(r), nullptr);
    }
    SendCreateNotification(rec);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = SendReply(msg, hdr, rec);
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_SECURITY_RULE, hdr.m_OperationType, &rec, nullptr);
    return s;
}

int WncCmSecurityRule::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                           _nms_buffer_t& buf) {
    static const char* kFn = "ProcessCreateUpdate";
    _mib_security_rule_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
    if (!(rec.m_FieldMask & kKeyBits)) {
        CFG_ERROR("%s - Field mask (%x) for key not set", kFn,
                  static_cast<unsigned>(rec.m_FieldMask));
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr);
    }
    _NmsOperationStatus_t status = UpdateInDb(rec, kFn);
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        SendAvcNotification(rec);
    } else if (status != NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
        return Refuse(msg, hdr, rec, status, nullptr);
    } else {
        status = CheckReferences(rec, true, kFn);
        if (status != NMS_OPERATION_STATUS_SUCCESS)
            return Refuse(msg, hdr, rec, status, nullptr);
        rec.m_VlanIndex = WncCmVlan::Instance()->GetVlanIndex(rec.m_VlanName);
        int r = CreateInDb(rec);
        if (r != 0)
            return Refuse(msg, hdr, rec, MapqretToOpStatus(r), nullptr);
        SendCreateNotification(rec);
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int s = SendReply(msg, hdr, rec);
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_SECURITY_RULE, NMS_OPERATION_TYPE_CREATE_UPDATE_RESP,
                         &rec, nullptr);
    return s;
}

int WncCmSecurityRule::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    _mib_security_rule_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    _NmsOperationStatus_t status = UpdateInDb(rec, "ProcessSet");
    if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
        CFG_ERROR("%s - can't find rule %s from DB", "ProcessSet", Text(rec.m_Name));
    if (status != NMS_OPERATION_STATUS_SUCCESS)
        return Refuse(msg, hdr, rec, status, nullptr);
    SendAvcNotification(rec);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return SendReply(msg, hdr, rec);
}

int WncCmSecurityRule::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    static const char* kFn = "ProcessDelete";
    _mib_security_rule_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    NosSecurityRuleAction act;
    OwnedRule gone;
    int found = rec.m_Name != nullptr ? act.FetchByKeyForUpdate("m_Name", rec.m_Name) : 0;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    if (found <= 0 || act.GetFirst() == nullptr) {
        CFG_ERROR("%s - rule %s not found in DB", kFn, Text(rec.m_Name));
        SetRefusal(hdr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr);
    } else {
        uint64_t mask = rec.m_FieldMask;
        gone.Load(*act.GetFirst());
        gone.rec.m_FieldMask = mask;
        rec = gone.rec;
        if (act.DeleteSelected() <= 0) {
            CFG_ERROR("%s - can't delete rule %s from DB", kFn, Text(rec.m_Name));
            SetRefusal(hdr, NMS_OPERATION_STATUS_DB_FAILED, nullptr);
        }
    }
    Nos::instance().CommitOrReport();
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
        SendDeleteNotification(rec);
    int s = SendReply(msg, hdr, rec);
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_SECURITY_RULE, hdr.m_OperationType, &rec, nullptr);
    return s;
}

int WncCmSecurityRule::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    static const char* kFn = "ProcessGet";
    _mib_security_rule_t rec;
    if (!ReadRequest(buf, rec))
        return AnswerCorrupted(*this, msg, hdr, kWho);
    NosSecurityRuleAction act;
    OwnedRule stored;
    bool found = rec.m_Name != nullptr && act.FetchByKey("m_Name", rec.m_Name) > 0 &&
                 act.GetFirst() != nullptr;
    if (found) {
        stored.rec.m_FieldMask = rec.m_FieldMask;
        stored.Load(*act.GetFirst());
    }
    Nos::instance().EndRead();
    if (!found) {
        CFG_ERROR("%s - can't find rule %s from DB", kFn, Text(rec.m_Name));
        return Refuse(msg, hdr, rec, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr);
    }
    hdr.m_NumOfRecords = 1;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    Dump(stored.rec);
    return SendReply(msg, hdr, stored.rec);
}

int WncCmSecurityRule::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t&) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    std::deque<OwnedRule> rules;
    NosSecurityRuleAction act;
    if (act.FetchAll() > 0)
        for (NosSecurityRule* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            rules.emplace_back();
            rules.back().rec.m_FieldMask = ~uint64_t{0};
            rules.back().Load(*row);
        }
    Nos::instance().EndRead();
    if (rules.empty()) {
        hdr.m_MoreFlag = 0;
        _mib_security_rule_t empty{};
        empty.m_FieldMask = ~uint64_t{0};
        return Refuse(msg, hdr, empty, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr);
    }
    std::vector<const OwnedRule*> order;
    for (const OwnedRule& r : rules)
        order.push_back(&r);
    std::sort(order.begin(), order.end(), comp_security_rule);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.pm_ErrorDescr = nullptr;
    hdr.m_NumOfRecords = 1;
    hdr.m_TotalRecords = static_cast<uint32_t>(order.size());
    int r = 0;
    for (size_t i = 0; i < order.size() && r == 0; ++i) {
        _mib_security_rule_t rec = order[i]->rec;
        rec.m_VlanIndex = WncCmVlan::Instance()->GetVlanIndex(rec.m_VlanName);
        rec.m_FieldMask |= M_SECURITY_RULE_VlanIndex;
        hdr.m_MoreFlag = i + 1 < order.size() ? 1 : 0;
        r = SendReply(msg, hdr, rec);
    }
    return r;
}

}  // namespace Quor

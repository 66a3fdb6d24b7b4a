// The combined VPN view: GET and GET-ALL built from the templates, profiles and policy,
// the answers (the fixed 205-byte form to the security management module), and the
// pushes of the other VPN modules' changes.
#include "WncCmVpnIpSecComb.h"

#include <arpa/inet.h>
#include <sched.h>
#include <stddef.h>
#include <string.h>

#include <iterator>
#include <string>

#include "WncCmConnTemplate.h"
#include "WncCmIkePolicy.h"
#include "WncCmIpSec.h"
#include "agent_common.h"
#include "module_replies.h"
#include "modules/system/record_reply.h"
#include "nms/nms_enum_texts.h"

namespace Quor {

namespace {

using Rec = _mib_vpn_ipsec_profile_t;
using Tmpl = _mib_connection_template_t;

constexpr uint64_t kId = M_VPN_IPSEC_PROFILE_IP_SEC_PROFILE_ID;
constexpr uint64_t kName = M_VPN_IPSEC_PROFILE_VPN_IP_SEC_PROFILE_NAME;
constexpr uint64_t kIkeLife = M_VPN_IPSEC_PROFILE_IKE_LIFE_TIME;

// The template's name, at most 64 characters, into the record.
void SetName(Rec& rec, const char* name) {
    memset(rec.m_VpnIpSecProfileName, 0, sizeof rec.m_VpnIpSecProfileName);
    if (name != nullptr)
        strncpy(rec.m_VpnIpSecProfileName, name, sizeof rec.m_VpnIpSecProfileName - 1);
}

std::string Address(uint32_t hostOrder) {
    char text[INET_ADDRSTRLEN] = "";
    uint32_t net = htonl(hostOrder);
    inet_ntop(AF_INET, &net, text, sizeof text);
    return text;
}

// A 4-byte field of a source record copied into the combined record when its bit is
// set, and the combined bit it sets.  The records are packed: fields are moved by offset.
struct FieldCopy {
    uint64_t from, to;
    size_t src, dst;
};

#define QUOR_COPY(SRC, FROM, SFIELD, TO, DFIELD) \
    { FROM, TO, offsetof(SRC, SFIELD), offsetof(Rec, DFIELD) }

template <class Src, size_t N>
void CopyMarked(const Src& src, Rec& rec, const FieldCopy (&table)[N]) {
    static_assert(sizeof(uint32_t) == sizeof(NmsIpSecMode_t), "4-byte fields");
    for (const FieldCopy& f : table)
        if (src.m_FieldMask & f.from) {
            memcpy(reinterpret_cast<char*>(&rec) + f.dst,
                   reinterpret_cast<const char*>(&src) + f.src, sizeof(uint32_t));
            rec.m_FieldMask |= f.to;
        }
}

// The template fields a push carries (its IKE lifetime only when not 0).
const FieldCopy kTemplateFields[] = {
    QUOR_COPY(Tmpl, M_CONNECTION_TEMPLATE_REMOTE_PEER_IP_ADDR, m_RemotePeerIpAddr,
              M_VPN_IPSEC_PROFILE_REMOTE_PEER_IP_ADDR, m_RemotePeerIpAddr),
    QUOR_COPY(Tmpl, M_CONNECTION_TEMPLATE_REMOTE_PEER_SUBNET_MASK, m_RemotePeerSubnetMask,
              M_VPN_IPSEC_PROFILE_REMOTE_PEER_SUBNETMASK, m_RemotePeerSubnetmask),
    QUOR_COPY(Tmpl, M_CONNECTION_TEMPLATE_LOCAL_PHY_IF_INDEX, m_LocalPhyIfIndex,
              M_VPN_IPSEC_PROFILE_LOCAL_PHY_IF_INDEX, m_LocalPhyIfIndex),
    QUOR_COPY(Tmpl, M_CONNECTION_TEMPLATE_REKEY_ENABLED, m_RekeyEnabled,
              M_VPN_IPSEC_PROFILE_REKEY_ENABLED, m_RekeyEnabled),
    QUOR_COPY(Tmpl, M_CONNECTION_TEMPLATE_REKEY_MARGIN, m_RekeyMargin,
              M_VPN_IPSEC_PROFILE_REKEY_MARGIN, m_RekeyMargin),
    QUOR_COPY(Tmpl, M_CONNECTION_TEMPLATE_KEY_LIFE_TIME, m_KeyLifeTime,
              M_VPN_IPSEC_PROFILE_KEY_LIFE_TIME, m_KeyLifeTime),
    QUOR_COPY(Tmpl, M_CONNECTION_TEMPLATE_REKEY_FUZZ, m_RekeyFuzz, M_VPN_IPSEC_PROFILE_REKEY_FUZZ,
              m_RekeyFuzz),
    QUOR_COPY(Tmpl, M_CONNECTION_TEMPLATE_MAX_OF_KEYING_RETRY, m_MaxOfKeyingRetry,
              M_VPN_IPSEC_PROFILE_MAX_OF_KEYING_RETRY, m_MaxOfKeyingRetry),
};

const FieldCopy kIpSecAttributes[] = {
    QUOR_COPY(_mib_ipsec_profile_t, M_IPSEC_PROFILE_IP_SEC_MODE, m_IpSecMode,
              M_VPN_IPSEC_PROFILE_IP_SEC_MODE, m_IpSecMode),
    QUOR_COPY(_mib_ipsec_profile_t, M_IPSEC_PROFILE_IP_SEC_DATA_CHANNEL_TYPE,
              m_IpSecDataChannelType, M_VPN_IPSEC_PROFILE_IP_SEC_DATA_CHANNEL_TYPE,
              m_IpSecDataChannelType),
    QUOR_COPY(_mib_ipsec_profile_t, M_IPSEC_PROFILE_ENCRYPTION_ALGORITHM, m_EncryptionAlgorithm,
              M_VPN_IPSEC_PROFILE_IP_SEC_ENCRYPTION_ALGORITHM, m_IpSecEncryptionAlgorithm),
    QUOR_COPY(_mib_ipsec_profile_t, M_IPSEC_PROFILE_AUTH_ALGORITHM, m_AuthAlgorithm,
              M_VPN_IPSEC_PROFILE_IP_SEC_AUTH_ALGORITHM, m_IpSecAuthAlgorithm),
};

const FieldCopy kIkeAttributes[] = {
    QUOR_COPY(_mib_ike_policy_t, M_IKE_POLICY_ENCRYPTION_ALGORITHM, m_EncryptionAlgorithm,
              M_VPN_IPSEC_PROFILE_IKE_ENCRYPTION_ALGORITHM, m_IkeEncryptionAlgorithm),
    QUOR_COPY(_mib_ike_policy_t, M_IKE_POLICY_AUTHENTICATE_ALGORITHM, m_AuthenticateAlgorithm,
              M_VPN_IPSEC_PROFILE_IKE_AUTHENTICATE_ALGORITHM, m_IkeAuthenticateAlgorithm),
    QUOR_COPY(_mib_ike_policy_t, M_IKE_POLICY_HASH_ALGORITHM, m_HashAlgorithm,
              M_VPN_IPSEC_PROFILE_IKE_HASH_ALGORITHM, m_IkeHashAlgorithm),
    QUOR_COPY(_mib_ike_policy_t, M_IKE_POLICY_P_F_S_ENABLED, m_PFSEnabled,
              M_VPN_IPSEC_PROFILE_P_F_S_ENABLED, m_PFSEnabled),
    QUOR_COPY(_mib_ike_policy_t, M_IKE_POLICY_D_H_GROUP, m_DHGroup, M_VPN_IPSEC_PROFILE_D_H_GROUP,
              m_DHGroup),
};
#undef QUOR_COPY

}  // namespace

WncCmVpnIpSecComb* WncCmVpnIpSecComb::Instance() {
    static WncCmVpnIpSecComb instance;
    return &instance;
}

int WncCmVpnIpSecComb::GetVpnRelatedData(const Tmpl& t, Rec& rec) {
    _mib_ipsec_profile_t profile{};
    profile.m_ProfileId = t.m_IpSecProfileId;
    profile.m_FieldMask = M_IPSEC_PROFILE_PROFILE_ID;
    int r = WncCmIpSec::Instance()->GetOneEntry(profile);
    if (r != 0)
        return r;
    _mib_ike_policy_t policy{};
    r = WncCmIkePolicy::Instance()->GetOneEntry(policy);
    if (r != 0) {
        WncCmIpSec::DeallocateEntry(profile);
        return r;
    }
    rec.m_RemotePeerIpAddr = t.m_RemotePeerIpAddr;
    rec.m_RemotePeerSubnetmask = t.m_RemotePeerSubnetMask;
    rec.m_LocalPhyIfIndex = t.m_LocalPhyIfIndex;
    rec.m_RekeyEnabled = t.m_RekeyEnabled;
    rec.m_RekeyMargin = t.m_RekeyMargin;
    rec.m_KeyLifeTime = t.m_KeyLifeTime;
    rec.m_RekeyFuzz = t.m_RekeyFuzz;
    rec.m_MaxOfKeyingRetry = t.m_MaxOfKeyingRetry;
    rec.m_IpSecMode = profile.m_IpSecMode;
    rec.m_IpSecDataChannelType = profile.m_IpSecDataChannelType;
    rec.m_IpSecEncryptionAlgorithm = profile.m_EncryptionAlgorithm;
    rec.m_IpSecAuthAlgorithm = profile.m_AuthAlgorithm;
    rec.m_IkeEncryptionAlgorithm = policy.m_EncryptionAlgorithm;
    rec.m_IkeAuthenticateAlgorithm = policy.m_AuthenticateAlgorithm;
    rec.m_IkeHashAlgorithm = policy.m_HashAlgorithm;
    rec.m_IkeLifeTime = t.m_IkeLifeTime != 0 ? t.m_IkeLifeTime : policy.m_IkeLifeTime;
    rec.m_PFSEnabled = policy.m_PFSEnabled;
    rec.m_DHGroup = policy.m_DHGroup;
    rec.m_FieldMask = kAllBits;
    WncCmIpSec::DeallocateEntry(profile);
    WncCmIkePolicy::DeallocateEntry(policy);
    return 0;
}

int WncCmVpnIpSecComb::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnIpSecComb::%s - BEGIN", "ProcessGet");
    Rec rec{};
    bool read = ReadRequestRecord(buf, hdr, nms_msg_vpn_ipsec_profile_read, rec);
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    hdr.m_NumOfRecords = 1;
    if (!read) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return SendReply(msg, hdr, rec);
    }
    if (!(rec.m_FieldMask & (kId | kName))) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        return SendReply(msg, hdr, rec);
    }
    Tmpl t{};
    char name[sizeof rec.m_VpnIpSecProfileName + 1] = "";
    if (rec.m_FieldMask & kId) {
        t.m_ConnTemplateId = rec.m_IpSecProfileId;
        t.m_FieldMask = M_CONNECTION_TEMPLATE_CONN_TEMPLATE_ID;
    } else {
        memcpy(name, rec.m_VpnIpSecProfileName, sizeof rec.m_VpnIpSecProfileName);
        t.m_ConnTemplateName = name;
        t.m_FieldMask = M_CONNECTION_TEMPLATE_CONN_TEMPLATE_NAME;
    }
    int r = WncCmConnTemplate::Instance()->GetOneConnTemplate(t);
    if (r != 0) {
        hdr.m_OpStatus = MapqretToOpStatus(r);
        return SendReply(msg, hdr, rec);
    }
    r = GetVpnRelatedData(t, rec);
    WncCmConnTemplate::DeallocateEntry(t);
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    return SendReply(msg, hdr, rec);
}

int WncCmVpnIpSecComb::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t&) {
    static const char* kFn = "ProcessGetAll";
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnIpSecComb::%s -> START", kFn);
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    hdr.m_NumOfRecords = 1;
    ConnTemplateList list;
    int r = WncCmConnTemplate::Instance()->GetAllConnTemplates(list);
    Rec rec{};
    if (r != 0 || list.empty()) {
        WncCmConnTemplate::CleanupTemplateList(list);
        if (r == 0)
            CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnIpSecComb::%s -> NumOfConnTemplates empty ",
                      kFn);
        hdr.m_OpStatus = r != 0 ? MapqretToOpStatus(r) : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, rec);
    }
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnIpSecComb::%s -> NumOfConnTemplates = %d", kFn,
              static_cast<int>(list.size()));
    for (auto it = list.begin(); it != list.end(); ++it) {
        rec = Rec{};
        hdr.m_MoreFlag = 0;
        rec.m_IpSecProfileId = (*it)->m_ConnTemplateId;
        SetName(rec, (*it)->m_ConnTemplateName);
        r = GetVpnRelatedData(**it, rec);
        if (r != 0) {
            WncCmConnTemplate::CleanupTemplateList(list);
            hdr.m_OpStatus = MapqretToOpStatus(r);
            return SendReply(msg, hdr, rec);
        }
        hdr.m_MoreFlag = std::next(it) != list.end() ? 1 : 0;
        r = SendReply(msg, hdr, rec);
        if (r != 0) {
            WncCmConnTemplate::CleanupTemplateList(list);
            CFG_ERROR("WncCmVpnIpSecComb::%s -> Failed to send reply. RetCode = %x", kFn,
                      static_cast<unsigned>(r));
            return r;
        }
    }
    WncCmConnTemplate::CleanupTemplateList(list);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnIpSecComb::%s -> EXIT", kFn);
    return 0;
}

int WncCmVpnIpSecComb::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    static const char* kFn = "SendReply";
    if (msg.GetRemoteMbxId() == MBX_SMM) {
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnIpSecComb::%s -> SendVpnCombToSMM", kFn);
        return SendVpnCombMsgToSMM(hdr, hdr.m_MoreFlag != 0, rec);
    }
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    int r = SendToRequester(m_pLocalMailBox, msg, hdr, &rec, nms_msg_vpn_ipsec_profile_write);
    if (r != 0) {
        CFG_ERROR("WncCmVpnIpSecComb::%s -> Failed to send response to originator. RetCode = %x",
                  kFn, static_cast<unsigned>(r));
        return r;
    }
    sched_yield();
    return 0;
}

int WncCmVpnIpSecComb::SendVpnCombMsgToSMM(const _nms_message_header_t& hdr, bool more,
                                           const Rec& rec) {
    static const char* kFn = "SendVpnCombMsgToSMM";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmVpnIpSecComb:%s -> WncCmVpnIpSecComb not initialized, no mailbox assigned",
                  kFn);
        return QRET_NOT_INIT;
    }
    // The header's error-text reference travels as 0: the receiver reads the header and
    // the record in the codec's form.
    _nms_message_header_t h = hdr;
    h.m_Id.m_ClassType = NMS_CLASS_TYPE_VPN_IPSEC_PROFILE;
    h.m_MoreFlag = more ? 1 : 0;
    h.pm_ErrorDescr = nullptr;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_vpn_ipsec_profile_write(&out, &rec);
    int r = SendBytes(m_pLocalMailBox, 0, 0, MBX_SMM, out);
    if (r != 0) {
        CFG_ERROR("WncCmVpnIpSecComb::%s -> Can't notify to SMM. retCode = %x", kFn,
                  static_cast<unsigned>(r));
        return r;
    }
    CFG_TRACE(NMS_CONFIGMGR_TRFLG,
              "WncVpnIpSecComb::%s -> Send Notification Msg %d to SMM, More Flag = %d", kFn,
              static_cast<int>(h.m_OperationType), static_cast<int>(h.m_MoreFlag));
    DisplayContent(rec);
    return 0;
}

int WncCmVpnIpSecComb::NotifyToSmm(const _mib_ipsec_profile_t& profile,
                                   const _nms_message_header_t& hdr) {
    static const char* kFn = "NotifyToSmm";
    ConnTemplateList list;
    int r = WncCmConnTemplate::Instance()->GetAllConnTemplates(profile, list);
    if (r != 0) {
        WncCmConnTemplate::CleanupTemplateList(list);
        CFG_ERROR(
            "WncVpnIpSecComb::%s -> Can't get the connTemplates that has ipsec %s (%d). RetCode "
            "= %x",
            kFn, profile.m_ProfileName != nullptr ? profile.m_ProfileName : "",
            static_cast<int>(profile.m_ProfileId), static_cast<unsigned>(r));
        return r;
    }
    for (auto it = list.begin(); it != list.end(); ++it) {
        Rec rec{};
        rec.m_IpSecProfileId = (*it)->m_ConnTemplateId;
        rec.m_RemotePeerIpAddr = (*it)->m_RemotePeerIpAddr;
        rec.m_RemotePeerSubnetmask = (*it)->m_RemotePeerSubnetMask;
        rec.m_FieldMask = kId | M_VPN_IPSEC_PROFILE_REMOTE_PEER_IP_ADDR |
                          M_VPN_IPSEC_PROFILE_REMOTE_PEER_SUBNETMASK;
        FillIpSecAttributes(profile, rec);
        r = SendVpnCombMsgToSMM(hdr, std::next(it) != list.end(), rec);
        if (r != 0) {
            WncCmConnTemplate::CleanupTemplateList(list);
            CFG_ERROR("WncCmVpnIpSecComb::%s -> Failed to send reply. RetCode = %x", kFn,
                      static_cast<unsigned>(r));
            return r;
        }
    }
    WncCmConnTemplate::CleanupTemplateList(list);
    return 0;
}

int WncCmVpnIpSecComb::NotifyToSmm(const Tmpl& t, const _nms_message_header_t& hdr) {
    static const char* kFn = "NotifyToSmm";
    Rec rec{};
    rec.m_IpSecProfileId = t.m_ConnTemplateId;
    rec.m_FieldMask = kId;
    uint64_t m = t.m_FieldMask;
    CopyMarked(t, rec, kTemplateFields);
    if ((m & M_CONNECTION_TEMPLATE_IKE_LIFE_TIME) && t.m_IkeLifeTime != 0) {
        rec.m_IkeLifeTime = t.m_IkeLifeTime;
        rec.m_FieldMask |= kIkeLife;
    }
    if (m & (M_CONNECTION_TEMPLATE_IP_SEC_PROFILE_ID | M_CONNECTION_TEMPLATE_IP_SEC_PROFILE_NAME)) {
        _mib_ipsec_profile_t profile{};
        if (m & M_CONNECTION_TEMPLATE_IP_SEC_PROFILE_ID) {
            profile.m_ProfileId = t.m_IpSecProfileId;
            profile.m_FieldMask = M_IPSEC_PROFILE_PROFILE_ID;
        } else {
            profile.m_ProfileName = t.m_IpSecProfileName;
            profile.m_FieldMask = M_IPSEC_PROFILE_PROFILE_NAME;
        }
        int r = WncCmIpSec::Instance()->GetOneEntry(profile);
        if (r != 0) {
            CFG_ERROR("WncCmVpnIpSecComb::%s -> Can't find the ipsec profile. RetCode = %x", kFn,
                      static_cast<unsigned>(r));
            return r;
        }
        FillIpSecAttributes(profile, rec);
        WncCmIpSec::DeallocateEntry(profile);
    }
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_CREATE_NOTIF) {
        _mib_ike_policy_t policy{};
        int r = WncCmIkePolicy::Instance()->GetOneEntry(policy);
        if (r != 0) {
            CFG_ERROR("WncCmVpnIpSecComb::%s -> Can't find the ike policy. RetCode = %x", kFn,
                      static_cast<unsigned>(r));
            return r;
        }
        FillIkeAttributes(policy, rec);
        WncCmIkePolicy::DeallocateEntry(policy);
    }
    int r = SendVpnCombMsgToSMM(hdr, false, rec);
    if (r != 0)
        CFG_ERROR("WncCmVpnIpSecComb::%s -> Failed to send reply. RetCode = %x", kFn,
                  static_cast<unsigned>(r));
    return r;
}

int WncCmVpnIpSecComb::NotifyToSmm(const _mib_ike_policy_t& policy,
                                   const _nms_message_header_t& hdr) {
    static const char* kFn = "NotifyToSmm";
    ConnTemplateList list;
    int r = WncCmConnTemplate::Instance()->GetAllConnTemplates(list);
    if (r != 0) {
        WncCmConnTemplate::CleanupTemplateList(list);
        CFG_ERROR("WncVpnIpSecComb::%s -> Can't get the connTemplates. RetCode = %x", kFn,
                  static_cast<unsigned>(r));
        return r;
    }
    for (auto it = list.begin(); it != list.end(); ++it) {
        Rec rec{};
        rec.m_IpSecProfileId = (*it)->m_ConnTemplateId;
        rec.m_FieldMask = kId;
        if ((*it)->m_IkeLifeTime != 0) {
            rec.m_IkeLifeTime = (*it)->m_IkeLifeTime;
            rec.m_FieldMask |= kIkeLife;
        }
        FillIkeAttributes(policy, rec);
        r = SendVpnCombMsgToSMM(hdr, std::next(it) != list.end(), rec);
        if (r != 0) {
            CFG_ERROR("WncCmVpnIpSecComb::%s -> Failed to send reply. RetCode = %x", kFn,
                      static_cast<unsigned>(r));
            break;
        }
    }
    WncCmConnTemplate::CleanupTemplateList(list);
    return r;
}

void WncCmVpnIpSecComb::FillIpSecAttributes(const _mib_ipsec_profile_t& p, Rec& rec) {
    CopyMarked(p, rec, kIpSecAttributes);
}

void WncCmVpnIpSecComb::FillIkeAttributes(const _mib_ike_policy_t& p, Rec& rec) {
    CopyMarked(p, rec, kIkeAttributes);
    if (rec.m_IkeLifeTime == 0 && (p.m_FieldMask & M_IKE_POLICY_IKE_LIFE_TIME)) {
        rec.m_IkeLifeTime = p.m_IkeLifeTime;
        rec.m_FieldMask |= kIkeLife;
    }
}

void WncCmVpnIpSecComb::DisplayContent(const Rec& r) {
    if (!mtrflag(&NMS_CONFIGMGR_TRFLG, 0))
        return;
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "%s",
              "----------------- VPN IPSec Template ---------------------");
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Template Id          : %u", r.m_IpSecProfileId);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Remote Peer Subnet   : %s/%s",
              Address(r.m_RemotePeerIpAddr).c_str(), Address(r.m_RemotePeerSubnetmask).c_str());
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Local IfIndex        : %u", r.m_LocalPhyIfIndex);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Rekey                : %s margin %u fuzz %u retries %u",
              ToString(r.m_RekeyEnabled), r.m_RekeyMargin, r.m_RekeyFuzz, r.m_MaxOfKeyingRetry);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Key Lifetime         : %u", r.m_KeyLifeTime);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "IPSec                : %s %s %s auth %d",
              ToString(r.m_IpSecMode), ToString(r.m_IpSecDataChannelType),
              ToString(r.m_IpSecEncryptionAlgorithm), static_cast<int>(r.m_IpSecAuthAlgorithm));
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "IKE                  : %s %s %s lifetime %u",
              ToString(r.m_IkeEncryptionAlgorithm), ToString(r.m_IkeAuthenticateAlgorithm),
              ToString(r.m_IkeHashAlgorithm), r.m_IkeLifeTime);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "PFS                  : %s DH group %s",
              ToString(r.m_PFSEnabled), ToString(r.m_DHGroup));
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Field Mask           : %llx",
              static_cast<unsigned long long>(r.m_FieldMask));
}

}  // namespace Quor

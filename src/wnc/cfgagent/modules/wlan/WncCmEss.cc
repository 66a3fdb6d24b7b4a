// The ESS module: start-up (observers, the ESS number table, the re-binding after a
// country change), the ESS numbers, the notifications, the owner rule, the insert of a new
// profile and the owned copies of records.
#include "WncCmEss.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "ess_fields.h"
#include "named_rows.h"
#include "profile_messages.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

using namespace EssFields;

namespace {

const char kWho[] = "WncCmEss";

// The strings of a record that a copy owns.
#define QUOR_ESS_TEXTS                                                         \
    {                                                                          \
        offsetof(_mib_ess_t, m_EssId), offsetof(_mib_ess_t, m_SsId),           \
            offsetof(_mib_ess_t, m_SecurityProfileName),                       \
            offsetof(_mib_ess_t, m_PrimaryAccountingRadiusName),               \
            offsetof(_mib_ess_t, m_SecondaryAccountingRadiusName),             \
            offsetof(_mib_ess_t, m_PrimaryAccountingRadiusSecret),             \
            offsetof(_mib_ess_t, m_SecondaryAccountingRadiusSecret),           \
            offsetof(_mib_ess_t, m_VlanName), offsetof(_mib_ess_t, m_GreName), \
            offsetof(_mib_ess_t, m_EssIDOverflowFrom)                          \
    }

// The observers of Init: mailbox and the masks of CREATE-NOTIF, DELETE-NOTIF and AVC-NOTIF.
constexpr ObserverMasks kObservers[] = {
    {MBX_WNCREG, kAll, kAll, 0x0000000007400020ULL},
    {MBX_8021X, kAll, kAll, kAll},
    {MBX_SNMP, kAll, kAll, kAll},
};

}  // namespace

WncCmEss* WncCmEss::Instance() {
    static WncCmEss instance;
    return &instance;
}

WncCmEss::WncCmEss() = default;

int WncCmEss::FetchAll() {
    m_pCurrentRow = nullptr;
    int n = m_Table.FetchAll();
    return n < 0 ? 0 : n;
}

WncCmEss::~WncCmEss() {
    ReleaseOverflowSource();
    for (const char* s : m_OwnedSecrets)
        free(const_cast<char*>(s));
}

int WncCmEss::Init(UcommMailBox* localMailbox) {
    static const char* kFn = "Init";
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncEssMgr::%s", kFn);
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    m_RemoteMbxId = MBX_8021X;
    RegisterObservers(*this, NMS_CLASS_TYPE_ESS, kObservers,
                      sizeof kObservers / sizeof kObservers[0]);
    // The number table from the stored rows.
    memset(m_Numbers, 0, sizeof m_Numbers);
    std::vector<_mib_ess_t> rows;
    bool noMemory = false;
    {
        NosEssAction act;
        if (act.FetchAll() > 0)
            for (NosEss* r = act.GetFirst(); r != nullptr; r = act.GetNext()) {
                _mib_ess_t e{};
                r->CopyTo(e);
                if (e.m_EssIdNumber >= 1 && e.m_EssIdNumber <= kMaxEss)
                    m_Numbers[e.m_EssIdNumber - 1] = true;
                if (MakeCopy(e) != 0) {
                    DeallocateEntry(e);
                    noMemory = true;
                    break;
                }
                rows.push_back(e);
            }
        Nos::instance().EndRead();
    }
    if (noMemory) {
        for (_mib_ess_t& e : rows)
            DeallocateEntry(e);
        CFG_ERROR("WncCmEss::%s -> Fail to alloc memory", kFn);
        return NMS_OPERATION_STATUS_RESOURCE_ERROR;
    }
    // A new country profile allows other channels: every ESS is bound again.
    bool rejoin = WncCmCountryProfile::Instance()->HasCountryProfileChanged();
    for (_mib_ess_t& e : rows) {
        if (rejoin) {
            WncAtsMgr::Instance()->DisjoinAllAts(e);
            WncAtsMgr::Instance()->JoinAllAts(e);
        }
        DeallocateEntry(e);
    }
    return 0;
}

// ---- ESS numbers ----

uint16_t WncCmEss::TakeOpenEssNumber() {
    for (uint16_t n = 1; n <= kMaxEss; ++n)
        if (!m_Numbers[n - 1]) {
            m_Numbers[n - 1] = true;
            return n;
        }
    return 0;
}

int WncCmEss::ReleaseEssNumber(uint16_t n) {
    if (n < 1 || n > kMaxEss)
        return -1;
    m_Numbers[n - 1] = false;
    return 0;
}

// ---- copies ----

int WncCmEss::MakeCopy(_mib_ess_t& ess) {
    return MakeStringAttrCopies(&ess, QUOR_ESS_TEXTS);
}

void WncCmEss::DeallocateEntry(_mib_ess_t& ess) {
    FreeStringAttrs(&ess, QUOR_ESS_TEXTS);
}

void WncCmEss::ReleaseOverflowSource() {
    DeallocateEntry(m_OverflowSource);
    m_OverflowSource = _mib_ess_t{};
}

// ---- notifications ----

int WncCmEss::SendNotification(const _mib_ess_t& ess, _NmsOperationType_t op) {
    _mib_ess_t rec = ess;
    if (rec.m_FieldMask & M_ESS_VlanSupport) {
        switch (rec.m_VlanSupport) {
            case VLAN_DEFAULT_ONLY:
            case VLAN_RADIUS_AND_DEFAULT:
                rec.m_VlanIndex = WncCmVlan::Instance()->GetVlanIndex(rec.m_VlanName);
                break;
            case VLAN_GRE:
                rec.m_VlanIndex = WncCmGRE::Instance()->GetGREIndex(rec.m_GreName);
                break;
            default:
                rec.m_VlanIndex = 0;
                break;
        }
        rec.m_FieldMask |= M_ESS_VlanIndex;
    }
    if (Named(rec.m_SsId) && Named(rec.m_SecurityProfileName) &&
        WncCmSecurityProfile::Instance()->GetEncryptedPassphraseKey(
            rec.m_SsId, rec.m_SecurityProfileName, rec.m_EncryptedPskKey) != nullptr)
        rec.m_FieldMask |= M_ESS_EncryptedPskKey;
    if (mtrflag(&NMS_CONFIGMGR_INOUT_TRFLG, 0))
        DumpEss(rec);
    return SendRecordNotification<_mib_ess_t>(*this, NMS_CLASS_TYPE_ESS, op, rec,
                                              &nms_msg_ess_write, kWho);
}

int WncCmEss::SendCreateNotification(const _mib_ess_t& ess) {
    return SendNotification(ess, NMS_OPERATION_TYPE_CREATE_NOTIF);
}

int WncCmEss::SendDeleteNotification(const _mib_ess_t& ess) {
    return SendNotification(ess, NMS_OPERATION_TYPE_DELETE_NOTIF);
}

int WncCmEss::SendAvcNotification(const _mib_ess_t& ess) {
    return SendNotification(ess, NMS_OPERATION_TYPE_AVC_NOTIF);
}

int WncCmEss::SendProcessSetNotification(const char* oldName, const char* newName) {
    if (oldName != nullptr && newName != nullptr && strcmp(oldName, newName) == 0)
        return 0;
    WncCmSecurityProfile* profiles = WncCmSecurityProfile::Instance();
    int r = 0;
    // A profile no ESS names any more goes out as deleted, one newly named as created.
    const struct {
        const char* name;
        bool create;
    } steps[] = {{oldName, false}, {newName, true}};
    for (const auto& s : steps) {
        if (!Named(s.name) || IsSecurityProfileUsed(s.name) || !profiles->Exists(s.name))
            continue;
        _mib_security_profile_t p{};
        if (profiles->GetSecProfile(s.name, p) != 0)
            continue;
        r = s.create ? profiles->SendCreateNotification(p, true)
                     : profiles->SendDeleteNotification(p, true);
        WncCmSecurityProfile::DeallocateEntry(p);
    }
    return r;
}

// ---- owner rule ----

bool WncCmEss::ValidateOwner(_mib_ess_t& request, NmsProfileOwner_t storedOwner, bool deletion) {
    return ApplyOwnerRule(request, storedOwner, deletion, kWho, m_Text, sizeof m_Text);
}

bool WncCmEss::ValidateOwner(const char* name, NmsProfileOwner_t owner) {
    if (name == nullptr)
        return false;
    NosEssAction act;
    bool ok = act.FetchByKey("m_EssId", name) > 0 && act.GetFirst() != nullptr &&
              act.GetFirst()->m_Owner == static_cast<int32_t>(owner);
    Nos::instance().EndRead();
    return ok;
}

bool WncCmEss::Exists(const char* name) {
    if (name == nullptr)
        return false;
    NosEssAction act;
    bool found = act.FetchByKey("m_EssId", name) > 0;
    Nos::instance().EndRead();
    return found;
}

// ---- the insert ----

int WncCmEss::CreateEssInDb(_mib_ess_t& ess) {
    static const char* kFn = "CreateEssInDb";
    if (Exists(ess.m_EssId))
        return kRowExists;
    uint16_t number = TakeOpenEssNumber();
    if (number == 0) {
        CFG_ERROR("WncCmEss::%s -> No free ESS number", kFn);
        return QRET_NO_MEMORY;
    }
    ess.m_EssIdNumber = number;
    ess.m_SendBeacons = NMS_ON;
    ess.m_FieldMask |= M_ESS_EssIdNumber | M_ESS_SendBeacons;
    bool ok;
    {
        NosEssAction act;
        ok = act.Insert(&ess);
        Nos::instance().CommitOrReport();
    }
    if (!ok) {
        ReleaseEssNumber(number);
        CFG_ERROR("WncCmEss::%s -> insert of ESS %s failed", kFn, Text(ess.m_EssId));
        return QRET_INSERT_FAILED;
    }
    return 0;
}

void WncCmEss::Audit(_NmsOperationType_t op, _mib_ess_t* ess, const _mib_ess_t* old) {
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, NMS_CLASS_TYPE_ESS, op, ess, old);
}

void WncCmEss::DumpEss(const _mib_ess_t& e) {
    if (!mtrflag(&NMS_CONFIGMGR_INOUT_TRFLG, 0))
        return;
    // Secrets and keys are shown by their lengths only.
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
              "WncCmEss::%s -> mask %llx number %u name '%s' ssid '%s' state %d security '%s' "
              "owner %d version %u",
              "DumpEss", static_cast<unsigned long long>(e.m_FieldMask), e.m_EssIdNumber,
              Text(e.m_EssId), Text(e.m_SsId), static_cast<int>(e.m_State),
              Text(e.m_SecurityProfileName), static_cast<int>(e.m_Owner), e.m_essVersion);
    CFG_TRACE(
        NMS_CONFIGMGR_INOUT_TRFLG,
        "   accounting '%s' (%d, secret %zu characters) '%s' (%d, secret %zu characters) "
        "interim %u",
        Text(e.m_PrimaryAccountingRadiusName), static_cast<int>(e.m_PrimaryAccountingRadiusEnabled),
        strlen(Text(e.m_PrimaryAccountingRadiusSecret)), Text(e.m_SecondaryAccountingRadiusName),
        static_cast<int>(e.m_SecondaryAccountingRadiusEnabled),
        strlen(Text(e.m_SecondaryAccountingRadiusSecret)), e.m_AccountingInterimInterval);
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
              "   beacon %u send %d publish %d join %d vlan %d/%u '%s' gre '%s' dataplane %d "
              "tag %u bzone %d/%d overflow '%s' key %u bytes",
              e.m_BeaconInterval, static_cast<int>(e.m_SendBeacons),
              static_cast<int>(e.m_PublishEssId), static_cast<int>(e.m_JoinOnDiscovery),
              static_cast<int>(e.m_VlanSupport), e.m_VlanIndex, Text(e.m_VlanName),
              Text(e.m_GreName), static_cast<int>(e.m_DataplaneMode), e.m_ApVlanTag,
              static_cast<int>(e.m_APsShareChannelAndBssId), static_cast<int>(e.m_BzoneType),
              Text(e.m_EssIDOverflowFrom), e.m_EncryptedPskKey.m_Length);
    CFG_TRACE(NMS_CONFIGMGR_INOUT_TRFLG,
              "   rates b %x/%x a %x/%x g %x/%x bg %x/%x bgn %x/%x ht %x/%x an %x/%x ht %x/%x",
              e.m_SupportedTxRates, e.m_BaseTxRates, e.m_ASupportedTxRates, e.m_ABaseTxRates,
              e.m_GSupportedTxRates, e.m_GBaseTxRates, e.m_BGSupportedTxRates, e.m_BGBaseTxRates,
              e.m_BGNSupportedTxRates, e.m_BGNBaseTxRates, e.m_BGNSupportedHTTxRates,
              e.m_BGNBaseHTTxRates, e.m_ANSupportedTxRates, e.m_ANBaseTxRates,
              e.m_ANSupportedHTTxRates, e.m_ANBaseHTTxRates);
}

}  // namespace Quor

#include "ess_rows.h"

#include <stdio.h>
#include <string.h>

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace EssTest {

NmsMacAddress_t Mac(const char* text) {
    NmsMacAddress_t m{};
    unsigned b[6] = {};
    sscanf(text, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    for (int i = 0; i < 6; ++i)
        m.data[i] = static_cast<uint8_t>(b[i]);
    return m;
}

std::string MacText(const NmsMacAddress_t& m) {
    char t[24];
    snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x", m.data[0], m.data[1], m.data[2],
             m.data[3], m.data[4], m.data[5]);
    return t;
}

Db::Db(const std::string& dir) {
    if (getcwd(old_, sizeof old_) == nullptr)
        old_[0] = 0;
    if (chdir(dir.c_str()) == 0)
        Nos::instance().Init();
}

Db::~Db() {
    Nos::instance().CommitOrReport();
    Nos::instance().Close();
    if (old_[0] != 0 && chdir(old_) != 0)
        perror("chdir");
}

void Db::Ess(uint16_t number, const char* name, const char* ssid, const char* profile,
             bool joinOnDiscovery) {
    _mib_ess_t e{};
    e.m_EssIdNumber = number;
    e.m_EssId = name;
    e.m_SsId = ssid;
    e.m_SecurityProfileName = profile;
    e.m_JoinOnDiscovery = joinOnDiscovery ? NMS_ON : NMS_OFF;
    e.m_BeaconInterval = 100;
    e.m_BGBaseTxRates = 0xF;
    e.m_BGSupportedTxRates = 0xFFF;
    e.m_BaseTxRates = 0x3;
    e.m_SupportedTxRates = 0xF;
    e.m_FieldMask = ~0ULL;
    NosEssAction a;
    a.Insert(&e);
    Nos::instance().CommitOrReport();
}

void Db::Profile(const char* name, const char* wepKey) {
    _mib_security_profile_t p{};
    p.m_Name = name;
    size_t n = strlen(wepKey);
    memcpy(p.m_StaticWepKey.m_Buf, wepKey, n);
    p.m_StaticWepKey.m_Length = static_cast<uint32_t>(n);
    p.m_StaticWepKeyPos = 1;
    p.m_FieldMask = ~0ULL;
    NosSecurityProfileAction a;
    a.Insert(&p);
    Nos::instance().CommitOrReport();
}

void Db::PskProfile(const char* name, const char* passphrase) {
    _mib_security_profile_t p{};
    p.m_Name = name;
    p.m_L2ModesAllowed = L2_SECURITY_MODE_WPA2_PSK;
    p.m_CypherSuites = CYPHER_CCMP;
    p.m_AuthenticationSuites = 1;
    size_t n = strlen(passphrase);
    memcpy(p.m_PskKey.m_Buf, passphrase, n);
    p.m_PskKey.m_Length = static_cast<uint32_t>(n);
    p.m_StaticWepKeyPos = 1;
    p.m_BeAuthMaxReq = p.m_AuthPaeReAuthMax = 4;
    p.m_FieldMask = ~0ULL;
    NosSecurityProfileAction a;
    a.Insert(&p);
    Nos::instance().CommitOrReport();
}

void Db::ModesProfile(const char* name, uint32_t l2Modes, NmsCaptivePortalMode_t portal) {
    _mib_security_profile_t p{};
    p.m_Name = name;
    p.m_L2ModesAllowed = l2Modes;
    p.m_CaptivePortalEnabled = portal;
    p.m_StaticWepKeyPos = 1;
    p.m_FieldMask = ~0ULL;
    NosSecurityProfileAction a;
    a.Insert(&p);
    Nos::instance().CommitOrReport();
}

void Db::Thresholds(const _mib_threshold_vars_t& t) {
    _mib_threshold_vars_t r = t;
    r.m_FieldMask = ~0ULL;
    NosThresholdVarsAction a;
    a.Insert(&r);
    Nos::instance().CommitOrReport();
}

void Db::AddRadio(const Radio& r) {
    _mib_if_802_11_entry_t i{};
    i.m_IfNodeId = r.node;
    i.m_IfIndex = r.radio;
    i.m_IfChannel = r.channel;
    i.m_IfMode = r.mode;
    i.m_IfApMode = AP_MODE_NORMAL;
    i.m_IfPhysAddress = Mac("00:0b:0c:00:00:00");
    i.m_IfPhysAddress.data[4] = static_cast<uint8_t>(r.node);
    i.m_IfPhysAddress.data[5] = static_cast<uint8_t>(r.radio);
    i.m_FieldMask = ~0ULL;
    NosIf80211Action a;
    a.Insert(&i);
    Nos::instance().CommitOrReport();
}

void Db::Bind(const Bound& b) {
    _mib_ess_ats_t r{};
    r.m_EssId = b.ess;
    r.m_AtsNodeId = b.node;
    r.m_IfIndex = b.radio;
    r.m_IfMode = ATS_CONFIG_BG_MODE;
    r.m_ChannelNumber = 6;
    r.m_IfOperChannel = 6;
    r.m_AdminMode = ESS_ATS_ADMIN_MODE_UP;
    r.m_BssId = Mac(b.bssid);
    r.m_FieldMask = ~0ULL;
    NosEssAtsAction a;
    a.Insert(&r);
    Nos::instance().CommitOrReport();
}

void Db::Allow(const char* bssid) {
    _mib_rogueap_acl_entry_t r{};
    r.m_BssId = Mac(bssid);
    r.m_FieldMask = ~0ULL;
    NosRogueApAclEntryAction a;
    a.Insert(&r);
    Nos::instance().CommitOrReport();
}

void Db::AllowAll(const std::vector<std::string>& bssids) {
    NosRogueApAclEntryAction a;
    for (const std::string& b : bssids) {
        _mib_rogueap_acl_entry_t r{};
        r.m_BssId = Mac(b.c_str());
        r.m_FieldMask = ~0ULL;
        a.Insert(&r);
    }
    Nos::instance().CommitOrReport();
}

void Db::BlockAll(const std::vector<std::string>& bssids) {
    NosRogueApBlockEntryAction a;
    for (const std::string& b : bssids) {
        _mib_rogueap_block_entry_t r{};
        r.m_BssId = Mac(b.c_str());
        r.m_CreationDate = 1000;
        r.m_FieldMask = ~0ULL;
        a.Insert(&r);
    }
    Nos::instance().CommitOrReport();
}

void Db::Ap(uint16_t nodeId, const char* serial, NmsApRole_t role, NmsAtsHwType_t hwType) {
    _mib_ats_entry_t r{};
    r.m_ApHwType = hwType;
    r.m_NodeId = nodeId;
    r.m_SerialNumber = serial;
    r.m_Descr = "AP";
    r.m_ApRole = role;
    r.m_AvailabilityStatus = AVAIL_STATUS_OFFLINE;
    r.m_OperationalState = OPERATIONAL_STATE_DISABLED;
    r.m_FieldMask = ~0ULL;
    NosAtsAction a;
    a.Insert(&r);
    Nos::instance().CommitOrReport();
}

void Db::ApStates(uint16_t nodeId, const char* serial, NmsOperationalState_t oper,
                  NmsAvailabilityStatus_t avail, NmsAlarmState_t alarm) {
    _mib_ats_entry_t r{};
    r.m_NodeId = nodeId;
    r.m_SerialNumber = serial;
    r.m_Descr = "AP";
    r.m_OperationalState = oper;
    r.m_AvailabilityStatus = avail;
    r.m_AlarmState = alarm;
    r.m_FieldMask = ~0ULL;
    NosAtsAction a;
    a.Insert(&r);
    Nos::instance().CommitOrReport();
}

std::vector<std::string> Db::Allowed() {
    std::vector<std::string> out;
    NosRogueApAclEntryAction a;
    a.FetchAll();
    for (NosRogueApAclEntry* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
        NmsMacAddress_t m;
        Int8Mac2Mac(r->m_BssId, m.data);
        out.push_back(MacText(m));
    }
    Nos::instance().CommitOrReport();
    return out;
}

}  // namespace EssTest

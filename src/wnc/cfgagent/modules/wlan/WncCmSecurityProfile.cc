// The security part of service records, from the security-profile table.
#include "WncCmSecurityProfile.h"

#include <string.h>
#include <strings.h>

#include <string>

#include "agent_common.h"
#include "named_rows.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

int WncCmSecurityProfile::FillInService(const NmsByteArray_t& name, _mib_service_t& s) {
    size_t n = name.m_Length < NMS_BYTE_ARRAY_SIZE ? name.m_Length : NMS_BYTE_ARRAY_SIZE;
    std::string key(reinterpret_cast<const char*>(name.m_Buf), n);
    key.resize(strnlen(key.c_str(), key.size()));
    if (key.empty())
        return QRET_NO_ENTRY;
    NosSecurityProfileAction a;
    a.SetSearchKey(key.c_str());
    if (a.Fetch() <= 0) {
        Nos::instance().Commit();
        return QRET_NO_ENTRY;
    }
    const NosSecurityProfile& r = *a.GetFirst();
    s.m_SecurityMode = static_cast<NmsBitmask_t>(r.m_L2ModesAllowed);
    s.m_PrivacyBit = static_cast<NmsPrivacyBit_t>(r.m_PrivacyBit);
    s.m_CypherSuites = static_cast<NmsBitmask_t>(r.m_CypherSuites);
    s.m_AuthenticationSuites = static_cast<NmsBitmask_t>(r.m_AuthenticationSuites);
    memset(&s.m_StaticWepKey, 0, sizeof s.m_StaticWepKey);
    size_t k = r.m_StaticWepKey.length();
    if (k > NMS_BYTE_ARRAY_SIZE)
        k = NMS_BYTE_ARRAY_SIZE;
    if (k > 0)
        memcpy(s.m_StaticWepKey.m_Buf, r.m_StaticWepKey.get(), k);
    s.m_StaticWepKey.m_Length = static_cast<uint32_t>(k);
    s.m_StaticWepKeyPos = static_cast<uint16_t>(r.m_StaticWepKeyIndex);
    s.m_SharedAuthEnabled = static_cast<NmsOnOff_t>(r.m_SharedAuthEnabled);
    s.m_EnableMacFiltering = static_cast<NmsOnOff_t>(r.m_EnableMacFiltering);
    s.m_EnablePmkCaching = static_cast<NmsOnOff_t>(r.m_EnablePmkCaching);
    s.m_PMKcaching = static_cast<NmsBitmask_t>(r.m_PMKcaching);
    s.m_KDDI = static_cast<NmsKDDI_t>(r.m_KDDI);
    s.m_FieldMask |= M_SERVICE_SecurityMode | M_SERVICE_PrivacyBit | M_SERVICE_CypherSuites |
                     M_SERVICE_AuthenticationSuites | M_SERVICE_StaticWepKey |
                     M_SERVICE_StaticWepKeyPos | M_SERVICE_SharedAuthEnabled |
                     M_SERVICE_EnableMacFiltering | M_SERVICE_EnablePmkCaching |
                     M_SERVICE_PMKcaching | M_SERVICE_KDDI;
    Nos::instance().Commit();
    return 0;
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

}  // namespace Quor

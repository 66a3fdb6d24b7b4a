// Entry points of the stand-in modules that the agent core calls.
#include "stub_modules.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include <arpa/inet.h>
#include <strings.h>

#include "agent_common.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

bool WncCmSslVars::IsRadiusProfileUsed(const char* name) {
    if (name == nullptr) {
        CFG_ERROR("WncCmSslVars::%s -> Input parameter pProfileName == NULL",
                  "IsRadiusProfileUsed");
        return false;
    }
    auto same = [&](const char* text) { return text != nullptr && strcasecmp(text, name) == 0; };
    NosSslVarsAction act;
    bool used = false;
    if (act.FetchAll() > 0)
        for (NosSslVars* r = act.GetFirst(); r != nullptr && !used; r = act.GetNext())
            used = same(r->m_RadiusProfileName) || same(r->m_SecondaryRadiusProfileName);
    Nos::instance().Commit();
    return used;
}

bool WncCmSslVars::IsExternalCPURLConfigured() {
    NosSslVarsAction act;
    bool set = false;
    if (act.FetchAll() > 0)
        for (NosSslVars* r = act.GetFirst(); r != nullptr && !set; r = act.GetNext())
            set = r->m_ExternalCPURL != nullptr && r->m_ExternalCPURL[0] != '\0';
    Nos::instance().Commit();
    return set;
}

}  // namespace Quor

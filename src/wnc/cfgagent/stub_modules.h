// Stand-ins for the configuration modules that are not built yet.  Each is the singleton
// of its module's class and answers every request UNSUPPORTED through the base; the
// SPECIAL ones also carry the entry points the agent core calls, doing the least those
// need.
#ifndef QUOR_WNC_CFGAGENT_STUB_MODULES_H
#define QUOR_WNC_CFGAGENT_STUB_MODULES_H

#include <stddef.h>

#include <atomic>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "nms/nms_enums.h"

struct kvm;

namespace Quor {

class WncCmStub : public WncCmBase {};

#define QUOR_STUB_DECLARE_STUB(M) \
    class M : public WncCmStub {  \
      public:                     \
        static M* Instance();     \
    };
#define QUOR_STUB_DECLARE_SPECIAL(M)
#define QUOR_STUB_DECLARE_REAL(M)
#define CM_MODULE(M, TAIL, MBX, KIND) QUOR_STUB_DECLARE_##KIND(M)
#define SM_MODULE(M, TAIL, KIND) QUOR_STUB_DECLARE_##KIND(M)
#include "cfg_modules.def"

class WncCmSslVars : public WncCmStub {
  public:
    static WncCmSslVars* Instance();
    void Audit() {}
    // True when the settings' primary or secondary authentication profile name equals
    // name, ignoring case.
    bool IsRadiusProfileUsed(const char* name);
    // True when the settings row has a non-empty external captive-portal URL.
    bool IsExternalCPURLConfigured();
    // A RADIUS profile changed (nothing to pass on until the module is built).
    void NotifySslRadiusInfoChanges(const _mib_radius_profile_t&) {}
};

}  // namespace Quor

#endif

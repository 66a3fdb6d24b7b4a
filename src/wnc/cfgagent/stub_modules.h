// The generated stand-in of each module that cfg_modules.def marks STUB (every module of
// the table is built now, so none is made): the singleton of its module's class,
// answering every request UNSUPPORTED through the base.  SPECIAL modules are declared in
// their own headers with the entry points the agent core and other modules call.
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

}  // namespace Quor

#endif

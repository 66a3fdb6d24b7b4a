// WncCmWncMisc: the module of class 121, miscellaneous controller settings: the IP
// zero-net switch of the appliance's kernel, set through its /proc file at start and on
// change.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMWNCMISC_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMWNCMISC_H

#include "nms/nms_mib.h"
#include "single_row_module.h"

namespace Quor {

struct WncMiscTraits {
    using Record = _mib_wnc_misc_t;
    using Action = NosWncMiscAction;
    static constexpr const char* kName = "WncWncMiscMgr";
    static constexpr const char* kCreateFail = "Can't create WncMisc row in WncCmWncMisc::";
    static void Defaults(Record& r);
    static int Write(_nms_buffer_t* buf, const Record* r) { return nms_msg_wnc_misc_write(buf, r); }
    static void Read(_nms_buffer_t* buf, Record* r) { nms_msg_wnc_misc_read(buf, r); }
    static void Dump(const Record& r);
};

class WncCmWncMisc : public SingleRowModule<WncMiscTraits> {
  public:
    static WncCmWncMisc* Instance();

    // Puts the switch back to disabled, in the row and in the kernel.
    void ResetMiscToDefault();
    // Sets the kernel switch to the new value when it differs from the old one: the /proc
    // file, and after a switch-off "/sbin/ip route flush cache".  0, or the failure of the
    // last step.
    int ExecuteZeroNetFlag(const _mib_wnc_misc_t& newRecord, const _mib_wnc_misc_t& oldRecord);

  private:
    WncCmWncMisc() = default;
    void Started() override;
    void Changed(const _mib_wnc_misc_t& request, const _mib_wnc_misc_t& old) override;
};

}  // namespace Quor

#endif

// WncCmWncAeroscout: the module of class 122, the settings of the location engine the
// controller serves (on or off, the engine's address and port); changes go to the
// location agent on mailbox 95.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMWNCAEROSCOUT_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMWNCAEROSCOUT_H

#include "nms/nms_mib.h"
#include "single_row_module.h"

namespace Quor {

struct WncAeroscoutTraits {
    using Record = _mib_aeroscout_t;
    using Action = NosWncAeroscoutAction;
    static constexpr const char* kName = "WncWncAeroscout";
    static constexpr const char* kCreateFail = "Can't create Aeroscout row in WncCmWncAeroscout::";
    static void Defaults(Record& r);
    static int Write(_nms_buffer_t* buf, const Record* r) {
        return nms_msg_aeroscout_write(buf, r);
    }
    static void Read(_nms_buffer_t* buf, Record* r) { nms_msg_aeroscout_read(buf, r); }
    static void Dump(const Record& r);
};

class WncCmWncAeroscout : public SingleRowModule<WncAeroscoutTraits> {
  public:
    static WncCmWncAeroscout* Instance();

    // Sends the working record (the request, with its field mask) to the location agent
    // as an AVC notification: 0, or QRET_FAILED when it cannot be sent.
    int InformAeroscoutAgent();
    // Writes the defaults into the row.
    void ResetAeroscoutToDefault();

  private:
    WncCmWncAeroscout() = default;
    void Changing(const _mib_aeroscout_t& request, const _mib_aeroscout_t& old) override;
};

}  // namespace Quor

#endif

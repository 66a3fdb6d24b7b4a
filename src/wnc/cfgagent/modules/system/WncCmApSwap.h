// WncCmApSwap: the module of class 80, the AP replacements an operator entered: each row
// names the serial number of a replaced AP and that of the AP that replaces it.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMAPSWAP_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMAPSWAP_H

#include <string>

#include "WncCmBase.h"

namespace Quor {

class WncCmApSwap : public WncCmBase {
  public:
    static WncCmApSwap* Instance();

    // The serial number of the AP that newSerial replaces.
    int GetOldApSwap(const char* newSerial, std::string& oldSerial);
    // Deletes the swap row of that replaced serial number.
    int DeleteSwapEntry(const char* oldSerial);

  private:
    WncCmApSwap() = default;
};

}  // namespace Quor

#endif

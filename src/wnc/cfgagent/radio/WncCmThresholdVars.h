// WncCmThresholdVars: the module of class 106, the global noise, loss, station-count and RSSI
// thresholds of radios and stations (one row).
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCCMTHRESHOLDVARS_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCCMTHRESHOLDVARS_H

#include <pthread.h>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmThresholdVars : public WncCmBase {
  public:
    static WncCmThresholdVars* Instance();
    ~WncCmThresholdVars() override;

    int Init(UcommMailBox* localMailbox) override;
    // A copy of the thresholds (the stored row, or the defaults when there is none).
    _mib_threshold_vars_t GetThresholdVars();

  private:
    WncCmThresholdVars();
    pthread_mutex_t m_Lock;
    _mib_threshold_vars_t m_Vars;
};

}  // namespace Quor

#endif

// Stand-ins for the configuration modules that are not built yet.  Each is the singleton
// of its module's class and answers every request UNSUPPORTED through the base; the
// SPECIAL ones also carry the entry points the agent core calls, doing the least those
// need (the controller settings stand-in keeps the HA role, which the slave gate reads).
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

class WncCmWncVars : public WncCmStub {
  public:
    static WncCmWncVars* Instance();
    // Takes the mailbox and creates the node-id counter row when there is none.
    int Init(UcommMailBox* localMailbox) override;
    // The node-id counters (modules/system/node_ids.cc).  The counter row, every counter 1,
    // when there is none: 0, or 0xFFF5000A when it cannot be written.
    static int32_t CreateNodeIdCounters();
    // The next id of an AP (1..9999, skipping ids of existing APs), controller node or
    // VPN row; 0 when the counter row is missing, every AP id is taken or the class is not
    // one of those.
    uint16_t RequestNewId(NmsClassType_t classType);
    // Moves the class's counter past an id taken elsewhere: 0; 0xFFF50007 for a
    // controller id below the counter; 0xFFF50009 without the row or for another class.
    int32_t ReserveNodeId(NmsClassType_t classType, unsigned short id);
    NmsControllerState_t GetControllerState() const;
    void SetControllerState(NmsControllerState_t state);
    void HAStateChange(NmsControllerState_t state);
    void StateChange(int16_t nodeId, NmsOperationalState_t state);
    uint32_t GetAuditPeriod() const { return 60; }
    uint32_t GetStatPollingPeriod() const { return 60; }
    void UpdateCountryCodeInDb() {}
    // The controller's description and its second Ethernet device.
    const char* GetNameDescr() const { return "Quor WNC"; }
    const char* GetSecondRealIfName() const { return "eth1"; }
    // The controller's hardware type and Ethernet bonding state from the settings row
    // (WNC_UNKNOWN_MODEL and BONDING_SINGLE when there is none).
    NmsControllerHwType_t GetControllerHwType() const;
    NmsBonding_t GetControllerBondingState() const;
    // The controller's software version into buffer (at most size - 1 characters, "" when
    // none is stored); null for a null buffer or a size below 2.  Read from the settings
    // row, else from CFGAGENT_SW_VERSION (a test aid until the settings module is built).
    char* GetSoftwareVersion(char* buffer, size_t size);
    // m_AutoApUpgrade is 1, or the row cannot be read (CFGAGENT_AUTO_AP_UPGRADE=0 turns
    // it off while the settings module is not built).
    bool IsAutoApUpgradeEnabled();
    // Runs the optimisation script of the controller's setting for the AP (none yet).
    void OptimizeAp(uint16_t nodeId);
    // The station aging-out period in minutes from the settings row (0 without a row).
    uint32_t GetStationAgingOutPeriod() const;
    // The RADIUS server of the controller template file: RADIUS_IP (host order; 0 when
    // absent or not an address), RADIUS_PORT (0 when absent) and RADIUS_SECRET (null when
    // absent; valid until the next call).
    uint32_t GetRadiusIp();
    uint32_t GetRadiusPort();
    const char* GetRadiusSecret();
    // The VPN encryption module is not looked for yet: AVAIL_STATUS_NOT_INSTALLED.
    NmsAvailabilityStatus_t GetEncryptionModuleStatus() const { return AVAIL_STATUS_NOT_INSTALLED; }

  private:
    std::string m_RadiusSecret;
    std::atomic<int> m_HaStatus{WNC_STANDALONE};
    std::atomic<int> m_ControllerState{WNC_STANDALONE};
};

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

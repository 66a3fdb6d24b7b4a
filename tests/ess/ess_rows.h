// Rows a test puts into an agent's database before the agent starts: ESS profiles,
// security profiles, AP radios, ESS-AP bindings and allowed-AP entries; and reads of the
// allowed-AP list while the agent runs.
#ifndef QUOR_TESTS_ESS_ESS_ROWS_H
#define QUOR_TESTS_ESS_ESS_ROWS_H

#include <stdint.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nms/nms_all_mibs.h"

namespace EssTest {

struct Radio {
    uint16_t node, radio;
    uint8_t channel;
    NmsAtsIfConfigModeType_t mode;
};
struct Bound {
    const char* ess;
    uint16_t node, radio;
    const char* bssid;  // "aa:bb:cc:dd:ee:ff"
};

// Opens the database in dir (creating it), runs fill, commits and closes it.
class Db {
  public:
    explicit Db(const std::string& dir);
    ~Db();
    void Ess(uint16_t number, const char* name, const char* ssid, const char* profile,
             bool joinOnDiscovery = false);
    void Profile(const char* name, const char* wepKey);
    // A WPA2-PSK profile (cipher CCMP) with that pass phrase.
    void PskProfile(const char* name, const char* passphrase);
    // A profile row allowing exactly the L2 modes given (any set, also those class 23
    // refuses) with that captive portal.
    void ModesProfile(const char* name, uint32_t l2Modes,
                      NmsCaptivePortalMode_t portal = CAPTIVE_PORTAL_DISABLED);
    // The one row of the global thresholds (class 106).
    void Thresholds(const _mib_threshold_vars_t& t);
    void AddRadio(const Radio& r);
    void Bind(const Bound& b);
    void Allow(const char* bssid);
    // Rows of the allowed or the blocked list, in one transaction.
    void AllowAll(const std::vector<std::string>& bssids);
    void BlockAll(const std::vector<std::string>& bssids);
    // An AP row as a former discovery left it (off line), in the given role and of the
    // given hardware type.
    void Ap(uint16_t nodeId, const char* serial, NmsApRole_t role,
            NmsAtsHwType_t hwType = ATS_UNKNOWN_MODEL);
    // An AP row in those states.
    void ApStates(uint16_t nodeId, const char* serial, NmsOperationalState_t oper,
                  NmsAvailabilityStatus_t avail, NmsAlarmState_t alarm);
    std::vector<std::string> Allowed();

  private:
    char old_[4096];
};

NmsMacAddress_t Mac(const char* text);
std::string MacText(const NmsMacAddress_t& m);

}  // namespace EssTest

#endif

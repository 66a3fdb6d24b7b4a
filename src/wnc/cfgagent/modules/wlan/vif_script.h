// The interface script /etc/init.d/vlan, which brings a VLAN interface or a GRE tunnel up
// on the controller and takes it down.  It runs with its words as an argument vector
// (never through a shell); its exit status never fails the request that ran it.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_VIF_SCRIPT_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_VIF_SCRIPT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace Quor {

// Dotted-decimal text of a host-order IPv4 address.
std::string VifAddressText(uint32_t hostOrder);

// Runs "/etc/init.d/vlan vif_up|vif_down <words...>"; a failure is logged as
// "<who>::<fn> -> Failed to call VLAN_SCRIPT for <kind> tag = <tag>" with the script's exit
// status and its arguments, so that an operator sees which interface did not change.  Run
// once the change under way is stored (AfterCommit).
void RunVifScript(const char* who, const char* fn, const char* kind, uint32_t tag, bool up,
                  const std::vector<std::string>& words);

}  // namespace Quor

#endif

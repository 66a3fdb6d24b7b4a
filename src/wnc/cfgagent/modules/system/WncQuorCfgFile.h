// WncQuorCfgFile: the controller template configuration file "quor.conf" (interfaces,
// DHCP server, wireless subnet, identity MAC, RADIUS defaults, HA switch, discovery and node
// settings).  A rewrite lays the file out anew: the fixed comment text, every known key in
// its place and a commented default for a missing key; other keys are dropped.
//
// WIRELESS_SUBNET_ADDR, WIRELESS_SUBNET_MASK, WIRELESS_SUBNET_BCST and QUOR_MAC are not
// taken from the file: their getters yield what an updater set during the run, nothing
// before.  Their lines are kept as read, though, and written back by a rewrite unless an
// updater replaced them.
//
// The file holds the RADIUS secret: it and its backup are kept owner-only.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCQUORCFGFILE_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCQUORCFGFILE_H

#include <stdint.h>

#include <map>
#include <string>

#include "util/NmsCfgFileBase.h"

namespace Quor {

class WncQuorCfgFile : public NmsCfgFileBase {
  public:
    // The template's name: relative, as the agent runs in its database directory.
    static constexpr const char* kFileName = "quor.conf";

    // Loads the file (never created); a file that cannot be read keeps what was held.
    int Init(const char* path);
    int Init(const char* path, bool create) override;
    _NmsConfigParm_t* ParseCommandLine(char* line) override;
    // Writes the whole template in its layout; 0xFFF50007 for a null file.
    int UpdateChangesToCfg(FILE* fp) override;
    // Writes the file when an updater changed something (the old one kept as quor.conf.bak),
    // both owner-only.
    int GenerateNewCfgFile();

    const char* GetUdpIfName() { return GetCfgParmValue("UDP_IF"); }
    const char* GetRealIfName() { return GetCfgParmValue("REAL_IF"); }
    const char* GetRadiusSecret() { return GetCfgParmValue("RADIUS_SECRET"); }
    const char* GetSecondInterfaceMode() { return GetCfgParmValue("SECOND_INTERFACE_MODE"); }
    // The template's ESS name: never taken from the file.
    const char* GetEssId() { return nullptr; }
    // Addresses in host order, 0 when absent or not an address.
    uint32_t GetDhcpServerIp() { return Address("DHCP_SERVER_IP"); }
    uint32_t GetWirelessSubnetIp() { return Address("WIRELESS_SUBNET_ADDR"); }
    uint32_t GetWirelessSubnetMask() { return Address("WIRELESS_SUBNET_MASK"); }
    uint32_t GetRadiusIp() { return Address("RADIUS_IP"); }
    // Decimal values, 0 when absent.
    uint32_t GetRadiusPort() { return Number("RADIUS_PORT"); }
    uint32_t GetReKeyPeriod() { return Number("REKEY_PERIOD"); }
    bool IsHighAvailabilityOn() { return Number("HIGH_AVAILABILITY_STATE") != 0; }
    // QUOR_MAC into mac: 0; 0xFFF50009 for a null mac, 0xFFF50008 when absent, the
    // conversion's failure for a text that is no MAC.
    int GetOneQuorMac(unsigned char* mac);

    int UpdateDhcpServerIp(uint32_t address) { return UpdateCfgParmIp("DHCP_SERVER_IP", address); }
    int UpdateRadiusIp(uint32_t address) { return UpdateCfgParmIp("RADIUS_IP", address); }
    int UpdateRadiusPort(int port) { return UpdateCfgParmInt("RADIUS_PORT", port); }
    int UpdateRadiusSecret(const char* text);
    int UpdateReKeyPeriod(int period) { return UpdateCfgParmInt("REKEY_PERIOD", period); }
    int UpdateSecondInterfaceMode(const char* text);
    // The wireless subnet: the address and mask must not collide with another interface
    // of this controller, and a lone address or mask needs its partner in the template
    // (0xFFF50007 otherwise).
    int UpdateWirelessSubnetIp(uint32_t address, uint32_t mask);
    int UpdateWirelessSubnetIp(uint32_t address);
    int UpdateWirelessSubnetMask(uint32_t mask);
    // What those updaters would answer, without changing anything.
    int CheckWirelessSubnet(const uint32_t* address, const uint32_t* mask);

  private:
    uint32_t Address(const char* key);
    uint32_t Number(const char* key);
    // The key's value as set during the run, else as read from the file; null for none.
    const char* Effective(const char* key);
    void WriteKey(FILE* fp, const char* key, const char* commented, bool blankAfter);

    std::map<std::string, std::string> m_Kept;  // lines of the keys not taken from the file
};

}  // namespace Quor

#endif

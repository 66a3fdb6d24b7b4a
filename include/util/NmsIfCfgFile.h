/*
 * Editors of the interface files (ifcfg-<interface>, every value written in single
 * quotes) and of the hosts file (loopback line plus the controller's own line, marked
 * "#Q_HOSTNAME").  Addresses are IPv4 addresses in host byte order.  No operation
 * writes the file: the caller calls GenerateNewCfgFile.
 */
#ifndef QUOR_UTIL_NMSIFCFGFILE_H
#define QUOR_UTIL_NMSIFCFGFILE_H

#include <cstdint>

#include "util/NmsCfgFileBase.h"

namespace Quor {

class NmsIfCfgFile : public NmsCfgFileBase {
  public:
    // IP assignment types of the management messages: 1 static, 2 DHCP, others none.
    static constexpr int kAssignStatic = 1;
    static constexpr int kAssignDhcp = 2;

    NmsIfCfgFile() = default;
    ~NmsIfCfgFile() override = default;

    int UpdateChangesToCfg(FILE* fp) override;

    void CleaupDefaultConfig() { Cleanup(); }
    bool IsStaticConfig();
    int GetIpAssignedType();
    int UpdateBootProtocol(int type);
    int UpdateIpAddr(uint32_t addr);
    int UpdateNetmask(uint32_t mask);
    int UpdateBroadcastAddr(uint32_t addr);
    int UpdateDefGatewayAddr(uint32_t addr);
    uint32_t GetDefGatewayAddr();
    int UpdateMtu(uint32_t mtu);
    int UpdateHwAddr(const unsigned char* mac);

  private:
    bool GetAddr(const char* name, uint32_t* addr);
};

class NmsHostsCfgFile : public NmsCfgFileBase {
  public:
    NmsHostsCfgFile() = default;
    ~NmsHostsCfgFile() override = default;

    _NmsConfigParm_t* ParseCommandLine(char* line) override;
    int UpdateChangesToCfg(FILE* fp) override;

    int AddIpAddress(uint32_t addr, const char* names);
    int UpdateHostName(uint32_t addr, const char* name);
    int ReplaceIpAddress(uint32_t oldAddr, uint32_t newAddr);
    void RemoveIpAddress(uint32_t addr);
};

}  // namespace Quor

#endif

// The host's hardware information files, read through the KEY=value editor: the PCI list
// (is the VPN encryption module fitted?) and the CPU information (the CPU model line); the
// controller model itself comes from the environment variable PLATFORM.  Neither file is
// ever written.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_HW_INFO_FILES_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_HW_INFO_FILES_H

#include "nms/nms_enums.h"
#include "util/NmsCfgFileBase.h"

namespace Quor {

class WncPciCfgFile : public NmsCfgFileBase {
  public:
    static constexpr const char* kPath = "/proc/pci";
    // Loads the host's PCI list (kPath below QUOR_HOSTPROC).
    int Init() { return NmsCfgFileBase::Init(HostPath(kPath).c_str(), false); }
    using NmsCfgFileBase::Init;
    // A line "<class>: <...177d>:<id> ..." of the encryption device class from vendor
    // 177d gives the parameter "177d" holding the device id.
    _NmsConfigParm_t* ParseCommandLine(char* line) override;
    int UpdateChangesToCfg(FILE* fp) override;
    bool IsVpnEncryptionModuleAvail() { return GetCfgParmValue("177d") != nullptr; }

    static std::string HostPath(const char* procPath);
};

class WncCpuInfoCfgFile : public NmsCfgFileBase {
  public:
    static constexpr const char* kPath = "/proc/cpuinfo";
    int Init() { return NmsCfgFileBase::Init(WncPciCfgFile::HostPath(kPath).c_str(), false); }
    using NmsCfgFileBase::Init;
    // A "model name" line of a known CPU gives "model name" from the matched text on.
    _NmsConfigParm_t* ParseCommandLine(char* line) override;
    int UpdateChangesToCfg(FILE* fp) override;
    // The controller model named by PLATFORM (exact text); WNC_UNKNOWN_MODEL otherwise.
    static NmsControllerHwType_t GetControllerModelType();
};

}  // namespace Quor

#endif

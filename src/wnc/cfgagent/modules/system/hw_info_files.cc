#include "hw_info_files.h"

#include <stdlib.h>

#include <string>

#include "agent_common.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

const char kAllocFailure[] =
    "NmsCfgFileBase::ParseCommandLine -> Can't allocate memory "
    "NmsConfigParm_t";

// The CPU texts a controller may report, in the order they are tested.
const char* const kKnownCpus[] = {
    "Intel(R) Pentium(R) 4 CPU 2.00GHz",
    "Mobile Intel(R) Pentium(R) 4 - M CPU 1.70GHz",
    "Celeron",
    "3.00GHz",
    "2.13Ghz",
    "Intel(R) Xeon",
    "VIA",
    "Intel(R) Pentium(R) 4 CPU 2.80GHz",
    "1.20GHz",
};

const struct {
    const char* platform;
    NmsControllerHwType_t model;
} kModels[] = {
    {"CN01", WNC_CN01}, {"CN01a", WNC_CN01a}, {"CN02", WNC_CN02},
    {"CN03", WNC_CN03}, {"CN04", WNC_CN04},   {"CN05", WNC_CN05},
    {"CN08", WNC_CN08}, {"CN06", WNC_CN06},   {"CN07", WNC_CN07},
};

}  // namespace

std::string WncPciCfgFile::HostPath(const char* procPath) {
    return HostProcPath(procPath);
}

_NmsConfigParm_t* WncPciCfgFile::ParseCommandLine(char* line) {
    if (line == nullptr)
        return nullptr;
    std::string text(line, strcspn(line, "\n"));
    size_t first = text.find(':');
    if (first == std::string::npos)
        return nullptr;
    size_t second = text.find(':', first + 1);
    if (second == std::string::npos)
        return nullptr;
    if (text.substr(0, first).find("Network and computing encryption device") ==
            std::string::npos ||
        text.substr(first + 1, second - first - 1).find("177d") == std::string::npos)
        return nullptr;
    std::string third = text.substr(second + 1, text.find(':', second + 1) - second - 1);
    size_t start = third.find_first_not_of(" \t");
    third = start == std::string::npos ? "" : third.substr(start);
    third = third.substr(0, third.find_first_of(" \t"));
    return NewParm("177d", 4, third.data(), third.size(), kAllocFailure);
}

int WncPciCfgFile::UpdateChangesToCfg(FILE*) {
    return QRET_NOT_INIT;
}

_NmsConfigParm_t* WncCpuInfoCfgFile::ParseCommandLine(char* line) {
    if (line == nullptr)
        return nullptr;
    char* colon = strchr(line, ':');
    if (colon == nullptr || std::string(line, colon - line).find("model name") == std::string::npos)
        return nullptr;
    std::string value(colon + 1, strcspn(colon + 1, "\n"));
    for (const char* cpu : kKnownCpus) {
        size_t at = value.find(cpu);
        if (at != std::string::npos)
            return NewParm("model name", 10, value.data() + at, value.size() - at, kAllocFailure);
    }
    return nullptr;
}

int WncCpuInfoCfgFile::UpdateChangesToCfg(FILE*) {
    return QRET_NOT_INIT;
}

NmsControllerHwType_t WncCpuInfoCfgFile::GetControllerModelType() {
    const char* platform = getenv("PLATFORM");
    if (platform != nullptr)
        for (const auto& m : kModels)
            if (strcmp(platform, m.platform) == 0)
                return m.model;
    return WNC_UNKNOWN_MODEL;
}

}  // namespace Quor

// The folders of the appliance's file system, as its firmware image holds them, and the
// one function that lays them below a root (the demo's, a test's or a benchmark's
// temporary root). Header-only, so the test fixtures, benchmarks and the quor-tree tool
// share it without a library.
#ifndef QUOR_UTIL_APPLIANCE_TREE_H
#define QUOR_UTIL_APPLIANCE_TREE_H

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace Quor {

// Every folder, parents before children.
inline constexpr const char* kApplianceTree[] = {
    "/bin",
    "/dev",
    "/etc",
    "/etc/dhcpc",
    "/etc/init.d",
    "/etc/sysconfig",
    "/etc/sysconfig/network-scripts",
    "/opt",
    "/opt/quor",
    "/opt/quor/ATS",
    "/opt/quor/ATS/scripts",
    "/opt/quor/backup",
    "/opt/quor/bin",
    "/opt/quor/cert",
    "/opt/quor/db",
    "/opt/quor/etc",
    "/opt/quor/etc/cli",
    "/opt/quor/images",
    "/opt/quor/sip",
    "/opt/quor/sip/etc",
    "/opt/quor/sip/log",
    "/opt/quor/var",
    "/opt/quor/var/log",
    "/opt/quor/var/run",
    "/opt/quor/var/run/running-db",
    "/opt/wlan",
    "/opt/wlan/bin",
    "/opt/wlan/etc",
    "/opt/wlan/etc/diagnostics",
    "/opt/wlan/images",
    "/opt/wlan/np1",
    "/opt/wlan/np1/config",
    "/opt/wlan/np1/scripts",
    "/opt/wlan/var",
    "/opt/wlan/var/log",
    "/opt/wlan/var/run",
    "/tmp",
    "/tmp/cli",
    "/usr",
    "/usr/bin",
    "/var",
    "/var/lib",
    "/var/log",
    "/var/run",
};

// Makes every folder of the tree below root (folders already there are kept); "" when
// all exist, else the first failure as "mkdir PATH: REASON".
inline std::string LayApplianceTree(const std::string& root) {
    for (const char* dir : kApplianceTree) {
        std::string path = root + dir;
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return "mkdir " + path + ": " + strerror(errno);
    }
    return "";
}

}  // namespace Quor

#endif

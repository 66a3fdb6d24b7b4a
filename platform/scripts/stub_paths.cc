// The appliance scripts and programs that the system starts by name.  Programs every
// Linux has (cp, mkdir, mv, wc, ...) are not listed: the real ones serve.
#include "stub_paths.h"

namespace Quor::Scripts {

namespace {

const char* const kPaths[] = {
    // Interfaces, routes and reboots.
    "/etc/init.d/vlan",
    "/sbin/route",
    "/sbin/ip",
    "/sbin/reboot",
    // Controller option scripts and HA.
    "/opt/quor/bin/fastpath",
    "/opt/quor/bin/bonding",
    "/opt/wlan/bin/bonding",
    "/opt/quor/bin/quor-nat-masq",
    "/opt/quor/bin/ha-peer-config.sh",
    "/opt/quor/bin/high-availability.sh",
    "/etc/init.d/quor-rsync",
    "/etc/init.d/heartbeat",
    "/opt/quor/etc/utils/QuorOptimizeInteroperabilityOfAp.pl",
    "/opt/quor/etc/utils/QuorOptimizePerformanceOfAp.pl",
    "/opt/quor/etc/utils/QuorOptimizeRogueMitigationOfAp.pl",
    // Web server and peer upgrade.
    "/opt/quor/etc/cli/chapw.sh",
    "/opt/quor/etc/cli/commitdb.sh",
    "/opt/quor/etc/cli/resetstat.sh",
    "/opt/quor/etc/cli/restoredb.sh",
    "/opt/quor/etc/cli/showqos.pl",
    "/opt/quor/etc/utils/chart.pl",
    "/opt/quor/etc/utils/quickstatus2.pl",
    // N+1 redundancy.
    "/opt/wlan/np1/scripts/np1_cp_sc_slave_2_master.sh",
    "/opt/wlan/np1/scripts/np1_create_ip_cmds.sh",
    "/opt/wlan/np1/scripts/np1_create_startup_config.sh",
    "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh",
    "/opt/wlan/np1/scripts/np1m2s.sh",
    "/opt/wlan/np1/scripts/np1mc_new_rc.sh",
    "/opt/wlan/np1/scripts/np1noarp.sh",
    "/opt/wlan/np1/scripts/np1s2m.sh",
    "/opt/wlan/np1/scripts/np1scp_r2l.sh",
    "/opt/wlan/np1/scripts/np1sshcmd.sh",
    "/opt/wlan/np1/scripts/np1sysbkup.sh",
    // Diagnostics.
    "/opt/wlan/etc/diagnostics/diag_util.sh",
    "/opt/wlan/etc/diagnostics/fastpath_monitor.pl",
    "/opt/wlan/etc/diagnostics/file_system_usage_monitor.pl",
    "/opt/wlan/etc/diagnostics/interface_packet_monitor.pl",
    "/opt/wlan/etc/diagnostics/kpost_rt_table.pl",
    "/opt/wlan/etc/diagnostics/mailbox_statistics.pl",
    "/opt/wlan/etc/diagnostics/memory_leak_monitor.pl",
    "/opt/wlan/etc/diagnostics/process_cpu_usage_monitor.pl",
    "/opt/wlan/etc/diagnostics/process_restart_monitor.pl",
    "/opt/wlan/etc/diagnostics/process_uptime_monitor.pl",
    "/opt/wlan/etc/diagnostics/wncreg_ats_monitor.pl",
    "/opt/wlan/etc/diagnostics/wncreg_tables_monitor.pl",
};

}  // namespace

std::span<const char* const> DefaultStubPaths() {
    return kPaths;
}

}  // namespace Quor::Scripts

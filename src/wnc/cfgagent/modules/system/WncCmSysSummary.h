// WncCmSysSummary: the module of class 93, the system summary: one record of counters
// gathered at request time from the alarm store, the rogue-AP list, the AP table, the
// station database, the statistics tables and several configuration tables.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMSYSSUMMARY_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMSYSSUMMARY_H

#include <vector>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmSysSummary : public WncCmBase {
  public:
    static WncCmSysSummary* Instance();

    // GET: the summary, rebuilt, status 0 whatever the configuration tables ran into; the
    // request's record is not read.  Every other operation takes the base's default.
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // Rebuilds the summary record from zero (mask all ones) without sending it.  Each group
    // takes its owner's lock alone, with no database transaction open: the station and
    // statistics threads use the database under their own locks.
    const _mib_sys_summary_t& Collect();
    const _mib_sys_summary_t& Summary() const { return m_Summary; }

    // The groups, each adding its counts to the record.
    void Group1();  // alarms by severity and in all
    void Group2();  // rogue-list entries by device type
    void Group3();  // APs up and not, by alarm state
    void Group4();  // Group4Station, then Group4Stat
    void Group4Station();
    void Group4Stat();
    void Group5();  // uptime, settings, VLANs, SNMP and the ESS profiles by security

    int SendSysSummaryReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            const _mib_sys_summary_t& record);

  private:
    WncCmSysSummary() = default;

    _mib_sys_summary_t m_Summary{};
    // Between the two halves of group 4: the associated stations, and the thresholds
    // (read before the station lock is taken; none without a threshold row).
    std::vector<NmsMacAddress_t> m_Associated;
    bool m_HaveThresholds = false;
    _mib_threshold_vars_t m_Thresholds{};
};

}  // namespace Quor

#endif

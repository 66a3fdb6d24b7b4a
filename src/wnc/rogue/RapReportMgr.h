// RapReportMgr: the APs' scan reports, pulled from the agent's state manager in cycles.  A
// cycle starts with one GET-ALL of class 17 (AP_DISCOVERED) to mailbox 119; its answers
// replace the reports held, per reporting AP; the last one starts the rogue audit.  The
// agent's FLUSH notifications of the report classes start the cycles.
#ifndef QUOR_WNC_ROGUE_RAPREPORTMGR_H
#define QUOR_WNC_ROGUE_RAPREPORTMGR_H

#include <map>
#include <string>

#include "RapMgrBase.h"

namespace Quor {

// One BSS or station as one AP reported it.  The record's two texts live in essid and name
// (the record's own pointers are not used).
struct RapReportObj {
    Nms_ApAssignType_t kind = ASSIGN_AP_UNKNOWN;
    uint32_t mask = 0;
    _mib_ap_discovered_t rec{};
    std::string essid;  // at most 32 characters
    std::string name;   // the reporting AP's name, at most 126 characters

    void Dump(const char* title) const;
};

// Builds a report of the message's class from one record: false when the payload does not
// hold the record whole.
bool nms_msg_ap_report_read(_nms_buffer_t& buf, const _nms_message_header_t& hdr,
                            RapReportObj& report);

class RapReportMgr : public RapMgrBase {
  public:
    enum State : uint32_t { kIdle = 0, kRequested = 1, kReceiving = 2, kComplete = 3 };
    // Reports by reporting AP (ascending node id), then by MAC.
    using PerAts = std::map<NmsMacAddress_t, RapReportObj, MacLess>;
    using Collections = std::map<uint16_t, PerAts>;

    // Starts a cycle (detection on): the held reports are audited first when the last
    // cycle did not complete.
    void Audit() override;
    int ProcessFlush(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           _nms_buffer_t& buf) override;

    void FlushApReports();
    int SendGetAllRequest();
    const Collections& Reports() const { return m_Collections; }
    uint32_t GetState() const { return m_State; }

  private:
    uint32_t m_State = kIdle;
    Collections m_Collections;
};

RapReportMgr* GetRapReportMgr();

}  // namespace Quor

#endif

// WncCmAirFirewall: the air-firewall settings (class 96), one row: the mode and its OUIs,
// which go to every online AP, and the daily out-of-service window, which the controller
// enforces itself: at the window's start every ESS service is withdrawn from the APs, at
// its end given back.  The audit thread watches the window (Audit).
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMAIRFIREWALL_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMAIRFIREWALL_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmAirFirewall : public WncCmBase {
  public:
    static WncCmAirFirewall* Instance();
    ~WncCmAirFirewall() override;

    // Takes the mailbox, makes the default row when there is none, and takes the window
    // from the row (a window in force is entered at the first audit).
    int Init(UcommMailBox* localMailbox) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // The row is never made or removed by request.
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }

    // One check of the window against the local time: entering it withdraws the services,
    // leaving it gives them back.
    void Audit();

    // The window state; read without a lock (the AP manager asks while a transition runs).
    NmsDailyOutOfService_t GetDailyOutOfServiceType() const {
        return static_cast<NmsDailyOutOfService_t>(m_State.load());
    }
    uint32_t GetDailyOutOfServiceStartTime() const { return m_Start.load(); }
    uint32_t GetDailyOutOfServiceEndTime() const { return m_End.load(); }
    void SetDailyOutOfServiceType(NmsDailyOutOfService_t state) { m_State = state; }
    void SetDailyOutOfServiceStartTime(uint32_t minutes) { m_Start = minutes; }
    void SetDailyOutOfServiceEndTime(uint32_t minutes) { m_End = minutes; }
    // In state DAILY_OUT_OF_SERVICE_OFF: whether the window from start to end (minutes
    // after midnight) has begun; in DAILY_OUT_OF_SERVICE_ON: whether it is over.  False
    // for an empty window or any other state.
    static bool IsServiceOnOffHourExpired(NmsDailyOutOfService_t state, uint32_t start,
                                          uint32_t end);
    // "HH:MM" with hours 00 to 23 and minutes 00 to 59 as minutes after midnight; false
    // for any other text.
    static bool ParseTime(const char* text, uint32_t& minutes);
    // The local time in minutes after midnight (CFGAGENT_CLOCK_FILE, a test aid, names a
    // file whose "HH:MM" stands for it).
    static uint32_t LocalMinutes();

  private:
    WncCmAirFirewall();

    // The window state and its two ends; a transition and the AP manager's work for it run
    // under m_WindowLock.
    std::atomic<int> m_State{NO_DAILY_OUT_OF_SERVICE};
    std::atomic<uint32_t> m_Start{0};
    std::atomic<uint32_t> m_End{0};
    pthread_mutex_t m_WindowLock;
};

}  // namespace Quor

#endif

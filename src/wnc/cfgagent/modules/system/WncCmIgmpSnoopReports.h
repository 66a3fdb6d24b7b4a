// WncCmIgmpSnoopReports: the module of classes 103 and 104, the IGMP snooping daemon's
// (mailbox 97) subscription and forwarding tables.  Both are kept in memory only, filled
// by the daemon's notifications and its answers to the two GET-ALLs sent at start, and
// answered to management GET-ALLs packed into as few messages as they fit.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMIGMPSNOOPREPORTS_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMIGMPSNOOPREPORTS_H

#include <time.h>

#include "WncCmBase.h"
#include "igmp_report_table.h"
#include "nms/nms_mib.h"

namespace Quor {

// What differs between the two tables: the record, its key, its packed size without its
// texts, its codec, what a kept record becomes when it is answered and the report's name.
struct IgmpSubscriptionTraits {
    using Record = _mib_igmp_snoop_subscription_table_t;
    static constexpr size_t kKeyBytes = 2 + 4 + 6 + 6;
    static constexpr uint32_t kPackedSize = 46;
    static constexpr const char* kWhat = "subscription";
    static void Key(const Record& r, uint8_t* key);
    static void Read(_nms_buffer_t* b, Record* r) {
        nms_msg_igmp_snoop_subscription_table_read(b, r);
    }
    static int Write(_nms_buffer_t* b, const Record* r) {
        return nms_msg_igmp_snoop_subscription_table_write(b, r);
    }
    // The seconds left until the expiration time; 0 when past or above the longest age.
    static void Answering(Record& r, time_t now);
};
struct IgmpForwardingTraits {
    using Record = _mib_igmp_snoop_forwarding_table_t;
    static constexpr size_t kKeyBytes = 2 + 4 + 6;
    static constexpr uint32_t kPackedSize = 32;
    static constexpr const char* kWhat = "forwarding";
    static void Key(const Record& r, uint8_t* key);
    static void Read(_nms_buffer_t* b, Record* r) {
        nms_msg_igmp_snoop_forwarding_table_read(b, r);
    }
    static int Write(_nms_buffer_t* b, const Record* r) {
        return nms_msg_igmp_snoop_forwarding_table_write(b, r);
    }
    static void Answering(Record&, time_t) {}
};

class WncCmIgmpSnoopReports : public WncCmBase {
  public:
    using SubscriptionTable = IgmpReportTable<IgmpSubscriptionTraits>;
    using ForwardingTable = IgmpReportTable<IgmpForwardingTraits>;

    static WncCmIgmpSnoopReports* Instance();

    // Keeps the mailbox and asks the IGMP daemon for both tables.
    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // A reported entry kept (its ESS name looked up, a subscription's expiration time set
    // from now); false when a full table refused its new key.
    bool StoreSubscription(_mib_igmp_snoop_subscription_table_t rec, time_t now);
    bool StoreForwarding(_mib_igmp_snoop_forwarding_table_t rec);
    void CleanAll();
    SubscriptionTable& Subscriptions() { return m_Subscriptions; }
    ForwardingTable& Forwarding() { return m_Forwarding; }

  protected:
    WncCmIgmpSnoopReports() = default;

  private:
    template <class Table>
    int AnswerAll(Table& table, NmsMailboxMsg& msg, _nms_message_header_t& hdr, time_t now);
    template <class Table>
    int Change(Table& table, NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    const char* LookUpEssName(uint16_t essNumber);

    SubscriptionTable m_Subscriptions;
    ForwardingTable m_Forwarding;
    char m_EssName[4096];
};

}  // namespace Quor

#endif

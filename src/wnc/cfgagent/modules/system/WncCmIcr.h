// WncCmIcr: the module of class 120, the inter-controller roaming domain: the peer
// controllers (by IP address) this controller shares roaming with, optionally per ESS.
// The rows live in NosIcr; the distinct peer addresses (at most 30) are also kept in a
// list; the roaming daemon (mailbox 99) hears of the agent's start and of every change.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMICR_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMICR_H

#include <pthread.h>

#include <list>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmIcr : public WncCmBase {
  public:
    static WncCmIcr* Instance();
    static constexpr size_t kMaxPeers = 30;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // True when any row has the record's peer address.
    bool IsDefaultProfileExists(const _mib_icr_t& rec);
    // True when a row has the record's peer address and ESS name.
    bool IsProfileExists(const _mib_icr_t& rec);
    // One notification of class 120 to a mailbox of this controller (node 1, instance 0).
    int SendNotif(int16_t nodeType, int16_t nodeInstance, uint16_t sessionId,
                  uint16_t transactionId, uint16_t instanceId, const _mib_icr_t& rec,
                  _NmsOperationType_t operation, int16_t mailbox);
    // Replaces the record's ESS name by a heap copy; DeallocateEntry releases it.
    static void MakeCopy(_mib_icr_t& rec);
    static void DeallocateEntry(_mib_icr_t& rec);
    void Display(const _mib_icr_t& rec) const;

    // The peer list (for tests).
    std::list<uint32_t> Peers();

  private:
    WncCmIcr();
    ~WncCmIcr() override;
    int SendIcrReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_icr_t& rec);
    // The start notice to the roaming daemon.
    int SendStartNotice();
    void Notify(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr, const _mib_icr_t& rec,
                _NmsOperationType_t operation);
    bool HasPeer(uint32_t address) const;

    std::list<uint32_t> m_Peers;
    pthread_mutex_t m_Lock;  // the peer list and the table
};

}  // namespace Quor

#endif

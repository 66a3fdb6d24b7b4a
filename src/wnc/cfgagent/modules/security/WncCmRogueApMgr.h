// WncCmRogueApMgr: the agent's copy of the rogue-AP list (class 85), held in memory.  The
// rogue-AP manager daemon (mailbox 69) uploads its whole list as CREATE messages, one
// record each; operators read it with GET-ALL; each audit ages it.  Runs on the state
// manager's thread.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMROGUEAPMGR_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMROGUEAPMGR_H

#include <pthread.h>
#include <string.h>

#include <map>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

// Audits after which an entry of the rogue-AP list that no report named again goes.
constexpr uint32_t kRogueAgingAudits = 10;

class WncCmRogueApMgr : public WncCmBase {
  public:
    struct MacLess {
        bool operator()(const NmsMacAddress_t& a, const NmsMacAddress_t& b) const {
            return memcmp(a.data, b.data, sizeof a.data) < 0;
        }
    };
    // The list: MAC to a record the module owns, with its own ESSID copy (null when empty).
    using RogueMap = std::map<NmsMacAddress_t, _mib_rogue_ap_list_t*, MacLess>;

    static WncCmRogueApMgr* Instance();
    ~WncCmRogueApMgr() override;

    // The first call takes the configuration manager's mailbox for the answers.
    int Init(UcommMailBox* localMailbox) override;
    // An upload from the rogue-AP manager (mailbox 69 of this node); never answered.
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // The list is the daemon's: GET, SET and DELETE are not served.
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }

    // Puts a copy of one uploaded record in the list (the upload's step for each record,
    // also used by tests): 0, or 0xFFF50002; a MAC already listed keeps its record.
    int StoreEntry(const _mib_rogue_ap_list_t& in);
    // Empties the list.
    void CleanAll();
    // One aging pass: each entry's count of audits without a report goes up by one; an
    // entry already at 10 goes.
    void ProcessAging();
    size_t Count();

    // For the system summary: read the list only while holding ListMutex().
    const RogueMap& RogueList() const { return m_List; }
    pthread_mutex_t* ListMutex() { return &m_OutStdRequestsMutex; }

  private:
    WncCmRogueApMgr() = default;
    static void Free(_mib_rogue_ap_list_t* rec);

    RogueMap m_List;
    bool m_Initialised = false;
    int32_t m_Uploader = -1;  // node type and instance of the current upload's sender
};

}  // namespace Quor

#endif

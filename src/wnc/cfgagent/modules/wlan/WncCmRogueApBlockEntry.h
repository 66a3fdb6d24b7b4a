// WncCmRogueApBlockEntry: the blocked-AP list (class 46).  Clients change it through the
// rogue-AP manager's confirmation; for each blocked BSSID the module keeps in memory when
// an AP last reported it.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMROGUEAPBLOCKENTRY_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMROGUEAPBLOCKENTRY_H

#include <pthread.h>

#include <map>

#include "nms/nms_all_mibs.h"
#include "rogue_bssid_list.h"
#include "util/MacAddr.h"

namespace Quor {

struct BlockedApTraits {
    using Record = _mib_rogueap_block_entry_t;
    using Action = NosRogueApBlockEntryAction;
    using TwinAction = NosRogueApAclEntryAction;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_ROGUEAP_BLOCK_ENTRY;
    static constexpr const char* kModule = "WncCmRogueApBlockEntry";
    static constexpr const char* kInitName = "WncRogueApBlockEntryMgr";
    static constexpr const char* kInTwin =
        "BSSID %x:%x:%x:%x:%x:%x cannot be in the Blocked list, it has been assigned to "
        "Allowed AP list";
    static constexpr const char* kFull =
        "Error: Maximum of %d APs can be configured in Blocked APs list.";
    static constexpr _NmsOperationStatus_t kUnknownDelete = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    static constexpr uint64_t kAnswerMask = 0xFFFFFFFFULL;
    static int Write(_nms_buffer_t* b, const Record* r) {
        return nms_msg_rogueap_block_entry_write(b, r);
    }
    static void Read(_nms_buffer_t* b, Record* r) { nms_msg_rogueap_block_entry_read(b, r); }
};

class WncCmRogueApBlockEntry : public RogueBssidList<BlockedApTraits> {
  public:
    // The most records of class 46 in one answer.
    static constexpr size_t kRecordsPerAnswer = 61;

    static WncCmRogueApBlockEntry* Instance();
    ~WncCmRogueApBlockEntry() override;

    // Every row, 61 to an answer, with their last-reported times.
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // An AP reported the BSSID now: a blocked BSSID's time becomes the current time.
    int UpdateLastReported(const unsigned char* bssid);
    // When an AP last reported the blocked BSSID; 0 when never or not blocked.
    NmsAbsTime_t GetLastReported(const unsigned char* bssid);

  protected:
    void Accepting(Record& rec) override;
    void Confirmed(uint32_t operation, const Record& rec) override;
    void Loaded(const Record& rec) override;
    void Answering(Record& rec) override;

  private:
    WncCmRogueApBlockEntry();

    // BSSID to the time of its last report (0: none yet); guarded by m_SlotsLock, since
    // reports come on the state manager's thread.
    std::map<MacAddress, NmsAbsTime_t> m_LastReported;
    pthread_mutex_t m_SlotsLock;
};

}  // namespace Quor

#endif

// The allowed-AP list (RapAclMgr, class 45) and the blocked-AP list (RapBlockMgr, class 46):
// BSSID lists owned by the agent's configuration manager and mirrored here.  Each manager
// downloads its list at start, applies the agent's CREATE, DELETE and FLUSH, answers each
// CREATE and DELETE, and tells the rogue table when a BSSID enters or leaves the list.  The
// two differ only in a traits class (record, codecs, names).
#ifndef QUOR_WNC_ROGUE_RAPBSSLISTMGR_H
#define QUOR_WNC_ROGUE_RAPBSSLISTMGR_H

#include <map>

#include "RapMgrBase.h"

namespace Quor {

struct RapAclTraits {
    using Record = _mib_rogueap_acl_entry_t;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_ROGUEAP_ACL_ENTRY;
    static constexpr const char* kName = "RapAclMgr";
    static constexpr bool kDumps = false;  // the blocked list traces its entries with times
    static void Read(_nms_buffer_t* b, Record* r) { nms_msg_rogueap_acl_entry_read(b, r); }
    static int Write(_nms_buffer_t* b, const Record* r) {
        return nms_msg_rogueap_acl_entry_write(b, r);
    }
};

struct RapBlockTraits {
    using Record = _mib_rogueap_block_entry_t;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_ROGUEAP_BLOCK_ENTRY;
    static constexpr const char* kName = "RapBlockMgr";
    static constexpr bool kDumps = true;
    static void Read(_nms_buffer_t* b, Record* r) { nms_msg_rogueap_block_entry_read(b, r); }
    static int Write(_nms_buffer_t* b, const Record* r) {
        return nms_msg_rogueap_block_entry_write(b, r);
    }
};

template <class Traits>
class RapBssListMgr : public RapMgrBase {
  public:
    using Record = typename Traits::Record;

    int Init(UcommMailBox* mailbox) override;
    int SendGetAllRequest();
    bool IsListed(const NmsMacAddress_t& bssid) const { return m_List.count(bssid) != 0; }
    size_t Size() const { return m_List.size(); }

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessFlush(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           _nms_buffer_t& buf) override;

  private:
    int SendReply(const NmsMailboxMsg& msg, _nms_message_header_t hdr, _NmsOperationStatus_t status,
                  const Record& rec);
    void LogLine(const char* format, const NmsMacAddress_t& bssid);
    void DumpList();

    _nms_message_header_t m_Header{};
    std::map<NmsMacAddress_t, Record, MacLess> m_List;
};

using RapAclMgr = RapBssListMgr<RapAclTraits>;
using RapBlockMgr = RapBssListMgr<RapBlockTraits>;

RapAclMgr* GetRapAclMgr();
RapBlockMgr* GetRapBlockMgr();

extern template class RapBssListMgr<RapAclTraits>;
extern template class RapBssListMgr<RapBlockTraits>;

}  // namespace Quor

#endif

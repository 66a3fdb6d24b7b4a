// WncCmUdpBcastUpstream and WncCmUdpBcastDownstream: the UDP ports whose broadcasts the
// controller lets through in each direction, at most 8 listed ports (classes 69 and 70)
// and an all-ports switch (classes 115 and 116), handed to the kernel's /proc files at
// start and after every change.  The two directions differ only as their table below says.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_UDP_BCAST_PORTS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_UDP_BCAST_PORTS_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

// One direction's module over Kind: its port and all-ports records, codecs, actions and
// classes, its name, its word in the shared port-list file, its switch file and its limit
// text.
template <class Kind>
class UdpBcastPorts : public WncCmBase {
  public:
    using PortRec = typename Kind::PortRec;
    using AllRec = typename Kind::AllRec;
    static constexpr int kMaxPorts = 8;

    // Writes both kernel files from the tables, then keeps the mailbox.
    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // The stored ports in table order ("5000 67 137"; "" for none).
    const char* GetPorts();
    // The stored all-ports switch; NMS_SELECTED (0) without a row.
    uint32_t GetAllPorts();
    // The port-list line of the direction to the shared file; the switch to its file.
    // A file that cannot be opened or written is logged.
    void DoPushUdpPortsToKernel();
    void DoPushUdpAllPortsToKernel();

  protected:
    UdpBcastPorts() = default;

  private:
    _NmsOperationStatus_t CreateInDb(const PortRec& rec);
    template <class Rec>
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec,
                  int (*write)(_nms_buffer_t*, const Rec*));
    int ReplyAllPorts(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    void WriteKernelFile(const char* path, const char* line, const char* fn, const char* tail);

    char m_List[256] = "";
    const char* m_Text = nullptr;
};

// The two directions: module stem, record stem, word of the port-list line.
#define QUOR_UDP_BCAST_DIRECTIONS(X)      \
    X(Upstream, upstream, UPSTREAM, "up") \
    X(Downstream, downstream, DOWNSTREAM, "down")

#define QUOR_UDP_BCAST_CLASS(DIR, dir, CLS, WORD)                                         \
    struct WncCmUdpBcast##DIR##Kind {                                                     \
        using PortRec = _mib_udp_bcast_##dir##_t;                                         \
        using AllRec = _mib_udp_bcast_##dir##_all_t;                                      \
        using PortAction = NosUdpBcast##DIR##Action;                                      \
        using AllAction = NosUdpBcast##DIR##AllPortsAction;                               \
        static constexpr NmsClassType_t kPortClass = NMS_CLASS_TYPE_UDP_BCAST_##CLS;      \
        static constexpr NmsClassType_t kAllClass = NMS_CLASS_TYPE_UDP_BCAST_##CLS##_ALL; \
        static constexpr const char* kWho = "WncCmUdpBcast" #DIR;                         \
        static constexpr const char* kAllName = "UdpBcast" #DIR "AllPorts";               \
        static constexpr const char* kWord = WORD;                                        \
        static constexpr const char* kSwitchFile =                                        \
            "/proc/sys/net/core/quor_allow_udp_broadcast_" WORD;                          \
        static constexpr const char* kLimit =                                             \
            "Error: Maximum of 8 udp " #dir " ports can be configured.";                  \
        static void ReadPort(_nms_buffer_t* b, PortRec* r) {                              \
            nms_msg_udp_bcast_##dir##_read(b, r);                                         \
        }                                                                                 \
        static int WritePort(_nms_buffer_t* b, const PortRec* r) {                        \
            return nms_msg_udp_bcast_##dir##_write(b, r);                                 \
        }                                                                                 \
        static void ReadAll(_nms_buffer_t* b, AllRec* r) {                                \
            nms_msg_udp_bcast_##dir##_all_read(b, r);                                     \
        }                                                                                 \
        static int WriteAll(_nms_buffer_t* b, const AllRec* r) {                          \
            return nms_msg_udp_bcast_##dir##_all_write(b, r);                             \
        }                                                                                 \
    };                                                                                    \
    class WncCmUdpBcast##DIR : public UdpBcastPorts<WncCmUdpBcast##DIR##Kind> {           \
      public:                                                                             \
        static WncCmUdpBcast##DIR* Instance();                                            \
        const char* GetUdpBcast##DIR##Ports() { return GetPorts(); }                      \
        uint32_t GetUdpBcast##DIR##AllPorts() { return GetAllPorts(); }                   \
                                                                                          \
      private:                                                                            \
        WncCmUdpBcast##DIR() = default;                                                   \
    };
QUOR_UDP_BCAST_DIRECTIONS(QUOR_UDP_BCAST_CLASS)
#undef QUOR_UDP_BCAST_CLASS

}  // namespace Quor

#endif

// The client-state tool's mailbox 124: a mailbox of the process's mailbox library,
// read by nobody (user-thread mode), used only to send the two registrar messages.
#include <memory>
#include <new>

#include "comm/UcommMailBox.h"
#include "set_client_state.h"

namespace Quor {
namespace {

class ToolMailbox : public ClientStateMailbox {
  public:
    int Open() override {
        box_.reset(new (std::nothrow) UcommMailBox(kSetClientStateMailbox, UCOMM_LOW, 0));
        if (!box_)
            return -1;
        if (box_->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) < 0) {
            box_.reset();
            return -1;
        }
        return 0;
    }

    int Send(const uint8_t* data, int length) override {
        if (!box_ || length < 0)
            return -1;
        std::unique_ptr<UcommMailBoxMsg> msg(new (std::nothrow) UcommMailBoxMsg((uint32_t)length));
        if (!msg || !msg->GetMsgPtr())
            return -1;
        msg->SetMsgData(reinterpret_cast<const char*>(data), (uint32_t)length);
        static const Options_t kZeroOptions = {};
        return box_->SendMsg(0, 0, kRegistrarMailbox, msg.get(), &kZeroOptions, false) < 0 ? -1 : 0;
    }

  private:
    std::unique_ptr<UcommMailBox> box_;
};

}  // namespace

ClientStateMailbox& DefaultClientStateMailbox() {
    static ToolMailbox mbx;
    return mbx;
}

}  // namespace Quor

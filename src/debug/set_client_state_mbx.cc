// The client-state tool's mailbox 124.  The mailbox library is not part of this build yet:
// until it is, opening fails and the tool ends with status 255 without sending.
#include "set_client_state.h"

namespace Quor {
namespace {

class UnavailableMailbox : public ClientStateMailbox {
  public:
    int Open() override { return -1; }
    int Send(const uint8_t*, int) override { return -1; }
};

}  // namespace

ClientStateMailbox& DefaultClientStateMailbox() {
    static UnavailableMailbox mbx;
    return mbx;
}

}  // namespace Quor

// Commands of the mailbox service thread.
#include "UcommEvent.h"

#include "ucomm_trace.h"

namespace Quor {

void UcommEvent::SetEventCommand(int command) {
    if (command < UCOMM_NO_CMD || command > UCOMM_DELETE) {
        QError(&kUcommErrManager, 0, "UcommEvent::SetEventCommand, bad command used=%d", command);
        return;
    }
    m_Command = static_cast<Command_t>(command);
}

}  // namespace Quor

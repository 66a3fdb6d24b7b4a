// What every manager of the agent does with a message its mailbox callback receives,
// before the message is queued for the manager's thread: another node's is admitted by the
// admission table, this node's only from a privileged sender, and the texts of what another
// node sends have their control characters replaced.
#ifndef QUOR_WNC_CFGAGENT_MAILBOX_INTAKE_H
#define QUOR_WNC_CFGAGENT_MAILBOX_INTAKE_H

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"

namespace Quor {

// Whether m, received on box, may be queued; a message refused is answered (a request)
// and logged, and the caller drops it.  who names the manager in the log lines.
// admitOtherNodes false leaves other nodes' admission to the caller (the configuration
// manager admits in its thread, where it counts what it refuses).
bool TakeIncoming(UcommMailBox* box, NmsMailboxMsg& m, const char* who,
                  bool admitOtherNodes = true);

}  // namespace Quor

#endif

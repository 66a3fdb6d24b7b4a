// What the agent's managers take from processes of their own node.  The transport lets
// only privileged processes bind the system-wide mailbox ids and the ids it searches for
// the libraries' sessions; any local account may bind the others (and send from id 0).
// A message of this node from such an id is refused, unless it answers a request: a
// request gets ACCESS_DENIED, and a line in the security log names the mailbox.
#ifndef QUOR_WNC_CFGAGENT_LOCAL_SENDERS_H
#define QUOR_WNC_CFGAGENT_LOCAL_SENDERS_H

#include <stdint.h>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"

namespace Quor {

// Whether the operation answers a request.
bool IsAnswerOperation(uint32_t operation);

// Whether only a privileged process of a node may bind mailbox id there.
bool PrivilegedMailboxId(int16_t id);

// Whether m, received on box, comes from a process of this node that need not be
// privileged and is no answer; such a message is answered as refused (a request) and
// logged, and the caller drops it.  who names the manager in the log line.
bool RefusedFromThisNode(UcommMailBox* box, const NmsMailboxMsg& m, const char* who);

}  // namespace Quor

#endif

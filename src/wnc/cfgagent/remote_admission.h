// What the agent's managers (configuration 29 and 115, statistics 30, alarms 31, state 98
// and 119) take from other nodes.  Their own node's clients (the operators' front ends,
// the daemons) are served as they ask; an AP or another controller reaches them only
// through the few messages it has a part in, listed once in remote_admission.cc by the
// receiving mailbox.  Everything else from them is refused before it is queued: a request
// is answered ACCESS_DENIED from the mailbox it was sent to, and a line in the security
// log names the sender.
#ifndef QUOR_WNC_CFGAGENT_REMOTE_ADMISSION_H
#define QUOR_WNC_CFGAGENT_REMOTE_ADMISSION_H

#include <stdint.h>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_msg_io.h"

namespace Quor {

// Whether a message from another node to the agent's mailbox receiver may be queued: the
// sender's node type and mailbox, and the class and operation of its header (hdr null:
// the message has no readable header).
bool AdmitsFromNode(int16_t receiver, int16_t nodeType, int16_t senderMailbox,
                    const _nms_message_header_t* hdr);

// Refuses a message from another node that its manager does not take (AdmitsFromNode
// said no, or the module found the record not the sender's own): a request gets a
// header-only ACCESS_DENIED answer from box, the mailbox it was sent to; the log line,
// naming the manager of that mailbox, is limited per manager and sender (one every few
// seconds, telling how many were refused in between).
void RefuseFromNode(UcommMailBox* box, const NmsMailboxMsg& m, const _nms_message_header_t* hdr);

// Whether a message comes from this node: node 0:0, or this node's own transport address.
bool FromThisNode(const NmsMailboxMsg& m);

// The admission of one received message by the manager of box: this node's messages and
// those AdmitsFromNode takes are let through (true); the rest is refused (RefuseFromNode).
bool AdmitOrRefuse(UcommMailBox* box, const NmsMailboxMsg& m);

}  // namespace Quor

#endif

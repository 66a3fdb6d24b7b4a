// What the configuration manager takes from other nodes.  Its own node's clients (the
// operators' front ends, the daemons) are served as they ask; an AP or another controller
// reaches the configuration only through the few messages it has a part in, listed once
// in remote_admission.cc.  Everything else from them is refused before it is queued: a
// request is answered ACCESS_DENIED, and a line in the security log names the sender.
#ifndef QUOR_WNC_CFGAGENT_REMOTE_ADMISSION_H
#define QUOR_WNC_CFGAGENT_REMOTE_ADMISSION_H

#include <stdint.h>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_msg_io.h"

namespace Quor {

// Whether a message from another node may be queued: the sender's node type and mailbox,
// and the class and operation of its header (hdr null: the message has no readable
// header).
bool AdmitsFromNode(int16_t nodeType, int16_t senderMailbox, const _nms_message_header_t* hdr);

// Refuses a message AdmitsFromNode did not take: a request gets a header-only
// ACCESS_DENIED answer from box; the log line is limited per sender (one every few
// seconds, telling how many were refused in between).
void RefuseFromNode(UcommMailBox* box, const NmsMailboxMsg& m, const _nms_message_header_t* hdr);

}  // namespace Quor

#endif

// The parts of a multi-message answer wait for their reader.
//
// A local send is taken at once and refused later, silently to the sender, when the
// receiver's queue is full; the agent's GET-ALL loops send as fast as they can, so a
// reader that pauses would lose rows and, often, the answer's last message.  The gate
// installed on the agent's mailboxes (the configuration and station managers', the
// statistics manager's and the alarm handler's) sees every message they send: a GET
// answer with the more flag set opens an answer to its reader, and until the answer's
// last message each part goes only when the reader's queue has room for it and for a
// last message besides.  A part waits for room at most kAnswerRoomWaitMs; a reader that
// takes nothing in that time gets the answer ended with an error status (more flag 0, no
// records) in the room kept for it, and the rest of that answer is not sent.  The bound
// is a few seconds, not one: a reader stopped for a moment (a process held for 2 s) must
// still get its whole answer, while the manager that sends the answer serves no one else
// in that time.  One log line tells of each answer that had to wait.  Every other
// message, a one-off answer included, goes as before.
#ifndef QUOR_CFGAGENT_ANSWER_PACING_H
#define QUOR_CFGAGENT_ANSWER_PACING_H

#include <stddef.h>
#include <stdint.h>

#include "comm/UcommMailBox.h"
#include "comm/mailbox_room.h"

namespace Quor {

// Puts the gate in front of box's sends.
void PaceAnswersOf(UcommMailBox* box);

// The gate itself (SendGate_t).
bool PaceAnswerPart(UcommMailBox& box, int16_t node, int16_t instance, int16_t mailbox,
                    UcommMailBoxMsg* msg, const Options_t* options, bool secure, int32_t* result);

// Answers open (for tests).
size_t OpenAnswerCount();

}  // namespace Quor

#endif

// Texts that come from another node (an AP's versions, its alarms' descriptions, the SSIDs
// it hears, a header's error text) reach the agent's stores and the operators' screens
// only without control characters: each is replaced by '?' in the received message itself,
// before any module reads it.
#ifndef QUOR_WNC_CFGAGENT_REMOTE_TEXTS_H
#define QUOR_WNC_CFGAGENT_REMOTE_TEXTS_H

#include <string>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"

namespace Quor {

// Replaces the control characters of every text of m's header and records when m comes
// from another node than box's.
void ReplaceControlsInRemoteTexts(UcommMailBox* box, NmsMailboxMsg& m);

// The same for one text another node gave by other ways (an AP's discovery list).
void ReplaceControls(std::string& text);

}  // namespace Quor

#endif

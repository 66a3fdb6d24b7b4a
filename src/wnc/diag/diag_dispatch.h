// The handling of one message of the daemon's main mailbox 111: registrar events,
// station notifications and the command tool's category switches.
#ifndef QUOR_WNC_DIAG_DIAG_DISPATCH_H
#define QUOR_WNC_DIAG_DIAG_DISPATCH_H

#include <stdint.h>

namespace Quor {

// Receives the next message of mailbox 111 (waiting up to one second for it) and
// handles it.
void Diag_dispatch();

// The handlers, by sender (data and its length as received).
void Diag_handleRegistrarEvent(const uint8_t* data, uint32_t length);
void Diag_handleStationNotification(const uint8_t* data, uint32_t length);
void Diag_handleCommand(const uint8_t* data, uint32_t length);

}  // namespace Quor

#endif

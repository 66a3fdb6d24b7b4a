// A stand-in for the platform's family-30 socket calls in a single process: mailbox
// sockets bind and send without a kernel host, every datagram sent is kept for the
// caller to read, and nothing is ever received.  Linked into a program in place of the
// kernel host's call set (its definitions of the socket calls come first), so the
// mailbox library and the code above it run unchanged.  Other sockets go on to the C
// library, except that connections and datagrams to addresses other than loopback are
// refused.
#ifndef QUOR_TESTS_AGENT_FUZZ_MAILBOX_CAPTURE_H
#define QUOR_TESTS_AGENT_FUZZ_MAILBOX_CAPTURE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace MailboxCapture {

struct Sent {
    int16_t fromMailbox;  // the sending socket's mailbox
    int16_t node, instance, mailbox;
    std::string bytes;
};

// The node address getsockname gives for a mailbox socket (1:1 unless set).
void SetOwnAddress(int16_t node, int16_t instance);
// The datagrams sent since the last call, oldest first.
std::vector<Sent> Take();

}  // namespace MailboxCapture

#endif

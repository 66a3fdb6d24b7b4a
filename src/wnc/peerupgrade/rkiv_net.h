// The TCP side of the command servers: this controller's own address, the listener and
// one message sent per connection, every step bounded to 5 seconds.
#ifndef QUOR_WNC_PEERUPGRADE_RKIV_NET_H
#define QUOR_WNC_PEERUPGRADE_RKIV_NET_H

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace Quor::PeerUpgrade {

constexpr int kIoTimeoutMs = 5000;
constexpr uint16_t kCopySourcePort = 8111;
constexpr uint16_t kResponseSourcePort = 8112;

// The first IPv4 address of the node name that uname gives, as gethostbyname resolves it;
// false with the step that failed in *why ("uname", "gethostbyname", "address").
bool OwnAddress(in_addr* self, std::string* why);

// A listening TCP socket on (self, port) with address reuse; -1 with the step in *why.
int OpenListener(in_addr self, uint16_t port, std::string* why);

// Sends bytes over one connection from (self, sourcePort) to (peer, port) and closes it.
// A source port that cannot be used (its last connection to that peer still waits in
// TIME_WAIT) gives way to one the system picks.  0, or -1 with the failing step in *why
// ("socket", "bind", "connect", "send") and errno set.
int SendOneMessage(in_addr self, uint16_t sourcePort, in_addr peer, uint16_t port,
                   const std::string& bytes, std::string* why);

// Sets the receive and send time-outs of a connected socket.
void SetIoTimeouts(int fd, int ms);

}  // namespace Quor::PeerUpgrade

#endif

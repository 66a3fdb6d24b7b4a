// The client-state tool: tells the client registrar (mailbox 6) that a client passed or
// lost its VPN / portal state and which user it belongs to.
#ifndef QUOR_DEBUG_SET_CLIENT_STATE_H
#define QUOR_DEBUG_SET_CLIENT_STATE_H

#include <stdint.h>

namespace Quor {

constexpr int kVpnStateMsgLen = 13;
constexpr int kUserNameMsgLen = 24;
constexpr int16_t kRegistrarMailbox = 6;         // COMM_MBXID_IP_WNCREG
constexpr int16_t kSetClientStateMailbox = 124;  // COMM_MBXID_SET_CLIENT_STATE

// `addr` is the address as inet_aton stores it (network order in memory).
void BuildVpnStateMsg(uint32_t addr, uint8_t vpnState, uint8_t out[kVpnStateMsgLen]);
void BuildUserNameMsg(uint32_t addr, const char* user, uint8_t out[kUserNameMsgLen]);

// The tool's mailbox: Open creates and activates mailbox 124; Send sends one datagram to
// node 0, instance 0, mailbox 6 with zeroed options, not secure.  Both return a negative
// value on failure.
class ClientStateMailbox {
  public:
    virtual ~ClientStateMailbox() = default;
    virtual int Open() = 0;
    virtual int Send(const uint8_t* data, int length) = 0;
};

// The tool's steps over a mailbox; returns the exit status (0 or 255).
int SetClientStateMain(int argc, char** argv, ClientStateMailbox& mbx);

// The mailbox of the process's mailbox library (set_client_state_mbx.cc).
ClientStateMailbox& DefaultClientStateMailbox();

}  // namespace Quor

#endif

// The client-state tool's arguments and messages.
#include "set_client_state.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include "wncreg_msgs.h"

namespace Quor {

void BuildVpnStateMsg(uint32_t addr, uint8_t vpnState, uint8_t out[kVpnStateMsgLen]) {
    wncreg_vpn_state_msg_t m;
    wncreg_vpn_state_set_init(addr, vpnState, &m);
    m.arg = 0x0001000A;
    hton_wncreg_vpn_state_msg(&m);
    memcpy(out, &m, sizeof m);
}

void BuildUserNameMsg(uint32_t addr, const char* user, uint8_t out[kUserNameMsgLen]) {
    memset(out, 0, kUserNameMsgLen);
    uint32_t type = htonl(WNCREG_SMM_STORE_FILTER_ID);
    memcpy(out, &type, 4);
    memcpy(out + 4, &addr, 4);
    if (user)
        strncpy(reinterpret_cast<char*>(out + 8), user, 15);
}

int SetClientStateMain(int argc, char** argv, ClientStateMailbox& mbx) {
    if (argc < 4) {
        printf("ERROR : Insufficient Parameters !!");
        fflush(stdout);
        return 255;
    }
    if (argc > 4 && strcmp(argv[4], "true") == 0)
        return 0;
    const uint8_t vpnState = strcmp(argv[2], "on") == 0 ? 4 : 0;
    if (mbx.Open() < 0)
        return 255;
    struct in_addr a;
    if (inet_aton(argv[1], &a) == 0)
        return 255;
    uint8_t m1[kVpnStateMsgLen];
    BuildVpnStateMsg(a.s_addr, vpnState, m1);
    if (mbx.Send(m1, sizeof m1) < 0)
        return 255;
    uint8_t m2[kUserNameMsgLen];
    BuildUserNameMsg(a.s_addr, argv[3], m2);
    if (mbx.Send(m2, sizeof m2) < 0)
        return 255;
    return 0;
}

}  // namespace Quor

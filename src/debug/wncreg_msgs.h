// The client registrar's messages that the client-state tool sends.
#ifndef QUOR_DEBUG_WNCREG_MSGS_H
#define QUOR_DEBUG_WNCREG_MSGS_H

#include <arpa/inet.h>
#include <stdint.h>

enum wncreg_message_types_t {
    WNCREG_VPN_STATE_SET = 12,
    WNCREG_SMM_STORE_FILTER_ID = 17,
};

typedef struct __attribute__((packed)) {
    uint32_t base;
    uint32_t client_ip;
    uint8_t vpn_state;
    uint32_t arg;
} wncreg_vpn_state_msg_t;
static_assert(sizeof(wncreg_vpn_state_msg_t) == 13, "VPN-state message is 13 bytes");

static inline void wncreg_vpn_state_set_init(uint32_t client_ip, uint8_t vpn_state,
                                             wncreg_vpn_state_msg_t* m) {
    m->base = WNCREG_VPN_STATE_SET;
    m->client_ip = client_ip;
    m->vpn_state = vpn_state;
    m->arg = 0;
}

static inline void hton_wncreg_vpn_state_msg(wncreg_vpn_state_msg_t* m) {
    m->base = htonl(m->base);
    m->client_ip = htonl(m->client_ip);
    m->arg = htonl(m->arg);
}

#endif

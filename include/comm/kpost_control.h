/* Requests and replies of the transport's control mailbox 39: 120 bytes, integers in
 * the host's (little-endian) order, addresses as on the wire. */
#ifndef QUOR_COMM_KPOST_CONTROL_H
#define QUOR_COMM_KPOST_CONTROL_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    KCM_INVALID_COMMAND = 0,
    KCM_ADD_ROUTING = 1,
    KCM_DELETE_ROUTING = 2,
    KCM_ADD_ADDRESS = 3,
    KCM_DELETE_ADDRESS = 4,
    KCM_SET_KEY = 5,
    KCM_ALLOW_SECURECOMM = 6,
    KCM_DISALLOW_SECURECOMM = 7,
    KCM_ALLOW_COMM = 8,
    KCM_DISALLOW_COMM = 9,
    KCM_OK = 10,
    KCM_ERROR = 11,
    KCM_LUMO_ADD_ADDRESS = 12,
    KCM_LUMO_UPDATE_ADDRESS = 13
} kpost_control_message_type_t;

typedef struct __attribute__((packed)) {
    int16_t NodeType;
    int16_t NodeInstance;
    union __attribute__((packed)) {
        uint32_t ip_address; /* network byte order */
        uint8_t mac_address[6];
    };
    char interface[16];
    uint16_t transport_port;
    uint16_t session_key_len;
    uint8_t session_key[64];
    uint8_t pad1[2];
    uint32_t addr;
    uint32_t secure;
    uint32_t mode;
    uint8_t ifmac[6];
    uint8_t pad2[2];
} kcm_add_routing_t;

typedef struct __attribute__((packed)) {
    int16_t NodeType;
    int16_t NodeInstance;
} kcm_delete_routing_t, kcm_add_address_t, kcm_delete_address_t;

typedef struct __attribute__((packed)) {
    uint32_t message_type; /* kpost_control_message_type_t */
    union {
        kcm_add_routing_t add_routing;
        kcm_delete_routing_t delete_routing;
        kcm_add_address_t add_address;
        kcm_delete_address_t delete_address;
        uint8_t raw[116];
    } u;
} kpost_control_message_t;

#ifdef __cplusplus
static_assert(sizeof(kpost_control_message_t) == 120, "control message is 120 bytes");
}
#else
_Static_assert(sizeof(kpost_control_message_t) == 120, "control message is 120 bytes");
#endif

#endif

// The web server's own small client of the kernel message transport: mailbox sockets of
// family 30 with the operation names of the transport's in-kernel mailbox calls.  Each
// open mailbox has a receive thread that delivers its messages to the callbacks (not a
// signal handler, so callbacks may allocate and lock).
#ifndef QUOR_WS_COMM_MINIMAL_H
#define QUOR_WS_COMM_MINIMAL_H

#include <stdint.h>

#include "comm/kpost.h"

extern "C" {

typedef struct comm_message {
    uint32_t len;  // payload bytes
    uint8_t data[];
} comm_message_t;

struct comm_mailbox;
typedef struct comm_mailbox comm_mailbox_t;

// Receive callback: 0 keeps the message (freed later with comm_mailbox_message_free);
// any other value lets the library reuse the buffer.
typedef int (*comm_rcv_callback_t)(comm_mailbox_t* mbx, int16_t id, int16_t node, int16_t instance,
                                   int16_t mailbox, comm_message_t* msg, void* arg);
typedef void (*comm_event_callback_t)(comm_mailbox_t* mbx, int16_t id, int16_t node,
                                      int16_t instance, int16_t mailbox, void* event, void* arg);

// Payload bytes a received message may hold.
#define COMM_MINIMAL_MAX_PAYLOAD 1500

int comm_mailbox_create(comm_mailbox_t** out, int16_t id, comm_rcv_callback_t rcv, void* error_cb,
                        void* further_cb, void* arg);
int comm_mailbox_close(comm_mailbox_t* mbx);
int comm_mailbox_sendto(comm_mailbox_t* mbx, int16_t node, int16_t instance, int16_t mailbox,
                        comm_message_t* msg);
int comm_mailbox_encrypt_sendto(comm_mailbox_t* mbx, int16_t node, int16_t instance,
                                int16_t mailbox, comm_message_t* msg);
int comm_mailbox_connect(comm_mailbox_t* mbx, int16_t node, int16_t instance, int16_t mailbox);
int comm_mailbox_unconnect(comm_mailbox_t* mbx);
int comm_mailbox_getpeername(comm_mailbox_t* mbx);
int comm_mailbox_send(comm_mailbox_t* mbx, comm_message_t* msg);
comm_message_t* comm_mailbox_message_alloc(uint32_t length);
void comm_mailbox_message_free(comm_message_t* msg);
int csre_set_reliability(comm_mailbox_t* mbx, uint32_t option, uint32_t value);
int csre_cancel(comm_mailbox_t* mbx, uint32_t message_id);
int csre_register_event_callback(comm_mailbox_t* mbx, comm_event_callback_t cb);
// Starts delivery for one mailbox (called by create).
int register_comm_receive_callback(comm_mailbox_t* mbx);
}

#endif

// The sender (node, instance) of a message received on the mailbox is this node.
bool comm_mailbox_local_sender(comm_mailbox_t* mbx, int16_t node, int16_t instance);

// The minimal mailbox client (see comm_minimal.h).
#include "comm_minimal.h"

#include "comm/UcommMailBox.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

struct comm_mailbox {
    int16_t id;
    void* arg;
    comm_rcv_callback_t rcv;
    void* error_cb;
    std::atomic<comm_event_callback_t> event;
    void* further_cb;
    int sock;
    int wake[2];  // closes the receive thread
    std::thread receiver;
    comm_mailbox* next;
    comm_mailbox* prev;
};

namespace {

std::mutex g_list_lock;
comm_mailbox g_root_storage;
comm_mailbox* comm_root = nullptr;

comm_mailbox* Root() {
    if (comm_root == nullptr) {
        comm_root = &g_root_storage;
        comm_root->next = comm_root->prev = comm_root;
    }
    return comm_root;
}

sockaddr_quor_kpost Address(int16_t node, int16_t instance, int16_t mailbox) {
    sockaddr_quor_kpost a{};
    a.smk_family = AF_QUOR_KPOST;
    a.smk_node = node;
    a.smk_node_instance = instance;
    a.smk_mailbox = mailbox;
    return a;
}

constexpr size_t kBufferBytes = sizeof(uint32_t) + COMM_MINIMAL_MAX_PAYLOAD + 4;

// Drains the socket: out-of-band events first, then data messages, each to its callback.
void Drain(comm_mailbox* m, comm_message_t*& buf) {
    for (;;) {
        sockaddr_quor_kpost from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(m->sock, buf->data, COMM_MINIMAL_MAX_PAYLOAD + 4,
                             MSG_OOB | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            break;
        comm_event_callback_t ev = m->event.load();
        if (ev != nullptr)
            ev(m, m->id, from.smk_node, from.smk_node_instance, from.smk_mailbox, buf->data,
               m->arg);
    }
    for (;;) {
        sockaddr_quor_kpost from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(m->sock, buf->data, COMM_MINIMAL_MAX_PAYLOAD + 4, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            break;
        if (n > COMM_MINIMAL_MAX_PAYLOAD)
            continue;  // longer than a message may be: dropped
        buf->len = static_cast<uint32_t>(n);
        if (m->rcv == nullptr)
            continue;
        if (m->rcv(m, m->id, from.smk_node, from.smk_node_instance, from.smk_mailbox, buf,
                   m->arg) == 0) {
            buf = static_cast<comm_message_t*>(calloc(1, kBufferBytes));
            if (buf == nullptr)
                return;
        }
    }
}

void Receive(comm_mailbox* m) {
    auto* buf = static_cast<comm_message_t*>(calloc(1, kBufferBytes));
    while (buf != nullptr) {
        pollfd p[2] = {{m->sock, POLLIN, 0}, {m->wake[0], POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || p[1].revents != 0)
            break;
        if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            break;
        if (p[0].revents & POLLIN)
            Drain(m, buf);
    }
    free(buf);
}

}  // namespace

extern "C" {

int register_comm_receive_callback(comm_mailbox_t* m) {
    if (pipe2(m->wake, O_CLOEXEC) != 0)
        return -errno;
    try {
        m->receiver = std::thread(Receive, m);
    } catch (...) {
        close(m->wake[0]);
        close(m->wake[1]);
        return -EAGAIN;
    }
    return 0;
}

int comm_mailbox_create(comm_mailbox_t** out, int16_t id, comm_rcv_callback_t rcv, void* error_cb,
                        void* further_cb, void* arg) {
    if (out == nullptr)
        return -EINVAL;
    auto* m = new (std::nothrow) comm_mailbox();
    if (m == nullptr)
        return -ENOMEM;
    m->id = id;
    m->arg = arg;
    m->rcv = rcv;
    m->error_cb = error_cb;
    m->further_cb = further_cb;
    m->event = nullptr;
    m->sock = socket(AF_QUOR_KPOST, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m->sock < 0) {
        int e = errno;
        delete m;
        return -e;
    }
    sockaddr_quor_kpost a = Address(0, 0, id);
    if (bind(m->sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        int e = errno;
        close(m->sock);
        delete m;
        return -e;
    }
    int rc = register_comm_receive_callback(m);
    if (rc != 0) {
        close(m->sock);
        delete m;
        return rc;
    }
    {
        std::lock_guard<std::mutex> lock(g_list_lock);
        comm_mailbox* root = Root();
        m->next = root;
        m->prev = root->prev;
        root->prev->next = m;
        root->prev = m;
    }
    *out = m;
    return 0;
}

int comm_mailbox_close(comm_mailbox_t* m) {
    if (m == nullptr)
        return -2;
    {
        std::lock_guard<std::mutex> lock(g_list_lock);
        m->prev->next = m->next;
        m->next->prev = m->prev;
    }
    if (write(m->wake[1], "x", 1) != 1) {
        // the thread also ends when the socket closes
    }
    if (m->receiver.joinable()) {
        if (m->receiver.get_id() == std::this_thread::get_id())
            m->receiver.detach();
        else
            m->receiver.join();
    }
    close(m->sock);
    close(m->wake[0]);
    close(m->wake[1]);
    delete m;
    return 0;
}

static int SendTo(comm_mailbox_t* m, int16_t node, int16_t instance, int16_t mailbox,
                  comm_message_t* msg, int flags) {
    if (m == nullptr || msg == nullptr)
        return -1;
    sockaddr_quor_kpost a = Address(node, instance, mailbox);
    ssize_t n =
        sendto(m->sock, msg->data, msg->len, flags, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n < 0)
        return -1;
    free(msg);
    return static_cast<int>(n);
}

int comm_mailbox_sendto(comm_mailbox_t* m, int16_t node, int16_t instance, int16_t mailbox,
                        comm_message_t* msg) {
    return SendTo(m, node, instance, mailbox, msg, 0);
}

int comm_mailbox_encrypt_sendto(comm_mailbox_t* m, int16_t node, int16_t instance, int16_t mailbox,
                                comm_message_t* msg) {
    return SendTo(m, node, instance, mailbox, msg, KPOST_MSG_SECURE);
}

int comm_mailbox_connect(comm_mailbox_t* m, int16_t node, int16_t instance, int16_t mailbox) {
    if (m == nullptr)
        return -EINVAL;
    sockaddr_quor_kpost a = Address(node, instance, mailbox);
    return connect(m->sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : -errno;
}

int comm_mailbox_unconnect(comm_mailbox_t* m) {
    return comm_mailbox_connect(m, 0, 0, static_cast<int16_t>(0xFFFF));
}

int comm_mailbox_getpeername(comm_mailbox_t* m) {
    if (m == nullptr)
        return -EINVAL;
    sockaddr_quor_kpost a{};
    socklen_t len = sizeof a;
    return getpeername(m->sock, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? 0 : -errno;
}

int comm_mailbox_send(comm_mailbox_t* m, comm_message_t* msg) {
    if (m == nullptr || msg == nullptr)
        return -EINVAL;
    ssize_t n = send(m->sock, msg->data, msg->len, 0);
    if (n < 0)
        return -errno;
    free(msg);
    return static_cast<int>(n);
}

comm_message_t* comm_mailbox_message_alloc(uint32_t length) {
    auto* msg = static_cast<comm_message_t*>(calloc(1, sizeof(uint32_t) + length));
    return msg;
}

void comm_mailbox_message_free(comm_message_t* msg) {
    free(msg);
}

static int SendControl(comm_mailbox_t* m, const csre_control_message_t& c) {
    if (m == nullptr)
        return -EINVAL;
    ssize_t n = send(m->sock, &c, sizeof c, MSG_OOB);
    return n < 0 ? -errno : static_cast<int>(n);
}

int csre_set_reliability(comm_mailbox_t* m, uint32_t option, uint32_t value) {
    csre_control_message_t c{};
    c.message_type = CSRE_RELIABILITY_OPTION;
    c.u.reliability.option = option;
    c.u.reliability.value = value;
    return SendControl(m, c);
}

int csre_cancel(comm_mailbox_t* m, uint32_t message_id) {
    csre_control_message_t c{};
    c.message_type = CSRE_CANCEL_MESSAGE;
    c.u.cancel.message_id = message_id;
    return SendControl(m, c);
}

int csre_register_event_callback(comm_mailbox_t* m, comm_event_callback_t cb) {
    if (m == nullptr)
        return -EINVAL;
    m->event = cb;
    return 0;
}

}  // extern "C"

bool comm_mailbox_local_sender(comm_mailbox_t* m, int16_t node, int16_t instance) {
    sockaddr_quor_kpost own{};
    socklen_t len = sizeof own;
    if (m == nullptr || getsockname(m->sock, reinterpret_cast<sockaddr*>(&own), &len) != 0)
        return false;
    return Quor::IsLocalAddress(own.smk_node, own.smk_node_instance, node, instance);
}

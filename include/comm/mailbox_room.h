// Room in a reader's mailbox on this node, for senders of bursts that wait for it.
//
// A local send is taken at once and refused later, silently to the sender, when the
// receiver's queue is full.  A sender of many messages to one reader (the parts of an
// answer) asks the reader's room first and sends only what the room holds, keeping room
// for the message that ends the burst, and asks again every kRoomPoll while the reader
// has none, for at most kAnswerRoomWaitMs.
#ifndef QUOR_COMM_MAILBOX_ROOM_H
#define QUOR_COMM_MAILBOX_ROOM_H

#include <stdint.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>

#include "comm/kpost.h"

namespace Quor {

// What a datagram may take in its reader's queue, at most, beyond its own bytes: the
// transport's buffer around it, and the rounding of the buffer the host's kernel keeps it
// in on the reader's descriptor (up to as much again).
inline int64_t MailboxQueueCost(uint32_t length) {
    return 2 * static_cast<int64_t>(length) + 1024;
}

// Room kept in the reader's queue for the message that ends an answer.
constexpr int64_t kLastMessageRoom = 4096;

// How often a sender waiting for room asks again.
constexpr std::chrono::milliseconds kRoomPoll{2};

// How long one message of an answer waits for its reader's room, at most.  A few seconds,
// not one: a reader stopped for a moment (a process held for 2 s) must still get its
// whole answer.
constexpr uint32_t kAnswerRoomWaitMs = 5000;

// The bytes the receive queue of mailbox of this node can still take, asked through fd (any
// socket of the transport's family); negative when that cannot be told (no such mailbox).
inline int32_t MailboxRoom(int fd, int16_t mailbox) {
    int room = ioctl(fd, KPOST_IOCTL_MAILBOX_ROOM, (unsigned long)(uint16_t)mailbox);
    return room < 0 ? -1 : room;
}

// Asks ask() for the reader's room until it holds need bytes, every kRoomPoll for at most
// kAnswerRoomWaitMs: the last room told, or INT64_MAX / 2 when the queue cannot be asked
// (the sender then sends as it would without asking). *slept tells whether it waited.
template <typename AskRoom>
int64_t WaitForMailboxRoom(AskRoom ask, int64_t need, bool* slept = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerRoomWaitMs);
    for (bool waited = false;; waited = true) {
        int32_t room = ask();
        if (slept != nullptr)
            *slept = waited;
        if (room < 0)
            return INT64_MAX / 2;
        if (room >= need || std::chrono::steady_clock::now() >= deadline)
            return room;
        std::this_thread::sleep_for(kRoomPoll);
    }
}

}  // namespace Quor

#endif

// The event ring of the event-log daemon: a fixed number of slots, allocated once,
// holding the newest events in arrival order, each numbered by the ring.
#ifndef QUOR_QELF_QELFBUFFER_H
#define QUOR_QELF_QELFBUFFER_H

#include <stdint.h>

#include "qelf_message.h"

namespace Quor {

class QelfBuffer {
  public:
    // One slot: the next newer event (null for the newest) and the stored record.
    struct Slot {
        Slot* next;
        QelfEventRecord record;
    };

    // Allocates capacity zero-filled slots; Capacity() is 0 when that failed.
    explicit QelfBuffer(uint32_t capacity);
    ~QelfBuffer();
    QelfBuffer(const QelfBuffer&) = delete;
    QelfBuffer& operator=(const QelfBuffer&) = delete;

    // Stamps rec with the arrival time and stores a copy numbered with the next
    // sequence (rec keeps the producer's sequence).  Past the largest sequence the
    // ring starts over empty at 0, as after a restart of the daemon.
    void Add(QelfEventRecord& rec);
    // The oldest stored event whose sequence is greater than s, or null.
    const Slot* FindNewer(int32_t s) const;

    int32_t LastSequence() const { return m_LastSequence; }
    uint32_t Capacity() const { return m_Capacity; }
    uint32_t Count() const { return m_Count; }

    // Makes the next event get sequence last + 1 (an empty ring only; for tests of
    // the sequence limit).
    void SetLastSequence(int32_t last) {
        if (m_Count == 0)
            m_LastSequence = last;
    }

  private:
    void Clear();

    int32_t m_LastSequence = -1;
    uint32_t m_WriteIndex = 0;
    uint32_t m_OldestIndex = 0;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
    Slot* m_Slots = nullptr;
};

}  // namespace Quor

#endif

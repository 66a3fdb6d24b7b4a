// The event ring of the event-log daemon.
#include "QelfBuffer.h"

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

namespace Quor {

namespace {

// A ring must fit into the machine's memory to be of any use; larger ones are refused
// before they are asked of the allocator.
bool FitsInMemory(uint64_t bytes) {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 && bytes <= (uint64_t)pages * (uint64_t)page;
}

}  // namespace

QelfBuffer::QelfBuffer(uint32_t capacity) {
    // The size is computed in 64 bits (no overflow for any 32-bit capacity); a refused
    // size leaves capacity 0.
    uint64_t bytes = (uint64_t)capacity * sizeof(Slot);
    if (capacity > 0 && FitsInMemory(bytes))
        m_Slots = static_cast<Slot*>(calloc(capacity, sizeof(Slot)));
    if (m_Slots)
        m_Capacity = capacity;
}

QelfBuffer::~QelfBuffer() {
    free(m_Slots);
}

void QelfBuffer::Clear() {
    m_LastSequence = -1;
    m_WriteIndex = 0;
    m_OldestIndex = 0;
    m_Count = 0;
}

void QelfBuffer::Add(QelfEventRecord& rec) {
    if (m_Capacity == 0)
        return;
    if (m_LastSequence == INT32_MAX)
        Clear();
    struct timeval now;
    gettimeofday(&now, nullptr);
    rec.sec = (uint32_t)now.tv_sec;
    rec.usec = (uint32_t)now.tv_usec;

    Slot& slot = m_Slots[m_WriteIndex];
    memcpy(&slot.record, &rec, sizeof rec);
    slot.record.sequence = ++m_LastSequence;
    slot.next = nullptr;
    if (m_Count > 0)
        m_Slots[(m_Capacity + m_WriteIndex - 1) % m_Capacity].next = &slot;

    m_WriteIndex = (m_WriteIndex + 1) % m_Capacity;
    if (m_Count == m_Capacity)
        m_OldestIndex = (m_OldestIndex + 1) % m_Capacity;
    else
        ++m_Count;
}

const QelfBuffer::Slot* QelfBuffer::FindNewer(int32_t s) const {
    if (m_Count == 0 || s >= m_LastSequence)
        return nullptr;
    const Slot& oldest = m_Slots[m_OldestIndex];
    int32_t o = oldest.record.sequence;
    if (s < o)
        return &oldest;
    // o <= s < last: s - o + 1 lies within 1 .. count - 1.
    uint32_t offset = (uint32_t)((int64_t)s - o + 1);
    return &m_Slots[(m_OldestIndex + offset) % m_Capacity];
}

}  // namespace Quor

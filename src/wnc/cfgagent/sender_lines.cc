#include "sender_lines.h"

namespace Quor {

bool SenderLines::Due(uint32_t sender, uint64_t nowMs, uint64_t* events) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Senders.find(sender);
    if (it == m_Senders.end()) {
        if (m_Senders.size() >= m_MaxSenders) {
            for (auto s = m_Senders.begin(); s != m_Senders.end();) {
                if (nowMs - s->second.lastLineMs >= m_IntervalMs && s->second.leftOut == 0)
                    s = m_Senders.erase(s);
                else
                    ++s;
            }
        }
        if (m_Senders.size() >= m_MaxSenders) {
            ++m_Untracked;
            return false;
        }
        Sender& s = m_Senders[sender];
        s.lastLineMs = nowMs;
        *events = 1 + m_Untracked;
        m_Untracked = 0;
        return true;
    }
    Sender& s = it->second;
    if (nowMs - s.lastLineMs < m_IntervalMs) {
        ++s.leftOut;
        return false;
    }
    *events = s.leftOut + 1 + m_Untracked;
    s.leftOut = 0;
    s.lastLineMs = nowMs;
    m_Untracked = 0;
    return true;
}

}  // namespace Quor

// Broadcast notifications that APs do not answer (the packet-capture profile's): no answer
// frees a place for the next one, so they go at a bounded rate instead, a burst at once and
// the rest from the configuration manager's thread between the messages it handles.
#include <string.h>

#include <algorithm>
#include <utility>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "ap_manager.h"
#include "commit_effects.h"

namespace Quor {

namespace {

// Notifications sent back to back at most; beyond them, kNoticesPerMs a millisecond.  A
// fleet of thousands is told within a few seconds, while what the notifications cause
// (answers of chatty APs, the fleet's own work) arrives at a rate the manager's queue
// absorbs, and a request asked meanwhile waits for one burst at most.
constexpr double kNoticeBurst = 64;
constexpr double kNoticesPerMs = 4;

}  // namespace

void WncAtsMgr::QueueNotice(uint16_t nodeId, uint16_t commNodeId, uint16_t txid, uint32_t classType,
                            _NmsOperationType_t operation, std::shared_ptr<const std::string> body,
                            const char* fn) {
    PacedNotice n{nodeId, commNodeId, txid, classType, operation, std::move(body), fn};
    // The APs hear of a change once it is stored: queued then, sent on a later turn.
    AfterCommit([this, n]() mutable {
        NmsMutexGuard guard(&m_Lock);
        if (m_Notices.empty()) {
            // A bucket left full while nothing went.
            m_NoticeTokens = kNoticeBurst;
            m_NoticeRefillMs = MonotonicMs();
        }
        m_Notices.push_back(std::move(n));
        m_NoticesWaiting.store(m_Notices.size(), std::memory_order_relaxed);
    });
}

void WncAtsMgr::SendPacedNotices() {
    if (m_NoticesWaiting.load(std::memory_order_relaxed) == 0)
        return;
    // The bucket is filled once a call: what is due now goes, and what comes due while it is
    // sent waits for the manager's next turn. However slowly each one is sent (a slow or
    // loaded machine), a message that came meanwhile waits for one burst at most.
    {
        NmsMutexGuard guard(&m_Lock);
        uint64_t now = MonotonicMs();
        if (now > m_NoticeRefillMs) {
            m_NoticeTokens = std::min(
                kNoticeBurst,
                m_NoticeTokens + static_cast<double>(now - m_NoticeRefillMs) * kNoticesPerMs);
            m_NoticeRefillMs = now;
        }
    }
    for (;;) {
        PacedNotice n;
        {
            NmsMutexGuard guard(&m_Lock);
            if (m_Notices.empty() || m_NoticeTokens < 1)
                return;
            m_NoticeTokens -= 1;
            n = std::move(m_Notices.front());
            m_Notices.pop_front();
            m_NoticesWaiting.store(m_Notices.size(), std::memory_order_relaxed);
        }
        if (SendNotice(n) != 0)
            CFG_ERROR("%s - can't send packet capture update to ap %d", n.fn,
                      static_cast<int>(n.nodeId));
    }
}

int WncAtsMgr::SendNotice(const PacedNotice& n) {
    _nms_message_header_t h{};
    h.m_TransactionId = n.txid;
    h.m_OperationType = n.operation;
    h.m_Version = 4101;
    h.m_NumOfRecords = 1;
    h.m_Id.m_PlatformType = NMS_NODE_TYPE_AP;
    h.m_Id.m_PlatformNumber = n.nodeId;
    h.m_Id.m_InstanceId = n.nodeId;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(n.classType);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    if (!nms_msg_hdr_write(&buf, &h) || NmsBufSize(&buf) + n.body->size() > NMS_BUFFER_SIZE)
        return QRET_SEND_FAILED;
    memcpy(NmsBufGetData(&buf) + NmsBufSize(&buf), n.body->data(), n.body->size());
    NmsBufSetSize(&buf, NmsBufSize(&buf) + static_cast<uint32_t>(n.body->size()));
    return SendToAp(static_cast<int16_t>(n.commNodeId), buf, true);
}

uint32_t WncAtsMgr::NoticesDrained() {
    SendPacedNotices();
    NmsMutexGuard guard(&m_Lock);
    if (m_Notices.empty())
        return 0;
    // The next one is due within a millisecond.
    return 1;
}

void WncAtsMgr::FlushNotices() {
    std::deque<PacedNotice> rest;
    {
        NmsMutexGuard guard(&m_Lock);
        rest.swap(m_Notices);
        m_NoticesWaiting.store(0, std::memory_order_relaxed);
    }
    for (const PacedNotice& n : rest)
        if (SendNotice(n) != 0)
            CFG_ERROR("%s - can't send packet capture update to ap %d", n.fn,
                      static_cast<int>(n.nodeId));
}

void WncAtsMgr::DropNoticesTo(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    m_Notices.erase(std::remove_if(m_Notices.begin(), m_Notices.end(),
                                   [&](const PacedNotice& n) { return n.nodeId == nodeId; }),
                    m_Notices.end());
    m_NoticesWaiting.store(m_Notices.size(), std::memory_order_relaxed);
}

}  // namespace Quor

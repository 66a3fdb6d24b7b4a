// Broadcast SETs paced against the transaction ids: a broadcast to more APs than there are
// ids (4,096) sends what may be outstanding and the rest as answers free ids.
#include <string.h>

#include <algorithm>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "ap_manager.h"
#include "monitor/WncLogMgr.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

// Broadcast SETs unanswered at a time: their answers come into the configuration manager's
// queue, which holds 4,096 messages and slows its producer beyond 2,048, beside what else
// arrives meanwhile.
constexpr size_t kPacedWindow = 1024;
// Answers whose row changes one commit makes durable at most: the transaction they share
// keeps the other threads' table work waiting meanwhile.
constexpr size_t kHeldAnswersPerCommit = 512;
// How long the manager waits, idle, for more answers to a broadcast's SETs before it writes
// the rows of those set aside (ms).
constexpr uint32_t kAnsweredIdleMs = 20;

}  // namespace

WncAtsMgr::PendingMap::iterator WncAtsMgr::ErasePending(PendingMap::iterator it) {
    if (it->second.paced && m_PacedOutstanding > 0)
        --m_PacedOutstanding;
    return m_Pending.erase(it);
}

void WncAtsMgr::QueuePacedSet(const _mib_ats_entry_t& record, uint16_t commNodeId, const char* fn,
                              const char* rebootLog) {
    NmsMutexGuard guard(&m_Lock);
    m_Paced.push_back({record, commNodeId, fn, rebootLog ? rebootLog : ""});
}

void WncAtsMgr::SendPacedSets() {
    for (;;) {
        PacedSet next{};
        {
            NmsMutexGuard guard(&m_Lock);
            if (m_Paced.empty() || m_PacedOutstanding >= kPacedWindow ||
                m_Pending.size() >= static_cast<size_t>(WncConfigMgr::kTransactionIds))
                return;
            next = m_Paced.front();
            m_Paced.pop_front();
        }
        SendPacedSet(next, true);
    }
}

void WncAtsMgr::SendPacedSet(const PacedSet& set, bool keepPending) {
    _nms_message_header_t h{};
    h.m_TransactionId =
        keepPending ? FreeTransactionId()
                    : static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
    if (!set.reboot())
        h.m_NumOfRecords = 1;
    int rc = SendSetRequest(static_cast<int16_t>(set.commNodeId), h, set.record, keepPending);
    if (rc != 0) {
        if (set.reboot())
            CFG_ERROR("WncAtsMgr::%s -> can't reboot AP %d: %x", set.fn, set.record.m_NodeId, rc);
        else
            CFG_ERROR("WncAtsMgr::%s -> SendSetRequest for AtsEntry node %d failed. RetCode = %d",
                      set.fn, set.record.m_NodeId, rc);
        return;
    }
    if (set.reboot())
        WncLogMgr::PostLog(LOG_AP_ADMINISTRATIVE_REBOOT, 29, LOG_SEV_INFO, set.rebootLog.c_str());
    if (!keepPending)
        return;
    // Counted from its filing on: its answer is taken on this thread, after this.
    NmsMutexGuard guard(&m_Lock);
    auto it = m_Pending.find(h.m_TransactionId);
    if (it != m_Pending.end() && !it->second.paced) {
        it->second.paced = true;
        ++m_PacedOutstanding;
    }
}

void WncAtsMgr::FlushPacedSets() {
    std::deque<PacedSet> rest;
    {
        NmsMutexGuard guard(&m_Lock);
        rest.swap(m_Paced);
    }
    for (const PacedSet& set : rest)
        SendPacedSet(set, false);
}

void WncAtsMgr::CommitHeldAnswers(bool always) {
    if (m_HeldAnswers == 0)
        return;
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (!always && m_HeldAnswers < kHeldAnswersPerCommit && cm != nullptr && !cm->StopIt() &&
        cm->NextMessageIs(NMS_CLASS_TYPE_ATS_ENTRY, NMS_OPERATION_TYPE_SET_RESPONSE))
        return;
    Nos::instance().Commit();
    m_HeldAnswers = 0;
}

void WncAtsMgr::SetAnswerAside(const Pending& entry, NmsMailboxMsg* saved,
                               const _nms_message_header_t& hdr) {
    m_AnsweredPaced.push_back({entry, saved, hdr});
    m_AnsweredIdle = false;
    SendPacedSets();
    // The last SET is out: nothing is left to hurry.
    if (PacedWaiting() == 0)
        FinishAnsweredPaced();
}

void WncAtsMgr::FinishAnsweredPaced() {
    if (m_AnsweredPaced.empty())
        return;
    std::vector<AnsweredPaced> answers;
    answers.swap(m_AnsweredPaced);
    for (AnsweredPaced& a : answers) {
        _mib_ats_entry_t unread{};
        FinishAnswer(a.entry, a.saved, a.hdr, unread);
        if (m_HeldAnswers >= kHeldAnswersPerCommit) {
            Nos::instance().Commit();
            m_HeldAnswers = 0;
        }
    }
}

void WncAtsMgr::BeforeOtherMessage() {
    if (m_AnsweredPaced.empty())
        return;
    FinishAnsweredPaced();
    CommitHeldAnswers(true);
}

uint32_t WncAtsMgr::PacedSetsDrained() {
    uint32_t again = 0;
    if (!m_AnsweredPaced.empty() && PacedWaiting() != 0 && !m_AnsweredIdle) {
        // More answers are on their way: the rows wait for them, unless none comes within
        // a short idle wait.
        m_AnsweredIdle = true;
        again = std::min<uint32_t>(kAnsweredIdleMs, std::max<uint32_t>(1, Periods().tickMs));
    } else {
        FinishAnsweredPaced();
    }
    CommitHeldAnswers(true);
    if (PacedWaiting() == 0)
        return again;
    SendPacedSets();
    if (PacedWaiting() == 0)
        return again;
    // Ids held by APs that never answer come free only with the audit's clean-up passes.
    uint32_t tick = std::max<uint32_t>(1, Periods().tickMs);
    return again != 0 ? std::min(again, tick) : tick;
}

size_t WncAtsMgr::PacedWaiting() {
    NmsMutexGuard guard(&m_Lock);
    return m_Paced.size();
}

}  // namespace Quor

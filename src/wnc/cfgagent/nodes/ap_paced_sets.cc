// Broadcast SETs paced against the transaction ids: a broadcast to more APs than there are
// ids (4,096) sends what may be outstanding and the rest as answers free ids.
#include <sched.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <utility>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "ap_manager.h"
#include "commit_effects.h"
#include "monitor/WncLogMgr.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

// Broadcast SETs unanswered at a time, at most: their answers come into the configuration
// manager's queue, which holds 4,096 messages and slows its producer beyond 2,048, beside
// what else arrives meanwhile.
constexpr size_t kPacedWindowMost = 1024;
// Within that bound the window follows the manager's queue, so that a request asked during a
// broadcast finds few answers ahead of it: each answer taken while more than
// kQueuedAheadMost messages wait behind it shrinks the window by one (its slot is not
// refilled), each taken with none waiting grows it by one (two SETs go for it).  The fleet's
// round trip is then covered by the SETs on their way, not by answers kept in the queue.
constexpr size_t kPacedWindowStart = 64;
constexpr size_t kPacedWindowLeast = 4;
constexpr size_t kQueuedAheadMost = 2;
// Answers whose row changes one commit makes durable at most: the transaction they share
// keeps the other threads' table work waiting meanwhile.
constexpr size_t kHeldAnswersPerCommit = 512;
// How long the manager waits, idle, for more answers to a broadcast's SETs before it writes
// the rows of those set aside (ms).
constexpr uint32_t kAnsweredIdleMs = 20;
// Clean-up passes a class update waits for its answer, as any request to an AP.
constexpr uint32_t kPendingPasses = 50;
// A broadcast from which no answer came for this long (ms) waits only for APs that do not
// answer: the audit's pass no longer leaves the APs alone for it (see Audit).
constexpr uint64_t kBroadcastQuietMs = 2000;

}  // namespace

WncAtsMgr::PendingMap::iterator WncAtsMgr::ErasePending(PendingMap::iterator it) {
    if (it->second.paced && m_PacedOutstanding > 0)
        --m_PacedOutstanding;
    return m_Pending.erase(it);
}

void WncAtsMgr::StartPacingIfIdle() {
    // A broadcast that finds none going starts from the first window again: what the last
    // one learnt may have been grown by APs that never answered.
    if (m_Paced.empty() && m_PacedOutstanding == 0) {
        m_PacedWindow = kPacedWindowStart;
        m_PacedAnsweredMs = m_PacedHeardMs = MonotonicMs();
    }
}

void WncAtsMgr::SizePacedWindow() {
    size_t queued = 0;
    if (WncConfigMgr* cm = WncConfigMgr::Instance())
        cm->QueueLengths(&queued, nullptr);
    NmsMutexGuard guard(&m_Lock);
    m_PacedAnsweredMs = m_PacedHeardMs = MonotonicMs();
    if (queued > kQueuedAheadMost && m_PacedWindow > kPacedWindowLeast)
        --m_PacedWindow;
    else if (queued == 0 && m_PacedWindow < kPacedWindowMost)
        ++m_PacedWindow;
}

void WncAtsMgr::QueuePacedSet(const _mib_ats_entry_t& record, uint16_t commNodeId, const char* fn,
                              const char* rebootLog) {
    PacedSet set{};
    set.record = record;
    set.commNodeId = commNodeId;
    set.fn = fn;
    set.rebootLog = rebootLog ? rebootLog : "";
    // The APs are asked for a change once it is stored: queued then, sent on a later turn.
    AfterCommit([this, set]() mutable {
        NmsMutexGuard guard(&m_Lock);
        StartPacingIfIdle();
        m_Paced.push_back(std::move(set));
    });
}

void WncAtsMgr::SendPacedSets() {
    for (;;) {
        PacedSet next{};
        {
            NmsMutexGuard guard(&m_Lock);
            if (m_Paced.empty() || m_PacedOutstanding >= m_PacedWindow ||
                m_Pending.size() >= static_cast<size_t>(WncConfigMgr::kTransactionIds))
                return;
            next = m_Paced.front();
            m_Paced.pop_front();
        }
        SendPacedSet(next, true);
    }
}

void WncAtsMgr::QueueClassUpdate(uint16_t nodeId, uint16_t commNodeId, uint32_t classType,
                                 _NmsOperationType_t operation,
                                 std::shared_ptr<const std::string> body, const char* fn) {
    PacedSet set{};
    set.record.m_NodeId = nodeId;
    set.commNodeId = commNodeId;
    set.fn = fn;
    set.body = std::move(body);
    set.classType = classType;
    set.operation = operation;
    NmsMutexGuard guard(&m_Lock);
    StartPacingIfIdle();
    m_Paced.push_back(std::move(set));
}

int WncAtsMgr::SendPacedClassUpdate(const PacedSet& set, bool keepPending) {
    const uint16_t nodeId = static_cast<uint16_t>(set.record.m_NodeId);
    _nms_message_header_t h{};
    h.m_TransactionId =
        keepPending ? FreeTransactionId()
                    : static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
    h.m_OperationType = set.operation;
    h.m_Version = 4101;
    h.m_NumOfRecords = set.body->empty() ? 0 : 1;
    h.m_Id.m_PlatformType = NMS_NODE_TYPE_AP;
    h.m_Id.m_PlatformNumber = nodeId;
    h.m_Id.m_InstanceId = nodeId;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(set.classType);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    if (!nms_msg_hdr_write(&buf, &h) || NmsBufSize(&buf) + set.body->size() > NMS_BUFFER_SIZE)
        return QRET_SEND_FAILED;
    memcpy(NmsBufGetData(&buf) + NmsBufSize(&buf), set.body->data(), set.body->size());
    NmsBufSetSize(&buf, NmsBufSize(&buf) + static_cast<uint32_t>(set.body->size()));
    if (keepPending) {
        auto* payload = new (std::nothrow) UcommMailBoxMsg(NmsBufSize(&buf));
        if (payload == nullptr)
            return QRET_NO_MEMORY;
        payload->SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
        auto* own = new (std::nothrow) NmsMailboxMsg(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
        if (own == nullptr) {
            delete payload;
            return QRET_NO_MEMORY;
        }
        Pending entry{own, true, h.m_TransactionId, nodeId, set.commNodeId};
        entry.paced = true;
        entry.classType = set.classType;
        // Filed before it goes, and counted in the window with its filing.
        NmsMutexGuard guard(&m_Lock);
        if (m_Pending.count(h.m_TransactionId) != 0) {
            delete own;
            return QRET_NOT_INIT;
        }
        own->SetTic(kPendingPasses);
        m_Pending[h.m_TransactionId] = entry;
        ++m_PacedOutstanding;
    }
    int r = SendToAp(static_cast<int16_t>(set.commNodeId), buf, true);
    if (r != 0 && keepPending) {
        NmsMutexGuard guard(&m_Lock);
        auto it = m_Pending.find(h.m_TransactionId);
        if (it != m_Pending.end()) {
            delete it->second.msg;
            ErasePending(it);
        }
    }
    return r;
}

bool WncAtsMgr::TakeClassUpdateAnswer(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr) {
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_RESPONSE:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_RESP:
            break;
        default:
            return false;
    }
    if (msg.GetRemoteNodeType() != NMS_NODE_TYPE_AP ||
        hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_ATS_ENTRY)
        return false;
    {
        NmsMutexGuard guard(&m_Lock);
        auto it = m_Pending.find(hdr.m_TransactionId);
        // Only the AP it went to answers it, in the class it was sent in.
        if (it == m_Pending.end() ||
            it->second.classType != static_cast<uint32_t>(hdr.m_Id.m_ClassType) ||
            static_cast<uint16_t>(msg.GetRemoteNodeInstance()) != it->second.commNodeId)
            return false;
        if (hdr.m_MoreFlag != 0)
            return true;
        delete it->second.msg;
        ErasePending(it);
    }
    SizePacedWindow();
    SendPacedSets();
    return true;
}

void WncAtsMgr::SendPacedSet(const PacedSet& set, bool keepPending) {
    if (set.body != nullptr) {
        int rc = SendPacedClassUpdate(set, keepPending);
        if (rc != 0)
            CFG_ERROR("WncAtsMgr::%s -> update of class %d to AP %d failed. RetCode = %x", set.fn,
                      static_cast<int>(set.classType), set.record.m_NodeId, rc);
        else
            sched_yield();
        return;
    }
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
    FlushNotices();
}

void WncAtsMgr::CommitHeldAnswers(bool always) {
    if (m_HeldAnswers == 0)
        return;
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (!always && m_HeldAnswers < kHeldAnswersPerCommit && cm != nullptr && !cm->StopIt() &&
        cm->NextMessageIs(NMS_CLASS_TYPE_ATS_ENTRY, NMS_OPERATION_TYPE_SET_RESPONSE))
        return;
    Nos::instance().EndRead();
    m_HeldAnswers = 0;
}

void WncAtsMgr::SetAnswerAside(const Pending& entry, NmsMailboxMsg* saved,
                               const _nms_message_header_t& hdr) {
    m_AnsweredPaced.push_back({entry, saved, hdr});
    SizePacedWindow();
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
            Nos::instance().EndRead();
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
    uint64_t sinceAnswer;
    {
        NmsMutexGuard guard(&m_Lock);
        sinceAnswer = MonotonicMs() - m_PacedAnsweredMs;
    }
    const uint32_t idle =
        std::min<uint32_t>(kAnsweredIdleMs, std::max<uint32_t>(1, Periods().tickMs));
    if (!m_AnsweredPaced.empty() && PacedWaiting() != 0 && sinceAnswer < idle) {
        // More answers are on their way: the rows wait for them, unless none comes within
        // a short idle wait, counted from the last answer (a queue kept short by the window
        // runs dry between answers, which is no pause of the broadcast).
        again = static_cast<uint32_t>(idle - sinceAnswer);
    } else {
        FinishAnsweredPaced();
    }
    CommitHeldAnswers(true);
    if (PacedWaiting() == 0)
        return again;
    // Ids held by APs that never answer come free only with the audit's clean-up passes:
    // while no answer comes for a tick, the window doubles, so that such APs do not hold the
    // broadcast up for the others.
    uint32_t tick = std::max<uint32_t>(1, Periods().tickMs);
    {
        NmsMutexGuard guard(&m_Lock);
        uint64_t now = MonotonicMs();
        if (now - m_PacedAnsweredMs >= tick && m_PacedOutstanding >= m_PacedWindow) {
            m_PacedAnsweredMs = now;
            m_PacedWindow = std::min(kPacedWindowMost, m_PacedWindow * 2);
        }
    }
    SendPacedSets();
    if (PacedWaiting() == 0)
        return again;
    return again != 0 ? std::min(again, tick) : tick;
}

size_t WncAtsMgr::PacedWaiting() {
    NmsMutexGuard guard(&m_Lock);
    return m_Paced.size();
}

bool WncAtsMgr::BroadcastGoing() {
    NmsMutexGuard guard(&m_Lock);
    return (!m_Paced.empty() || m_PacedOutstanding != 0) &&
           MonotonicMs() - m_PacedHeardMs < kBroadcastQuietMs;
}

}  // namespace Quor

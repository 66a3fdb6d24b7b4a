#include "answer_pacing.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "WncCmBase.h"
#include "agent_common.h"
#include "comm/mailbox_room.h"
#include "commit_effects.h"
#include "nms/nms_msg_io.h"

namespace Quor {

namespace {

using Clock = std::chrono::steady_clock;

// An answer whose loop stopped without a last message is forgotten after this long.
constexpr auto kForgetIdle = std::chrono::seconds(30);

struct Key {
    int16_t node, instance, mailbox;
    uint16_t session, transaction;
    uint32_t classType;
    bool operator<(const Key& o) const {
        return std::tie(node, instance, mailbox, session, transaction, classType) <
               std::tie(o.node, o.instance, o.mailbox, o.session, o.transaction, o.classType);
    }
};

// One answer under way.  Only the thread sending the answer touches it.
struct Answer {
    bool local = false;  // the reader is on this node: its room can be asked
    int64_t room = 0;    // the reader's room as last asked, less what went since
    bool ended = false;  // ended with an error: the rest is not sent
    Clock::duration waited{};
    uint32_t sent = 0;
    Clock::time_point last = Clock::now();
};

std::mutex g_mutex;
std::map<Key, std::shared_ptr<Answer>>& Answers() {
    static auto* answers = new std::map<Key, std::shared_ptr<Answer>>();
    return *answers;
}

std::shared_ptr<Answer> Find(const Key& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Answers().find(key);
    return it == Answers().end() ? nullptr : it->second;
}

std::shared_ptr<Answer> Open(const Key& key, bool local) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& answers = Answers();
    auto now = Clock::now();
    for (auto it = answers.begin(); it != answers.end();) {
        if (now - it->second->last > kForgetIdle)
            it = answers.erase(it);
        else
            ++it;
    }
    auto answer = std::make_shared<Answer>();
    answer->local = local;
    answers[key] = answer;
    return answer;
}

void Close(const Key& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Answers().erase(key);
}

long Millis(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Waits until the reader can take need bytes, at most kAnswerRoomWaitMs; false when it
// could not.
bool WaitForRoom(UcommMailBox& box, int16_t mailbox, Answer& answer, int64_t need) {
    if (answer.room >= need)
        return true;
    auto start = Clock::now();
    bool slept = false;
    answer.room = WaitForMailboxRoom([&] { return box.ReceiverRoom(mailbox); }, need, &slept);
    if (slept)
        answer.waited += Clock::now() - start;
    return answer.room >= need;
}

// The answer's end when its reader took nothing: the header of the part that could not
// go, with the more flag 0, no records and the status RESOURCE_ERROR.
int32_t SendErrorEnd(UcommMailBox& box, int16_t node, int16_t instance, int16_t mailbox,
                     const _nms_message_header_t& part, const Options_t* options) {
    _nms_message_header_t end = part;
    end.m_MoreFlag = 0;
    end.m_OpStatus = NMS_OPERATION_STATUS_RESOURCE_ERROR;
    end.m_NumOfRecords = 0;
    end.pm_ErrorDescr = nullptr;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &end);
    UcommMailBoxMsg msg(NmsBufSize(&buf));
    msg.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    return box.SendMsgDirect(node, instance, mailbox, &msg, options, false);
}

}  // namespace

bool PaceAnswerPart(UcommMailBox& box, int16_t node, int16_t instance, int16_t mailbox,
                    UcommMailBoxMsg* msg, const Options_t* options, bool secure, int32_t* result) {
    if (HoldUntilStored(box, node, instance, mailbox, msg, options, secure, result))
        return true;
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    uint32_t length = msg->GetDataLen();
    if (!ReadMessageHeader(msg->GetMsgPtr(), length, buf, hdr) ||
        hdr.m_OperationType != NMS_OPERATION_TYPE_GET_RESPONSE)
        return false;
    Key key{node,
            instance,
            mailbox,
            hdr.m_SessionId,
            hdr.m_TransactionId,
            static_cast<uint32_t>(hdr.m_Id.m_ClassType)};
    bool last = hdr.m_MoreFlag == 0;
    std::shared_ptr<Answer> answer = Find(key);
    if (!answer) {
        if (last)
            return false;  // a one-off answer
        bool local = (node == 0 && instance == 0) || box.IsLocalSender(node, instance);
        answer = Open(key, local);
    }
    answer->last = Clock::now();
    if (!answer->local) {
        if (last)
            Close(key);
        return false;
    }
    if (answer->ended) {
        // The reader has had the answer's end already.
        if (last)
            Close(key);
        *result = QRET_UCOMM_MAILBOX_EXCEPTION;
        return true;
    }
    int64_t cost = MailboxQueueCost(length);
    if (!WaitForRoom(box, mailbox, *answer, cost + kLastMessageRoom)) {
        int32_t r = SendErrorEnd(box, node, instance, mailbox, hdr, options);
        CFG_ERROR(
            "PaceAnswerPart -> reader mbx[%s] (%d:%d) took nothing for %u ms: answer of class %d "
            "(transaction %u) ended with an error after %u messages%s",
            MbxName(mailbox), node, instance, kAnswerRoomWaitMs,
            static_cast<int>(hdr.m_Id.m_ClassType), hdr.m_TransactionId, answer->sent,
            r == 0 ? "" : ", and its end could not be sent");
        answer->ended = true;
        if (last)
            Close(key);
        *result = QRET_UCOMM_MAILBOX_EXCEPTION;
        return true;
    }
    *result = box.SendMsgDirect(node, instance, mailbox, msg, options, secure);
    answer->room -= cost;
    answer->sent++;
    if (last) {
        if (answer->waited > Clock::duration::zero())
            CFG_ERROR(
                "PaceAnswerPart -> answer of class %d (transaction %u) to mbx[%s] (%d:%d) waited "
                "%ld ms for its reader; all %u messages sent",
                static_cast<int>(hdr.m_Id.m_ClassType), hdr.m_TransactionId, MbxName(mailbox), node,
                instance, Millis(answer->waited), answer->sent);
        Close(key);
    }
    return true;
}

void PaceAnswersOf(UcommMailBox* box) {
    if (box)
        box->SetSendGate(&PaceAnswerPart);
}

size_t OpenAnswerCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Answers().size();
}

}  // namespace Quor

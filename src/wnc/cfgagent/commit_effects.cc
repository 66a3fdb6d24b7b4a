#include "commit_effects.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "WncCmBase.h"
#include "agent_common.h"
#include "local_senders.h"
#include "nms/nms_msg_io.h"
#include "util/atomic_file.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

enum class Kind { Answer, Notice, Request };

// A message or a piece of work held for the change under way.
struct Held {
    std::function<void()> work;  // set for work
    UcommMailBox* box = nullptr;
    int16_t node = 0, instance = 0, mailbox = 0;
    std::string bytes;
    Options_t options{};
    bool secure = false;
    Kind kind = Kind::Notice;
};

thread_local std::vector<Held> t_Held;
// Work of a stored change, done when its request ends: a commit may come while its caller
// holds a lock that the work takes.
thread_local std::vector<std::function<void()>> t_Ready;
thread_local std::vector<std::function<void()>> t_Undo;
// The calling thread handles a request; one that changes something; whose last change
// was undone.
thread_local bool t_InRequest = false;
thread_local bool t_ChangeScope = false;
thread_local bool t_Undone = false;
// A change of the calling thread's request was stored.
thread_local bool t_Stored = false;
// Held messages being sent: the gate lets them through.
thread_local bool t_Releasing = false;

std::atomic<uint64_t> g_Dropped{0};

bool IsChange(uint32_t op) {
    switch (op) {
        case NMS_OPERATION_TYPE_SET_REQUEST:
        case NMS_OPERATION_TYPE_ACTION:
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_FLUSH:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
            return true;
        default:
            return false;
    }
}

Kind KindOf(int16_t mailbox, const char* data, uint32_t length) {
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    if (!ReadMessageHeader(data, length, buf, hdr))
        return Kind::Notice;  // a word of the agent's own protocol, a raw notice
    if (IsAnswerOperation(hdr.m_OperationType))
        return Kind::Answer;
    // What goes to the SNMP agent tells it of a change, in a request's form too.
    if (AnswerOperation(hdr.m_OperationType) >= 0 && mailbox != MBX_SNMP)
        return Kind::Request;
    return Kind::Notice;
}

// The answer in bytes with its header as change leaves it: true when change changed it
// (an answer in the old header form is left as it is).
bool Rewrite(std::string& bytes, const std::function<bool(_nms_message_header_t&)>& change) {
    _nms_buffer_t in;
    _nms_message_header_t hdr;
    bool old = false;
    if (!ReadMessageHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), in, hdr, &old) ||
        old || !change(hdr))
        return false;
    uint32_t body = NmsBufPos(&in);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    std::string rewritten(reinterpret_cast<const char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    if (body < bytes.size())
        rewritten.append(bytes, body, std::string::npos);
    bytes.swap(rewritten);
    return true;
}

int32_t Send(Held& h) {
    UcommMailBoxMsg msg(static_cast<uint32_t>(h.bytes.size()));
    msg.SetMsgData(h.bytes.data(), static_cast<uint32_t>(h.bytes.size()));
    bool was = t_Releasing;
    t_Releasing = true;
    int32_t r = h.box->SendMsg(h.node, h.instance, h.mailbox, &msg, &h.options, h.secure);
    t_Releasing = was;
    return r;
}

// Sends what was held, in order (an answer of a request that failed says so), and does
// the work held, at once or, inside a request, when it ends.
void Release(std::vector<Held> held, bool now) {
    for (Held& h : held) {
        if (h.work) {
            if (now)
                h.work();
            else
                t_Ready.push_back(std::move(h.work));
            continue;
        }
        if (h.kind == Kind::Answer)
            Rewrite(h.bytes, [](_nms_message_header_t& hdr) { return AnswerCommitFailure(hdr); });
        // What follows work left for the request's end goes after it: an answer tells of a
        // change acted on (its interface brought up, its route set).
        if (!now && !t_Ready.empty()) {
            t_Ready.push_back([h]() mutable { Send(h); });
            continue;
        }
        Send(h);
    }
}

// The change under way was undone: its answers say so, the rest is dropped, the undo
// steps run.
void Undo(std::vector<Held> held, std::vector<std::function<void()>> undo) {
    size_t dropped = 0;
    for (Held& h : held) {
        if (h.work || h.kind != Kind::Answer) {
            dropped += h.work ? 0 : 1;
            continue;
        }
        Rewrite(h.bytes, [](_nms_message_header_t& hdr) { return AnswerUndoneChange(hdr); });
        Send(h);
    }
    g_Dropped += dropped;
    if (dropped > 0)
        CFG_TRACE(NMS_TRFLG, "commit effects -> %zu notifications of an undone change dropped",
                  dropped);
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        (*it)();
}

void ChangeEnded(bool stored) {
    std::vector<Held> held;
    held.swap(t_Held);
    std::vector<std::function<void()>> undo;
    undo.swap(t_Undo);
    if (stored) {
        t_Undone = false;
        t_Stored = t_InRequest;
        Release(std::move(held), !t_InRequest);
    } else {
        t_Undone = t_InRequest;
        Undo(std::move(held), std::move(undo));
    }
}

// The change under way holds what is done now: a change not yet committed, or a request
// that changes something and has stored nothing yet.
bool Holding() {
    return Nos::instance().ChangePending() || t_ChangeScope;
}

// What comes after a change of the request was undone, while no other is under way, is
// dropped (answers aside).
bool Dropping() {
    return t_InRequest && t_Undone && !Nos::instance().ChangePending();
}

}  // namespace

void HoldEffectsUntilStored() {
    Nos::SetChangeEndObserver(&ChangeEnded);
}

bool HoldUntilStored(UcommMailBox& box, int16_t node, int16_t instance, int16_t mailbox,
                     UcommMailBoxMsg* msg, const Options_t* options, bool secure, int32_t* result) {
    if (t_Releasing)
        return false;
    const char* data = msg->GetMsgPtr();
    uint32_t length = msg->GetDataLen();
    Kind kind = KindOf(mailbox, data, length);
    if (kind == Kind::Request)
        return false;
    if (Dropping() && kind == Kind::Notice) {
        ++g_Dropped;
        CFG_TRACE(NMS_TRFLG,
                  "commit effects -> a notification to mbx[%s] of an undone change "
                  "dropped",
                  MbxName(mailbox));
        *result = 0;
        return true;
    }
    Held h;
    h.box = &box;
    h.node = node;
    h.instance = instance;
    h.mailbox = mailbox;
    h.bytes.assign(data, length);
    h.options = *options;
    h.secure = secure;
    h.kind = kind;
    if (Holding()) {
        t_Held.push_back(std::move(h));
        *result = 0;
        return true;
    }
    // Sent now: an answer of a request whose change or read failed says so, whoever wrote it.
    bool rewritten =
        kind == Kind::Answer && t_InRequest &&
        Rewrite(h.bytes, [](_nms_message_header_t& hdr) { return AnswerCommitFailure(hdr); });
    // Or once the work of the request's stored change is done, which it follows.
    if (t_InRequest && !t_Ready.empty()) {
        t_Ready.push_back([h]() mutable { Send(h); });
        *result = 0;
        return true;
    }
    if (!rewritten)
        return false;
    *result = Send(h);
    return true;
}

void AfterCommit(std::function<void()> work) {
    if (!work)
        return;
    if (Dropping())
        return;
    if (!Holding()) {
        work();
        return;
    }
    Held h;
    h.work = std::move(work);
    t_Held.push_back(std::move(h));
}

void OnUndo(std::function<void()> undo) {
    if (undo && Holding())
        t_Undo.push_back(std::move(undo));
}

void RestoreFileOnUndo(const std::string& path) {
    if (path.empty() || !Holding())
        return;
    std::ifstream in(path, std::ios::binary);
    struct stat st {};
    bool present = in.is_open() && stat(path.c_str(), &st) == 0;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OnUndo([path, present, content, mode = st.st_mode & 07777] {
        if (!present) {
            unlink(path.c_str());
            return;
        }
        // Put back whole, as every writer of these files writes them.
        if (!WriteFileAtomic(path, content, mode))
            fprintf(stderr, "cfgagent: cannot put %s back as it was: %s\n", path.c_str(),
                    strerror(errno));
    });
}

void BeginRequestEffects(uint32_t op) {
    t_InRequest = true;
    t_ChangeScope = IsChange(op);
    t_Undone = false;
    t_Stored = false;
}

void EndRequestEffects() {
    if (!t_InRequest)
        return;
    // A change the request left uncommitted is committed now: its answer awaits it.
    if (t_ChangeScope && Nos::instance().ChangePending())
        Nos::instance().CommitOrReport();
    t_ChangeScope = false;
    if (!Nos::instance().ChangePending()) {
        // Nothing was changed since what was held: it goes.
        std::vector<Held> held;
        held.swap(t_Held);
        t_Undo.clear();
        Release(std::move(held), false);
    }
    std::vector<std::function<void()>> ready;
    ready.swap(t_Ready);
    t_InRequest = false;
    t_Undone = false;
    for (auto& work : ready)
        work();
}

bool RequestStoredAChange() {
    return t_InRequest && t_Stored;
}

uint64_t DroppedEffectCount() {
    return g_Dropped.load();
}

}  // namespace Quor

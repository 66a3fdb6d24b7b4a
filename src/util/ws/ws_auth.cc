// Dispatcher threads and user authentication: questions to the security manager (73)
// and the client registrar (6) go out from the server's own mailboxes; one dispatcher per
// mailbox blocks on it, matches each answer to the waiting request and wakes it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "comm/UcommMailBox.h"
#include "util/quor_root.h"
#include "ws_server.h"

extern char** environ;

namespace Quor::Ws {

namespace {

constexpr int16_t kSecurityManager = 73;  // COMM_MBXID_SMM
constexpr int16_t kRegistrar = 6;         // COMM_MBXID_IP_WNCREG
constexpr uint32_t SEC_WS_RBAC_AUTHENTICATE_REQ = 20;
constexpr uint32_t WNCREG_LOOKUP_CLIENT_SSID = 2;

#pragma pack(push, 1)
struct RbacMessage {
    uint32_t msg_type;
    uint16_t session_id;
    uint16_t transaction_id;
    uint16_t userid_len;
    uint16_t password_len;
    uint32_t ClientIp;
    int16_t groupNum;
    int16_t prv_lvl;
    uint16_t auth_status;
    uint16_t reason_code;
};
struct SsidLookup {
    uint32_t type;
    uint32_t ip_addr;
    char ssid[64];
};
#pragma pack(pop)
static_assert(sizeof(RbacMessage) == 24 && sizeof(SsidLookup) == 72, "message layouts");

// One reply mailbox: created on first use, read by its own dispatcher thread.
struct ReplyBox {
    int16_t id;
    int16_t senders[3];  // the only senders whose messages are handled (0: none)
    int seconds;         // the reply wait
    // Copies the answer of sender `from` into the record when it answers that record.
    bool (*match)(ServerThread* st, int16_t from, const char* data, uint32_t len);
    // A request waiting for its answer, marked answered by the dispatcher: a wait can
    // also end with no answer (a spurious wake-up).
    struct Waiter {
        ServerThread* st;
        bool answered;
    };
    std::mutex mutex;  // the waiting list, and the waits
    std::list<Waiter> waiting;
    std::mutex setup;
    UcommMailBox* box = nullptr;
    bool started = false;
};

bool MatchRbac(ServerThread* st, int16_t, const char* data, uint32_t len) {
    if (len < sizeof(RbacMessage) || st->username == nullptr || st->password == nullptr)
        return false;
    RbacMessage m;
    memcpy(&m, data, sizeof m);
    size_t u = strlen(st->username), p = strlen(st->password);
    // The answer names exactly this user name and password.
    if (m.userid_len != u || m.password_len != p || sizeof m + u + p > len)
        return false;
    const char* creds = data + sizeof m;
    if (memcmp(creds, st->username, u) != 0 || memcmp(creds + u, st->password, p) != 0)
        return false;
    st->authenticated = m.auth_status;
    st->authlevel = m.auth_status != 0 ? (m.prv_lvl != 0 ? m.prv_lvl : m.groupNum) : 0;
    return true;
}

bool MatchSsid(ServerThread* st, int16_t, const char* data, uint32_t len) {
    if (len < sizeof(SsidLookup))
        return false;
    SsidLookup m;
    memcpy(&m, data, sizeof m);
    if (m.type != WNCREG_LOOKUP_CLIENT_SSID || ntohl(m.ip_addr) != st->staip)
        return false;
    memcpy(st->ssid, m.ssid, sizeof st->ssid);
    st->ssid[sizeof st->ssid - 1] = '\0';
    return true;
}

ReplyBox rbacBox{93, {kSecurityManager}, 20, MatchRbac, {}, {}, {}, nullptr, false};
ReplyBox ssidBox{125, {kRegistrar}, 10, MatchSsid, {}, {}, {}, nullptr, false};
// The captive portal's questions: credential checks, registrar lookups and the
// configuration manager's encryption-device answer.
ReplyBox cpBox{77, {kSecurityManager, kRegistrar, 29}, 20, CpMatch, {}, {}, {}, nullptr, false};

std::condition_variable* CondOf(ReplyBox& rb, ServerThread* st) {
    if (&rb == &cpBox)
        return st->cpauth_cv;
    return &rb == &rbacBox ? st->rbacauth_cv : st->wsWncSsid_cv;
}

bool Expected(const ReplyBox& rb, int16_t from) {
    for (int16_t s : rb.senders)
        if (s != 0 && s == from)
            return true;
    return false;
}

void Dispatcher(ReplyBox* rb) {
    UcommMailBoxMsg* msg = new UcommMailBoxMsg(1400);
    for (;;) {
        int16_t node = 0, inst = 0, from = 0;
        msg->SetDataLen(0);
        if (rb->box->RecvMsg(&node, &inst, &from, &msg) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // Answers count only from the expected daemon on this controller.
        if (!Expected(*rb, from) || !rb->box->IsLocalSender(node, inst))
            continue;
        std::lock_guard<std::mutex> lock(rb->mutex);
        for (ReplyBox::Waiter& w : rb->waiting) {
            if (!w.answered && rb->match(w.st, from, msg->GetMsgPtr(), msg->GetDataLen())) {
                w.answered = true;
                CondOf(*rb, w.st)->notify_all();
                break;
            }
        }
    }
}

// The mailbox and its dispatcher, made once; false when the mailbox cannot be opened
// (a later request tries again).
bool Ready(ReplyBox& rb) {
    std::lock_guard<std::mutex> lock(rb.setup);
    if (rb.box == nullptr) {
        auto* box = new UcommMailBox(rb.id, UCOMM_LOW, 0);
        if (box->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) < 0) {
            delete box;
            return false;
        }
        rb.box = box;
    }
    if (!rb.started) {
        try {
            std::thread(Dispatcher, &rb).detach();
            rb.started = true;
        } catch (...) {
            WS_ERROR("RBACDispatcher: cannot create thread error=%d.", 1);
            return false;
        }
    }
    return true;
}

// How a question ended.
enum class Asked { Answered, Silent, NotSent };

// Listed first, then sent, then the wait: an answer cannot slip past its request.
// NotSent (with *sendError) when the question could not be sent.
Asked Ask(ReplyBox& rb, ServerThread* st, int16_t to, UcommMailBoxMsg& msg,
          int* sendError = nullptr) {
    std::condition_variable* cv = CondOf(rb, st);
    std::unique_lock<std::mutex> lock(rb.mutex);
    auto me = rb.waiting.insert(rb.waiting.end(), ReplyBox::Waiter{st, false});
    Options_t opt{};
    Asked result = Asked::NotSent;
    if (rb.box->SendMsg(0, 0, to, &msg, &opt, false) >= 0) {
        auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(rb.seconds);
        // The dispatcher writes the answer and marks it under the lock before it signals.
        result = cv->wait_until(lock, deadline, [&] { return me->answered; }) ? Asked::Answered
                                                                              : Asked::Silent;
    } else if (sendError != nullptr) {
        *sendError = errno;
    }
    rb.waiting.erase(me);
    return result;
}

bool StationAddress(ServerThread* st, char* text, uint32_t* addr) {
    int port = 0;
    in_addr a{};
    if (!getStation(st, text, &port) || inet_pton(AF_INET, text, &a) != 1)
        return false;
    *addr = a.s_addr;
    return true;
}

}  // namespace

int checkCredentials(ServerThread* st, const char* user, const char* password) {
    st->authenticated = 0;
    st->authlevel = 0;
    st->signon_unasked = 0;
    if (st->rbacauth_cv == nullptr || user == nullptr || password == nullptr)
        return 0;
    if (!Ready(rbacBox)) {
        st->signon_unasked = 1;
        WS_ERROR("The credentials of %s are not checked: mailbox %d cannot be opened.", user,
                 rbacBox.id);
        return 0;
    }
    st->username = user;
    st->password = password;
    size_t u = strlen(user), p = strlen(password);
    char text[128] = {0};
    uint32_t ip = 0;
    if (!StationAddress(st, text, &ip))
        return 0;
    UcommMailBoxMsg msg(static_cast<uint32_t>(sizeof(RbacMessage) + u + p));
    msg.SetDataLen(static_cast<uint32_t>(sizeof(RbacMessage) + u + p));
    RbacMessage m{};
    m.msg_type = SEC_WS_RBAC_AUTHENTICATE_REQ;
    m.session_id = 6;
    m.userid_len = static_cast<uint16_t>(u);
    m.password_len = static_cast<uint16_t>(p);
    m.ClientIp = ip;
    memcpy(msg.GetMsgPtr(), &m, sizeof m);
    memcpy(msg.GetMsgPtr() + sizeof m, user, u);
    memcpy(msg.GetMsgPtr() + sizeof m + u, password, p);
    int sendError = 0;
    Asked asked = Ask(rbacBox, st, kSecurityManager, msg, &sendError);
    memset(msg.GetMsgPtr(), 0, msg.GetBufSize());
    st->username = nullptr;
    st->password = nullptr;
    if (asked == Asked::NotSent) {
        // No question, so no refusal either: the system is unavailable.
        st->signon_unasked = 1;
        WS_ERROR(
            "The credentials of %s are not checked: the security manager (mailbox %d) "
            "cannot be reached (%s).",
            user, kSecurityManager, strerror(sendError));
    }
    if (asked != Asked::Answered) {
        st->authenticated = 0;
        st->authlevel = 0;
    }
    return st->authenticated;
}

int CpAsk(ServerThread* st, int16_t to, const void* data, uint32_t len) {
    if (st->cpauth_cv == nullptr || !Ready(cpBox))
        return -1;
    UcommMailBoxMsg msg(len);
    msg.SetDataLen(len);
    memcpy(msg.GetMsgPtr(), data, len);
    // The matcher marks the record answered (CpAnswered) under the list's lock.
    int r = 0;
    {
        std::unique_lock<std::mutex> lock(cpBox.mutex);
        CpExpect(st);
        auto me = cpBox.waiting.insert(cpBox.waiting.end(), ReplyBox::Waiter{st, false});
        Options_t opt{};
        if (cpBox.box->SendMsg(0, 0, to, &msg, &opt, false) < 0) {
            r = -1;
        } else {
            auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(cpBox.seconds);
            r = st->cpauth_cv->wait_until(lock, deadline, [st] { return CpAnswered(st); }) ? 1 : 0;
        }
        cpBox.waiting.erase(me);
    }
    memset(msg.GetMsgPtr(), 0, msg.GetBufSize());
    return r;
}

int CpSend(int16_t to, const void* data, uint32_t len) {
    if (!Ready(cpBox))
        return -1;
    UcommMailBoxMsg msg(len);
    msg.SetDataLen(len);
    memcpy(msg.GetMsgPtr(), data, len);
    Options_t opt{};
    return cpBox.box->SendMsg(0, 0, to, &msg, &opt, false) < 0 ? -1 : 0;
}

int authUser(ServerThread* st) {
    if (st->sesp == nullptr)
        return st->authenticated = 0;
    int ok = checkCredentials(st, st->sesp->username, st->sesp->password);
    if (ok)
        st->sesp->groupNum = static_cast<short>(st->authlevel);
    return ok;
}

std::string LoginAddress(ServerThread* st) {
    char text[128] = {0};
    uint32_t ip = 0;
    char dotted[INET_ADDRSTRLEN] = "unknown";
    if (StationAddress(st, text, &ip))
        inet_ntop(AF_INET, &ip, dotted, sizeof dotted);
    return dotted;
}

int validate_pass(ServerThread* st, const char* user, const char* password, int log) {
    int result = checkCredentials(st, user, password);
    if (log) {
        time_t now = time(nullptr);
        char when[32] = {0};
        ctime_r(&now, when);
        when[24] = '\0';
        std::string address = LoginAddress(st);
        const char* dotted = address.c_str();
        // A password that could not be checked is no failed attempt.
        if (!st->signon_unasked)
            LoginOutcome(user, dotted, result == 1);
        SendSysLog("security", "info", "WAU",
                   "Controller Access User %s@%s login to controller at time %s is %s",
                   user != nullptr ? user : "", dotted, when,
                   result == 1          ? "OK"
                   : st->signon_unasked ? "NOT CHECKED (the security manager cannot be reached)"
                                        : "FAILED");
    }
    return result;
}

int sendSsidRequest(ServerThread* st) {
    char text[128] = {0};
    int port = 0;
    int code = -1;
    in_addr a{};
    if (!getStation(st, text, &port))
        code = 1;
    else if (st->wsWncSsid_cv == nullptr || !Ready(ssidBox))
        code = 2;
    else if (inet_pton(AF_INET, text, &a) != 1)
        code = 4;
    if (code < 0) {
        st->staip = a.s_addr;
        UcommMailBoxMsg msg(sizeof(SsidLookup));
        msg.SetDataLen(sizeof(SsidLookup));
        SsidLookup m{};
        m.type = htonl(WNCREG_LOOKUP_CLIENT_SSID);
        m.ip_addr = htonl(st->staip);
        memcpy(msg.GetMsgPtr(), &m, sizeof m);
        code = Ask(ssidBox, st, kRegistrar, msg) == Asked::Answered ? 0 : 6;
    }
    if (code != 0) {
        WS_ERROR("WEBMGR : SSID Request Failed Error = %d", code);
        return 0;
    }
    return 1;
}

int change_pass(const char* command, const char* user, const char* password) {
    int fds[2];
    if (command == nullptr || user == nullptr || password == nullptr ||
        pipe2(fds, O_CLOEXEC) != 0) {
        WS_ERROR("change_pass: error=%d.", 1);
        return 0;
    }
    std::string path = QuorPath(command);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(user), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        WS_ERROR("change_pass: error=%d.", 1);
        return 0;
    }
    std::string line = std::string(password) + "\n";
    sleep(3);
    ssize_t w = write(fds[1], line.data(), line.size());
    sleep(2);
    w = write(fds[1], line.data(), line.size());
    (void)w;
    sleep(2);
    close(fds[1]);
    waitpid(pid, nullptr, 0);
    return 1;
}

}  // namespace Quor::Ws

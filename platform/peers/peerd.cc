// peerd: the engine behind peerd_main.cc.
#include "peerd.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "comm/UcommMailBox.h"
#include "comm/kpost.h"
#include "comm/mailbox_room.h"
#include "message_json.h"
#include "nms/nms_mib.h"
#include "util/unix_listener.h"

namespace Quor::Peers {

namespace {

// Receive buffer asked for each mailbox (the host doubles it): room for the answers to a
// GET-ALL of every AP a controller holds while they wait to be logged.
constexpr int kMailboxRcvBuf = 8 * 1024 * 1024;

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) {
    g_stop = 1;
}

std::string Ok(const std::string& text = "") {
    return text.empty() ? "ok" : "ok " + text;
}
std::string Error(const std::string& text) {
    return "error " + text;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct DiscoveryKindName {
    const char* name;
    uint16_t value;
};
constexpr DiscoveryKindName kDiscoveryKinds[] = {{"add", kDiscoveryAdd},
                                                 {"delete", kDiscoveryDelete},
                                                 {"modify", kDiscoveryModify},
                                                 {"sync", kDiscoverySync}};

}  // namespace

Peerd::Peerd(std::string name) : name_(std::move(name)) {}

Peerd::~Peerd() {
    for (auto& [id, mb] : mailboxes_) {
        close(mb.fd);
    }
    for (Client& c : clients_) {
        close(c.fd);
    }
    if (controlFd_ >= 0) {
        close(controlFd_);
        unlink(controlPath_.c_str());
    }
    if (log_ != nullptr) {
        std::fclose(log_);
    }
}

std::string Peerd::OpenLog(const std::string& path, uint64_t limit) {
    log_ = std::fopen(path.c_str(), "a");
    if (log_ == nullptr) {
        return "cannot open log " + path + ": " + std::strerror(errno);
    }
    logPath_ = path;
    logLimit_ = limit;
    long at = std::ftell(log_);
    logSize_ = at > 0 ? static_cast<uint64_t>(at) : 0;
    return "";
}

void Peerd::WriteLog(const std::string& line) {
    if (logLimit_ != 0 && logSize_ != 0 && logSize_ + line.size() > logLimit_) {
        std::fclose(log_);
        std::string older = logPath_ + ".1";
        if (std::rename(logPath_.c_str(), older.c_str()) != 0) {
            std::fprintf(stderr, "peerd: cannot rename %s: %s\n", logPath_.c_str(),
                         std::strerror(errno));
        }
        log_ = std::fopen(logPath_.c_str(), "w");
        logSize_ = 0;
        if (log_ == nullptr) {
            std::fprintf(stderr, "peerd: cannot open log %s: %s\n", logPath_.c_str(),
                         std::strerror(errno));
            return;
        }
    }
    std::fputs(line.c_str(), log_);
    std::fflush(log_);
    logSize_ += line.size();
}

std::string Peerd::OpenMailbox(int16_t id, const std::string& name, bool raw, int rcvbufAsked) {
    if (mailboxes_.count(id)) {
        Mailbox& mb = mailboxes_[id];
        mb.name = name.empty() ? mb.name : name;
        mb.raw = mb.raw || raw;
        return "";
    }
    int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::string("socket: ") + std::strerror(errno);
    }
    // A peer that logs every message reads slower than the agent answers a GET-ALL of
    // thousands of rows, back to back: a receive buffer of the default size would drop
    // the answers beyond its first ~1,300 before they were read.
    int rcvbuf = rcvbufAsked > 0 ? rcvbufAsked : kMailboxRcvBuf;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0) {
        std::string err = std::string("setsockopt SO_RCVBUF: ") + std::strerror(errno);
        close(fd);
        return err;
    }
    sockaddr_quor_kpost a{};
    a.smk_family = AF_QUOR_KPOST;
    a.smk_mailbox = id;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::string err = "bind mailbox " + std::to_string(id) + ": " + std::strerror(errno);
        close(fd);
        return err;
    }
    sockaddr_quor_kpost self{};
    socklen_t len = sizeof self;
    getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len);
    mailboxes_[id] = Mailbox{fd, name.empty() ? "mbx" + std::to_string(id) : name,
                             MbxAddress{self.smk_node, self.smk_node_instance, id}, raw};
    return "";
}

std::string Peerd::CloseMailbox(int16_t id) {
    auto it = mailboxes_.find(id);
    if (it == mailboxes_.end()) {
        return "mailbox " + std::to_string(id) + " is not open";
    }
    close(it->second.fd);
    mailboxes_.erase(it);
    return "";
}

void Peerd::OnMessage(const Place& at, const MbxAddress& atAddr, const MbxAddress& from,
                      const uint8_t* data, size_t length, const std::string& extra, bool raw) {
    ++received_;
    std::vector<DiscoverySend> discovery;
    if (!at.ap && discovery_.Heard(from, discovery)) {
        // An AP's answer to the discovery role's probe: it is there (not logged: the
        // probes go on as long as the role watches).
        SendDiscovery(std::move(discovery));
        return;
    }
    bool management = !raw && NmsMsg::IsManagementMessage(data, length);
    _nms_message_header_t hdr{};
    _nms_buffer_t buf;
    if (management) {
        NmsBufInitCopyForReading(
            &buf, data, static_cast<uint32_t>(length > NMS_BUFFER_SIZE ? NMS_BUFFER_SIZE : length));
        nms_msg_hdr_read(&buf, &hdr);
        if (!at.ap)
            discovery = discovery_.Answer(static_cast<int16_t>(at.id), hdr.m_Id.m_ClassType,
                                          hdr.m_OperationType);
    }
    std::vector<MessageSpec> replies;
    bool matched = rules_.Answer(
        at, management ? static_cast<int64_t>(hdr.m_Id.m_ClassType) : Rule::kRaw,
        management ? static_cast<int64_t>(hdr.m_OperationType) : 0, data, length, replies);

    // Schedule the replies, each after its delay from the one before.
    Clock::time_point due = Clock::now();
    size_t queued = 0;
    std::string failure;
    for (size_t i = 0; i < replies.size(); ++i) {
        std::string bytes, err;
        if (replies[i].rawEcho) {
            if (!PatchedEcho(data, length, replies[i].patches, bytes)) {
                failure = "too short to patch";
                continue;
            }
        } else if (replies[i].echo) {
            if (!EchoMessage(data, length, replies[i].status.value_or(0), bytes)) {
                failure = "too short to echo";
                continue;
            }
        } else if (!EncodeMessage(replies[i], management ? &hdr : nullptr, i + 1 == replies.size(),
                                  bytes, err, at.ap ? at.id : 0)) {
            failure = err;
            continue;
        }
        due += std::chrono::milliseconds(replies[i].delayMs);
        Pending p;
        p.ap = at.ap;
        p.from = at.id;
        p.to = from;
        p.bytes = std::move(bytes);
        pending_.emplace(due, std::move(p));
        ++queued;
    }
    if (queued) {
        ++answered_;
    }

    if (log_ != nullptr) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        char t[48];
        std::snprintf(t, sizeof t, "%ld.%06ld", static_cast<long>(tv.tv_sec),
                      static_cast<long>(tv.tv_usec));
        std::string peer = at.ap ? "ap"
                                 : (mailboxes_.count(static_cast<int16_t>(at.id))
                                        ? mailboxes_[static_cast<int16_t>(at.id)].name
                                        : "mbx");
        std::string line =
            std::string("{\"time\": ") + t + ", \"peer\": " + JsonString(peer) + ", \"at\": \"" +
            AddressText(atAddr.node, atAddr.instance, atAddr.mailbox) + "\", \"from\": \"" +
            AddressText(from.node, from.instance, from.mailbox) +
            "\", \"len\": " + std::to_string(length) + extra + ", ";
        if (management) {
            line += NmsMsg::MessageJsonMembers(data, length);
        } else {
            line += "\"raw\": \"" + NmsMsg::HexText(data, length) + "\"";
        }
        line += std::string(", \"rule\": ") + (matched ? "true" : "false") +
                ", \"replies\": " + std::to_string(queued);
        if (!failure.empty()) {
            line += ", \"reply_error\": " + JsonString(failure);
        }
        line += "}\n";
        WriteLog(line);
    }
    SendDiscovery(std::move(discovery));
    FlushDue();
}

void Peerd::SendDiscovery(std::vector<DiscoverySend> messages) {
    for (DiscoverySend& m : messages) {
        std::string err = OpenMailbox(m.from, "");
        if (!err.empty()) {
            std::fprintf(stderr, "peerd: discovery: %s\n", err.c_str());
            continue;
        }
        SendOrHold(Pending{false, m.from, m.to, std::move(m.bytes)});
    }
}

std::string Peerd::SendNow(const Pending& p) {
    if (p.ap) {
        std::string err =
            fleet_.Send(static_cast<uint16_t>(p.from), kApAgentMailbox, p.to, p.bytes);
        err.empty() ? ++sent_ : ++sendErrors_;
        return err;
    }
    auto it = mailboxes_.find(static_cast<int16_t>(p.from));
    if (it == mailboxes_.end()) {
        ++sendErrors_;
        return "mailbox " + std::to_string(p.from) + " is closed";
    }
    sockaddr_quor_kpost to{};
    to.smk_family = AF_QUOR_KPOST;
    to.smk_node = p.to.node;
    to.smk_node_instance = p.to.instance;
    to.smk_mailbox = p.to.mailbox;
    if (sendto(it->second.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0) {
        ++sendErrors_;
        return std::string("send: ") + std::strerror(errno);
    }
    ++sent_;
    return "";
}

void Peerd::ReportSend(const Pending& p, const std::string& err) {
    if (!err.empty()) {
        std::fprintf(stderr, "peerd: reply to %s: %s\n",
                     AddressText(p.to.node, p.to.instance, p.to.mailbox).c_str(), err.c_str());
    }
}

bool Peerd::TakeRoom(int fd, int16_t mb, size_t bytes) {
    int64_t cost = MailboxQueueCost(static_cast<uint32_t>(bytes));
    Room& r = rooms_[mb];
    Clock::time_point now = Clock::now();
    // Asked again when the count runs short, and every kRoomPoll: the reader reads, and
    // others send to it too.
    if (r.bytes < cost + kLastMessageRoom || now - r.asked >= kRoomPoll) {
        int32_t room = MailboxRoom(fd, mb);
        r.bytes = room < 0 ? INT64_MAX / 2 : room;  // not a queue that can be asked
        r.asked = now;
    }
    if (r.bytes < cost + kLastMessageRoom) {
        return false;
    }
    r.bytes -= cost;
    return true;
}

void Peerd::SendOrHold(Pending p) {
    auto mb = p.ap ? mailboxes_.end() : mailboxes_.find(static_cast<int16_t>(p.from));
    if (mb != mailboxes_.end() && ((p.to.node == 0 && p.to.instance == 0) ||
                                   IsLocalAddress(mb->second.self.node, mb->second.self.instance,
                                                  p.to.node, p.to.instance))) {
        // Behind the messages held for the same reader, in order.
        auto h = held_.find(p.to.mailbox);
        if (h != held_.end()) {
            h->second.messages.push_back(std::move(p));
            return;
        }
        if (!TakeRoom(mb->second.fd, p.to.mailbox, p.bytes.size())) {
            Held& held = held_[p.to.mailbox];
            held.since = Clock::now();
            held.messages.push_back(std::move(p));
            return;
        }
    }
    ReportSend(p, SendNow(p));
}

void Peerd::SendHeld() {
    Clock::time_point now = Clock::now();
    for (auto it = held_.begin(); it != held_.end();) {
        Held& h = it->second;
        while (!h.messages.empty()) {
            const Pending& p = h.messages.front();
            auto mb = mailboxes_.find(static_cast<int16_t>(p.from));
            if (mb != mailboxes_.end() && !TakeRoom(mb->second.fd, it->first, p.bytes.size())) {
                break;
            }
            ReportSend(p, SendNow(p));
            h.messages.pop_front();
            h.since = now;
        }
        if (!h.messages.empty() && now - h.since >= std::chrono::milliseconds(kAnswerRoomWaitMs)) {
            std::fprintf(stderr,
                         "peerd: the reader of mailbox %d took nothing for %u ms: the %zu "
                         "messages held for it go at once\n",
                         it->first, kAnswerRoomWaitMs, h.messages.size());
            for (const Pending& p : h.messages) {
                ReportSend(p, SendNow(p));
            }
            h.messages.clear();
        }
        it = h.messages.empty() ? held_.erase(it) : std::next(it);
    }
}

size_t Peerd::HeldCount() const {
    size_t n = 0;
    for (const auto& [mb, h] : held_) {
        n += h.messages.size();
    }
    return n;
}

void Peerd::FlushDue() {
    SendHeld();
    Clock::time_point now = Clock::now();
    while (!pending_.empty() && pending_.begin()->first <= now) {
        Pending p = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        SendOrHold(std::move(p));
    }
}

// send FROM NODE:INST:MBX CLASS OP [options] [record FIELD=VALUE ...]...
std::string Peerd::Send(const std::vector<std::string>& w) {
    bool ap = w[0] == "ap";
    size_t b = ap ? 2 : 1;  // "ap send ID ..." or "send FROM ..."
    if (w.size() < b + 4) {
        return ap ? "usage: ap send ID NODE:INST:MBX CLASS OP [options] [record ...]"
                  : "usage: send FROM NODE:INST:MBX CLASS OP [options] [record ...]";
    }
    long long from;
    if (!ParseInt(w[b], ap ? 0 : 1, ap ? 65535 : 32767, from)) {
        return "bad " + std::string(ap ? "AP id " : "mailbox ") + w[b];
    }
    MbxAddress to;
    if (!ParseMbxAddress(w[b + 1], to)) {
        return "bad address " + w[b + 1] + " (NODE:INST:MBX)";
    }
    MessageSpec spec;
    spec.cls = Nms::FindClass(w[b + 2]);
    long long cnum;
    if (spec.cls == nullptr && !ParseInt(w[b + 2], 0, UINT32_MAX, cnum)) {
        return "unknown class " + w[b + 2];
    }
    if (spec.cls == nullptr) {
        spec.classType = static_cast<uint32_t>(cnum);  // a class without records (NO_ENTRY)
    }
    std::vector<std::string> opts = {"op", w[b + 3]};
    opts.insert(opts.end(), w.begin() + static_cast<long>(b) + 4, w.end());
    std::string err = ParseMessageWords(opts, 0, spec);
    if (!err.empty()) {
        return err;
    }
    std::string bytes;
    if (!EncodeMessage(spec, nullptr, true, bytes, err, ap ? static_cast<int>(from) : 0)) {
        return err;
    }
    if (!ap) {
        err = OpenMailbox(static_cast<int16_t>(from), "");
        if (!err.empty()) {
            return err;
        }
    }
    Pending p{ap, static_cast<int32_t>(from), to, bytes};
    if (spec.delayMs) {
        pending_.emplace(Clock::now() + std::chrono::milliseconds(spec.delayMs), std::move(p));
        return "";
    }
    return SendNow(p);
}

// sendraw FROM NODE:INST:MBX HEX
std::string Peerd::SendRaw(const std::vector<std::string>& w) {
    long long from;
    MbxAddress to;
    std::string bytes, hex;
    for (size_t i = 3; i < w.size(); ++i) {
        hex += w[i];
    }
    if (w.size() < 4 || !ParseInt(w[1], 1, 32767, from) || !ParseMbxAddress(w[2], to) ||
        !ParseHexBytes(hex, bytes) || bytes.empty()) {
        return "usage: sendraw FROM NODE:INST:MBX HEX";
    }
    std::string err = OpenMailbox(static_cast<int16_t>(from), "");
    return err.empty() ? SendNow(Pending{false, static_cast<int32_t>(from), to, bytes}) : err;
}

// discovery KIND NODETYPE NODEID [bound ID] [from MBX] [to NODE:INST:MBX] [KEY=VALUE]...
// discovery role [watch PERIOD_MS] [misses N]
std::string Peerd::Discovery(const std::vector<std::string>& w) {
    if (w.size() >= 2 && w[1] == "role") {
        std::string err = discovery_.Configure(w);
        if (err.empty()) {
            // The agent asks on these: its start-up handshake, the audit's update request.
            err = OpenMailbox(kDiscoveryControlMailbox, "discovery-control");
            if (err.empty())
                err = OpenMailbox(kDiscoveryMailbox, "discovery");
        }
        return err;
    }
    if (w.size() < 4) {
        return "usage: discovery add|delete|modify|sync|N NODETYPE NODEID [bound ID] [from MBX] "
               "[to NODE:INST:MBX] [KEY=VALUE]...";
    }
    long long kind = -1, type, id, bound = 0, from = 33;
    for (const auto& k : kDiscoveryKinds) {
        if (w[1] == k.name)
            kind = k.value;
    }
    if ((kind < 0 && !ParseInt(w[1], 0, 65535, kind)) || !ParseInt(w[2], -32768, 65535, type) ||
        !ParseInt(w[3], -32768, 65535, id)) {
        return "bad discovery kind, node type or node id";
    }
    MbxAddress to{0, 0, 29};
    std::string kv;
    for (size_t i = 4; i < w.size(); ++i) {
        if (w[i] == "bound" && i + 1 < w.size()) {
            if (!ParseInt(w[++i], -32768, 65535, bound))
                return "bad bound controller " + w[i];
        } else if (w[i] == "from" && i + 1 < w.size()) {
            if (!ParseInt(w[++i], 1, 32767, from))
                return "bad mailbox " + w[i];
        } else if (w[i] == "to" && i + 1 < w.size()) {
            if (!ParseMbxAddress(w[++i], to))
                return "bad address " + w[i];
        } else if (w[i].find('=') != std::string::npos) {
            kv += w[i] + "\n";
        } else {
            return "expected KEY=VALUE, got " + w[i];
        }
    }
    DiscoveryReport r;
    r.type = static_cast<uint16_t>(type);
    r.id = static_cast<uint16_t>(id);
    r.bound = static_cast<uint16_t>(bound);
    r.from = static_cast<int16_t>(from);
    r.to = to;
    r.kv = kv;
    // Kept for the role, which reports the nodes again when the agent asks.
    discovery_.Keep(static_cast<uint16_t>(kind), r);
    std::string err = OpenMailbox(r.from, "");
    return err.empty() ? SendNow(Pending{false, r.from, to,
                                         DiscoveryPayload(static_cast<uint16_t>(kind), r)})
                       : err;
}

std::string Peerd::ApCommand(const std::vector<std::string>& w) {
    if (w.size() < 2) {
        return "usage: ap add|remove|listen|controller|send ...";
    }
    long long first, count = 1;
    if ((w[1] == "add" || w[1] == "remove") && w.size() >= 3 && w.size() <= 4 &&
        ParseInt(w[2], 1, 65535, first) && (w.size() == 3 || ParseInt(w[3], 1, 65536, count))) {
        if (first + count - 1 > 65535) {
            return "AP ids end at 65535";
        }
        if (w[1] == "add") {
            fleet_.Add(static_cast<uint16_t>(first), static_cast<uint32_t>(count));
        } else {
            fleet_.Remove(static_cast<uint16_t>(first), static_cast<uint32_t>(count));
        }
        return "";
    }
    if (w[1] == "listen" && w.size() == 3) {
        return fleet_.Listen(w[2]);
    }
    if (w[1] == "ether" && w.size() == 3) {
        return fleet_.ListenEthernet(w[2]);
    }
    if (w[1] == "controller" && w.size() == 3) {
        return fleet_.SetController(w[2]);
    }
    if (w[1] == "send") {
        long long id;
        if (w.size() < 3 || !ParseInt(w[2], 1, 65535, id) ||
            !fleet_.Has(static_cast<uint16_t>(id))) {
            return "no simulated AP " + (w.size() < 3 ? std::string() : w[2]);
        }
        return Send(w);
    }
    return "usage: ap add FIRST [COUNT] | ap remove FIRST [COUNT] | ap listen [ADDR:]PORT | "
           "ap ether IFNAME | ap controller ADDR[:PORT] | ap send ID NODE:INST:MBX CLASS OP ...";
}

std::string Peerd::Stats() const {
    std::string mbx;
    for (const auto& [id, mb] : mailboxes_) {
        mbx += (mbx.empty() ? "" : ",") + std::to_string(id);
    }
    return "received " + std::to_string(received_) + " answered " + std::to_string(answered_) +
           " sent " + std::to_string(sent_) + " send_errors " + std::to_string(sendErrors_) +
           " pending " + std::to_string(pending_.size() + HeldCount()) + " rules " +
           std::to_string(rules_.size()) + " aps " + std::to_string(fleet_.size()) + " port " +
           std::to_string(fleet_.port()) + " mailboxes " + (mbx.empty() ? "-" : mbx);
}

std::string Peerd::Execute(const std::string& line) {
    std::vector<std::string> w;
    std::string err;
    if (!SplitWords(line, w, err)) {
        return Error(err);
    }
    if (w.empty()) {
        return Ok();
    }
    const std::string& cmd = w[0];
    long long v;
    long long rcvbuf = 0;
    if (cmd == "mailbox" && w.size() >= 3 && w.back().rfind("rcvbuf=", 0) == 0) {
        // A reader of a smaller receive buffer than peerd's own (the bytes asked for).
        if (!ParseInt(w.back().substr(7), 1, 1 << 30, rcvbuf))
            return Error("bad " + w.back());
        w.pop_back();
    }
    if (cmd == "mailbox" && w.size() >= 2 && w.size() <= 4 && ParseInt(w[1], 1, 32767, v)) {
        bool raw = w.back() == "raw" && w.size() > 2;
        std::string name = w.size() - (raw ? 1 : 0) == 3 ? w[2] : "";
        err = OpenMailbox(static_cast<int16_t>(v), name, raw, static_cast<int>(rcvbuf));
    } else if (cmd == "close" && w.size() == 2 && ParseInt(w[1], 1, 32767, v)) {
        err = CloseMailbox(static_cast<int16_t>(v));
    } else if (cmd == "on") {
        err = rules_.Begin(w);
    } else if (cmd == "reply") {
        err = rules_.AddReply(w);
    } else if (cmd == "record") {
        err = rules_.AddRecord(w);
    } else if (cmd == "raw") {
        err = rules_.AddRaw(w);
    } else if (cmd == "match") {
        err = rules_.AddMatch(w);
    } else if (cmd == "rawecho") {
        err = rules_.AddRawEcho(w);
    } else if (cmd == "silent" && w.size() == 1) {
        err = rules_.SetSilent();
    } else if (cmd == "once" && w.size() == 1) {
        err = rules_.SetOnce();
    } else if (cmd == "clear" && w.size() == 1) {
        rules_.Clear();
    } else if (cmd == "send") {
        err = Send(w);
    } else if (cmd == "sendraw") {
        err = SendRaw(w);
    } else if (cmd == "discovery") {
        err = Discovery(w);
    } else if (cmd == "ap") {
        err = ApCommand(w);
    } else if (cmd == "stats" && w.size() == 1) {
        return Ok(Stats());
    } else if (cmd == "ping" && w.size() == 1) {
        return Ok("pong");
    } else if (cmd == "quit" && w.size() == 1) {
        quit_ = true;
    } else {
        err = "unknown command: " + line;
    }
    return err.empty() ? Ok() : Error(err);
}

std::string Peerd::RunScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return path + ": cannot open: " + std::strerror(errno);
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        std::string answer = Execute(line);
        if (answer.rfind("error", 0) == 0) {
            return path + ":" + std::to_string(n) + ": " + answer;
        }
    }
    return "";
}

std::string Peerd::OpenControl(const std::string& path) {
    // The path appears once the socket listens: a test that finds it can connect.
    Quor::UnixListenerOptions options;
    options.mode = 0600;
    options.backlog = 16;
    const char* step = "";
    int fd = Quor::ListenUnix(path, options, &step);
    if (fd < 0)
        return "control socket " + path + ": " + step + ": " + std::strerror(errno);
    controlFd_ = fd;
    controlPath_ = path;
    return "";
}

void Peerd::ServeClient(Client& c) {
    char buf[4096];
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n <= 0) {
        close(c.fd);
        c.fd = -1;
        return;
    }
    c.in.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = c.in.find('\n')) != std::string::npos) {
        std::string line = c.in.substr(0, nl);
        c.in.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        c.out += Execute(line) + "\n";
    }
    // The answers of what was read go out together, and what the socket does not take now
    // goes once it can: a client that writes many lines before it reads is answered whole.
    FlushClient(c);
    if (c.fd >= 0 && c.in.size() > 65536) {
        // No command is that long: the client is not speaking the command language.
        close(c.fd);
        c.fd = -1;
    }
}

void Peerd::FlushClient(Client& c) {
    constexpr size_t kClientBacklog = 4 << 20;
    while (c.fd >= 0 && !c.out.empty()) {
        ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                   c.out.size() <= kClientBacklog) {
            return;
        } else {
            close(c.fd);
            c.fd = -1;
        }
    }
}

bool Peerd::ReadMailbox(int16_t id, const Mailbox& mb) {
    uint8_t buf[65536];
    sockaddr_quor_kpost src{};
    socklen_t slen = sizeof src;
    ssize_t n =
        recvfrom(mb.fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &slen);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return true;
        }
        // A socket that fails (its kernel host is gone) stays readable: it is closed
        // rather than polled again.
        std::fprintf(stderr, "peerd: mailbox %d (%s) closed: recvfrom: %s\n", id, mb.name.c_str(),
                     std::strerror(errno));
        return false;
    }
    MbxAddress from{src.smk_node, src.smk_node_instance, src.smk_mailbox};
    OnMessage(Place{false, id}, mb.self, from, buf, static_cast<size_t>(n), "", mb.raw);
    return true;
}

void Peerd::ReadFleet(bool ethernet) {
    // Take what is queued now, so that the mailboxes and the control socket are served
    // between bursts.
    for (int i = 0; i < 256; ++i) {
        TransportFrame f;
        std::string why;
        if (!fleet_.Receive(ethernet, f, why)) {
            if (why.empty()) {
                return;
            }
            std::fprintf(stderr, "peerd: fleet dropped a frame: %s\n", why.c_str());
            continue;
        }
        MbxAddress at{f.dstNode, f.dstInstance, f.dstMailbox};
        MbxAddress from{f.srcNode, f.srcInstance, f.srcMailbox};
        std::string extra = f.protocol ? ", \"protocol\": " + std::to_string(f.protocol) : "";
        if (f.dstMailbox != kApAgentMailbox) {
            extra += ", \"not_agent\": true";
        }
        OnMessage(Place{true, static_cast<uint16_t>(f.dstInstance)}, at, from,
                  reinterpret_cast<const uint8_t*>(f.payload.data()), f.payload.size(), extra,
                  false);
    }
}

std::chrono::nanoseconds Peerd::NextWork() const {
    std::chrono::nanoseconds wait = std::chrono::hours(1);
    if (!pending_.empty()) {
        wait = std::chrono::duration_cast<std::chrono::nanoseconds>(pending_.begin()->first -
                                                                    Clock::now());
    }
    if (!held_.empty() && wait > kRoomPoll) {
        wait = kRoomPoll;
    }
    return wait.count() < 0 ? std::chrono::nanoseconds(0) : wait;
}

int Peerd::Run() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t block, orig;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &orig);

    std::vector<pollfd> fds;
    std::vector<int16_t> ids;
    while (!quit_ && !g_stop) {
        fds.clear();
        ids.clear();
        for (const auto& [id, mb] : mailboxes_) {
            fds.push_back({mb.fd, POLLIN, 0});
            ids.push_back(id);
        }
        size_t fleetAt = fds.size();
        fds.push_back({fleet_.fd(), POLLIN, 0});
        size_t etherAt = fds.size();
        fds.push_back({fleet_.ethernetFd(), POLLIN, 0});
        size_t controlAt = fds.size();
        fds.push_back({controlFd_, POLLIN, 0});
        size_t clientsAt = fds.size();
        for (const Client& c : clients_) {
            fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        }
        timespec ts{}, *timeout = nullptr;
        Clock::time_point watch = discovery_.NextWatch();
        if (!pending_.empty() || !held_.empty() || watch != Clock::time_point::max()) {
            // The next reply due or held one, or the discovery role's next probes.
            std::chrono::nanoseconds wait = NextWork();
            if (watch != Clock::time_point::max())
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          watch - Clock::now()));
            long long ns = std::max<long long>(0, wait.count());
            ts.tv_sec = static_cast<time_t>(ns / 1000000000);
            ts.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &ts;
        }
        int r = ppoll(fds.data(), fds.size(), timeout, &orig);
        if (r < 0 && errno != EINTR) {
            std::fprintf(stderr, "peerd: poll: %s\n", std::strerror(errno));
            return 1;
        }
        std::vector<DiscoverySend> probes;
        discovery_.Watch(Clock::now(), probes);
        SendDiscovery(std::move(probes));
        FlushDue();
        if (r <= 0) {
            continue;
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            auto it = mailboxes_.find(ids[i]);
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && it != mailboxes_.end() &&
                !ReadMailbox(ids[i], it->second)) {
                CloseMailbox(ids[i]);
            }
        }
        if (fds[fleetAt].revents & POLLIN) {
            ReadFleet(false);
        }
        if (fds[etherAt].revents & POLLIN) {
            ReadFleet(true);
        }
        size_t nclients = fds.size() - clientsAt;
        for (size_t i = 0; i < nclients && i < clients_.size(); ++i) {
            if (fds[clientsAt + i].revents & POLLOUT) {
                FlushClient(clients_[i]);
            }
            if (clients_[i].fd >= 0 &&
                (fds[clientsAt + i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ServeClient(clients_[i]);
            }
        }
        std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
        if (fds[controlAt].revents & POLLIN) {
            int c = accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                clients_.push_back(Client{c, "", ""});
            }
        }
    }
    // Replies still waiting go out before the end, so a test's last answers are not lost.
    while ((!pending_.empty() || !held_.empty()) && !g_stop) {
        usleep(static_cast<useconds_t>(NextWork().count() / 1000));
        FlushDue();
    }
    return 0;
}

}  // namespace Quor::Peers

// peerd's script of answers.
#include "peer_rules.h"

#include "op_text.h"
#include "peer_words.h"

namespace Quor::Peers {

bool Rule::Matches(const Place& at, int64_t msgClass, int64_t msgOp) const {
    switch (where) {
        case Where::Any:
            break;
        case Where::Mailbox:
            if (at.ap || at.id != id)
                return false;
            break;
        case Where::AnyAp:
            if (!at.ap)
                return false;
            break;
        case Where::Ap:
            if (!at.ap || at.id != id)
                return false;
            break;
    }
    if (cls == kRaw) {
        return msgClass == kRaw;
    }
    if (msgClass == kRaw) {
        return false;
    }
    return (cls == kAny || cls == msgClass) && (op == kAny || op == msgOp);
}

bool Rule::MatchesBytes(const uint8_t* data, size_t length) const {
    for (const auto& [at, b] : bytes) {
        if (at + b.size() > length ||
            b.compare(0, b.size(), reinterpret_cast<const char*>(data) + at, b.size()) != 0) {
            return false;
        }
    }
    return true;
}

std::string RuleTable::Begin(const std::vector<std::string>& w) {
    if (w.size() != 4) {
        return "usage: on MBX|ap|ap:ID|* CLASS|*|raw OP|*";
    }
    Rule r;
    long long v;
    if (w[1] == "*") {
        r.where = Rule::Where::Any;
    } else if (w[1] == "ap") {
        r.where = Rule::Where::AnyAp;
    } else if (w[1].rfind("ap:", 0) == 0 && ParseInt(w[1].substr(3), -32768, 65535, v)) {
        r.where = Rule::Where::Ap;
        r.id = static_cast<int16_t>(v);
    } else if (ParseInt(w[1], -32768, 32767, v)) {
        r.where = Rule::Where::Mailbox;
        r.id = static_cast<int32_t>(v);
    } else {
        return "bad place " + w[1];
    }
    const Nms::ClassInfo* cls = nullptr;
    if (w[2] == "*") {
        r.cls = Rule::kAny;
    } else if (w[2] == "raw") {
        r.cls = Rule::kRaw;
    } else if ((cls = Nms::FindClass(w[2])) != nullptr) {
        r.cls = cls->classType;
    } else if (ParseInt(w[2], 0, UINT32_MAX, v)) {
        r.cls = v;  // a class without records (NO_ENTRY) or one this codec does not know
    } else {
        return "unknown class " + w[2];
    }
    uint32_t op;
    if (w[3] == "*") {
        r.op = Rule::kAny;
    } else if (NmsMsg::ParseOperation(w[3], op)) {
        r.op = op;
    } else {
        return "unknown operation " + w[3];
    }
    rules_.push_back(r);
    return "";
}

std::string RuleTable::AddReply(const std::vector<std::string>& w) {
    if (rules_.empty()) {
        return "reply before any rule (on ...)";
    }
    Rule& r = rules_.back();
    MessageSpec spec;
    spec.cls = r.cls >= 0 ? Nms::FindClass(static_cast<uint32_t>(r.cls)) : nullptr;
    // "reply echo [status S] [delay MS]": the request sent back as its answer.
    spec.echo = w.size() > 1 && w[1] == "echo";
    std::string err = ParseMessageWords(w, spec.echo ? 2 : 1, spec);
    if (err.empty() && spec.echo && !spec.records.empty()) {
        err = "usage: reply echo [status S] [delay MS]";
    }
    if (!err.empty()) {
        return err;
    }
    r.replies.push_back(std::move(spec));
    return "";
}

std::string RuleTable::AddRecord(const std::vector<std::string>& w) {
    if (rules_.empty() || rules_.back().replies.empty() || rules_.back().replies.back().raw) {
        return "record before any reply";
    }
    return ParseRecordWords(w, 1, rules_.back().replies.back());
}

std::string RuleTable::AddRaw(const std::vector<std::string>& w) {
    if (rules_.empty()) {
        return "raw before any rule (on ...)";
    }
    MessageSpec spec;
    spec.raw = true;
    size_t i = 1;
    std::string hex;
    for (; i < w.size() && w[i] != "delay"; ++i) {
        hex += w[i];
    }
    if (!ParseHexBytes(hex, spec.rawBytes) || spec.rawBytes.empty()) {
        return "raw needs bytes in hex";
    }
    long long v;
    if (i < w.size()) {
        if (i + 2 != w.size() || !ParseInt(w[i + 1], 0, 3600000, v)) {
            return "usage: raw HEX [delay MS]";
        }
        spec.delayMs = static_cast<uint32_t>(v);
    }
    rules_.back().replies.push_back(std::move(spec));
    return "";
}

std::string RuleTable::AddMatch(const std::vector<std::string>& w) {
    if (rules_.empty()) {
        return "match before any rule (on ...)";
    }
    size_t next = 0;
    std::vector<std::pair<size_t, std::string>> bytes;
    std::string err = ParsePatches(w, 1, bytes, &next);
    if (err.empty() && next != w.size()) {
        err = "usage: match OFFSET=HEX...";
    }
    if (!err.empty()) {
        return err;
    }
    auto& have = rules_.back().bytes;
    have.insert(have.end(), bytes.begin(), bytes.end());
    return "";
}

std::string RuleTable::AddRawEcho(const std::vector<std::string>& w) {
    if (rules_.empty()) {
        return "rawecho before any rule (on ...)";
    }
    MessageSpec spec;
    spec.rawEcho = true;
    size_t i = 0;
    std::string err = ParsePatches(w, 1, spec.patches, &i);
    if (!err.empty()) {
        return err;
    }
    long long v;
    if (i < w.size()) {
        if (i + 2 != w.size() || !ParseInt(w[i + 1], 0, 3600000, v)) {
            return "usage: rawecho OFFSET=HEX... [delay MS]";
        }
        spec.delayMs = static_cast<uint32_t>(v);
    }
    rules_.back().replies.push_back(std::move(spec));
    return "";
}

std::string RuleTable::SetSilent() {
    if (rules_.empty()) {
        return "silent before any rule (on ...)";
    }
    rules_.back().silent = true;
    return "";
}

std::string RuleTable::SetOnce() {
    if (rules_.empty()) {
        return "once before any rule (on ...)";
    }
    rules_.back().once = true;
    return "";
}

bool RuleTable::Answer(const Place& at, int64_t msgClass, int64_t msgOp, const uint8_t* data,
                       size_t length, std::vector<MessageSpec>& out) {
    for (size_t i = rules_.size(); i-- > 0;) {
        Rule& r = rules_[i];
        if (!r.Matches(at, msgClass, msgOp) || !r.MatchesBytes(data, length)) {
            continue;
        }
        ++r.hits;
        out = r.silent ? std::vector<MessageSpec>{} : r.replies;
        if (r.once) {
            rules_.erase(rules_.begin() + static_cast<long>(i));
        }
        return true;
    }
    return false;
}

}  // namespace Quor::Peers

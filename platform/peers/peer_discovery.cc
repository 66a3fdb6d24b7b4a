// The discovery service as peerd plays it (peer_discovery.h).
#include "peer_discovery.h"

#include "nms/nms_enums.h"
#include "nms/nms_registry.h"
#include "peer_ap_fleet.h"
#include "peer_message.h"

namespace Quor::Peers {

namespace {

// The agent's requests carry a header of class WNC_VARS with the no-operation type.
constexpr uint32_t kWncVarsClass = 8;

}  // namespace

std::string DiscoveryPayload(uint16_t kind, const DiscoveryReport& r) {
    std::string p;
    auto put16 = [&p](unsigned v) {
        p += static_cast<char>((v >> 8) & 0xff);
        p += static_cast<char>(v & 0xff);
    };
    put16(kind);
    put16(r.type);
    put16(r.id);
    put16(0);
    put16(r.bound);
    put16(0);
    put16(0);
    p += r.kv;
    p += '\0';
    return p;
}

DiscoveryReport* DiscoveryRole::Find(uint16_t type, uint16_t id) {
    for (DiscoveryReport& r : reports_)
        if (r.type == type && r.id == id)
            return &r;
    return nullptr;
}

void DiscoveryRole::Keep(uint16_t kind, const DiscoveryReport& r) {
    DiscoveryReport* kept = Find(r.type, r.id);
    if (kind == kDiscoveryDelete) {
        if (kept != nullptr)
            reports_.erase(reports_.begin() + (kept - reports_.data()));
        return;
    }
    if (kind != kDiscoveryAdd && kind != kDiscoveryModify && kind != kDiscoverySync)
        return;
    if (kept == nullptr)
        reports_.push_back(r);
    else
        *kept = r;
}

std::string DiscoveryRole::Configure(const std::vector<std::string>& w) {
    long long period = 0, misses = 3;
    for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "watch" && i + 1 < w.size() && ParseInt(w[i + 1], 10, 3600000, period)) {
            ++i;
        } else if (w[i] == "misses" && i + 1 < w.size() && ParseInt(w[i + 1], 1, 1000, misses)) {
            ++i;
        } else {
            return "usage: discovery role [watch PERIOD_MS] [misses N]";
        }
    }
    MessageSpec probe;
    probe.cls = Nms::FindClass("ats_entry");
    probe.op = NMS_OPERATION_TYPE_GET_REQUEST;
    std::string err;
    if (probe.cls == nullptr || !EncodeMessage(probe, nullptr, true, probe_, err))
        return "cannot make the probe: " + err;
    on_ = true;
    period_ = std::chrono::milliseconds(period);
    misses_ = static_cast<int>(misses);
    next_ = std::chrono::steady_clock::now() + period_;
    return "";
}

std::vector<DiscoverySend> DiscoveryRole::Answer(int16_t at, uint32_t classType,
                                                 uint32_t opType) const {
    std::vector<DiscoverySend> out;
    if (!on_ || classType != kWncVarsClass || opType != NMS_OPERATION_TYPE_NO_OPERATION ||
        (at != kDiscoveryControlMailbox && at != kDiscoveryMailbox))
        return out;
    bool handshake = at == kDiscoveryControlMailbox;
    uint16_t kind = handshake ? kDiscoveryAdd : kDiscoverySync;
    auto add = [&](bool controllers) {
        for (const DiscoveryReport& r : reports_)
            if (!r.lost && (r.type == kControllerNodeType) == controllers)
                out.push_back({r.from, r.to, DiscoveryPayload(kind, r)});
    };
    add(handshake);
    add(!handshake);
    return out;
}

bool DiscoveryRole::Heard(const MbxAddress& from, std::vector<DiscoverySend>& out) {
    if (!on_ || period_.count() == 0 || from.node != kApNodeType || from.mailbox != kApAgentMailbox)
        return false;
    DiscoveryReport* r =
        Find(static_cast<uint16_t>(kApNodeType), static_cast<uint16_t>(from.instance));
    if (r == nullptr)
        return false;
    r->unanswered = 0;
    if (r->lost) {
        r->lost = false;
        out.push_back({r->from, r->to, DiscoveryPayload(kDiscoveryAdd, *r)});
    }
    return true;
}

std::chrono::steady_clock::time_point DiscoveryRole::NextWatch() const {
    return on_ && period_.count() > 0 ? next_ : std::chrono::steady_clock::time_point::max();
}

void DiscoveryRole::Watch(std::chrono::steady_clock::time_point now,
                          std::vector<DiscoverySend>& out) {
    if (now < NextWatch())
        return;
    next_ = now + period_;
    for (DiscoveryReport& r : reports_) {
        if (r.type != static_cast<uint16_t>(kApNodeType))
            continue;
        if (!r.lost && r.unanswered >= misses_) {
            r.lost = true;
            out.push_back({r.from, r.to, DiscoveryPayload(kDiscoveryDelete, r)});
        }
        // A lost AP is asked too: its answer reports it again.
        if (r.unanswered < misses_)
            ++r.unanswered;
        out.push_back(
            {r.from, MbxAddress{kApNodeType, static_cast<int16_t>(r.id), kApAgentMailbox}, probe_});
    }
}

}  // namespace Quor::Peers

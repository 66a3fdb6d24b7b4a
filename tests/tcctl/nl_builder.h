// Building and picking apart rtnetlink messages in tests.
#pragma once

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tcctl.h"

namespace tcctl_test {

// One netlink message under construction: header, fixed part, attributes.
class NlMsg {
  public:
    NlMsg(uint16_t type, uint32_t seq, uint16_t flags = NLM_F_MULTI) {
        struct nlmsghdr h = {};
        h.nlmsg_type = type;
        h.nlmsg_seq = seq;
        h.nlmsg_flags = flags;
        Put(&h, sizeof(h));
    }
    NlMsg& Tcmsg(int ifindex, uint32_t handle, uint32_t parent, uint32_t info) {
        struct tcmsg t = {};
        t.tcm_ifindex = ifindex;
        t.tcm_handle = handle;
        t.tcm_parent = parent;
        t.tcm_info = info;
        Put(&t, sizeof(t));
        return *this;
    }
    NlMsg& Raw(const void* data, size_t len) {
        Put(data, len);
        Align();
        return *this;
    }
    NlMsg& Attr(uint16_t type, const void* data, size_t len) {
        Align();
        struct rtattr a = {(unsigned short)(len + 4), type};
        Put(&a, sizeof(a));
        Put(data, len);
        Align();
        return *this;
    }
    NlMsg& Str(uint16_t type, const std::string& s) { return Attr(type, s.c_str(), s.size() + 1); }
    NlMsg& U32(uint16_t type, uint32_t v) { return Attr(type, &v, 4); }
    NlMsg& Begin(uint16_t type) {
        Align();
        open_.push_back(b_.size());
        struct rtattr a = {4, type};
        Put(&a, sizeof(a));
        return *this;
    }
    NlMsg& End() {
        size_t at = open_.back();
        open_.pop_back();
        ((struct rtattr*)&b_[at])->rta_len = (unsigned short)(b_.size() - at);
        return *this;
    }
    // The finished message; `len` overrides nlmsg_len when not 0.
    std::vector<uint8_t> Bytes(uint32_t len = 0) const {
        std::vector<uint8_t> out = b_;
        ((struct nlmsghdr*)out.data())->nlmsg_len = len ? len : (uint32_t)out.size();
        return out;
    }

  private:
    void Put(const void* d, size_t n) {
        if (n == 0)
            return;
        const uint8_t* p = (const uint8_t*)d;
        b_.insert(b_.end(), p, p + n);
    }
    void Align() {
        while (b_.size() % 4)
            b_.push_back(0);
    }
    std::vector<uint8_t> b_;
    std::vector<size_t> open_;
};

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The attribute reached through the path of nested types in a request, or null.
inline const struct rtattr* FindAttr(const QRequest* r, std::initializer_list<int> path) {
    const char* start = (const char*)r + NLMSG_ALIGN(NLMSG_LENGTH(sizeof(struct tcmsg)));
    int len = (int)r->n.nlmsg_len - (int)(start - (const char*)r);
    const struct rtattr* found = nullptr;
    for (int type : path) {
        found = nullptr;
        for (const struct rtattr* a = (const struct rtattr*)start; RTA_OK(a, len);
             a = RTA_NEXT(a, len)) {
            if (a->rta_type == type) {
                found = a;
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        start = (const char*)RTA_DATA(found);
        len = (int)RTA_PAYLOAD(found);
    }
    return found;
}

template <typename T>
T AttrAs(const struct rtattr* a) {
    T v{};
    if (a)
        memcpy(&v, RTA_DATA(a), RTA_PAYLOAD(a) < sizeof(T) ? RTA_PAYLOAD(a) : sizeof(T));
    return v;
}

}  // namespace tcctl_test

// The reports APs send about what they hear, kept per AP node id and by the key the AP
// reports them under, within two bounds: so many per AP and so many in all.  A report past
// a bound takes the place of the one heard longest ago (of the same AP, or of all), and
// the reports given up so are counted.  Reports that no AP repeats for a number of ageing
// passes go.
#ifndef QUOR_WNC_CFGAGENT_RADIO_REPORT_STORE_H
#define QUOR_WNC_CFGAGENT_RADIO_REPORT_STORE_H

#include <stddef.h>
#include <stdint.h>

#include <map>

namespace Quor {

template <class Key, class Value>
class ReportStore {
  public:
    ReportStore(size_t perAp, size_t all) : m_PerAp(perAp), m_All(all) {}

    // Keeps value as the AP's report under key, heard now.
    void Put(uint16_t node, const Key& key, const Value& value) {
        PerNode& n = m_Nodes[node];
        auto it = n.byKey.find(key);
        if (it != n.byKey.end()) {
            Forget(n, it->second.heard);
            it->second.value = value;
        } else {
            if (n.byKey.size() >= m_PerAp)
                Drop(n, n.byAge.begin()->first);
            if (m_Heard.size() >= m_All) {
                auto oldest = m_Heard.begin();
                Drop(m_Nodes[oldest->second], oldest->first);
            }
            it = n.byKey.emplace(key, Entry{value, 0, 0}).first;
        }
        it->second.heard = ++m_Last;
        it->second.quietPasses = 0;
        n.byAge.emplace(it->second.heard, key);
        m_Heard.emplace(it->second.heard, node);
    }

    // Removes the AP's report under key; whether there was one.
    bool Erase(uint16_t node, const Key& key) {
        auto n = m_Nodes.find(node);
        if (n == m_Nodes.end())
            return false;
        auto it = n->second.byKey.find(key);
        if (it == n->second.byKey.end())
            return false;
        Remove(n, it);
        return true;
    }

    // Removes every report of the AP; whether it had any.
    bool EraseNode(uint16_t node) {
        auto n = m_Nodes.find(node);
        if (n == m_Nodes.end())
            return false;
        bool any = !n->second.byKey.empty();
        for (auto& e : n->second.byKey)
            m_Heard.erase(e.second.heard);
        m_Nodes.erase(n);
        return any;
    }

    void Clear() {
        m_Nodes.clear();
        m_Heard.clear();
    }

    const Value* Find(uint16_t node, const Key& key) const {
        auto n = m_Nodes.find(node);
        if (n == m_Nodes.end())
            return nullptr;
        auto it = n->second.byKey.find(key);
        return it == n->second.byKey.end() ? nullptr : &it->second.value;
    }

    // f(node, value) for each report, AP by AP.
    template <class F>
    void ForEach(F f) const {
        for (auto& n : m_Nodes)
            for (auto& e : n.second.byKey)
                f(n.first, e.second.value);
    }

    // One ageing pass: reports that have not been heard again for `passes` passes before
    // this one go.  How many went.
    size_t Age(uint32_t passes) {
        size_t gone = 0;
        for (auto n = m_Nodes.begin(); n != m_Nodes.end();) {
            for (auto it = n->second.byKey.begin(); it != n->second.byKey.end();) {
                if (it->second.quietPasses++ < passes) {
                    ++it;
                    continue;
                }
                m_Heard.erase(it->second.heard);
                n->second.byAge.erase(it->second.heard);
                it = n->second.byKey.erase(it);
                ++gone;
            }
            n = n->second.byKey.empty() ? m_Nodes.erase(n) : std::next(n);
        }
        return gone;
    }

    size_t Size() const { return m_Heard.size(); }
    // Reports given up past a bound since the last call.
    size_t TakeDropped() {
        size_t d = m_Dropped;
        m_Dropped = 0;
        return d;
    }

  private:
    struct Entry {
        Value value;
        uint64_t heard;
        uint32_t quietPasses;
    };
    struct PerNode {
        std::map<Key, Entry> byKey;
        std::map<uint64_t, Key> byAge;  // when each report was last heard
    };
    using Nodes = std::map<uint16_t, PerNode>;

    void Forget(PerNode& n, uint64_t heard) {
        n.byAge.erase(heard);
        m_Heard.erase(heard);
    }
    // An AP left without reports keeps its (empty) place until it goes or an ageing pass.
    void Drop(PerNode& n, uint64_t heard) {
        auto key = n.byAge.find(heard);
        if (key == n.byAge.end())
            return;
        n.byKey.erase(key->second);
        n.byAge.erase(key);
        m_Heard.erase(heard);
        ++m_Dropped;
    }
    void Remove(typename Nodes::iterator n, typename std::map<Key, Entry>::iterator it) {
        m_Heard.erase(it->second.heard);
        n->second.byAge.erase(it->second.heard);
        n->second.byKey.erase(it);
        if (n->second.byKey.empty())
            m_Nodes.erase(n);
    }

    const size_t m_PerAp;
    const size_t m_All;
    Nodes m_Nodes;
    std::map<uint64_t, uint16_t> m_Heard;  // when each report was last heard, and its AP
    uint64_t m_Last = 0;
    size_t m_Dropped = 0;
};

}  // namespace Quor

#endif

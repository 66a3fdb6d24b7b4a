// The station database's map: its records keyed by MacKey of the station's MAC, walked in
// the order of the addresses (the pages of a GET-ALL count along it), with a hash index
// beside the ordered map so that the lookups of a station, made for every statistics
// sample and every row of a statistics answer, are not a walk down the tree.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STATION_DB_MAP_H
#define QUOR_WNC_CFGAGENT_MONITOR_STATION_DB_MAP_H

#include <stdint.h>

#include <map>
#include <unordered_map>

#include "nms/nms_mib.h"

namespace Quor {

class StationDBMap {
  public:
    typedef std::map<uint64_t, _mib_station_all_t*> Ordered;
    typedef Ordered::iterator iterator;
    typedef Ordered::const_iterator const_iterator;

    iterator begin() { return m_Ordered.begin(); }
    iterator end() { return m_Ordered.end(); }
    const_iterator begin() const { return m_Ordered.begin(); }
    const_iterator end() const { return m_Ordered.end(); }
    size_t size() const { return m_Ordered.size(); }
    bool empty() const { return m_Ordered.empty(); }
    size_t count(uint64_t key) const { return m_Index.count(key); }

    iterator find(uint64_t key) {
        auto at = m_Index.find(key);
        return at == m_Index.end() ? m_Ordered.end() : at->second;
    }
    // The record slot of key, made empty (nullptr) when there was none.
    _mib_station_all_t*& operator[](uint64_t key) {
        auto [it, made] = m_Ordered.try_emplace(key, nullptr);
        if (made)
            m_Index.emplace(key, it);
        return it->second;
    }
    iterator erase(iterator it) {
        m_Index.erase(it->first);
        return m_Ordered.erase(it);
    }
    void clear() {
        m_Index.clear();
        m_Ordered.clear();
    }

  private:
    Ordered m_Ordered;
    // Ordered-map iterators stay valid until their own entry is erased.
    std::unordered_map<uint64_t, iterator> m_Index;
};

}  // namespace Quor

#endif

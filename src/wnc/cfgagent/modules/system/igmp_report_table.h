// One of the two IGMP snooping report tables (subscriptions, forwarding entries): kept
// records by key, in the order of the key's bytes (numbers least significant byte first,
// MACs in transmission order, compared as unsigned bytes), each owning its source list and
// ESS name.  At most kMaxEntries keys: a new key beyond that is refused.
//
//   struct Traits {
//       using Record = _mib_igmp_snoop_..._t;
//       static constexpr size_t kKeyBytes;
//       static void Key(const Record&, uint8_t* key);   // the key's bytes
//   };
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_IGMP_REPORT_TABLE_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_IGMP_REPORT_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <map>
#include <string>

namespace Quor {

// The bytes of n, least significant first, at out.
template <class N>
inline uint8_t* PutKeyBytes(uint8_t* out, N n) {
    for (size_t i = 0; i < sizeof(N); ++i)
        *out++ = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
    return out;
}

template <class Traits>
class IgmpReportTable {
  public:
    using Kind = Traits;
    using Record = typename Traits::Record;
    using Key = std::array<uint8_t, Traits::kKeyBytes>;
    static constexpr size_t kMaxEntries = 16384;

    // A kept record; its text fields point into source and essName (or are null).
    struct Entry {
        Record rec;
        std::string source, essName;
        bool hasSource = false, hasEssName = false;
        void Bind() {
            rec.m_SourceList = hasSource ? source.c_str() : nullptr;
            rec.m_EssName = hasEssName ? essName.c_str() : nullptr;
        }
    };

    enum class Stored { kStored, kRefused, kRefusedAgain };

    // Creates or replaces the entry of rec's key with rec, its own copy of the source list
    // and essName (null: none).  A new key in a full table is refused: kRefused the first
    // time since the table last had room, kRefusedAgain after.
    Stored Store(const Record& rec, const char* essName) {
        Key key = KeyOf(rec);
        auto it = m_Entries.find(key);
        if (it == m_Entries.end()) {
            if (m_Entries.size() >= kMaxEntries) {
                bool again = m_Refusing;
                m_Refusing = true;
                return again ? Stored::kRefusedAgain : Stored::kRefused;
            }
            it = m_Entries.emplace(key, Entry()).first;
        }
        Entry& e = it->second;
        e.rec = rec;
        e.hasSource = rec.m_SourceList != nullptr && rec.m_SourceList[0] != '\0';
        e.source = e.hasSource ? rec.m_SourceList : "";
        e.hasEssName = essName != nullptr;
        e.essName = e.hasEssName ? essName : "";
        e.Bind();
        return Stored::kStored;
    }
    // True when rec's key was kept and is gone now.
    bool Remove(const Record& rec) {
        if (m_Entries.erase(KeyOf(rec)) == 0)
            return false;
        m_Refusing = false;
        return true;
    }
    void Clear() {
        m_Entries.clear();
        m_Refusing = false;
    }
    size_t Size() const { return m_Entries.size(); }
    std::map<Key, Entry>& Entries() { return m_Entries; }

    static Key KeyOf(const Record& rec) {
        Key key{};
        Traits::Key(rec, key.data());
        return key;
    }

  private:
    std::map<Key, Entry> m_Entries;
    bool m_Refusing = false;  // a new key was refused since the table last had room
};

}  // namespace Quor

#endif

// The WPA pre-shared keys derived from the security profiles' pass phrases, kept per
// profile by (pass phrase, SSID): a derivation takes 4,096 HMAC rounds, and every ESS
// notification and GET asks for the key again.  A profile's keys are dropped when its PSK
// changes or the profile goes; the table is emptied when it would hold more than
// kMaxEntries keys.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_PSK_CACHE_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_PSK_CACHE_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Quor {

class PskCache {
  public:
    static constexpr size_t kKeyLength = 32;
    static constexpr size_t kMaxEntries = 1024;
    using Key = std::array<uint8_t, kKeyLength>;

    // The key kept for the profile's pass phrase and SSID into key; false when none.
    bool Find(const std::string& profile, const std::string& passphrase, const std::string& ssid,
              Key& key) {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto p = m_Keys.find(profile);
        if (p == m_Keys.end())
            return false;
        auto k = p->second.find({passphrase, ssid});
        if (k == p->second.end())
            return false;
        key = k->second;
        return true;
    }
    void Put(const std::string& profile, const std::string& passphrase, const std::string& ssid,
             const Key& key) {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Count >= kMaxEntries) {
            m_Keys.clear();
            m_Count = 0;
        }
        if (m_Keys[profile].insert_or_assign({passphrase, ssid}, key).second)
            ++m_Count;
    }
    // Forgets every key of the profile.
    void Drop(const std::string& profile) {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto p = m_Keys.find(profile);
        if (p == m_Keys.end())
            return;
        m_Count -= p->second.size();
        m_Keys.erase(p);
    }
    size_t Size() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Count;
    }

  private:
    std::mutex m_Lock;
    std::map<std::string, std::map<std::pair<std::string, std::string>, Key>> m_Keys;
    size_t m_Count = 0;
};

}  // namespace Quor

#endif

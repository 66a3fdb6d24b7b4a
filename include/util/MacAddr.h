/*
 * Hardware addresses and the ordered-map keys built from them.
 *
 * MacAddress is a 6-byte station or AP address; MacBssKey (station, BSSID) and
 * MacBssEssKey (station, BSSID, ESS name) are keys of the agent's station and
 * AP-report maps.  All three are plain values: copying is a byte copy.
 */
#ifndef QUOR_UTIL_MACADDR_H
#define QUOR_UTIL_MACADDR_H

#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace Quor {

class MacAddress {
  public:
    static constexpr int kLen = 6;

    MacAddress();
    MacAddress(const unsigned char* addr);  // NOLINT: converts like the raw bytes it wraps
    MacAddress(const signed char* addr);    // NOLINT
    explicit MacAddress(uint16_t number);
    MacAddress(const MacAddress& other);
    MacAddress& operator=(const MacAddress& other) = default;
    ~MacAddress() = default;

    // The six stored bytes (not a text).
    unsigned char* GetMacStr() { return m_Addr; }
    const unsigned char* GetMacStr() const { return m_Addr; }

    friend bool operator==(const MacAddress& a, const MacAddress& b);
    // Byte order, so that the address can key an ordered map.
    friend bool operator<(const MacAddress& a, const MacAddress& b);
    // Text form 02:1a:00:7f:ff:01; the stream is left in decimal.
    friend std::ostream& operator<<(std::ostream& os, const MacAddress& mac);

    unsigned char m_Addr[kLen];
};

// The address as a number whose order is the order of its bytes: a map key compared in one
// instruction rather than by a byte comparison.
inline uint64_t MacKey(const unsigned char* addr) {
    if constexpr (std::endian::native == std::endian::little) {
        // Two loads and two byte swaps rather than a chain of six shifts.
        uint32_t high;
        uint16_t low;
        std::memcpy(&high, addr, sizeof high);
        std::memcpy(&low, addr + sizeof high, sizeof low);
        return uint64_t{__builtin_bswap32(high)} << 16 | __builtin_bswap16(low);
    } else {
        uint64_t key = 0;
        for (int i = 0; i < MacAddress::kLen; ++i)
            key = key << 8 | addr[i];
        return key;
    }
}

class MacBssKey {
  public:
    MacBssKey(const unsigned char* mac, const unsigned char* bss);
    MacBssKey(const MacBssKey& other);
    MacBssKey& operator=(const MacBssKey& other) = default;
    ~MacBssKey() = default;

    bool operator<(const MacBssKey& other) const;

    unsigned char m_Mac[MacAddress::kLen];
    unsigned char m_Bss[MacAddress::kLen];
};

class MacBssEssKey {
  public:
    static constexpr int kEssLen = 34;

    MacBssEssKey(const unsigned char* mac, const unsigned char* bss, const char* ess);
    MacBssEssKey(const MacBssEssKey& other);
    MacBssEssKey& operator=(const MacBssEssKey& other) = default;
    ~MacBssEssKey() = default;

    bool operator<(const MacBssEssKey& other) const;
    bool operator>(const MacBssEssKey& other) const;

    unsigned char m_Mac[MacAddress::kLen];
    unsigned char m_Bss[MacAddress::kLen];
    char m_Ess[kEssLen];  // NUL-terminated when shorter than kEssLen

  private:
    int Compare(const MacBssEssKey& other) const;
};

}  // namespace Quor

#endif

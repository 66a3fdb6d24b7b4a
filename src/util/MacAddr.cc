#include "util/MacAddr.h"

#include <cstring>
#include <iomanip>

namespace Quor {

namespace {

// Copies at most len characters of a name; the rest of dst stays zero.
void CopyName(char* dst, const char* src, size_t len) {
    memset(dst, 0, len);
    if (src)
        memcpy(dst, src, strnlen(src, len));
}

void CopyAddr(unsigned char* dst, const void* src) {
    if (src) {
        memcpy(dst, src, MacAddress::kLen);
    } else {
        memset(dst, 0, MacAddress::kLen);
    }
}

}  // namespace

MacAddress::MacAddress() {
    memset(m_Addr, 0, sizeof m_Addr);
}

MacAddress::MacAddress(const unsigned char* addr) {
    CopyAddr(m_Addr, addr);
}

MacAddress::MacAddress(const signed char* addr) {
    CopyAddr(m_Addr, addr);
}

MacAddress::MacAddress(uint16_t number) {
    memset(m_Addr, 0, sizeof m_Addr);
    memcpy(m_Addr, &number, sizeof number);
}

MacAddress::MacAddress(const MacAddress& other) {
    memcpy(m_Addr, other.m_Addr, sizeof m_Addr);
}

bool operator==(const MacAddress& a, const MacAddress& b) {
    return memcmp(a.m_Addr, b.m_Addr, MacAddress::kLen) == 0;
}

bool operator<(const MacAddress& a, const MacAddress& b) {
    return memcmp(a.m_Addr, b.m_Addr, MacAddress::kLen) < 0;
}

std::ostream& operator<<(std::ostream& os, const MacAddress& mac) {
    const char fill = os.fill('0');
    os << std::hex << std::nouppercase;
    for (int i = 0; i < MacAddress::kLen; i++) {
        if (i)
            os << ':';
        os << std::setw(2) << static_cast<unsigned>(mac.m_Addr[i]);
    }
    os.fill(fill);
    return os << std::dec;
}

MacBssKey::MacBssKey(const unsigned char* mac, const unsigned char* bss) {
    CopyAddr(m_Mac, mac);
    CopyAddr(m_Bss, bss);
}

MacBssKey::MacBssKey(const MacBssKey& other) : MacBssKey(other.m_Mac, other.m_Bss) {}

bool MacBssKey::operator<(const MacBssKey& other) const {
    int c = memcmp(m_Mac, other.m_Mac, sizeof m_Mac);
    if (c != 0)
        return c < 0;
    return memcmp(m_Bss, other.m_Bss, sizeof m_Bss) < 0;
}

MacBssEssKey::MacBssEssKey(const unsigned char* mac, const unsigned char* bss, const char* ess) {
    CopyAddr(m_Mac, mac);
    CopyAddr(m_Bss, bss);
    CopyName(m_Ess, ess, sizeof m_Ess);
}

MacBssEssKey::MacBssEssKey(const MacBssEssKey& other) {
    memcpy(m_Mac, other.m_Mac, sizeof m_Mac);
    memcpy(m_Bss, other.m_Bss, sizeof m_Bss);
    CopyName(m_Ess, other.m_Ess, sizeof m_Ess);
}

int MacBssEssKey::Compare(const MacBssEssKey& other) const {
    int c = memcmp(m_Mac, other.m_Mac, sizeof m_Mac);
    if (c == 0)
        c = memcmp(m_Bss, other.m_Bss, sizeof m_Bss);
    // The name may fill all 34 characters without a terminator.
    if (c == 0)
        c = strncmp(m_Ess, other.m_Ess, sizeof m_Ess);
    return c;
}

bool MacBssEssKey::operator<(const MacBssEssKey& other) const {
    return Compare(other) < 0;
}

bool MacBssEssKey::operator>(const MacBssEssKey& other) const {
    return Compare(other) > 0;
}

}  // namespace Quor

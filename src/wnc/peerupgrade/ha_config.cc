// Reading ha.cf and rkiv.cf, writing rkiv.cf.
#include "ha_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "util/atomic_file.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {

int g_debug = 0;

namespace {

constexpr size_t kMaxLine = 127;
constexpr size_t kMaxFirstWord = 30;
constexpr size_t kMaxSecondWord = 20;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next blank-separated word of line from at, at most max characters of it kept.
std::string Word(const std::string& line, size_t& at, size_t max) {
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    size_t start = at;
    while (at < line.size() && !IsBlank(line[at]))
        ++at;
    return line.substr(start, std::min(at - start, max));
}

}  // namespace

void Debug(const char* format, ...) {
    if (g_debug == 0)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

void ReadDebugFlag() {
    std::string value;
    g_debug = ReadHaConfig(kHaConfigPath, kHaConfigParamDebug, &value) == 0
                  ? static_cast<int>(strtol(value.c_str(), nullptr, 10))
                  : 0;
}

int ReadHaConfig(const char* sysPath, const char* key, std::string* value) {
    std::ifstream in(QuorPath(sysPath));
    if (!in) {
        Debug("ha.cf not found !!\n");
        return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kMaxLine)
            line.resize(kMaxLine);
        size_t end = line.find_first_of("#\r\n");
        if (end != std::string::npos)
            line.resize(end);
        size_t at = 0;
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        size_t keyEnd = at;
        while (keyEnd < line.size() && !IsBlank(line[keyEnd]))
            ++keyEnd;
        if (keyEnd == at || line.compare(at, keyEnd - at, key) != 0 || keyEnd - at != strlen(key))
            continue;
        at = keyEnd;
        while (at < line.size() && strchr(", \t\n\r\f", line[at]) != nullptr)
            ++at;
        std::string first = Word(line, at, kMaxFirstWord);
        std::string second = Word(line, at, kMaxSecondWord);
        *value = second.empty() ? first : second;
        return 0;
    }
    return 1;
}

int WriteHaConfig(const char* sysPath, const std::string& text) {
    if (!WriteFileAtomic(QuorPath(sysPath), text, 0644)) {
        fprintf(stderr, "%s not found for writing !!\n", sysPath);
        return 1;
    }
    return 0;
}

bool RemoteKivGetPort(const char* key, uint16_t* port) {
    std::string value;
    if (ReadHaConfig(kHaConfigPath, key, &value) != 0) {
        *port = kDefaultRemoteKivPort;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    long n = strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > 65535)
        return false;
    *port = static_cast<uint16_t>(n);
    return true;
}

bool RemoteKivPeerAddress(in_addr* peer) {
    std::string value;
    if (ReadHaConfig(kHaConfigPath, kHaConfigParamUcast, &value) != 0)
        return false;
    if (inet_pton(AF_INET, value.c_str(), peer) != 1)
        return false;
    return peer->s_addr != htonl(INADDR_ANY);
}

}  // namespace Quor::PeerUpgrade

// The PROXY line and the rewritten header block (see frontend_proxy.h).
#include "frontend_proxy.h"

#include <strings.h>

#include <cstdio>

namespace Quor::Frontend {

void FindHeadEnds(const std::string& in, size_t& proxyEnd, size_t& headEnd) {
    if (proxyEnd == std::string::npos)
        proxyEnd = in.find("\r\n");
    if (proxyEnd != std::string::npos)
        headEnd = in.find("\r\n\r\n", proxyEnd + 2);
}

bool ParseProxy(const std::string& line, std::string& station, std::string& local) {
    char proto[8], src[64], dst[64];
    unsigned sport = 0, dport = 0;
    if (sscanf(line.c_str(), "PROXY %7s %63s %63s %u %u", proto, src, dst, &sport, &dport) != 5)
        return false;
    station = std::string(src) + ":" + std::to_string(sport);
    local = std::string(dst) + ":" + std::to_string(dport);
    return true;
}

std::string RewriteHead(const std::string& in, size_t proxyEnd, size_t headEnd,
                        const std::string& station, const std::string& local) {
    if (headEnd == std::string::npos)
        return "";
    std::string rest = in.substr(proxyEnd + 2);
    std::string out;
    size_t lineEnd = rest.find("\r\n");
    if (lineEnd != std::string::npos) {
        size_t blockEnd = headEnd - (proxyEnd + 2);
        out = rest.substr(0, lineEnd + 2) + "Station: " + station + "\r\nLocalAddr: " + local +
              "\r\n";
        size_t at = lineEnd + 2;
        while (at < blockEnd) {
            size_t e = rest.find("\r\n", at);
            std::string line = rest.substr(at, e - at);
            if (strncasecmp(line.c_str(), "station:", 8) != 0 &&
                strncasecmp(line.c_str(), "localaddr:", 10) != 0)
                out += line + "\r\n";
            at = e + 2;
        }
        out += rest.substr(blockEnd + 2);
    } else {
        out = rest;
    }
    return out;
}

}  // namespace Quor::Frontend

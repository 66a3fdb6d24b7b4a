// Fuzz target: the bytes nginx hands the front end's filter (the PROXY line, then the
// client's request), read as the filter reads them.  Whatever the client sent, the header
// block the server reads carries one Station and one LocalAddr line: the filter's own, and
// an incomplete block passes nothing.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend_proxy.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t proxyEnd = std::string::npos, headEnd = std::string::npos;
    Quor::Frontend::FindHeadEnds(in, proxyEnd, headEnd);
    std::string station, local;
    if (proxyEnd == std::string::npos ||
        !Quor::Frontend::ParseProxy(in.substr(0, proxyEnd), station, local))
        return 0;
    std::string out = Quor::Frontend::RewriteHead(in, proxyEnd, headEnd, station, local);
    // Before the block is complete nothing goes on: not the client's own lines either.
    Check(headEnd != std::string::npos || out.empty());
    if (headEnd == std::string::npos)
        return 0;
    // The server's view: the block up to the first empty line, lines after the first.
    size_t block = out.find("\r\n\r\n");
    Check(block != std::string::npos);
    int stations = 0, locals = 0;
    for (size_t at = out.find("\r\n") + 2; at < block + 2;) {
        size_t e = out.find("\r\n", at);
        std::string line = out.substr(at, e - at);
        if (strncasecmp(line.c_str(), "station:", 8) == 0) {
            Check(line == "Station: " + station);
            ++stations;
        } else if (strncasecmp(line.c_str(), "localaddr:", 10) == 0) {
            Check(line == "LocalAddr: " + local);
            ++locals;
        }
        at = e + 2;
    }
    Check(stations == 1 && locals == 1);
    return 0;
}

// Small steps the page handlers share: a value for the page's parameters, the profiling
// trace, the error line of a failed step, a rendering into a string.
#include <string>

#include "ws_server.h"

namespace Quor::Ws {

bool SetPageValue(ServerThread* st, const char* name, const std::string& value) {
    return st->lh != nullptr && lhInsert(st->lh, "default", name, value.c_str()) != 0;
}

void ProfileLine(const char* what, const char* name) {
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== %s %s.", what, name);
}

int FailWith(const char* op, int code) {
    WS_ERROR("%s: error=%d.", op, code);
    return 0;
}

bool RenderToString(ServerThread* st, CGI_T* cgi, const RenderParams& p, const char* sheet,
                    const char* text, std::string& out) {
    std::string buf(kPageBlock, '\0');
    st->xmlbuf = buf.data();
    st->xmlbuflen = static_cast<int>(buf.size());
    int r = applyXSLT(st, cgi, p, sheet, nullptr, text);
    st->xmlbuf = nullptr;
    st->xmlbuflen = 0;
    if (r < 1)
        return false;
    out.assign(buf.c_str());
    return true;
}

}  // namespace Quor::Ws

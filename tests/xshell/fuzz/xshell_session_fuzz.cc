// Fuzz target: a client's bytes to the XML CLI, fed in chunks to one session's parser as
// the session loop feeds them, with the request builder of the platform library making
// the requests of every closed transaction.  The sender here takes the place of the
// mailbox: it reads each request back as the agent would and drops it.  The first byte
// gives the chunk size; the rest is the session text.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "XShellParser.h"
#include "XShellSender.h"
#include "nms/nms_msg_io.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

class FuzzSession : public XShellParser {
  public:
    int Open() override { return 0; }
    int Close() override { return 0; }
    ssize_t Read(char*, size_t, size_t* length) override {
        *length = 0;
        return 0;
    }
    void Write(const char*, size_t length) override { m_written += length; }
    int GetFd() override { return -1; }
    void EndWithError(const std::string& error) override { m_ended = error; }

    size_t m_written = 0;
    std::string m_ended;
};

}  // namespace

XShellSender::~XShellSender() = default;
bool XShellSender::Start() {
    return true;
}
void XShellSender::Wake() {}
bool XShellSender::Closed(int16_t) {
    return false;
}
void XShellSender::Send(int16_t, std::unique_ptr<Quor::UcommMailBoxMsg> message) {
    uint32_t length = message->GetDataLen();
    Check(length <= sizeof(_nms_buffer_t));
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, message->GetMsgPtr(), length);
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    void* handle = dlopen(QPAPI_LIBRARY, RTLD_NOW);
    const char* missing = nullptr;
    auto init = handle ? reinterpret_cast<void (*)()>(dlsym(handle, "XShellQpapiInit")) : nullptr;
    if (init == nullptr || !XShellParser::BindLibrary(handle, &missing)) {
        fprintf(stderr, "%s: %s\n", QPAPI_LIBRARY, handle ? "no entry points" : dlerror());
        exit(1);
    }
    xmlInitParser();
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    init();
    static XShellSender sender(nullptr);
    XShellParser::m_sender = &sender;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    size_t chunk = 1 + data[0] % 64u * 16u;
    FuzzSession session;
    const char* text = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    while (left > 0 && session.GetState() != XS_ERROR && session.GetState() != XS_ENDED) {
        size_t n = left < chunk ? left : chunk;
        if (session.Feed(text, n) != 0)
            break;
        text += n;
        left -= n;
    }
    // A session the grammar ends says why.
    Check(session.GetState() != XS_ERROR || !session.GetError().empty());
    return 0;
}

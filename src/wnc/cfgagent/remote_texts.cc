#include "remote_texts.h"

#include <string.h>

#include <vector>

#include "WncCmBase.h"
#include "nms/nms_registry.h"

namespace Quor {

namespace {

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

}  // namespace

void ReplaceControls(std::string& text) {
    for (char& c : text)
        if (IsControl(c))
            c = '?';
}

void ReplaceControlsInRemoteTexts(UcommMailBox* box, NmsMailboxMsg& m) {
    int16_t node = m.GetRemoteNodeType(), instance = m.GetRemoteNodeInstance();
    if ((node == 0 && instance == 0) || box == nullptr || box->IsLocalSender(node, instance))
        return;
    char* payload = m.GetPayload();
    uint32_t length = m.GetPayloadLen();
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    if (payload == nullptr || !ReadMessageHeader(payload, length, buf, hdr))
        return;
    // The buffer holds the payload's bytes at the same places: a text read from it names
    // the payload's text by its offset.
    const char* base = reinterpret_cast<const char*>(buf.m_Data);
    auto clean = [&](const char* text) {
        if (text == nullptr || text < base || text >= base + length)
            return;
        for (char* c = payload + (text - base); c < payload + length && *c != 0; ++c)
            if (IsControl(*c))
                *c = '?';
    };
    clean(hdr.pm_ErrorDescr);
    const Nms::ClassInfo* cls = Nms::FindClass(static_cast<uint32_t>(hdr.m_Id.m_ClassType));
    if (cls == nullptr || cls->read == nullptr)
        return;
    std::vector<unsigned char> rec(cls->recordSize);
    for (uint32_t i = 0; i < hdr.m_NumOfRecords && buf.m_OutPos < buf.m_Size; ++i) {
        memset(rec.data(), 0, rec.size());
        cls->read(&buf, rec.data());
        if (NmsBufOverrun(buf))
            return;
        for (const Nms::FieldInfo& f : cls->Fields())
            if (f.kind == Nms::FieldKind::Text)
                clean(Nms::GetText(f, rec.data()));
    }
}

}  // namespace Quor

// Field values as text for nmsmsg.
#include "field_text.h"
#include "op_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace Quor::NmsMsg {

namespace {

using Nms::FieldInfo;
using Nms::FieldKind;

std::string JsonString(const char* text, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            s += b;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s + "\"";
}

std::string JsonText(const char* text) {
    return text == nullptr ? "null" : JsonString(text, std::strlen(text));
}

}  // namespace

std::string HeaderJson(const _nms_message_header_t& h) {
    char b[1024];
    std::snprintf(
        b, sizeof b,
        "{\"SessionId\": %u, \"TransactionId\": %u, \"OperationType\": %u, \"Operation\": "
        "\"%s\", \"OpStatus\": %u, \"Status\": \"%s\", \"MoreFlag\": %u, "
        "\"TransactionState\": %d, \"Version\": %u, \"PlatformType\": %d, "
        "\"PlatformNumber\": %u, \"ClassType\": %u, \"Class\": \"%s\", \"InstanceId\": %u, "
        "\"GetNextHandle\": %u, \"NumOfRecords\": %u, \"ErrorDescr\": ",
        h.m_SessionId, h.m_TransactionId, static_cast<unsigned>(h.m_OperationType),
        ToString(h.m_OperationType), static_cast<unsigned>(h.m_OpStatus), StatusText(h.m_OpStatus),
        h.m_MoreFlag, h.m_TransactionState, h.m_Version, h.m_Id.m_PlatformType,
        h.m_Id.m_PlatformNumber, static_cast<unsigned>(h.m_Id.m_ClassType),
        ToString(h.m_Id.m_ClassType), h.m_Id.m_InstanceId, h.m_GetNextHandle, h.m_NumOfRecords);
    std::string s = b;
    s += JsonText(h.pm_ErrorDescr);
    std::snprintf(b, sizeof b,
                  ", \"HeaderSize\": %u, \"StartRecord\": %u, \"EndRecord\": %u, "
                  "\"TotalRecords\": %u}",
                  h.m_HeaderSize, h.m_StartRecord, h.m_EndRecord, h.m_TotalRecords);
    return s + b;
}

std::string RecordJson(const Nms::ClassInfo& cls, const void* rec) {
    uint64_t mask;
    std::memcpy(&mask, rec, sizeof mask);
    std::string s = "{\"FieldMask\": " + std::to_string(mask);
    for (const FieldInfo& f : cls.Fields()) {
        s += ", \"";
        s += f.shortName;
        s += "\": ";
        switch (f.kind) {
            case FieldKind::Text:
                s += JsonText(Nms::GetText(f, rec));
                break;
            case FieldKind::Chars: {
                std::string text = Nms::FieldValueText(f, rec);
                s += JsonString(text.data(), text.size());
                break;
            }
            case FieldKind::Bytes:
            case FieldKind::ByteArray:
            case FieldKind::Mac:
            case FieldKind::Ipv6:
            case FieldKind::IpAddress:
                s += "\"" + Nms::FieldValueText(f, rec) + "\"";
                break;
            default:
                s += Nms::FieldValueText(f, rec);
        }
    }
    return s + "}";
}

}  // namespace Quor::NmsMsg

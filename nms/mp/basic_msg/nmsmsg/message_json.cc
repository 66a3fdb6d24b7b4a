// Received management messages as JSON.
#include "message_json.h"

#include <cstdio>
#include <vector>

#include "field_text.h"
#include "nms/nms_mib.h"
#include "nms/nms_registry.h"

namespace Quor::NmsMsg {

bool IsManagementMessage(const uint8_t* data, size_t length) {
    uint16_t version = nms_msg_hdr_peek_version(data, static_cast<uint32_t>(length));
    bool current = version == NMS_MSG_HDR_VERSION && length >= NMS_MSG_HDR_SIZE;
    bool old =
        version >= 1 && version < NMS_MSG_HDR_FIRST_NEW_VERSION && length >= NMS_MSG_OLD_HDR_SIZE;
    if (!current && !old) {
        return false;
    }
    // The class type sits in the object name, bytes 22 to 25, little-endian like the rest.
    uint32_t cls =
        data[22] | data[23] << 8 | data[24] << 16 | static_cast<uint32_t>(data[25]) << 24;
    return cls == NMS_CLASS_TYPE_NO_ENTRY || Nms::FindClass(cls) != nullptr;
}

std::string RecordsJson(_nms_buffer_t* buf, const _nms_message_header_t& hdr,
                        const Nms::ClassInfo& cls) {
    std::string out = "[";
    std::vector<uint8_t> rec(cls.recordSize);
    bool truncated = false;
    for (uint32_t n = 0; n < hdr.m_NumOfRecords; ++n) {
        if (NmsBufRemains(buf) == 0) {
            truncated = true;
            break;
        }
        cls.read(buf, rec.data());
        out += (n ? ", " : "") + RecordJson(cls, rec.data());
    }
    truncated |= NmsBufPos(buf) > NmsBufSize(buf);
    out += "]";
    if (truncated) {
        out += ", \"truncated\": true";
    }
    if (NmsBufRemains(buf) > 0) {
        out += ", \"trailing\": " + std::to_string(NmsBufRemains(buf));
    }
    return out;
}

std::string MessageJsonMembers(const uint8_t* data, size_t length) {
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(
        &buf, data, static_cast<uint32_t>(length > NMS_BUFFER_SIZE ? NMS_BUFFER_SIZE : length));
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
    std::string out = "\"header\": " + HeaderJson(hdr) + ", \"records\": ";
    const Nms::ClassInfo* cls = Nms::FindClass(static_cast<uint32_t>(hdr.m_Id.m_ClassType));
    if (cls == nullptr) {
        return out + "[]" + (hdr.m_NumOfRecords ? ", \"error\": \"unknown class\"" : "");
    }
    return out + RecordsJson(&buf, hdr, *cls);
}

std::string HexText(const uint8_t* data, size_t length) {
    std::string s;
    s.reserve(length * 2);
    char b[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(b, sizeof b, "%02x", data[i]);
        s += b;
    }
    return s;
}

}  // namespace Quor::NmsMsg

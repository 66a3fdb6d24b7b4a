// Fuzz target: a message header and then records, read by the class the header names and
// by every class from the start of the data.  Whatever the input, readers stay within the
// data and hand out terminated texts; a record read back matches itself and writes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nms/nms_mib.h"
#include "nms/nms_registry.h"

namespace {

using Quor::Nms::ClassInfo;

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

void Exercise(const ClassInfo& cls, _nms_buffer_t* in, int maxRecords) {
    // Records are at most a few kilobytes; scratch space is kept between inputs.
    static std::vector<uint8_t> rec(8192), copy(8192), target(8192);
    Check(cls.recordSize <= rec.size());
    for (int i = 0; i < maxRecords && NmsBufRemains(in) > 0; ++i) {
        cls.read(in, rec.data());
        uint64_t all = ~uint64_t{0};
        std::memcpy(copy.data(), rec.data(), cls.recordSize);
        std::memcpy(copy.data(), &all, sizeof all);
        Check(cls.match(rec.data(), copy.data()) == 1);
        std::memset(target.data(), 0, cls.recordSize);
        cls.update(copy.data(), target.data());
        Check(cls.match(target.data(), copy.data()) == 1);
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        cls.write(&out, rec.data());
        Check(NmsBufSize(&out) <= NMS_BUFFER_SIZE);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static _nms_buffer_t in;
    NmsBufInitCopyForReading(&in, data, static_cast<uint32_t>(size));
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&in, &hdr);
    if (hdr.pm_ErrorDescr != nullptr) {
        Check(std::strlen(hdr.pm_ErrorDescr) < NMS_BUFFER_SIZE);
    }
    auto classes = Quor::Nms::Classes();
    const ClassInfo* cls = Quor::Nms::FindClass(static_cast<uint32_t>(hdr.m_Id.m_ClassType));
    if (cls == nullptr) {
        cls = &classes[static_cast<uint32_t>(hdr.m_Id.m_ClassType) % classes.size()];
    }
    Exercise(*cls, &in, 16);

    NmsBufSetPos(&in, 0);
    _nms_old_message_header_t old;
    nms_old_msg_hdr_read(&in, &old);
    uint16_t length;
    NmsBufReadStringWithLength(&in, &length);
    NmsBufReadByteArray(&in);

    for (const ClassInfo& c : classes) {
        NmsBufSetPos(&in, 0);
        Exercise(c, &in, 1);
    }
    return 0;
}

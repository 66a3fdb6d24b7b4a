// AP ids in requests: the classes whose record carries an AP id in a 32-bit field, and
// the check that the id a request gives fits the agent's 16-bit AP ids.
#include "ap_id_keys.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "WncCmBase.h"
#include "nms/nms_registry.h"

namespace Quor {

namespace {

struct ApIdField {
    uint32_t classType;
    const char* field;
};

// Classes keyed by AP id in a 32-bit field; the 16-bit ones cannot hold a larger id.
constexpr ApIdField kApIdFields[] = {
    {NMS_CLASS_TYPE_ATS_ENTRY, "NodeId"},       {NMS_CLASS_TYPE_IF_802_11_ENTRY, "IfNodeId"},
    {NMS_CLASS_TYPE_IF_802_11_STATS, "NodeId"}, {NMS_CLASS_TYPE_RF6_DIAG_STATS, "NodeId"},
    {NMS_CLASS_TYPE_RN30_DIAG_STATS, "NodeId"}, {NMS_CLASS_TYPE_TOPO_ATS, "NodeId"},
};

constexpr int64_t kLargestApId = 0xFFFF;

}  // namespace

bool ApIdsFit(const _nms_message_header_t& hdr, const _nms_buffer_t& buf) {
    if (AnswerOperation(hdr.m_OperationType) < 0 || hdr.m_NumOfRecords == 0)
        return true;
    for (const ApIdField& key : kApIdFields) {
        if (key.classType != static_cast<uint32_t>(hdr.m_Id.m_ClassType))
            continue;
        const Nms::ClassInfo* cls = Nms::FindClass(key.classType);
        const Nms::FieldInfo* f = cls ? Nms::FindField(*cls, key.field) : nullptr;
        if (f == nullptr)
            return true;
        // The record is read from a copy of the buffer: the module reads it again.
        _nms_buffer_t copy = buf;
        std::vector<uint8_t> rec(cls->recordSize);
        cls->read(&copy, rec.data());
        if (NmsBufOverrun(copy))
            return true;
        uint64_t mask;
        std::memcpy(&mask, rec.data(), sizeof mask);
        return (mask & f->mask) == 0 || Nms::GetInteger(*f, rec.data()) <= kLargestApId;
    }
    return true;
}

}  // namespace Quor

/* Reading each record of a reply. */
#include "ClidRecords.h"

#include <string.h>

#include <memory>

#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"

void ClidEachRecordImpl(const ClidReplyMsg* reply, void* record, void (*each)(void* arg),
                        void* arg) {
    const Quor::Nms::ClassInfo* cls = Quor::Nms::FindClass(reply->GetClassType());
    uint32_t count = reply->GetHeader().m_NumOfRecords;
    if (!cls || !record || count == 0)
        return;
    const std::string& bytes = reply->Bytes();
    auto buf = std::make_unique<_nms_buffer_t>();
    NmsBufInitCopyForReading(buf.get(), bytes.data(), uint32_t(bytes.size()));
    _nms_message_header_t hdr;
    nms_msg_hdr_read(buf.get(), &hdr);
    for (uint32_t i = 0; i < count; i++) {
        memset(record, 0, cls->recordSize);
        cls->read(buf.get(), record);
        each(arg);
    }
}

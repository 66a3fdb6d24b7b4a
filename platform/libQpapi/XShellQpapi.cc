/*
 * libQpapi: the XML CLI's platform library, on the codec's class registry.  A Table or
 * Form names a class by its record name; its request is one record of that class, whose
 * fields the "_set" entry points fill from their texts through the registry's parser.
 * Answers are printed with the registry's XML record writer.
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <new>
#include <string>

#include "XShellQpapi.h"
#include "cfg_class_mailbox.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_mib.h"
#include "nms/nms_registry.h"
#include "qpapi_generic.h"

namespace {

using Quor::Nms::ClassInfo;
using Quor::Nms::FieldInfo;

// Texts of a request live in its own block, so that freeing the block frees them.
constexpr size_t kTextArena = NMS_BUFFER_SIZE;

// One request of a set, made with malloc: the header first, as the daemon expects.
struct QpapiRequest {
    _nms_message_header_t hdr;
    uint32_t textUsed;
    char texts[kTextArena];
    alignas(8) uint8_t record[];
};

QpapiRequest* NewRequest(const ClassInfo& cls) {
    void* block = calloc(1, sizeof(QpapiRequest) + cls.recordSize);
    return static_cast<QpapiRequest*>(block);
}

bool IsGetNextClass(uint32_t cls) {
    return cls == NMS_CLASS_TYPE_AP_ASSIGNED || cls == NMS_CLASS_TYPE_AP_DISCOVERED ||
           cls == NMS_CLASS_TYPE_AP_SIBLING;
}

// A handle of all ones: the agent has no more records for a get-next walk.
constexpr uint32_t kNoMoreHandle = 0xFFFFFFFFu;

}  // namespace

int QpapiCreate(uint32_t classType, XShellRequestSet* set, int32_t opType, uint16_t session,
                uint16_t transaction, uint16_t startRecord, uint16_t endRecord, int32_t batch) {
    const ClassInfo* cls = Quor::Nms::FindClass(classType);
    if (cls == nullptr || set == nullptr)
        return -1;
    QpapiRequest* req = NewRequest(*cls);
    if (req == nullptr)
        return -1;
    _nms_message_header_t& h = req->hdr;
    h.m_SessionId = session;
    h.m_TransactionId = transaction;
    h.m_OperationType = static_cast<_NmsOperationType_t>(opType);
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_Id.m_PlatformType = 1;
    h.m_Id.m_PlatformNumber = 1;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(classType);
    h.m_NumOfRecords = 1;
    h.m_StartRecord = startRecord;
    h.m_EndRecord = endRecord;
    (void)batch;  // the agent has no batch mode to pass it to
    XShellRequest entry(req, classType);
    set->m_byName[cls->recordName] = entry;
    set->m_byOrder.emplace(static_cast<int32_t>(set->m_byOrder.size()), entry);
    return 0;
}

int QpapiSet(uint32_t classType, uint32_t fieldIndex, const char* text, XShellRequestSet* set) {
    const ClassInfo* cls = Quor::Nms::FindClass(classType);
    if (cls == nullptr || set == nullptr || text == nullptr || fieldIndex >= cls->fieldCount)
        return -1;
    auto* req = static_cast<QpapiRequest*>(set->GetRequestByName(cls->recordName).m_message);
    if (req == nullptr)
        return -1;
    const FieldInfo& f = cls->fields[fieldIndex];
    std::deque<std::string> texts;
    std::string error = Quor::Nms::ParseField(f, req->record, text, texts);
    if (!error.empty())
        return -1;
    if (f.kind == Quor::Nms::FieldKind::Text) {
        size_t n = strlen(text) + 1;
        if (n > kTextArena - req->textUsed) {
            Quor::Nms::SetText(f, req->record, nullptr);
            return -1;
        }
        char* kept = req->texts + req->textUsed;
        memcpy(kept, text, n);
        req->textUsed += static_cast<uint32_t>(n);
        Quor::Nms::SetText(f, req->record, kept);
    }
    uint64_t mask;
    memcpy(&mask, req->record, sizeof mask);
    mask |= f.mask;
    memcpy(req->record, &mask, sizeof mask);
    return 0;
}

extern "C" {

__attribute__((visibility("default"))) void XShellQpapiInit() {}

__attribute__((visibility("default"))) bool XShellQpapiIsTable(int32_t classType) {
    return Quor::Nms::FindClass(static_cast<uint32_t>(classType)) != nullptr &&
           !Quor::Nms::IsFormClass(static_cast<uint32_t>(classType));
}

__attribute__((visibility("default"))) const char* XShellQpapiClassName(int32_t classType) {
    const ClassInfo* cls = Quor::Nms::FindClass(static_cast<uint32_t>(classType));
    return cls ? cls->recordName : "";
}

__attribute__((visibility("default"))) uint16_t XShellQpapiClassMbx(int32_t classType) {
    return Quor::Cfg::ClassMailbox(classType);
}

__attribute__((visibility("default"))) void XShellQpapiMsgToBuffer(const void* message,
                                                                   _nms_buffer_t* buffer) {
    auto* req = static_cast<const QpapiRequest*>(message);
    const ClassInfo* cls = Quor::Nms::FindClass(req->hdr.m_Id.m_ClassType);
    _nms_message_header_t hdr = req->hdr;
    nms_msg_hdr_write(buffer, &hdr);
    if (cls != nullptr)
        cls->write(buffer, req->record);
}

__attribute__((visibility("default"))) void XShellQpapiPrint(const _nms_message_header_t* header,
                                                             _nms_buffer_t* buffer,
                                                             XShellWriteFn write, void* context,
                                                             void** next, bool /*tagged*/) {
    if (next != nullptr)
        *next = nullptr;
    const ClassInfo* cls = Quor::Nms::FindClass(header->m_Id.m_ClassType);
    if (cls == nullptr || header->m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return;
    uint32_t count = header->m_NumOfRecords;
    // A damaged count reads no further than the message.
    if (count > NMS_BUFFER_SIZE)
        count = 0;
    // Each record is read into one block of the record's size, cleared before each.
    void* record = malloc(cls->recordSize ? cls->recordSize : 1);
    if (record == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        if (NmsBufRemains(buffer) == 0)
            break;
        memset(record, 0, cls->recordSize);
        cls->read(buffer, record);
        Quor::Nms::WriteRecordXml(*cls, record, write, context);
    }
    free(record);
    if (next != nullptr && IsGetNextClass(cls->classType) && header->m_MoreFlag == 0 && count > 0 &&
        header->m_GetNextHandle != kNoMoreHandle && header->m_GetNextHandle != 0) {
        // The walk goes on from the answer's handle: an empty record of the class.
        size_t size = offsetof(QpapiRequest, record) + cls->recordSize;
        auto* req = reinterpret_cast<QpapiRequest*>(new (std::nothrow) char[size]());
        if (req == nullptr)
            return;
        req->hdr = *header;
        req->hdr.m_OperationType = NMS_OPERATION_TYPE_GET_NEXT_REQUEST;
        req->hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        req->hdr.pm_ErrorDescr = nullptr;
        req->hdr.m_NumOfRecords = 1;
        *next = req;
    }
}

}  // extern "C"

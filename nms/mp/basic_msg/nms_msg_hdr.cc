// The management message header in its current and its old form.
#include "nms/nms_msg_io.h"

#include "nms_buffer_ops.h"

using namespace nmsbuf;

namespace {

// Wire length of an error text: 0 for a null or empty text, else characters + 1.
uint32_t TextWireExtra(const char* text) {
    uint32_t n = TextLength(text);
    return n == 0 ? 0 : n + 1;
}

// The fields the two forms share, up to and including the error text.  The caller has
// checked that the whole header fits.
template <typename Header>
void WriteCommon(_nms_buffer_t* buf, const Header* hdr) {
    PutU16(buf, hdr->m_SessionId);
    PutU16(buf, hdr->m_TransactionId);
    PutU32(buf, (uint32_t)hdr->m_OperationType);
    PutU32(buf, (uint32_t)hdr->m_OpStatus);
    PutU16(buf, hdr->m_MoreFlag);
    PutU16(buf, (uint16_t)hdr->m_TransactionState);
    PutU16(buf, hdr->m_Version);
    _nms_naming_type_t id = hdr->m_Id;
    nms_msg_naming_write(buf, &id);
    PutU32(buf, hdr->m_GetNextHandle);
    PutU32(buf, hdr->m_NumOfRecords);
    PutText(buf, hdr->pm_ErrorDescr);
}

template <typename Header>
void ReadCommon(_nms_buffer_t* buf, Header* hdr) {
    hdr->m_SessionId = GetU16(buf);
    hdr->m_TransactionId = GetU16(buf);
    hdr->m_OperationType = (_NmsOperationType_t)GetU32(buf);
    hdr->m_OpStatus = (_NmsOperationStatus_t)GetU32(buf);
    hdr->m_MoreFlag = GetU16(buf);
    hdr->m_TransactionState = (TransactionStateType_t)GetU16(buf);
    hdr->m_Version = GetU16(buf);
    _nms_naming_type_t id;
    nms_msg_naming_read(buf, &id);
    hdr->m_Id = id;
    hdr->m_GetNextHandle = GetU32(buf);
    hdr->m_NumOfRecords = GetU32(buf);
    const char* text = GetText(buf, nullptr);
    // An empty text is held as no text.
    hdr->pm_ErrorDescr = (text == nullptr || text[0] == 0) ? nullptr : text;
}

template <typename Header>
void SetCommon(Header* hdr, uint32_t operation, uint32_t class_type, uint16_t instance) {
    NMS_MEMSET(hdr, 0, sizeof(*hdr));
    hdr->m_SessionId = 1;
    hdr->m_TransactionId = 1;
    hdr->m_OperationType = (_NmsOperationType_t)operation;
    hdr->m_Version = NMS_MSG_HDR_VERSION;
    hdr->m_Id.m_PlatformType = NMS_NODE_TYPE_CONTROLLER;
    hdr->m_Id.m_PlatformNumber = 1;
    hdr->m_Id.m_ClassType = (NmsClassType_t)class_type;
    hdr->m_Id.m_InstanceId = instance;
}

// Writes the header again at the start of the buffer, keeping the buffer's size and
// position.
template <typename Header>
int Rewrite(_nms_buffer_t* buf, Header* hdr, int (*write)(_nms_buffer_t*, Header*)) {
    uint32_t size = buf->m_Size;
    uint32_t pos = buf->m_OutPos;
    NmsBufClear(buf);
    int ok = write(buf, hdr);
    buf->m_Size = size;
    buf->m_OutPos = pos;
    return ok;
}

}  // namespace

extern "C" {

void nms_msg_hdr_set(_nms_message_header_t* hdr, uint32_t operation, uint32_t class_type,
                     uint16_t instance) {
    SetCommon(hdr, operation, class_type, instance);
    hdr->m_HeaderSize = NMS_MSG_HDR_SIZE;
}

void nms_msg_old_hdr_set(_nms_old_message_header_t* hdr, uint32_t operation, uint32_t class_type,
                         uint16_t instance) {
    SetCommon(hdr, operation, class_type, instance);
}

uint32_t nms_msg_hdr_wire_size(const _nms_message_header_t* hdr) {
    return NMS_MSG_HDR_SIZE + TextWireExtra(hdr->pm_ErrorDescr);
}

int nms_msg_hdr_write(_nms_buffer_t* buf, _nms_message_header_t* hdr) {
    // The size field carries the bytes really written: an empty text adds nothing.
    uint32_t size = nms_msg_hdr_wire_size(hdr);
    if (!Room(buf, size)) {
        return 0;
    }
    hdr->m_Version = NMS_MSG_HDR_VERSION;
    WriteCommon(buf, hdr);
    PutU32(buf, size);
    PutU32(buf, hdr->m_StartRecord);
    PutU32(buf, hdr->m_EndRecord);
    PutU32(buf, hdr->m_TotalRecords);
    return 1;
}

int nms_old_msg_hdr_write(_nms_buffer_t* buf, _nms_old_message_header_t* hdr) {
    if (!Room(buf, NMS_MSG_OLD_HDR_SIZE + TextWireExtra(hdr->pm_ErrorDescr))) {
        return 0;
    }
    hdr->m_Version = NMS_MSG_OLD_HDR_VERSION;
    WriteCommon(buf, hdr);
    return 1;
}

void nms_msg_hdr_read(_nms_buffer_t* buf, _nms_message_header_t* hdr) {
    ReadCommon(buf, hdr);
    if (hdr->m_Version < NMS_MSG_HDR_FIRST_NEW_VERSION) {
        // A received text is terminated inside the buffer; its length is not cut.
        hdr->m_HeaderSize = NMS_MSG_OLD_HDR_SIZE +
                            (hdr->pm_ErrorDescr ? (uint32_t)NMS_STRLEN(hdr->pm_ErrorDescr) + 1 : 0);
        hdr->m_StartRecord = 0;
        hdr->m_EndRecord = 0;
        hdr->m_TotalRecords = 0;
        return;
    }
    hdr->m_HeaderSize = GetU32(buf);
    hdr->m_StartRecord = GetU32(buf);
    hdr->m_EndRecord = GetU32(buf);
    hdr->m_TotalRecords = GetU32(buf);
}

void nms_old_msg_hdr_read(_nms_buffer_t* buf, _nms_old_message_header_t* hdr) {
    ReadCommon(buf, hdr);
}

int nms_msg_naming_write(_nms_buffer_t* buf, const _nms_naming_type_t* name) {
    if (!Room(buf, 10)) {
        return 0;
    }
    PutU16(buf, (uint16_t)name->m_PlatformType);
    PutU16(buf, name->m_PlatformNumber);
    // Class values are below 65,536: the low 16 bits go out widened to 32.
    PutU32(buf, (uint32_t)name->m_ClassType & 0xFFFFu);
    PutU16(buf, name->m_InstanceId);
    return 1;
}

void nms_msg_naming_read(_nms_buffer_t* buf, _nms_naming_type_t* name) {
    name->m_PlatformType = (CommNodeType_t)GetU16(buf);
    name->m_PlatformNumber = GetU16(buf);
    name->m_ClassType = (NmsClassType_t)GetU32(buf);
    name->m_InstanceId = GetU16(buf);
}

int nms_msg_hdr_rewrite(_nms_buffer_t* buf, _nms_message_header_t* hdr) {
    return Rewrite(buf, hdr, nms_msg_hdr_write);
}

int nms_old_msg_hdr_rewrite(_nms_buffer_t* buf, _nms_old_message_header_t* hdr) {
    return Rewrite(buf, hdr, nms_old_msg_hdr_write);
}

uint16_t nms_msg_hdr_peek_version(const void* bytes, uint32_t length) {
    if (bytes == nullptr || length < 18) {
        return 0;
    }
    const uint8_t* p = (const uint8_t*)bytes;
    return (uint16_t)(p[16] | (p[17] << 8));
}

}  // extern "C"

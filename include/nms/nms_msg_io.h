/*
 * The management message header: the 56-byte current form (version 4101) and the
 * 40-byte old form (version 19) spoken by peers whose header version is below 26.
 */
#ifndef QUOR_NMS_NMS_MSG_IO_H
#define QUOR_NMS_NMS_MSG_IO_H

#include "nms/nms_buffer.h"
#include "nms/nms_enums.h"

/* Header version written in the current form, and the one of the old form. */
#define NMS_MSG_HDR_VERSION 4101
#define NMS_MSG_OLD_HDR_VERSION 19
/* Versions below this one speak the old form. */
#define NMS_MSG_HDR_FIRST_NEW_VERSION 26
#define NMS_MSG_HDR_SIZE 56
#define NMS_MSG_OLD_HDR_SIZE 40

/* Node types of an object name. */
#define NMS_NODE_TYPE_GLOBAL (-1)
#define NMS_NODE_TYPE_LOCAL 0
#define NMS_NODE_TYPE_CONTROLLER 1
#define NMS_NODE_TYPE_ASC 2
#define NMS_NODE_TYPE_AP 3

typedef struct NMS_PACKED _nms_naming_type_t {
    CommNodeType_t m_PlatformType;
    uint16_t m_PlatformNumber;
    NmsClassType_t m_ClassType;
    uint16_t m_InstanceId;
} _nms_naming_type_t;

typedef struct NMS_PACKED _nms_message_header_t {
    uint16_t m_SessionId;
    uint16_t m_TransactionId;
    _NmsOperationType_t m_OperationType;
    _NmsOperationStatus_t m_OpStatus;
    uint16_t m_MoreFlag;
    TransactionStateType_t m_TransactionState;
    uint16_t m_Version;
    _nms_naming_type_t m_Id;
    uint32_t m_GetNextHandle;
    uint32_t m_NumOfRecords;
    const char* pm_ErrorDescr;
    uint32_t m_HeaderSize;
    uint32_t m_StartRecord;
    uint32_t m_EndRecord;
    uint32_t m_TotalRecords;
} _nms_message_header_t;

typedef struct NMS_PACKED _nms_old_message_header_t {
    uint16_t m_SessionId;
    uint16_t m_TransactionId;
    _NmsOperationType_t m_OperationType;
    _NmsOperationStatus_t m_OpStatus;
    uint16_t m_MoreFlag;
    TransactionStateType_t m_TransactionState;
    uint16_t m_Version;
    _nms_naming_type_t m_Id;
    uint32_t m_GetNextHandle;
    uint32_t m_NumOfRecords;
    const char* pm_ErrorDescr;
} _nms_old_message_header_t;

NMS_EXTERN_C_BEGIN

void nms_msg_hdr_set(_nms_message_header_t* hdr, uint32_t operation, uint32_t class_type,
                     uint16_t instance);
void nms_msg_old_hdr_set(_nms_old_message_header_t* hdr, uint32_t operation, uint32_t class_type,
                         uint16_t instance);
/* Wire size of the current form for this header's error text. */
uint32_t nms_msg_hdr_wire_size(const _nms_message_header_t* hdr);
/* Append the header; 1 when it fitted, 0 when it did not (the buffer is then unchanged). */
int nms_msg_hdr_write(_nms_buffer_t* buf, _nms_message_header_t* hdr);
int nms_old_msg_hdr_write(_nms_buffer_t* buf, _nms_old_message_header_t* hdr);
void nms_msg_hdr_read(_nms_buffer_t* buf, _nms_message_header_t* hdr);
void nms_old_msg_hdr_read(_nms_buffer_t* buf, _nms_old_message_header_t* hdr);
int nms_msg_naming_write(_nms_buffer_t* buf, const _nms_naming_type_t* name);
void nms_msg_naming_read(_nms_buffer_t* buf, _nms_naming_type_t* name);
int nms_msg_hdr_rewrite(_nms_buffer_t* buf, _nms_message_header_t* hdr);
int nms_old_msg_hdr_rewrite(_nms_buffer_t* buf, _nms_old_message_header_t* hdr);
/* Header version of a received message (bytes 16 and 17, little-endian); 0 if too short. */
uint16_t nms_msg_hdr_peek_version(const void* bytes, uint32_t length);

NMS_EXTERN_C_END

#if defined(__cplusplus) && !defined(QUOR_KERNEL)
const char* TransactionToString(int16_t state);
const char* NodeTypeToString(int16_t type);
/* Display name of a mailbox id; null when the id has none. */
const char* MbxToString(int16_t mailbox);
#endif

#endif
